// The writer on POSIX systems; file_writer_windows.cpp is its Windows form.
#ifndef _WIN32

#include "core/file_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace lanshan {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempTag = ".lanshan-";
// mkstemp demands exactly six trailing X characters. The length also feeds the name limit check
// and the leftover match, so both must keep agreeing with it.
constexpr std::string_view kTempSuffix = "XXXXXX";
constexpr int kMaxLinkHops = 40;

FileWriteResult failure(int error) { return {false, std::strerror(error)}; }

// Writes every byte, retrying short writes and interruptions.
bool writeAll(int fd, std::string_view bytes) {
  // A write may take only part of the bytes, so the view shrinks by what was taken until it is
  // empty. An empty piece succeeds without a system call.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A bare name such as "list.txt" has no parent path; "." stands for its folder so that opening and
// listing still have a path to work on.
fs::path folderOf(const fs::path& file) { return file.parent_path().empty() ? fs::path(".") : file.parent_path(); }

// For "list.txt" this gives ".list.txt.lanshan-". Creation and leftover removal both build on it,
// so changing it makes older leftovers unrecognisable.
std::string tempPrefix(const fs::path& file) {
  std::string name = ".";
  name += file.filename().string();
  name += kTempTag;
  return name;
}

// The mkstemp pattern beside `file`.
std::string tempPattern(const fs::path& file) {
  // Being in the target's own folder keeps the later rename within one file system, which rename
  // needs.
  return (folderOf(file) / (tempPrefix(file) + std::string(kTempSuffix))).string();
}

// A stream at the target (a FIFO, a terminal, a device): the bytes go
// straight into it. Nothing can be taken back, so it is not whole-or-nothing.
// What handing the producer's pieces to an open file came to.
struct Produced {
  bool produced = false;
  int writeError = 0;  // errno of the first failed write, 0 when none failed
  std::string producerError;
};

Produced produceInto(int fd, const PieceProducer& produce) {
  Produced result;
  const PieceSink sink = [fd, &result](std::string_view piece) {
    // The first failure sticks: a producer that ignores a false answer cannot write later pieces
    // after a gap.
    if (result.writeError != 0) return false;
    if (!writeAll(fd, piece)) {
      // EIO stands in for a zero errno, because 0 here means that no write failed.
      result.writeError = errno != 0 ? errno : EIO;
      return false;
    }
    return true;
  };
  result.produced = produce(sink, result.producerError);
  return result;
}

FileWriteResult writeInPlace(const fs::path& target, const PieceProducer& produce) {
  // Without a reader a FIFO would block the writer for ever; non-blocking
  // open refuses instead, and the stream then blocks as streams do.
  const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO) return {false, "nothing reads from the FIFO"};
    return failure(errno);
  }
  // The open descriptor is examined, not the path again, so the answer holds for the very thing
  // about to be written.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !(S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode))) {
    // It was swapped for something else between the look and the open.
    ::close(fd);
    return {false, "the target changed while it was opened"};
  }
  // Blocking mode comes back before the first byte; otherwise a full pipe would give EAGAIN, which
  // writeAll takes for a failure.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const Produced result = produceInto(fd, produce);
  const bool produced = result.produced;
  const int writeError = result.writeError;
  const std::string& producerError = result.producerError;
  const int closed = ::close(fd);
  // The write error goes first: a producer stopped by the sink usually reports false as well, and
  // the write is then the cause.
  if (writeError != 0) return failure(writeError);
  if (!produced) {
    return {false, producerError.empty() ? std::string("the file's contents could not be made") : producerError};
  }
  if (closed != 0) return failure(errno);
  return {true, {}};
}

// What lies at the target, links followed: nothing (or a regular file) is
// replaced, a stream is written in place, anything else is refused.
enum class TargetKind { Replaced, Stream, Refused };

TargetKind kindOf(const fs::path& target, FileWriteResult& refusal) {
  struct stat st {};
  // stat follows links, so a link to a FIFO counts as a stream. A failed stat, as for a missing
  // file or a dangling link, counts as replaceable; any deeper trouble shows when the temporary
  // file is made.
  if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return TargetKind::Replaced;
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return TargetKind::Stream;
  refusal = S_ISDIR(st.st_mode) ? failure(EISDIR) : FileWriteResult{false, "not a regular file, FIFO or device"};
  return TargetKind::Refused;
}

}  // namespace

fs::path replacedFile(const fs::path& target, std::string& error) {
  fs::path file = target;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    // A missing file ends the walk just as a non-link does, so a link may name a file that does
    // not exist yet.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
    std::string named(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlink(file.c_str(), named.data(), named.size());
    if (length < 0) {
      error = std::strerror(errno);
      return {};
    }
    // readlink writes no terminator and gives the length instead, so the buffer is cut to it.
    named.resize(static_cast<std::size_t>(length));
    const fs::path next(named);
    // A relative link counts from the folder holding the link: "/a/link" naming "../b/f" becomes
    // "/a/../b/f".
    file = next.is_absolute() ? next : file.parent_path() / next;
  }
  error = std::strerror(ELOOP);
  return {};
}

FileWriteResult syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failure(errno);
  const int synced = ::fsync(fd);
  // Saved at once, since close may overwrite errno.
  const int syncError = errno;
  ::close(fd);
  if (synced != 0) return failure(syncError);
  return {true, {}};
}

