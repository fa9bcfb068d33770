// The conversion on iconv (glibc), for every system but Windows.
#ifndef _WIN32

#include <iconv.h>

#include <cerrno>

#include "text/charset_convert.h"

namespace lanshan {
namespace {

// Bytes to step over when iconv refuses the input at `at`: a whole
// character when it is well formed but has no place in the target, one
// byte when it is malformed.
std::size_t skipUtf8(std::string_view s, std::size_t at) {
  const std::size_t n = utf8SequenceLength(s, at);
  return n == 0 ? 1 : n;
}

std::size_t skipGbk(std::string_view s, std::size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  if (lead >= 0x81U && lead <= 0xFEU && at + 1 < s.size()) {
    const auto trail = static_cast<unsigned char>(s[at + 1]);
    if ((trail >= 0x40U && trail <= 0x7EU) || (trail >= 0x80U && trail <= 0xFEU)) {
      return 2;
    }
  }
  return 1;
}

std::size_t skipUtf16(std::string_view s, std::size_t at) {
  auto unit = [&](std::size_t k) {
    return static_cast<unsigned>(static_cast<unsigned char>(s[k])) |
           (static_cast<unsigned>(static_cast<unsigned char>(s[k + 1])) << 8U);
  };
  if (at + 3 < s.size() && unit(at) >= 0xD800U && unit(at) <= 0xDBFFU && unit(at + 2) >= 0xDC00U &&
      unit(at + 2) <= 0xDFFFU) {
    return 4;
  }
  return 2;
}

// Converts with iconv; what the source holds badly, or the target cannot
// hold, becomes one "?" per skipped unit. `question` is "?" in the target.
template <typename Skip>
std::string convert(const char* to, const char* from, std::string_view input, std::string_view question, Skip skip) {
  std::string out;
  if (input.empty()) {
    return out;
  }
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return out;
  }
  out.resize(input.size() * 2 + 16);
  std::size_t written = 0;
  std::size_t at = 0;
  while (at < input.size()) {
    char* in = const_cast<char*>(input.data() + at);
    std::size_t inLeft = input.size() - at;
    char* dst = out.data() + written;
    std::size_t dstLeft = out.size() - written;
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    const int err = errno;
    at = input.size() - inLeft;
    written = out.size() - dstLeft;
    if (rc != static_cast<std::size_t>(-1)) {
      break;
    }
    if (err == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    if (written + question.size() > out.size()) {
      out.resize(out.size() * 2 + question.size());
    }
    out.replace(written, question.size(), question);
    written += question.size();
    if (err == EILSEQ) {
      at += skip(input, at);
    } else {
      break;  // EINVAL: the input ends inside a character
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  out.resize(written);
  return out;
}

const char* iconvName(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return "UTF-8";
    case Encoding::Gbk:
      return "GBK";
    case Encoding::Utf16Le:
      return "UTF-16LE";
  }
  return "UTF-8";
}

}  // namespace

std::string convertEncoding(Encoding to, Encoding from, std::string_view input) {
  const std::string_view question = to == Encoding::Utf16Le ? std::string_view{"?\0", 2} : std::string_view{"?"};
  switch (from) {
    case Encoding::Utf8:
      return convert(iconvName(to), iconvName(from), input, question, skipUtf8);
    case Encoding::Gbk:
      return convert(iconvName(to), iconvName(from), input, question, skipGbk);
    case Encoding::Utf16Le:
      return convert(iconvName(to), iconvName(from), input, question, skipUtf16);
  }
  return {};
}

}  // namespace lanshan

#endif  // !_WIN32
