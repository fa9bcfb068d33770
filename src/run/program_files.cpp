/*
 * Compares a target path with a fixed table of the program's own files and names the first one it
 * matches.
 */
#include "run/program_files.h"

#include <utility>

#include "options/options_file.h"
#include "options/seller_options.h"
#include "package/copy_history.h"
#include "package/journal.h"
#include "package/package_target.h"
#include "rules/rules_file.h"

namespace lanshan {

std::optional<std::string> programFileAt(const std::filesystem::path& programFolder,
                                         const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  const fs::path history = copyHistoryPath(programFolder);
  // The += operator extends the file name itself, where / would add a folder level:
  // copy_history.db with "-wal" gives copy_history.db-wal.
  const auto beside = [&history](const char* suffix) {
    fs::path file = history;
    file += suffix;
    return file;
  };
  // Each path is paired with the words that describe it to the user, so a new file needs one more
  // line here and nothing else in this function.
  const std::pair<const char*, fs::path> files[] = {
      {"the copy history", history},
      {"the copy history's journal", beside("-journal")},
      {"the copy history's log", beside("-wal")},
      {"the copy history's shared memory", beside("-shm")},
      {"the options file", optionsFilePath(programFolder)},
      {"the service settings", programFolder / "options" / "services.ini"},
      {"the unfinished-run marker", journalMarkerPath(programFolder)},
      {"the title replacements", programFolder / kTitleReplaceFile},
      {"the banned words", programFolder / kBannedWordsFile},
      {"the rules file", rulesFilePath(programFolder)},
      {"the item list", programFolder / "itemlist.txt"},
  };
  // The comparison is left to sameFile instead of matching path text, as one file can be written
  // as several paths.
  for (const auto& [what, file] : files) {
    if (sameFile(target, file)) return std::string(what) + " " + file.string();
  }
  return std::nullopt;
}

}  // namespace lanshan
