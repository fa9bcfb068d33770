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
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  const int writeError = errno;
  if (::close(fd) != 0 && written) {
    const int closeError = errno;
    ::unlink(pattern.c_str());
    return failure(closeError);
  }
  if (!written) {
    ::unlink(pattern.c_str());
    return failure(writeError);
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
