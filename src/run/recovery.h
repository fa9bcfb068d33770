#pragma once
// Writing the rows a killed run left in its journal as the package the run
// would have written: the package-wide passes with the settings of now,
// then the whole-or-nothing write. Any thread; the front end asks first.
#include <filesystem>
#include <string>

#include "options/download_options.h"
#include "package/journal.h"

namespace lanshan {

struct Recovery {
  bool written = false;
  int rows = 0;
  std::filesystem::path csvPath;
  std::string error;  // why nothing was written (UTF-8)
};

// Writes the journal's rows to `csvPath` (empty: the path the run was
// writing), then removes the journal and the program folder's marker.
Recovery recoverJournal(const std::filesystem::path& programFolder, const std::filesystem::path& journalPath,
                        const std::filesystem::path& csvPath, const LiveOptions& live);

}  // namespace lanshan
