#include "text/charset.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace lanshan {
namespace {

using namespace std::string_literals;

// GBK: 中 D6D0, 文 CEC4, é A8A6, ’ A1AF, 誠 D55C (trail byte is a backslash)
constexpr const char* kZhongWenGbk = "\xD6\xD0\xCE\xC4";
constexpr const char* kZhongWenUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";

TEST(Utf8ToGbk, ConvertsAndMarksWhatGbkLacks) {
  struct Case {
    std::string utf8;
    std::string gbk;
  };
  const Case cases[] = {
      {kZhongWenUtf8, kZhongWenGbk},
      {"a\xED\x95\x9C" "b", "a?b"},           // Hangul 한 is not in GBK
      {"caf\xC3\xA9", "caf\xA8\xA6"},         // é is
      {"a\xFF" "b", "a?b"},                   // not UTF-8 at all
      {"a\xE4\xB8", "a?"},                    // cut off inside a character
      {"\xC0\xAF", "??"},                     // overlong form of "/"
      {"ab\0cd"s, "ab"},                      // ends at the first NUL
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk) << c.utf8;
    EXPECT_EQ(utf8BytesToText(c.utf8), c.gbk) << c.utf8;
  }
}

// Which bytes count as badly formed, and how far each "?" steps, is the same
// on every system: the Windows code page maps the user-defined GBK cells
// (A2E3, FE50, AAA1...) to private-use characters where glibc refuses them.
TEST(CharsetInvalidBytes, SameRefusalsOnEverySystem) {
  enum class Way { GbkToUtf8, Utf8ToGbk, Utf16LeToGbk };
  struct Case {
    Way way;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      // GBK read: refused pairs step both bytes when the second is a trail byte.
      {Way::GbkToUtf8, "a\xA2\xE3" "b", "a?b"},
      {Way::GbkToUtf8, "\xFE\x50\xFE\xFE", "??"},
      {Way::GbkToUtf8, "\xAA\xA1\xF8\xA1\xA1\x40", "???"},
      {Way::GbkToUtf8, "\xA2\xE2", "\xE2\x91\xA9"},           // the cell before A2E3 is ⑩
      {Way::GbkToUtf8, "\x80", "\xE2\x82\xAC"},               // the euro sign's single byte
      {Way::GbkToUtf8, "\xFF\xD6\xD0", "?\xE4\xB8\xAD"},      // FF starts nothing
      {Way::GbkToUtf8, "\x81\x30" "a", "?0a"},                // a lead byte before no trail byte
      {Way::GbkToUtf8, "\xD6\x7F", "?\x7F"},
      {Way::GbkToUtf8, "ab\xD6", "ab?"},                      // cut short inside a pair
      // UTF-8 written as GBK: no private-use character is written.
      {Way::Utf8ToGbk, "a\xEE\x80\x80" "b", "a?b"},           // U+E000
      {Way::Utf8ToGbk, "\xEE\x89\xAC\xEF\xA3\xBF", "??"},     // U+E26C, U+F8FF
      {Way::Utf8ToGbk, "\xE2\x82\xAC", "\x80"},
      {Way::Utf8ToGbk, "\xF0\x9F\x98\x80x", "?x"},            // outside the first plane
      {Way::Utf8ToGbk, "a\xF3\xA0\x80\x81" "b", "ab"},        // a language tag vanishes
      {Way::Utf8ToGbk, "\xED\xA0\x80", "???"},                // a surrogate, byte by byte
      {Way::Utf8ToGbk, "a\xE0\x80", "a?"},                    // cut short, ranges not weighed yet
      {Way::Utf8ToGbk, "a\xF8\x88\x80", "a?"},                // an old five-byte form cut short
      {Way::Utf8ToGbk, "\xE4\x41", "?A"},
      // UTF-16: lone surrogates step one unit, pairs step whole.
      {Way::Utf16LeToGbk, "\x00\xE0" "a\x00"s, "?a"},
      {Way::Utf16LeToGbk, "\x00\xDC" "a\x00"s, "?a"},
      {Way::Utf16LeToGbk, "\x00\xD8" "a\x00"s, "?a"},
      {Way::Utf16LeToGbk, "\x3D\xD8\x00\xDE" "a\x00"s, "?a"},
      {Way::Utf16LeToGbk, "a\x00\x3D\xD8"s, "a?"},
  };
  for (const auto& c : cases) {
    switch (c.way) {
      case Way::GbkToUtf8:
        EXPECT_EQ(gbkToUtf8(c.in), c.out) << ::testing::PrintToString(c.in);
        break;
      case Way::Utf8ToGbk:
        EXPECT_EQ(utf8ToGbk(c.in), c.out) << ::testing::PrintToString(c.in);
        break;
      case Way::Utf16LeToGbk:
        EXPECT_EQ(utf16BytesToText(c.in, false), c.out) << ::testing::PrintToString(c.in);
        break;
    }
  }
}

