/*
 * Reads a whole file into memory under a size limit, with a Windows and a POSIX branch that follow
 * the same sequence: open, tell what was opened, compare its size with the limit, then read in 64
 * KiB pieces until end of file. Kind and size are asked of the opened handle, not of the path, so
 * they belong to the very file that is then read. Failures leave through refused, and
 * describeSettingsRead turns the resulting status into words.
 */
#include "core/settings_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>

namespace lanshan {
namespace {

#ifndef _WIN32
// Owns one POSIX descriptor and closes it on each way out. Copying is deleted because two owners
// would close the same number twice; the -1 of a failed open is held but not closed.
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
#endif

// The result carries no bytes, so a read that fails halfway hands out nothing of what it had
// gathered.
SettingsFileRead refused(SettingsFileStatus status, int error = 0) {
  SettingsFileRead read;
  read.status = status;
  if (error != 0) read.error = std::strerror(error);
  return read;
}

}  // namespace

SettingsFileRead readSettingsFile(const std::filesystem::path& file, std::size_t largest) {
#ifdef _WIN32
  // Opened by its wide name; a folder opens too (backup semantics) so that
  // it is told apart, and a pipe or the console is no settings file.
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Saved at once, since a later system call may replace the thread's last error.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
      return refused(SettingsFileStatus::Missing);
    }
    SettingsFileRead read = refused(SettingsFileStatus::Unreadable);
    read.error = std::system_category().message(static_cast<int>(error));
    return read;
  }
  // Made only after the INVALID_HANDLE_VALUE test: that value is not null, so the deleter would
  // run on it.
  const std::unique_ptr<void, decltype(&CloseHandle)> closer(handle, &CloseHandle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == FALSE ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return refused(SettingsFileStatus::NotAFile);
  }
  // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32U) | info.nFileSizeLow;
  if (size > largest) return refused(SettingsFileStatus::TooLarge);
  SettingsFileRead read;
  read.bytes.reserve(static_cast<std::size_t>(size));
  char buffer[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (ReadFile(handle, buffer, sizeof buffer, &n, nullptr) == FALSE) {
      SettingsFileRead failed = refused(SettingsFileStatus::Unreadable);
      failed.error = std::system_category().message(static_cast<int>(GetLastError()));
      return failed;
    }
    if (n == 0) break;
    if (read.bytes.size() + n > largest) return refused(SettingsFileStatus::TooLarge);
    read.bytes.append(buffer, n);
  }
  read.status = SettingsFileStatus::Read;
  return read;
#else
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    // ENOTDIR means a parent in the path is itself a file, so nothing can exist below it.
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
  // Reserving after the size check keeps this allocation within the caller's limit.
  read.bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal came before any byte was read; nothing is lost, so the read is tried again.
      if (errno == EINTR) continue;
      return refused(SettingsFileStatus::Unreadable, errno);
    }
    // A file that grows while it is read is held to the same limit.
    if (read.bytes.size() + static_cast<std::size_t>(n) > largest) return refused(SettingsFileStatus::TooLarge);
    read.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  read.status = SettingsFileStatus::Read;
  return read;
#endif
}

// The limit must be the one the read was given, or the message names a wrong size.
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
