/*
 * Builds the bytes a sandbox server can send: one-pixel pictures, gzip and ZIP bodies, and
 * converted, encrypted, hashed or hex-coded text. The picture builders join fixed format bytes,
 * decoded from hex, with a tag stored in the format's own comment field, so equal tags give equal
 * bytes. Text conversion goes through one convert function with a Windows and an iconv
 * implementation. The functions share no state, and the gzip, ZIP and MD5 builders report failure
 * as an empty string.
 */
#include "media.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif
#include <openssl/evp.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace lanshan::sandbox {
namespace {

// For literals known to be well formed: decodeHex's result is dropped, so an odd digit count would
// silently give an empty string.
std::string fromHex(std::string_view hex) {
  std::string out;
  decodeHex(hex, out);
  return out;
}

// Most significant byte first, as PNG wants its lengths and checksums: 13 becomes 00 00 00 0D.
void put32(std::string& out, std::uint32_t v) {
  out += static_cast<char>((v >> 24) & 0xFF);
  out += static_cast<char>((v >> 16) & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

// The length counts the data alone while the CRC covers type and data, hence the joined body.
// `type` must have at least four characters, since exactly four are read.
void pngChunk(std::string& out, const char* type, std::string_view data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  put32(out, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

std::string jpeg(std::string_view tag) {
  // Baseline grey 1x1: one block whose DC difference and AC run are both
  // the single one-bit code "0" of their tables.
  std::string out = fromHex("ffd8ffe000104a46494600010100000100010000");
  const std::string comment(tag.substr(0, 200));
  out += "\xff\xfe";
  // A JPEG segment length includes its own two bytes but not the marker: a 30-byte comment gives
  // 32, written 00 20.
  out += static_cast<char>(((comment.size() + 2) >> 8) & 0xFF);
  out += static_cast<char>((comment.size() + 2) & 0xFF);
  out += comment;
  out += fromHex("ffdb004300");
  // The 64 quantiser entries, all 1; with the two length bytes and the table id they make up the
  // declared 0x43 = 67.
  out += std::string(64, '\x01');
  out += fromHex("ffc0000b080001000101011100");
  out += fromHex("ffc400140001000000000000000000000000000000" "00");
  out += fromHex("ffc400141001000000000000000000000000000000" "00");
  out += fromHex("ffda0008010100003f00");
  out += fromHex("3fffd9");
  return out;
}

std::string png(std::string_view tag) {
  std::string out = fromHex("89504e470d0a1a0a");
  pngChunk(out, "IHDR", fromHex("00000001000000010802000000"));
  std::string text = "Comment";
  // Ends the keyword. Appended as a char, because a NUL inside a string literal would end the
  // append there.
  text += '\0';
  text += tag;
  pngChunk(out, "tEXt", text);
  // A PNG row starts with its filter type, here 0 for none, followed by the RGB bytes of the
  // single pixel.
  const unsigned char row[4] = {0, 0x33, 0x66, 0xCC};
  unsigned char packed[64];
  // Capacity on the way in, compressed length on the way out; four input bytes fit in 64 with room
  // to spare.
  uLongf packedSize = sizeof packed;
  compress(packed, &packedSize, row, sizeof row);
  pngChunk(out, "IDAT", std::string_view(reinterpret_cast<const char*>(packed), packedSize));
  pngChunk(out, "IEND", {});
  return out;
}

std::string gif(std::string_view tag) {
  // GIF89a, 1x1, two-colour global table, a comment extension, one image.
  std::string out = fromHex("474946383961" "01000100" "800000" "000000" "ffffff");
  out += fromHex("21fe");
  // A GIF data block gives its length in one byte, so 255 is the most a single block can hold.
  const std::string comment(tag.substr(0, 255));
  out += static_cast<char>(comment.size());
  out += comment;
  out += '\0';
  out += fromHex("2c" "00000000" "01000100" "00");
  out += fromHex("02" "02" "4401" "00");  // LZW minimum code size, one data block, block end
  out += fromHex("3b");
  return out;
}

#ifdef _WIN32
// The same conversions with Windows' own tables (code page 936 for GBK):
// the marketplace only converts texts it made itself, all of them valid.
UINT codePageOf(const char* name) { return std::string_view(name) == "GBK" ? 936 : CP_UTF8; }

// Goes through UTF-16, calling each system function twice: first without a buffer to learn the
// size, then to fill it. Empty input returns early because these functions treat a zero length as
// an error.
std::string convert(std::string_view in, const char* from, const char* to) {
  if (in.empty()) return {};
  const UINT source = codePageOf(from);
  const int units = ::MultiByteToWideChar(source, 0, in.data(), static_cast<int>(in.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(source, 0, in.data(), static_cast<int>(in.size()), wide.data(), units);
  std::string out;
  // UTF-16BE is not a target of WideCharToMultiByte, so the 16-bit units are written out by hand,
  // high byte first.
  if (std::string_view(to) == "UTF-16BE") {
    for (const wchar_t unit : wide) {
      out += static_cast<char>((unit >> 8) & 0xff);
      out += static_cast<char>(unit & 0xff);
    }
    return out;
  }
  const UINT target = codePageOf(to);
  const int bytes = ::WideCharToMultiByte(target, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(bytes));
  ::WideCharToMultiByte(target, 0, wide.data(), units, out.data(), bytes, nullptr, nullptr);
  return out;
}
#else
struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

std::string convert(std::string_view in, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::unique_ptr<void, IconvCloser> guard(cd);
  std::string out;
  // iconv wants a non-const input pointer, so it walks a private copy.
  std::string input(in);
  char* src = input.data();
  std::size_t srcLeft = input.size();
  char buffer[4096];
  while (srcLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Appended before rc is looked at, since a call that fails has still delivered everything
    // converted up to that point.
    out.append(buffer, sizeof buffer - dstLeft);
    if (rc == static_cast<std::size_t>(-1)) {
      // The buffer was merely full; src has advanced, so the next pass carries on from there.
      if (errno == E2BIG) continue;
      // Unconvertible or broken input: mark it and go on.
      out += '?';
      // Only one byte is skipped, so a rejected multi-byte character can leave several question
      // marks. Without this step the loop would never end.
      ++src;
      --srcLeft;
    }
  }
  return out;
}
#endif

}  // namespace

std::string placeholderGif() {
  return fromHex(
      "47494638396101000100910000000000ffffffffffff00000021f90401000002002c00000000010001000002025401003b");
}

std::string pictureBytes(PictureKind kind, std::string_view tag) {
  switch (kind) {
    case PictureKind::Jpeg: return jpeg(tag);
    case PictureKind::Png: return png(tag);
    case PictureKind::Gif: return gif(tag);
    case PictureKind::Placeholder: return placeholderGif();
    case PictureKind::NotFound:
      return "<html><head><title>404 Not Found</title></head><body><h1>404 Not Found</h1></body></html>";
  }
  return {};
}

// The address serves as the tag, so a JPEG, PNG or GIF reveals which address it was made for; the
// other kinds ignore it.
std::string pictureBytes(const Picture& picture) { return pictureBytes(picture.kind, picture.address); }

std::string gzipBytes(std::string_view data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out;
  // Sized for the worst case, so that a single deflate call with Z_FINISH can complete the stream.
  out.resize(deflateBound(&z, static_cast<uLong>(data.size())) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string();
}

// Writes the archive into a memory source and reads it back. Entry names go in as given, and a
// repeated name replaces the earlier entry. If any entry fails, the result is empty.
std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) return {};
  // The archive takes over one reference and drops it on closing; this extra one keeps the buffer
  // readable afterwards.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_source_free(buffer);
    zip_error_fini(&error);
    return {};
  }
  bool ok = true;
  for (const auto& [name, content] : entries) {
    // The content is not copied, and libzip reads it only in zip_close, so `entries` must stay
    // unchanged until then.
    zip_source_t* s = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (s == nullptr || zip_file_add(archive, name.c_str(), s, ZIP_FL_OVERWRITE) < 0) {
      // A successful add hands the source to the archive; after a failed one it is still ours to
      // free.
      if (s != nullptr) zip_source_free(s);
      ok = false;
    }
  }
  if (zip_close(archive) < 0) {
    // A failed zip_close leaves the archive open, so it has to be discarded explicitly.
    zip_discard(archive);
    ok = false;
  }
  std::string out;
  if (ok && zip_source_open(buffer) == 0) {
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    if (size > 0) {
      out.resize(static_cast<std::size_t>(size));
      const zip_int64_t got = zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size));
      if (got != size) out.clear();
    }
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return out;
}

// The same call encrypts and decrypts, as the data is XORed with a stream that depends on the key
// alone. An empty key returns the data unchanged, which also keeps the modulo below from dividing
// by zero.
std::string rc4(std::string_view key, std::string_view data) {
  if (key.empty()) return std::string(data);
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<unsigned char>(key[static_cast<std::size_t>(i) % key.size()])) & 0xFF;
    std::swap(s[i], s[j]);
  }
  std::string out(data);
  int i = 0, j = 0;
  for (char& c : out) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    c = static_cast<char>(static_cast<unsigned char>(c) ^ s[(s[i] + s[j]) & 0xFF]);
  }
  return out;
}

