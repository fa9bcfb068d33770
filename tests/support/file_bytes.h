#pragma once
// A file's bytes as a test reads them back: every byte, "" when the file
// cannot be read.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace lanshan::testing {

inline std::string fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace lanshan::testing
