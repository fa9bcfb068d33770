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
#include <functional>
#include <string>
#include <string_view>

namespace lanshan {

struct FileWriteResult {
  bool ok = false;
  std::string error;  // the system's reason when not ok (UTF-8, for messages)
};

FileWriteResult writeFileWhole(const std::filesystem::path& target, std::string_view bytes);

// The same for a file made piece by piece, so that a large file need not be
// held whole: `produce` hands every piece to the sink in order. A sink that
// gives false has failed to write (produce should stop); produce gives false
// with `error` set when it cannot make the bytes, and then nothing changes.
using PieceSink = std::function<bool(std::string_view piece)>;
using PieceProducer = std::function<bool(const PieceSink& sink, std::string& error)>;
FileWriteResult writeFileInPieces(const std::filesystem::path& target, const PieceProducer& produce);

}  // namespace lanshan