TEST(TextToUtf8Bytes, EndsWithOneNul) {
  EXPECT_EQ(textToUtf8Bytes("a"), "a\0"s);
  EXPECT_EQ(textToUtf8Bytes(""), "");
  EXPECT_EQ(textToUtf8Bytes(kZhongWenGbk), kZhongWenUtf8 + "\0"s);
  EXPECT_EQ(textToUtf8Bytes("\xFFx"), "?x\0"s);  // 0xFF starts no GBK character
  // What the category cache writes, it reads back.
  const Text text = "\xB1\xA6\xB1\xB4 \xD5\x5C ok";
  EXPECT_EQ(utf8BytesToText(textToUtf8Bytes(text)), text);
  EXPECT_EQ(gbkToUtf8(kZhongWenGbk), kZhongWenUtf8);
}

TEST(Utf16BytesToText, EitherByteOrderNulsKept) {
  const struct {
    const char* name;
    std::string bytes;
    bool bigEndian;
    Text expected;
  } cases[] = {
      {"little endian", "\x2D\x4E\x87\x65"s, false, kZhongWenGbk},
      {"big endian", "\x4E\x2D\x65\x87"s, true, kZhongWenGbk},
      {"NUL kept", "a\0\0\0b\0"s, false, "a\0b"s},
      {"lone surrogate", "\x00\xD8x\0"s, false, "?x"},
      {"odd last byte ignored", "a\0b"s, false, "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16BytesToText(c.bytes, c.bigEndian), c.expected) << c.name;
  }
}

TEST(IsWellFormedUtf8, RefusesGbkAndBrokenForms) {
  EXPECT_TRUE(isWellFormedUtf8("plain"));
  EXPECT_TRUE(isWellFormedUtf8(kZhongWenUtf8));
  EXPECT_FALSE(isWellFormedUtf8(kZhongWenGbk));
  EXPECT_FALSE(isWellFormedUtf8("\xC0\xAF"));      // overlong "/"
  EXPECT_FALSE(isWellFormedUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(isWellFormedUtf8("\xE4\xB8"));      // cut short
}

TEST(DecodePage, ConvertsUnlessThePageDeclaresGbk) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"<meta charset=\"utf-8\">"s + kZhongWenUtf8, "<meta charset=\"utf-8\">"s + kZhongWenGbk},
      {"<meta charset=\"gbk\">"s + kZhongWenGbk, "<meta charset=\"gbk\">"s + kZhongWenGbk},
      {"content=\"text/html; charset=GBK\">"s + kZhongWenGbk, "content=\"text/html; charset=GBK\">"s + kZhongWenGbk},
      // The check is case-sensitive: a lower-case declaration without a quote is not seen.
      {"charset=gbk "s + kZhongWenUtf8, "charset=gbk "s + kZhongWenGbk},
      {"a\0b\0"s, "a b "},  // NUL bytes become blanks, and the page goes on
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodePage(c.bytes), c.text) << c.bytes;
  }
}

TEST(DecodeGbkOrUtf8, KeepsWhatCannotBeUtf8) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"var desc='"s + kZhongWenUtf8 + "';", "var desc='"s + kZhongWenGbk + "';"},
      {"var desc='"s + kZhongWenGbk + "';", "var desc='"s + kZhongWenGbk + "';"},
      // "图" (E5 9B BE) right before a tag: decoded whole, the tag stays a tag.
      {"\xE5\x9B\xBE<img src=x>", "\xCD\xBC<img src=x>"},
      // Declared GBK: kept even where the bytes would pass for UTF-8.
      {"charset=GBK "s + kZhongWenUtf8, "charset=GBK "s + kZhongWenUtf8},
      // One byte that cannot be UTF-8 keeps the whole answer as it came.
      {kZhongWenUtf8 + "\xFF"s, kZhongWenUtf8 + "\xFF"s},
      {"a\0b"s, "a b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeGbkOrUtf8(c.bytes), c.text) << c.bytes;
  }
}

