#include "core/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace lanshan {

namespace {

FileWriteResult failure(int error) { return {false, std::strerror(error)}; }

// Writes every byte, retrying short writes and interruptions.
bool writeAll(int fd, std::string_view bytes) {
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

// Makes the rename itself durable.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

FileWriteResult writeFileWhole(const std::filesystem::path& target, std::string_view bytes) {
  return writeFileInPieces(target, [bytes](const PieceSink& sink, std::string&) { return sink(bytes); });
}

FileWriteResult writeFileInPieces(const std::filesystem::path& target, const PieceProducer& produce) {
  const std::filesystem::path folder = target.parent_path();
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string pattern = ((folder.empty() ? std::filesystem::path(".") : folder) / name).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    return failure(errno);
  }
  ::fchmod(fd, 0644);
  int writeError = 0;
  const PieceSink sink = [fd, &writeError](std::string_view piece) {
    if (writeError != 0) return false;
    if (!writeAll(fd, piece)) {
      writeError = errno != 0 ? errno : EIO;
      return false;
    }
    return true;
  };
  std::string producerError;
  const bool produced = produce(sink, producerError);
  bool written = produced && writeError == 0;
  if (written && ::fsync(fd) != 0) {
    writeError = errno;
    written = false;
  }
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
  if (::rename(pattern.c_str(), target.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(pattern.c_str());
    return failure(renameError);
  }
  syncFolder(folder);
  return {true, {}};
}

}  // namespace lanshan
