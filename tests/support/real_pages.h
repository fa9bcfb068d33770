#pragma once
// The corpus of pages and answers the marketplace really served:
// "shared/real-pages" beside the clone or beside a folder above it (found
// from LANSHAN_SOURCE_DIR, which the test registration sets). It is not part
// of the repository; a test that needs it fails when it is not there.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace lanshan::testing {

// The corpus folder, or an empty path when none is found.
inline std::filesystem::path realPagesFolder() {
  namespace fs = std::filesystem;
  const char* source = std::getenv("LANSHAN_SOURCE_DIR");
  if (source == nullptr) return {};
  for (fs::path at = fs::path(source).parent_path(); !at.empty(); at = at.parent_path()) {
    const fs::path candidate = at / "shared" / "real-pages";
    if (fs::is_regular_file(candidate / "MANIFEST.md")) return candidate;
    if (at == at.parent_path()) break;
  }
  return {};
}

}  // namespace lanshan::testing