TEST(UnescapeUnicode, DecodesLikeAScriptLiteralThenUnescape) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {R"(\u4e2d\u6587)", kZhongWenGbk},
      {"a%20b", "a b"},
      {R"(a\/b)", "a/b"},
      {R"(it\'s)", "it's"},
      {"it's", "it's"},
      {"it\xA1\xAFs", "it's"},                 // ’ becomes an apostrophe
      {R"(\"q\")", "\"q\""},
      {R"(a\\b)", "a\\b"},
      {R"(\t\n\r\b\f\v)", "\t\n\r\b\f\v"},
      {R"(\x41\101\q\%)", "AAq%"},              // hex, octal, unknown escapes
      {R"(\xZ)", "xZ"},
      {"%u4E2D%41%zz 100%", "\xD6\xD0" "A%zz 100%"},
      {R"(\u00e9 \uD55C)", "\xA8\xA6 ?"},      // é is in GBK, 한 is not
      {"a\r\nb\r\n", "a\r\nb\r\n"},             // CR LF pairs survive
      {"\rab", "ab"},                           // a leading lone CR is dropped
      {"\xD5\x5Cn", "\xD5\x5Cn"},               // 誠 then "n": no backslash escape here
      {R"(a\x00b)", "a"},                       // a decoded NUL ends the text
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unescapeUnicode(c.text), c.expected) << c.text;
  }
}

TEST(UnescapeUnicode, InvalidLiteralGivesEmptyText) {
  const char* invalid[] = {
      "a\nb",    // lone line feed
      "ab\rc",   // lone carriage return after the first byte
      "ab\\",    // a trailing single backslash would escape the closing quote
      "\\u4e2d\n",
  };
  for (const char* text : invalid) {
    EXPECT_EQ(unescapeUnicode(text), "") << text;
  }
  EXPECT_EQ(unescapeUnicode("ab\\\\"), "ab\\");
}

Bytes gzip(const std::string& data, int windowBits) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

Bytes gunzipped(std::string_view bytes) { return gunzipBytes(bytes, 1 << 20).bytes; }

TEST(GunzipBytes, WholeContentOrWhatCameBeforeTheFault) {
  std::string content;
  for (int i = 0; content.size() < 100000; ++i) {
    content += "line " + std::to_string(i * 7919 % 1000) + "\r\n";
  }
  const Bytes packed = gzip(content, 16 + MAX_WBITS);
  EXPECT_EQ(gunzipped(packed), content);                    // well past one 8192-byte piece
  EXPECT_EQ(gunzipped(gzip(content, MAX_WBITS)), content);  // zlib framing too
  EXPECT_EQ(gunzipped(gzip("", 16 + MAX_WBITS)), "");

  const Bytes cut = gunzipped(packed.substr(0, packed.size() / 2));
  EXPECT_LT(cut.size(), content.size());
  EXPECT_EQ(cut, content.substr(0, cut.size()));

  Bytes corrupt = packed;
  corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
  const Bytes partial = gunzipped(corrupt);
  EXPECT_EQ(partial.substr(0, 1000), content.substr(0, 1000));

  EXPECT_EQ(gunzipped("not compressed at all"), "");
  EXPECT_EQ(gunzipped(""), "");
}

// A small answer may inflate a thousandfold: past the caller's bound the
// inflating stops and nothing is kept.
TEST(GunzipBytes, InflatingStopsAtTheBound) {
  const Bytes bomb = gzip(std::string(64 * 1024 * 1024, '\0'), 16 + MAX_WBITS);
  ASSERT_LT(bomb.size(), 1024u * 1024);
  struct Case {
    std::size_t largest;
    bool tooLarge;
  };
  for (const Case c : {Case{1024 * 1024, true}, Case{64 * 1024 * 1024 - 1, true}, Case{64 * 1024 * 1024, false}}) {
    const Inflated inflated = gunzipBytes(bomb, c.largest);
    EXPECT_EQ(inflated.tooLarge, c.tooLarge) << c.largest;
    EXPECT_EQ(inflated.bytes.size(), c.tooLarge ? 0u : 64u * 1024 * 1024) << c.largest;
  }
  const Inflated exact = gunzipBytes(gzip("abc", 16 + MAX_WBITS), 3);
  EXPECT_FALSE(exact.tooLarge);
  EXPECT_EQ(exact.bytes, "abc");
}

}  // namespace
}  // namespace lanshan
