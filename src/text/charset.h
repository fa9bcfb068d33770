#pragma once
// Turning what arrives from the network into GBK text, and back.
//
// Conversions never fail: a character that GBK cannot hold, and bytes that
// are not valid in the source encoding, come out as "?".
#include <cstddef>
#include <string_view>

#include "text/text.h"

namespace lanshan {

// UTF-8 up to the first NUL, as GBK.
Text utf8ToGbk(std::string_view text);

// UTF-8 bytes as GBK text; decoding stops at the first NUL byte.
Text utf8BytesToText(std::string_view bytes);

// GBK text as UTF-8 bytes ended by one NUL byte; empty for an empty text.
Bytes textToUtf8Bytes(std::string_view text);

// UTF-16 bytes (without their byte-order mark) as GBK text. NUL characters
// are kept, so a caller that splits lines at NUL still sees them.
Text utf16BytesToText(std::string_view bytes, bool bigEndian);

// True when the bytes are well-formed UTF-8 (no overlong forms or surrogates).
bool isWellFormedUtf8(std::string_view bytes);

// GBK text as UTF-8 without a terminator, for the terminal and file names.
Text gbkToUtf8(std::string_view text);

// A fetched page as text: NUL bytes become blanks, and a page that does not
// declare itself GBK (charset="gbk or charset=GBK) is read as UTF-8.
Text decodePage(std::string_view bytes);

// An answer that comes in GBK or in UTF-8 without saying which: decoded as
// decodePage does, except that bytes which cannot be UTF-8 are taken for
// GBK and kept as they are.
Text decodeGbkOrUtf8(std::string_view bytes);

// Decodes a text as the body of a JavaScript single-quoted string literal
// and then as JavaScript's unescape (%uHHHH, %HH). "\r\n" pairs survive; a
// text with a lone line feed, a lone carriage return after its first byte,
// or a single trailing backslash is not a valid literal and gives "".
Text unescapeUnicode(std::string_view text);

// Gzip (or zlib) data inflated; garbage gives "" or what came out before it.
// A few megabytes can inflate to gigabytes, so the caller names the most it
// takes: past `largest` bytes inflating stops, `tooLarge` is set and the
// bytes are dropped (a cut dictionary is no dictionary).
struct Inflated {
  Bytes bytes;
  bool tooLarge = false;
};
Inflated gunzipBytes(std::string_view bytes, std::size_t largest);

}  // namespace lanshan