FileWriteResult writeFileWhole(const fs::path& target, std::string_view bytes, FolderSync folderSync) {
  // The view is captured without copying the bytes; that holds because the producer runs before
  // this call returns.
  return writeFileInPieces(
      target, [bytes](const PieceSink& sink, std::string&) { return sink(bytes); }, folderSync);
}

FileWriteResult writeFileInPieces(const fs::path& target, const PieceProducer& produce, FolderSync folderSync) {
  FileWriteResult refusal;
  switch (kindOf(target, refusal)) {
    case TargetKind::Refused:
      return refusal;
    case TargetKind::Stream:
      return writeInPlace(target, produce);
    case TargetKind::Replaced:
      break;
  }
  std::string linkError;
  // The rename must hit the file behind any links, or it would replace the link itself. The
  // temporary file therefore goes beside that file, perhaps in another folder than the target's.
  const fs::path file = replacedFile(target, linkError);
  if (file.empty()) return {false, linkError};

  std::string pattern = tempPattern(file);
  // mkstemp replaces the X characters in place, so from here on pattern holds the real name that
  // unlink and rename use.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    return failure(errno);
  }
  ::fchmod(fd, 0644);
  const Produced result = produceInto(fd, produce);
  const bool produced = result.produced;
  int writeError = result.writeError;
  const std::string& producerError = result.producerError;
  bool written = produced && writeError == 0;
  // Syncing comes before the rename, so the new name never points at bytes not yet on disk. A
  // failure joins the write errors and shares their cleanup below.
  if (written && ::fsync(fd) != 0) {
    writeError = errno;
    written = false;
  }
  // close stands first in the condition so that it runs even after a failure; its own error
  // matters only when all went well before.
  if (::close(fd) != 0 && written) {
    const int closeError = errno;
    ::unlink(pattern.c_str());
    return failure(closeError);
  }
  if (!written) {
    ::unlink(pattern.c_str());
    if (writeError != 0) return failure(writeError);
    return {false, producerError.empty() ? std::string("the file's contents could not be made") : producerError};
  }
  if (::rename(pattern.c_str(), file.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(pattern.c_str());
    return failure(renameError);
  }
  if (folderSync == FolderSync::Now) {
    // The file is in place; a folder that cannot be synced does not take
    // it back, so its failure is not the write's.
    static_cast<void>(syncFolder(folderOf(file)));
  }
  return {true, {}};
}

FileWriteResult checkWritableTarget(const fs::path& target) {
  // A path ending in a slash, such as "out/", has an empty file name.
  if (target.filename().empty()) return {false, "no file name"};
  FileWriteResult refusal;
  switch (kindOf(target, refusal)) {
    case TargetKind::Refused:
      return refusal;
    case TargetKind::Stream:
      return {true, {}};
    case TargetKind::Replaced:
      break;
  }
  std::string linkError;
  const fs::path file = replacedFile(target, linkError);
  if (file.empty()) return {false, linkError};
  const fs::path folder = folderOf(file);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    return {false, "the folder " + folder.string() + " cannot be used: " + std::strerror(errno)};
  }
  if (!S_ISDIR(st.st_mode)) return {false, folder.string() + " is not a folder"};
  // The name grows by 1 for the dot, 9 for the tag and 6 for the suffix. With a NAME_MAX of 255, a
  // file name of 239 bytes just fits.
  if (tempPrefix(file).size() + kTempSuffix.size() > NAME_MAX) {
    return {false, "the name is too long for the temporary file a write needs"};
  }
  std::string pattern = tempPattern(file);
  // Making a file is the real test: it also catches what the folder's mode bits do not show, such
  // as a read-only mount.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return {false, "cannot write in the folder " + folder.string() + ": " + std::strerror(errno)};
  ::close(fd);
  ::unlink(pattern.c_str());
  return {true, {}};
}

LeftoverRemoval removeLeftoverTempFiles(const fs::path& target) {
  LeftoverRemoval removal;
  std::string linkError;
  const fs::path file = replacedFile(target, linkError);
  // Links that cannot be resolved give zero counts, not an error.
  if (file.empty()) return removal;
  const std::string prefix = tempPrefix(file);
  std::error_code error;
  for (fs::directory_iterator it(folderOf(file), error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The exact length and the prefix together keep out temporary files of other targets.
    if (name.size() != prefix.size() + kTempSuffix.size() || name.rfind(prefix, 0) != 0) continue;
    bool ours = true;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
      // The cast is needed because isalnum is undefined for negative char values, which bytes of
      // non-ASCII names can be.
      ours = ours && std::isalnum(static_cast<unsigned char>(name[i])) != 0;
    }
    struct stat st {};
    // lstat keeps a link of a matching name from passing as a regular file, and supplies the size
    // while the file still exists.
    if (!ours || ::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Only files really removed are counted; one that cannot be removed is passed over and the
    // walk goes on.
    if (::unlink(it->path().c_str()) == 0) {
      ++removal.files;
      removal.bytes += static_cast<std::uintmax_t>(st.st_size);
    }
  }
  return removal;
}

}  // namespace lanshan

#endif  // !_WIN32
