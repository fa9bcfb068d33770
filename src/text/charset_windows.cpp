// The conversion on Windows: GBK through code page 936, UTF-8 and UTF-16
// decoded and encoded here. Its output is the same as the iconv form's for
// every input: the same units are refused and stepped over the same way.
//
// Code page 936 maps more than glibc's GBK does: the user-defined areas (the
// A1-A9 rows' empty cells, AAA1-AFFE, F8A1-FEFE, A140-A7A0, A2E3, FE50...)
// and nothing else, every one of them into the private use area
// (U+E000-U+F8FF), where glibc's GBK maps no character at all. So a pair
// that code page 936 reads as a private-use character counts as refused, and
// a private-use character is never written as GBK.
#ifdef _WIN32

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>

#include "text/charset_convert.h"

namespace lanshan {
namespace {

constexpr std::uint16_t kRefused = 0xFFFFU;  // no GBK character is U+FFFF, no GBK pair ends in FF
constexpr UINT kGbkCodePage = 936;

bool isPrivateUse(unsigned cp) { return cp >= 0xE000U && cp <= 0xF8FFU; }

bool isTrailByte(unsigned b) { return (b >= 0x40U && b <= 0x7EU) || (b >= 0x80U && b <= 0xFEU); }

// Both directions of GBK as glibc knows it, read once from the code page.
// `toUnicode` is indexed by a single byte (0x80-0xFF) or by lead << 8 | trail;
// `toGbk` by the UTF-16 unit, giving a byte below 0x100 or lead << 8 | trail.
struct GbkTables {
  std::array<std::uint16_t, 0x10000> toUnicode{};
  std::array<std::uint16_t, 0x10000> toGbk{};
};

std::uint16_t readFromCodePage(const char* bytes, int count) {
  wchar_t unit[2] = {};
  const int n = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, count, unit, 2);
  if (n != 1 || isPrivateUse(static_cast<unsigned>(unit[0])) || unit[0] == 0xFFFFU) return kRefused;
  return static_cast<std::uint16_t>(unit[0]);
}

std::uint16_t writeToCodePage(unsigned cp) {
  const wchar_t unit = static_cast<wchar_t>(cp);
  char bytes[4] = {};
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, &unit, 1, bytes, 4, nullptr, &usedDefault);
  if (usedDefault != FALSE) return kRefused;
  const auto first = static_cast<unsigned char>(bytes[0]);
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (n == 1 && first >= 0x80U) return first;
  if (n == 2 && first >= 0x81U && first <= 0xFEU && isTrailByte(second)) {
    return static_cast<std::uint16_t>(first << 8U | second);
  }
  return kRefused;
}

std::unique_ptr<GbkTables> readTables() {
  auto tables = std::make_unique<GbkTables>();
  tables->toUnicode.fill(kRefused);
  tables->toGbk.fill(kRefused);
  for (unsigned b = 0; b < 0x80U; ++b) {
    tables->toUnicode[b] = static_cast<std::uint16_t>(b);
    tables->toGbk[b] = static_cast<std::uint16_t>(b);
  }
  for (unsigned b : {0x80U, 0xFFU}) {
    const char single = static_cast<char>(b);
    tables->toUnicode[b] = readFromCodePage(&single, 1);
  }
  for (unsigned lead = 0x81U; lead <= 0xFEU; ++lead) {
    for (unsigned trail = 0x40U; trail <= 0xFEU; ++trail) {
      if (!isTrailByte(trail)) continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      tables->toUnicode[lead << 8U | trail] = readFromCodePage(pair, 2);
    }
  }
  for (unsigned cp = 0x80U; cp < 0x10000U; ++cp) {
    if ((cp >= 0xD800U && cp <= 0xDFFFU) || isPrivateUse(cp) || cp == 0xFFFFU) continue;
    tables->toGbk[cp] = writeToCodePage(cp);
  }
  return tables;
}

const GbkTables& gbkTables() {
  static const std::unique_ptr<GbkTables> tables = readTables();
  return *tables;
}

// One step of reading the input: a character, a badly formed unit to step
// over, or the end inside a character.
struct Step {
  enum Kind { Character, Bad, CutShort } kind = Character;
  char32_t cp = 0;
  std::size_t length = 1;
};

unsigned byteAt(std::string_view s, std::size_t at) { return static_cast<unsigned char>(s[at]); }

// The bytes at `at` begin a sequence that the end of the input cuts short.
// As glibc tells it: the lead byte names a length the input lacks, and every
// byte after it is a continuation byte (their values are not weighed yet).
bool isCutUtf8(std::string_view s, std::size_t at) {
  const unsigned b0 = byteAt(s, at);
  std::size_t length = 0;
  if (b0 >= 0xC2U && b0 <= 0xDFU) {
    length = 2;
  } else if ((b0 & 0xF0U) == 0xE0U) {
    length = 3;
  } else if ((b0 & 0xF8U) == 0xF0U) {
    length = 4;
  } else if ((b0 & 0xFCU) == 0xF8U) {
    length = 5;  // the old forms past U+10FFFF still tell how long they are
  } else if ((b0 & 0xFEU) == 0xFCU) {
    length = 6;
  } else {
    return false;
  }
  const std::size_t left = s.size() - at;
  if (left >= length) return false;
  for (std::size_t k = 1; k < left; ++k) {
    if ((byteAt(s, at + k) & 0xC0U) != 0x80U) return false;
  }
  return true;
}

