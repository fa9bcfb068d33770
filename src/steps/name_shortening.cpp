#include "steps/name_shortening.h"

#include <array>

#include "steps/mapping_texts.h"
#include "text/charset.h"

namespace lanshan::mapping {
namespace {

constexpr unsigned char kFirstAscii = 0x20;
constexpr unsigned char kLastAscii = 0x7E;
constexpr std::size_t kAsciiCount = kLastAscii - kFirstAscii + 1;

// GBK bytes of the full-width form of every printable ASCII character,
// taken from the code page itself (a few of them do not sit in row A3).
using WideTable = std::array<Text, kAsciiCount>;

Text utf8Of(char32_t c) {
  Text out;
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

const WideTable& wideForms() {
  static const WideTable table = [] {
    WideTable t;
    for (std::size_t i = 0; i < kAsciiCount; ++i) {
      const char32_t ascii = kFirstAscii + static_cast<char32_t>(i);
      const char32_t wide = ascii == 0x20 ? char32_t{0x3000} : ascii - 0x21 + 0xFF01;
      Text gbk = utf8ToGbk(utf8Of(wide));
      // A form the code page cannot hold stays the ASCII character.
      t[i] = gbk.size() == 2 ? gbk : Text(1, static_cast<char>(ascii));
    }
    return t;
  }();
  return table;
}

std::size_t charLength(std::string_view text, std::size_t at) {
  return isLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
}

}  // namespace

Text toFullWidth(std::string_view text) {
  const WideTable& wide = wideForms();
  Text out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= kFirstAscii && c <= kLastAscii) {
      out += wide[c - kFirstAscii];
      ++i;
      continue;
    }
    const std::size_t n = charLength(text, i);
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

Text toHalfWidth(std::string_view text) {
  const WideTable& wide = wideForms();
  Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = charLength(text, i);
    const std::string_view ch = text.substr(i, n);
    bool narrowed = false;
    if (n == 2) {
      for (std::size_t k = 0; k < kAsciiCount; ++k) {
        if (wide[k] == ch) {
          out += static_cast<char>(kFirstAscii + k);
          narrowed = true;
          break;
        }
      }
    }
    if (!narrowed) {
      out.append(ch);
    }
    i += n;
  }
  return out;
}

Text shortenCustomName(std::string_view name, bool dropLongNames) {
  if (!dropLongNames || name.size() <= kLongNameBytes) {
    return Text(name);
  }
  const Text wide = toFullWidth(name);
  // Whole characters only: a control character is one byte even in
  // full-width form, and a cut must never leave half a character behind.
  std::size_t keep = 0;
  while (keep < wide.size()) {
    const std::size_t n = charLength(wide, keep);
    if (keep + n > kLongNameBytes) {
      break;
    }
    keep += n;
  }
  return toHalfWidth(std::string_view(wide).substr(0, keep));
}

}  // namespace lanshan::mapping
