#include "text/charset.h"

#include <zlib.h>

#include <climits>
#include <string>

#include "text/charset_convert.h"
#include "text/markers.h"

namespace lanshan {

std::size_t utf8SequenceLength(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t k) { return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0U; };
  auto cont = [&](std::size_t k) { return (byte(k) & 0xC0U) == 0x80U; };
  const unsigned b0 = byte(0);
  if (b0 < 0x80U) {
    return 1;
  }
  if (b0 >= 0xC2U && b0 <= 0xDFU) {
    return cont(1) ? 2 : 0;
  }
  if (b0 >= 0xE0U && b0 <= 0xEFU) {
    const unsigned lo = b0 == 0xE0U ? 0xA0U : 0x80U;
    const unsigned hi = b0 == 0xEDU ? 0x9FU : 0xBFU;
    return byte(1) >= lo && byte(1) <= hi && cont(2) ? 3 : 0;
  }
  if (b0 >= 0xF0U && b0 <= 0xF4U) {
    const unsigned lo = b0 == 0xF0U ? 0x90U : 0x80U;
    const unsigned hi = b0 == 0xF4U ? 0x8FU : 0xBFU;
    return byte(1) >= lo && byte(1) <= hi && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

namespace {

std::u16string gbkToUtf16(std::string_view text) {
  const std::string raw = convertEncoding(Encoding::Utf16Le, Encoding::Gbk, text);
  std::u16string units(raw.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                     (static_cast<unsigned>(static_cast<unsigned char>(raw[2 * i + 1])) << 8U));
  }
  return units;
}

Text utf16ToGbk(const std::u16string& units) {
  std::string raw(units.size() * 2, '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    raw[2 * i] = static_cast<char>(units[i] & 0xFFU);
    raw[2 * i + 1] = static_cast<char>(units[i] >> 8U);
  }
  return convertEncoding(Encoding::Gbk, Encoding::Utf16Le, raw);
}

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') {
    return c - u'0';
  }
  if (c >= u'a' && c <= u'f') {
    return c - u'a' + 10;
  }
  if (c >= u'A' && c <= u'F') {
    return c - u'A' + 10;
  }
  return -1;
}

// The value of `count` hex digits at `at`, or -1 when they are not all there.
long hexRun(const std::u16string& s, std::size_t at, std::size_t count) {
  if (at + count > s.size()) {
    return -1;
  }
  long value = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const int d = hexValue(s[at + k]);
    if (d < 0) {
      return -1;
    }
    value = value * 16 + d;
  }
  return value;
}

bool isLineTerminator(char16_t c) { return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029'; }

// The body of a single-quoted JavaScript string literal, decoded. False
// when the body would not make a valid literal.
bool decodeLiteral(const std::u16string& body, std::u16string& out) {
  std::size_t i = 0;
  while (i < body.size()) {
    const char16_t c = body[i];
    if (isLineTerminator(c)) {
      return false;
    }
    if (c != u'\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= body.size()) {
      return false;  // the backslash would escape the closing quote
    }
    const char16_t e = body[i + 1];
    i += 2;
    switch (e) {
      case u'n': out += u'\n'; break;
      case u't': out += u'\t'; break;
      case u'r': out += u'\r'; break;
      case u'b': out += u'\b'; break;
      case u'f': out += u'\f'; break;
      case u'v': out += u'\v'; break;
      case u'\r':
        // A line continuation adds nothing; CR LF counts as one break.
        if (i < body.size() && body[i] == u'\n') {
          ++i;
        }
        break;
      case u'\n':
      case u'\u2028':
      case u'\u2029':
        break;
      case u'x':
      case u'u': {
        const std::size_t digits = e == u'x' ? 2 : 4;
        const long value = hexRun(body, i, digits);
        if (value < 0) {
          out += e;
        } else {
          out += static_cast<char16_t>(value);
          i += digits;
        }
        break;
      }
      default:
        if (e >= u'0' && e <= u'7') {
          // Legacy octal escapes: up to three digits, at most \377.
          unsigned value = static_cast<unsigned>(e - u'0');
          const std::size_t maxMore = e <= u'3' ? 2 : 1;
          for (std::size_t k = 0; k < maxMore && i < body.size() && body[i] >= u'0' && body[i] <= u'7'; ++k) {
            value = value * 8 + static_cast<unsigned>(body[i] - u'0');
            ++i;
          }
          out += static_cast<char16_t>(value);
        } else {
          out += e;  // \' \" \\ \/ and every other character stand for themselves
        }
        break;
    }
  }
  return true;
}

// JavaScript's unescape: %uHHHH and %HH; any other "%" stays.
std::u16string jsUnescape(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == u'%') {
      long value = -1;
      if (i + 1 < s.size() && s[i + 1] == u'u' && (value = hexRun(s, i + 2, 4)) >= 0) {
        out += static_cast<char16_t>(value);
        i += 6;
        continue;
      }
      if ((value = hexRun(s, i + 1, 2)) >= 0) {
        out += static_cast<char16_t>(value);
        i += 3;
        continue;
      }
    }
    out += s[i];
    ++i;
  }
  return out;
}

