#pragma once
// The one conversion between the three encodings the program meets, under the
// charset functions (text/charset.h), which alone call it. It has one form per
// system: iconv (charset_iconv.cpp) and the Windows code page 936
// (charset_windows.cpp); both give the same bytes for every input, the form
// on Windows refusing what glibc's GBK refuses. Pure functions, any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace lanshan {

enum class Encoding { Utf8, Gbk, Utf16Le };

// `input` in `from`, as `to`. Conversions never fail: each badly formed unit
// of the input, and each character `to` cannot hold, becomes one "?" (in
// `to`), and the conversion goes on after it:
//  - a well-formed character without a place in `to` is stepped over whole;
//  - badly formed UTF-8 steps one byte; badly formed UTF-16 one unit, or a
//    whole pair of surrogates;
//  - a GBK lead byte followed by a byte in a trail byte's range steps both,
//    else one byte;
//  - input that ends inside a character gives one "?" and ends the output.
std::string convertEncoding(Encoding to, Encoding from, std::string_view input);

// Length of the well-formed UTF-8 sequence at `at`, or 0 when the bytes
// there are not one (overlong forms and surrogates included).
std::size_t utf8SequenceLength(std::string_view s, std::size_t at);

}  // namespace lanshan
