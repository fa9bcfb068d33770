#pragma once
// Bytes the sandbox serves that are not markup: pictures, compressed and
// archived dictionaries, and the little codecs around them. Written here,
// apart from the tool's own helpers, so that a fault in those shows up
// against an independent counterpart instead of cancelling out.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corpus.h"

namespace lanshan::sandbox {

// A real, decodable 1x1 picture of the kind, made distinct by `tag`
// (carried in a comment or text chunk). Placeholder gives the marketplace's
// 49-byte GIF; NotFound an error page holding "404".
std::string pictureBytes(PictureKind kind, std::string_view tag);
// The bytes the sandbox serves at a corpus picture's address.
std::string pictureBytes(const Picture& picture);
std::string placeholderGif();

// gzip member of the data (zlib).
std::string gzipBytes(std::string_view data);

// A ZIP archive holding the named entries, in order (libzip). Empty on failure.
std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries);

// The RC4 stream cipher (its own inverse).
std::string rc4(std::string_view key, std::string_view data);

std::string md5Hex(std::string_view data, bool upper = false);
std::string hexUpper(std::string_view data);
// Decodes hex digits; false when the text is not hex.
bool decodeHex(std::string_view hex, std::string& out);

// Charset edges: GBK text to UTF-8 and JSON "\uXXXX" escapes.
std::string gbkToUtf8(std::string_view gbk);
std::string utf8ToGbk(std::string_view utf8);
std::string unicodeEscaped(std::string_view gbk);

}  // namespace lanshan::sandbox