std::u16string replaceUnits(const std::u16string& s, std::u16string_view from, std::u16string_view to) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
    } else {
      out += s[i];
      ++i;
    }
  }
  return out;
}

constexpr std::string_view kLinePlaceholder = "{$}";
// The GBK bytes of ’, spelled as bytes: the converter cannot spell its own texts.
constexpr std::string_view kApostropheStandIn = "\xA1\xAF";

}  // namespace

Text utf8ToGbk(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return convertEncoding(Encoding::Gbk, Encoding::Utf8, text.substr(0, nul));
}

Text utf8BytesToText(std::string_view bytes) { return utf8ToGbk(bytes); }

Bytes textToUtf8Bytes(std::string_view text) {
  const std::size_t nul = text.find('\0');
  text = text.substr(0, nul);
  if (text.empty()) {
    return {};
  }
  Bytes out = convertEncoding(Encoding::Utf8, Encoding::Gbk, text);
  out.push_back('\0');
  return out;
}

Text utf16BytesToText(std::string_view bytes, bool bigEndian) {
  std::string little(bytes.substr(0, bytes.size() & ~static_cast<std::size_t>(1)));
  if (bigEndian) {
    for (std::size_t i = 0; i + 1 < little.size(); i += 2) {
      std::swap(little[i], little[i + 1]);
    }
  }
  return convertEncoding(Encoding::Gbk, Encoding::Utf16Le, little);
}

bool isWellFormedUtf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t n = utf8SequenceLength(bytes, at);
    if (n == 0) {
      return false;
    }
    at += n;
  }
  return true;
}

Text gbkToUtf8(std::string_view text) { return convertEncoding(Encoding::Utf8, Encoding::Gbk, text); }

namespace {

Text withoutNul(std::string_view bytes) {
  Text text(bytes);
  for (char& c : text) {
    if (c == '\0') {
      c = ' ';
    }
  }
  return text;
}

// A plain byte search: the text may still be UTF-8 here, whose characters
// the GBK-aware search would step over wrongly.
bool declaresGbk(std::string_view text) {
  return text.find("charset=\"gbk") != std::string_view::npos || text.find("charset=GBK") != std::string_view::npos;
}

}  // namespace

Text decodePage(std::string_view bytes) {
  Text text = withoutNul(bytes);
  if (declaresGbk(text)) {
    return text;
  }
  return utf8ToGbk(text);
}

Text decodeGbkOrUtf8(std::string_view bytes) {
  Text text = withoutNul(bytes);
  // GBK text with Chinese in it is almost never well-formed UTF-8, and
  // text without it reads the same either way.
  if (declaresGbk(text) || !isWellFormedUtf8(text)) {
    return text;
  }
  return utf8ToGbk(text);
}

Text unescapeUnicode(std::string_view text) {
  // The steps keep to how the text used to be handed to a script engine,
  // so that texts quoting "\r\n" or apostrophes come out as they always did.
  Text s = replaceAll(text, "\r\n", kLinePlaceholder);
  if (!s.empty() && s[0] == '\r') {
    s.erase(0, 1);
  }
  s = replaceAll(s, "\\u", "%u");
  s = replaceAll(s, "'", kApostropheStandIn);

  std::u16string literal;
  if (!decodeLiteral(gbkToUtf16(s), literal)) {
    return {};
  }
  std::u16string decoded = jsUnescape(literal);
  // The result used to come back as a NUL-ended text: a decoded NUL ends it.
  const std::size_t nul = decoded.find(u'\0');
  if (nul != std::u16string::npos) {
    decoded.resize(nul);
  }
  decoded = replaceUnits(decoded, u"\u2019", u"'");
  decoded = replaceUnits(decoded, u"{$}", u"\r\n");
  return utf16ToGbk(decoded);
}

Inflated gunzipBytes(std::string_view bytes, std::size_t largest) {
  Inflated result;
  Bytes& out = result.bytes;
  if (bytes.empty()) {
    return result;
  }
  z_stream zs{};
  // 32 + MAX_WBITS: gzip or zlib framing, told apart by the header.
  if (inflateInit2(&zs, 32 + MAX_WBITS) != Z_OK) {
    return result;
  }
  constexpr std::size_t kChunk = 64 * 1024;
  char buffer[kChunk];
  std::size_t consumed = 0;
  while (true) {
    if (zs.avail_in == 0 && consumed < bytes.size()) {
      const std::size_t piece = std::min<std::size_t>(bytes.size() - consumed, UINT_MAX / 2);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + consumed));
      zs.avail_in = static_cast<uInt>(piece);
      consumed += piece;
    }
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = static_cast<uInt>(kChunk);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t produced = kChunk - zs.avail_out;
    if (produced > largest - out.size()) {
      result.tooLarge = true;
      out.clear();
      out.shrink_to_fit();
      break;
    }
    out.append(buffer, produced);
    if (rc == Z_STREAM_END) {
      break;
    }
    if (rc != Z_OK) {
      break;  // corrupt data, or a stream cut short: keep what came out
    }
    if (zs.avail_in == 0 && consumed >= bytes.size() && zs.avail_out != 0) {
      break;  // all input used and nothing more pending
    }
  }
  inflateEnd(&zs);
  return result;
}

}  // namespace lanshan
