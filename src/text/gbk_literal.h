#pragma once
// Readable texts: a literal written in the source as UTF-8 Chinese becomes
// the core's GBK text the first time it is used, and the converted text is
// kept for the rest of the run.
//
//   logLine(log, clock, "  准备开始采集宝贝……\r\n"_gbk);
//
// Each distinct literal is its own template instance holding one
// function-local static, so the conversion runs once per literal, is
// thread-safe by the language's rules, and needs no global table. Any
// thread may use it.
#include <algorithm>
#include <cstddef>

#include "text/charset.h"
#include "text/text.h"

namespace lanshan {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  constexpr Utf8Literal(const char (&text)[N]) { std::copy_n(text, N, bytes); }  // NOLINT: implicit on purpose
};

template <Utf8Literal literal>
const Text& gbkText() {
  static const Text converted = utf8ToGbk(literal.bytes);
  return converted;
}

inline namespace literals {
template <Utf8Literal literal>
const Text& operator""_gbk() {
  return gbkText<literal>();
}
}  // namespace literals

}  // namespace lanshan