Step readUtf8(std::string_view s, std::size_t at) {
  const std::size_t n = utf8SequenceLength(s, at);
  if (n == 0) return {isCutUtf8(s, at) ? Step::CutShort : Step::Bad, 0, 1};
  const unsigned b0 = byteAt(s, at);
  char32_t cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1FU) : n == 3 ? (b0 & 0x0FU) : (b0 & 0x07U);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6U) | (byteAt(s, at + k) & 0x3FU);
  return {Step::Character, cp, n};
}

Step readUtf16(std::string_view s, std::size_t at) {
  if (s.size() - at < 2) return {Step::CutShort, 0, 1};
  auto unit = [&](std::size_t k) { return byteAt(s, k) | (byteAt(s, k + 1) << 8U); };
  const unsigned u = unit(at);
  if (u >= 0xDC00U && u <= 0xDFFFU) return {Step::Bad, 0, 2};
  if (u < 0xD800U || u > 0xDBFFU) return {Step::Character, u, 2};
  if (s.size() - at < 4) return {Step::CutShort, 0, 2};
  const unsigned low = unit(at + 2);
  if (low < 0xDC00U || low > 0xDFFFU) return {Step::Bad, 0, 2};
  return {Step::Character, 0x10000U + ((u - 0xD800U) << 10U) + (low - 0xDC00U), 4};
}

Step readGbk(std::string_view s, std::size_t at, const GbkTables& tables) {
  const unsigned lead = byteAt(s, at);
  if (lead < 0x81U || lead > 0xFEU) {
    const std::uint16_t cp = tables.toUnicode[lead];
    return cp == kRefused ? Step{Step::Bad, 0, 1} : Step{Step::Character, cp, 1};
  }
  if (s.size() - at < 2) return {Step::CutShort, 0, 1};
  const unsigned trail = byteAt(s, at + 1);
  const std::uint16_t cp = isTrailByte(trail) ? tables.toUnicode[lead << 8U | trail] : kRefused;
  if (cp == kRefused) return {Step::Bad, 0, std::size_t{isTrailByte(trail) ? 2U : 1U}};
  return {Step::Character, cp, 2};
}

void putUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80U) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800U) {
    out += static_cast<char>(0xC0U | (cp >> 6U));
    out += static_cast<char>(0x80U | (cp & 0x3FU));
  } else if (cp < 0x10000U) {
    out += static_cast<char>(0xE0U | (cp >> 12U));
    out += static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU));
    out += static_cast<char>(0x80U | (cp & 0x3FU));
  } else {
    out += static_cast<char>(0xF0U | (cp >> 18U));
    out += static_cast<char>(0x80U | ((cp >> 12U) & 0x3FU));
    out += static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU));
    out += static_cast<char>(0x80U | (cp & 0x3FU));
  }
}

void putUtf16Unit(std::string& out, unsigned unit) {
  out += static_cast<char>(unit & 0xFFU);
  out += static_cast<char>(unit >> 8U);
}

// Writes `cp` in `to`; false when `to` has no place for it.
bool put(std::string& out, Encoding to, char32_t cp, const GbkTables* tables) {
  switch (to) {
    case Encoding::Utf8:
      putUtf8(out, cp);
      return true;
    case Encoding::Utf16Le:
      if (cp >= 0x10000U) {
        putUtf16Unit(out, 0xD800U + ((cp - 0x10000U) >> 10U));
        putUtf16Unit(out, 0xDC00U + ((cp - 0x10000U) & 0x3FFU));
      } else {
        putUtf16Unit(out, cp);
      }
      return true;
    case Encoding::Gbk: {
      // glibc drops the language tag characters silently where the target
      // has none, rather than writing "?" for them.
      if (cp >= 0xE0000U && cp <= 0xE007FU) return true;
      if (cp >= 0x10000U) return false;
      const std::uint16_t bytes = tables->toGbk[cp];
      if (bytes == kRefused) return false;
      if (bytes >= 0x100U) out += static_cast<char>(bytes >> 8U);
      out += static_cast<char>(bytes & 0xFFU);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string convertEncoding(Encoding to, Encoding from, std::string_view input) {
  std::string out;
  if (input.empty()) return out;
  const GbkTables* tables = to == Encoding::Gbk || from == Encoding::Gbk ? &gbkTables() : nullptr;
  out.reserve(input.size() * 2);
  std::size_t at = 0;
  while (at < input.size()) {
    const Step step = from == Encoding::Utf8  ? readUtf8(input, at)
                      : from == Encoding::Gbk ? readGbk(input, at, *tables)
                                              : readUtf16(input, at);
    if (step.kind == Step::Character && put(out, to, step.cp, tables)) {
      at += step.length;
      continue;
    }
    put(out, to, U'?', tables);
    if (step.kind == Step::CutShort) break;
    at += step.length;
  }
  return out;
}

}  // namespace lanshan

#endif  // _WIN32
