#pragma once
// The local files a data package's text names by "file:///" addresses, as
// paths on the system the tests run on. The package's text is GBK; its
// addresses are the system's own paths behind the three slashes: a drive
// letter follows them on Windows, elsewhere the path keeps its own leading
// slash. Used by the tests that check the files a description points at.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/charset.h"
#include "text/path_text.h"

namespace lanshan::testing {

inline constexpr std::string_view kFileAddressLead = "file:///";

// The path of one address ("file:///..." whole), or an empty path when it is
// no file address.
inline std::filesystem::path pathOfFileAddress(std::string_view address) {
  if (address.substr(0, kFileAddressLead.size()) != kFileAddressLead) return {};
#ifdef _WIN32
  const std::size_t start = kFileAddressLead.size();
#else
  const std::size_t start = kFileAddressLead.size() - 1;
#endif
  return pathFromUtf8(gbkToUtf8(std::string(address.substr(start))));
}

// Every local file the text names: each "file:///" address up to the quote
// that closes its attribute (or the end of the text).
inline std::vector<std::filesystem::path> localFilesOf(std::string_view text) {
  std::vector<std::filesystem::path> files;
  for (std::size_t at = text.find(kFileAddressLead); at != std::string_view::npos;
       at = text.find(kFileAddressLead, at + 1)) {
    const std::size_t end = text.find('"', at);
    files.push_back(pathOfFileAddress(text.substr(at, end == std::string_view::npos ? end : end - at)));
  }
  return files;
}

}  // namespace lanshan::testing