std::string md5Hex(std::string_view data, bool upper) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 0xF];
  }
  return out;
}

std::string hexUpper(std::string_view data) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : data) {
    // Without the cast, bytes from 0x80 up could be negative and index outside the table.
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

// Accepts both letter cases. On a bad digit `out` keeps the bytes decoded so far: "41zz" returns
// false and leaves "A". `hex` must not point into `out`, which is cleared first.
bool decodeHex(std::string_view hex, std::string& out) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  if (hex.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = value(hex[i]);
    const int lo = value(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

std::string gbkToUtf8(std::string_view gbk) { return convert(gbk, "GBK", "UTF-8"); }
std::string utf8ToGbk(std::string_view utf8) { return convert(utf8, "UTF-8", "GBK"); }

std::string unicodeEscaped(std::string_view gbk) {
  const std::string utf16 = convert(gbk, "GBK", "UTF-16BE");
  std::string out;
  // Six characters of escape and the terminating NUL need seven bytes.
  char buffer[8];
  for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
    const unsigned unit = (static_cast<unsigned char>(utf16[i]) << 8) | static_cast<unsigned char>(utf16[i + 1]);
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else {
      std::snprintf(buffer, sizeof buffer, "\\u%04x", unit);
      out += buffer;
    }
  }
  return out;
}

}  // namespace lanshan::sandbox
