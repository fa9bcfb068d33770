/*
 * Checks the digest, hex, cipher and picture signature helpers against fixed byte strings. The hex
 * helpers are tested on their own and also serve the other tests, turning cipher bytes into
 * readable text and back and labelling failed picture cases. Literals with the s suffix carry
 * their NUL bytes, which a plain literal would end at.
 */
#include "text/digest.h"

#include <gtest/gtest.h>

#include "text/gbk_literal.h"
#include "text/picture.h"

namespace lanshan {
namespace {

using namespace std::string_literals;

TEST(Md5Hex, KnownDigests) {
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // The short form is the middle 16 digits of the full 32, without the first and last eight.
  EXPECT_EQ(md5Hex("abc", true), "3cd24fb0d6963f7d");
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("中文"_gbk), "bcce109775e8e1972e9f5fcda3e12895");  // the GBK bytes themselves
}

TEST(Hex, UpperAndBack) {
  EXPECT_EQ(hexUpper("\x0A\xFF"), "0AFF");
  EXPECT_EQ(hexUpper(""), "");
  EXPECT_EQ(hexUpper("\0\x01"s), "0001");
  struct Case {
    const char* hex;
    std::string bytes;
  };
  // Digits are taken in pairs: "0aFF1" gives 0A and FF, and "z1" gives 0 * 16 + 1 = 01.
  const Case cases[] = {
      {"0aFF1", "\x0A\xFF"},  // either case; a last unpaired digit is ignored
      {"zz", "\0"s},          // other characters count as 0
      {"z1", "\x01"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexToBytes(c.hex), c.bytes) << c.hex;
  }
}

TEST(Rc4, PublishedVectorsAndRoundTrip) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipherHex;
  };
  const Case cases[] = {
      {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
      {"Wiki", "pedia", "1021BF0420"},
      {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexUpper(rc4(c.key, c.plain)), c.cipherHex) << c.key;
    // RC4 XORs the data with a stream made from the key, so the same call with the same key also
    // decrypts.
    EXPECT_EQ(rc4(c.key, hexToBytes(c.cipherHex)), c.plain) << c.key;
  }
  // NUL bytes in both key and data must count like others for the round trip to hold.
  const Bytes binary = "\0\xFF\x10zz"s;
  EXPECT_EQ(rc4("k\0y"s, rc4("k\0y"s, binary)), binary);
  EXPECT_EQ(rc4("", "data"), "");
}

TEST(PictureExtension, FirstMatchingSignatureDecides) {
  struct Case {
    std::string bytes;
    const char* expected;
  };
  // With no known signature the result is the first five bytes in upper-case hex plus ".JPG", or
  // fewer when the data is shorter: "GIF88a" gives 4749463838.JPG. The "cur" case and the first
  // "tga" case share their first four bytes and part only at the fifth.
  const Case cases[] = {
      {"\xFF\xD8\xFF\xE0", "jpg"},
      {"\x89PNG\r\n\x1A\n", "png"},
      {"GIF89a", "gif"},
      {"GIF87a", "gif"},
      {"GIF88a", "4749463838.JPG"},
      {"\x0A\x05\x01\x08", "pcx"},
      {"\0\0\x01\0\x01\0\x20\x20"s, "ico"},
      {"\0\0\x02\0\x01\0\x20\x20"s, "cur"},
      {"\0\0\x02\0\0\0\0"s, "tga"},
      {"\0\0\x10\0\0"s, "tga"},
      {"BM6", "bmp"},
      {"MM\0*"s, "tiff"},
      {"II*\0"s, "tiff"},
      {"FORM", "iff"},
      {"RIFF\x10\0\0\0WEBP"s, "ani"},  // every RIFF container
      {"<!DOCTYPE html>", "3C21444F43.JPG"},
      {"\x01\x02", "0102.JPG"},
      {"", ".JPG"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pictureExtension(c.bytes), c.expected) << hexUpper(c.bytes);
  }
}

}  // namespace
}  // namespace lanshan
