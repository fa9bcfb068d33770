#pragma once
// The program folder's own files, which no package, list or export may
// replace: the copy history (and the files SQLite keeps beside it), the
// options and service settings, the unfinished-run marker, the word lists,
// the rules file and the desktop's item list.
//
// Called by the front ends and by recovery before they write anything, on
// the thread that asks. Looks only; any thread.
#include <filesystem>
#include <optional>
#include <string>

namespace lanshan {

// What `target` names among them, as a phrase with the file's path ("the
// copy history /x/copy_history.db"), or nothing. A link is followed, so a
// link to one of them names it too.
std::optional<std::string> programFileAt(const std::filesystem::path& programFolder,
                                         const std::filesystem::path& target);

}  // namespace lanshan
