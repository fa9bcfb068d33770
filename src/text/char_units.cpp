#include "text/char_units.h"

#include <cstdint>
#include <cstring>

namespace lanshan {
namespace {

constexpr std::uint32_t kBase = 0xF0000;

void appendCodePoint(Text& out, std::uint32_t cp) {
  // Every code point made here lies in U+F0080..U+FFFFF: four bytes.
  out += static_cast<char>(0xF0 | (cp >> 18));
  out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// The index of the next byte with its high bit set at or after `from`, or
// the size: pages are mostly ASCII, crossed eight bytes at a time.
std::size_t nextHighByte(std::string_view text, std::size_t from) {
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & 0x8080808080808080ULL) != 0) break;
  }
  while (i < text.size() && !isLeadByte(text[i])) ++i;
  return i;
}

}  // namespace

bool hasHighBytes(std::string_view text) { return nextHighByte(text, 0) < text.size(); }

Text toCharUnits(std::string_view gbk) {
  Text out;
  out.reserve(gbk.size() + gbk.size() / 2);
  std::size_t i = 0;
  while (i < gbk.size()) {
    // A run of ASCII goes over as it is, in one piece.
    const std::size_t high = nextHighByte(gbk, i);
    out.append(gbk.substr(i, high - i));
    i = high;
    if (i >= gbk.size()) break;
    const auto lead = static_cast<unsigned char>(gbk[i]);
    if (i + 1 < gbk.size()) {
      appendCodePoint(out, kBase + (static_cast<std::uint32_t>(lead) << 8) + static_cast<unsigned char>(gbk[i + 1]));
      i += 2;
    } else {
      appendCodePoint(out, kBase + lead);
      ++i;
    }
  }
  return out;
}

Text fromCharUnits(std::string_view units) {
  Text out;
  out.reserve(units.size());
  std::size_t i = 0;
  while (i < units.size()) {
    const std::size_t high = nextHighByte(units, i);
    out.append(units.substr(i, high - i));
    i = high;
    if (i >= units.size()) break;
    const auto b = static_cast<unsigned char>(units[i]);
    if (b < 0x80 || i + 4 > units.size()) {
      out += static_cast<char>(b);  // ASCII; a cut-off unit is kept as it stands
      ++i;
      continue;
    }
    const std::uint32_t cp = ((std::uint32_t{b} & 0x07) << 18) |
                             ((static_cast<unsigned char>(units[i + 1]) & 0x3FU) << 12) |
                             ((static_cast<unsigned char>(units[i + 2]) & 0x3FU) << 6) |
                             (static_cast<unsigned char>(units[i + 3]) & 0x3FU);
    const std::uint32_t value = cp - kBase;
    if (value >= 0x100) {
      out += static_cast<char>(value >> 8);
    }
    out += static_cast<char>(value & 0xFF);
    i += 4;
  }
  return out;
}

}  // namespace lanshan
