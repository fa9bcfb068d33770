#pragma once
// The one way the program writes a file it produces (list files, packages,
// the journal's marker, the options file): whole or not at all.
//
// The bytes go to a temporary file beside the target (".NAME.lanshan-XXXXXX"),
// are flushed and synced, and the temporary file is then renamed over the
// target. A write that fails at any point removes the temporary file and
// leaves an existing target exactly as it was.
//
// What lies at the target decides where the bytes go:
//  - a symbolic link is followed to the file it names (also when that file
//    does not exist yet), and that file is replaced; the link stays a link;
//  - a FIFO or a character device (a terminal, /dev/null, /dev/stdout) is
//    written in place, as a stream: it is never replaced by a regular file;
//  - a folder, a block device or a socket is refused.
// On Windows the file is synced with FlushFileBuffers and moved over the
// target by a write-through MoveFileExW; a folder cannot be synced there. A
// link (any reparse point) at the target is refused rather than followed,
// and the console, NUL or a pipe is written in place.
//
// Any thread; two writers must not aim at the same target at once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace lanshan {

struct FileWriteResult {
  bool ok = false;
  std::string error;  // the system's reason when not ok (UTF-8, for messages)
};

// When the rename that puts a file in place is made durable. The file's
// own bytes are synced before the rename either way, so after a crash the
// file is whole or not there at all.
//  - Now: the folder is synced after the rename.
//  - Later: the caller syncs the folder (syncFolder) once after a run of
//    writes into it, and before it records anything that relies on them: a
//    picture folder then costs one sync per item instead of one per picture.
enum class FolderSync { Now, Later };

FileWriteResult writeFileWhole(const std::filesystem::path& target, std::string_view bytes,
                               FolderSync folderSync = FolderSync::Now);

// The same for a file made piece by piece, so that a large file need not be
// held whole: `produce` hands every piece to the sink in order. A sink that
// gives false has failed to write (produce should stop); produce gives false
// with `error` set when it cannot make the bytes, and then nothing changes.
using PieceSink = std::function<bool(std::string_view piece)>;
using PieceProducer = std::function<bool(const PieceSink& sink, std::string& error)>;
FileWriteResult writeFileInPieces(const std::filesystem::path& target, const PieceProducer& produce,
                                  FolderSync folderSync = FolderSync::Now);

// Makes the renames of earlier writes into `folder` durable. On Windows a
// rename is written through when it is made, and this does nothing.
FileWriteResult syncFolder(const std::filesystem::path& folder);

// Whether a write to `target` can be expected to succeed, told before any
// work is done: the target is not a folder or another file that is refused,
// its folder exists, and a temporary file of the writer's naming can be
// made there (made and removed at once). A FIFO or a device at the target
// passes without being opened. `error` says why not.
FileWriteResult checkWritableTarget(const std::filesystem::path& target);

// The file a write to `target` replaces: `target` with its symbolic links
// followed (up to 40), or `target` itself when it is no link. Empty, with
// `error` set, when the links go round in a loop. On Windows always `target`.
std::filesystem::path replacedFile(const std::filesystem::path& target, std::string& error);

// Temporary files that an interrupted write to `target` left beside it
// (a kill between creating and renaming): regular files of the writer's
// own naming for this target. They are removed; the count and their bytes
// are given. Call only when no write to the target is under way.
struct LeftoverRemoval {
  int files = 0;
  std::uintmax_t bytes = 0;
};
LeftoverRemoval removeLeftoverTempFiles(const std::filesystem::path& target);

}  // namespace lanshan
