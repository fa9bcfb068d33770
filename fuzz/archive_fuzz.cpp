// The dictionary archive's extraction on any bytes: it never fails, nothing
// but "<digits>.txt" files lands in the folder, nothing outside it, and no
// more files and bytes than one archive may write.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "steps/props_dictionary.h"
#include "fuzz_check.h"

namespace {

namespace fs = std::filesystem;

// Each input is written as a zip next to the target folder, both under a root named after the
// process, and extracted. The counters that come back are held to the limits first; then the whole
// root is walked, not just the folder, so a file that landed beside the folder is found too. The
// root is removed before and after each input, so what the walk finds comes from this input alone.
bool isCacheFileName(const std::string& name) {
  const std::size_t dot = name.find(".txt");
  if (dot == 0 || dot == std::string::npos || dot + 4 != name.size()) return false;
  for (std::size_t i = 0; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path root = fs::temp_directory_path() / ("lanshan-archive-fuzz-" + std::to_string(::getpid()));
  const fs::path folder = root / "options";
  const fs::path archive = root / "download.zip";
  fs::remove_all(root);
  fs::create_directories(folder);
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<long>(size));

  const lanshan::ArchiveExtraction result = lanshan::extractArchive(archive, folder, "1");
  CHECK(result.written >= 0 && result.refused >= 0);
  CHECK(result.opened || result.written == 0);

  CHECK(result.written <= lanshan::kMostArchiveFiles);
  CHECK(result.bytesWritten <= lanshan::kMostArchiveBytes);
  int files = 0;
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path() == archive || entry.path() == folder) continue;
    CHECK(entry.path().parent_path() == folder);
    CHECK(entry.is_regular_file() && !entry.is_symlink());
    CHECK(isCacheFileName(entry.path().filename().string()));
    ++files;
    bytes += entry.file_size();
  }
  // Fewer files than counted is allowed: two entries written under one name would count twice and
  // leave one file.
  CHECK(files <= result.written);
  CHECK(bytes <= result.bytesWritten);
  fs::remove_all(root);
  return 0;
}
