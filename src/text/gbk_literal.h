#pragma once
// Readable texts: a literal written in the source as UTF-8 Chinese becomes
// the core's GBK text the first time it is used, and the converted text is
// kept for the rest of the run.
//
//   logLine(log, clock, "  准备开始采集宝贝……\r\n"_gbk);      // used in place
//   inline constexpr auto kPrepareLine = "  准备开始采集宝贝……\r\n"_text;  // a named text
//
// A named text (NamedText) is a constant that costs nothing until used; it
// converts to const Text& and joins with texts through "+".
//
// Each distinct literal is its own template instance holding one
// function-local static, so the conversion runs once per literal, is
// thread-safe by the language's rules, and needs no global table. Any
// thread may use it.
#include <algorithm>
#include <cstddef>
#include <string_view>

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

template <Utf8Literal literal>
struct NamedText {
  const Text& text() const { return gbkText<literal>(); }
  operator const Text&() const { return text(); }  // NOLINT: implicit on purpose
  operator std::string_view() const { return text(); }  // NOLINT: implicit on purpose
  // The UTF-8 source text, for terminals and tests.
  static constexpr const char* utf8() { return literal.bytes; }

  friend Text operator+(NamedText a, std::string_view b) { return join(a.text(), b); }
  friend Text operator+(std::string_view a, NamedText b) { return join(a, b.text()); }
  friend Text operator+(NamedText a, const Text& b) { return join(a.text(), b); }
  friend Text operator+(const Text& a, NamedText b) { return join(a, b.text()); }
  friend Text operator+(NamedText a, const char* b) { return join(a.text(), b); }
  friend Text operator+(const char* a, NamedText b) { return join(a, b.text()); }
  template <Utf8Literal other>
  friend Text operator+(NamedText a, NamedText<other> b) { return join(a.text(), b.text()); }
  friend bool operator==(NamedText a, std::string_view b) { return std::string_view(a.text()) == b; }

 private:
  static Text join(std::string_view a, std::string_view b) {
    Text joined;
    joined.reserve(a.size() + b.size());
    joined.append(a);
    joined.append(b);
    return joined;
  }
};

inline namespace literals {
template <Utf8Literal literal>
const Text& operator""_gbk() {
  return gbkText<literal>();
}
template <Utf8Literal literal>
constexpr NamedText<literal> operator""_text() {
  return {};
}
}  // namespace literals

}  // namespace lanshan
