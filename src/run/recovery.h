#pragma once
// Writing the rows a killed run left in its journal as the package the run
// would have written: the package-wide passes with the settings of now,
// then the whole-or-nothing write. Any thread; the front end asks first.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "options/download_options.h"
#include "package/journal.h"
#include "text/text.h"

namespace lanshan {

struct Recovery {
  bool written = false;
  // The journal held no whole row and a file already lay at csvPath: it was
  // left as it was (written is false, error empty).
  bool packageKept = false;
  int rows = 0;
  // What of the journal could not be read (see JournalReader); when any,
  // the journal is kept for another look.
  std::uint64_t skippedBytes = 0;
  int damagedPlaces = 0;
  std::uint64_t missingRows = 0;
  bool journalKept = false;
  std::filesystem::path csvPath;
  std::string error;  // why nothing was written (UTF-8)
  // Nothing was written because the package path cannot be the target: it
  // is the journal or a file of the program folder, or none was given and
  // the journal names a package other than its own (the caller must name
  // one). `error` says which.
  bool targetRefused = false;
  // The written rows could not be added to the copy history, and why
  // (UTF-8); the package stands all the same.
  std::string historyError;
  // The item ids of the written rows, in journal order (a front end takes
  // them off its list and marks them copied).
  std::vector<Text> itemIds;
};

// Writes the journal's whole rows to `csvPath` and adds them to the program
// folder's copy history, then removes the journal, unless part of it could
// not be read, and the program folder's marker when it names this journal.
// With `csvPath` empty the package is the path the run was writing, which
// is the journal's own name without ".journal": a journal whose head names
// anything else (moved, or made to point elsewhere) is refused, for the
// caller to name the package. Before anything is written the target is
// checked as a run's is: the journal itself, a file the program keeps and
// a path the safe writer cannot replace are refused.
Recovery recoverJournal(const std::filesystem::path& programFolder, const std::filesystem::path& journalPath,
                        const std::filesystem::path& csvPath, const LiveOptions& live);

}  // namespace lanshan
