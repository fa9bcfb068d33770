#pragma once
// The one way the program writes a file it produces (list files, packages,
// the journal, the options file): whole or not at all.
//
// The bytes go to a temporary file beside the target, are flushed and
// synced, and the temporary file is then renamed over the target. A write
// that fails at any point removes the temporary file and leaves an existing
// target exactly as it was. Any thread; two writers must not aim at the
// same target at once.
#include <filesystem>
#include <string>
#include <string_view>

namespace lanshan {

struct FileWriteResult {
  bool ok = false;
  std::string error;  // the system's reason when not ok (UTF-8, for messages)
};

FileWriteResult writeFileWhole(const std::filesystem::path& target, std::string_view bytes);

}  // namespace lanshan
