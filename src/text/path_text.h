#pragma once
// Paths to and from UTF-8 text. A plain std::string handed to a path is read
// in the system's narrow encoding, which on Windows is no UTF-8; these go
// through char8_t, which every system reads as UTF-8 (on POSIX systems the
// bytes stay as they are). Pure functions, any thread.
#include <filesystem>
#include <string>
#include <string_view>

namespace lanshan {

inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8OfPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace lanshan
