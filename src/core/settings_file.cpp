#include "core/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace lanshan {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

SettingsFileRead refused(SettingsFileStatus status, int error = 0) {
  SettingsFileRead read;
  read.status = status;
  if (error != 0) read.error = std::strerror(error);
  return read;
}

}  // namespace

SettingsFileRead readSettingsFile(const std::filesystem::path& file, std::size_t largest) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return refused(SettingsFileStatus::Missing);
    if (error == EISDIR || error == ENXIO) return refused(SettingsFileStatus::NotAFile);
    return refused(SettingsFileStatus::Unreadable, error);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return refused(SettingsFileStatus::Unreadable, errno);
  if (!S_ISREG(info.st_mode)) return refused(SettingsFileStatus::NotAFile);
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > largest) {
    return refused(SettingsFileStatus::TooLarge);
  }

  SettingsFileRead read;
  read.bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return refused(SettingsFileStatus::Unreadable, errno);
    }
    // A file that grows while it is read is held to the same limit.
    if (read.bytes.size() + static_cast<std::size_t>(n) > largest) return refused(SettingsFileStatus::TooLarge);
    read.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  read.status = SettingsFileStatus::Read;
  return read;
}

std::string describeSettingsRead(const SettingsFileRead& read, std::size_t largest) {
  switch (read.status) {
    case SettingsFileStatus::Read:
      return {};
    case SettingsFileStatus::Missing:
      return "does not exist";
    case SettingsFileStatus::NotAFile:
      return "is a folder or a special file, not a regular file";
    case SettingsFileStatus::TooLarge:
      return "is larger than " + std::to_string(largest) + " bytes";
    case SettingsFileStatus::Unreadable:
      return "cannot be read (" + read.error + ")";
  }
  return {};
}

}  // namespace lanshan
