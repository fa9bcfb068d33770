#pragma once
// The one way the program reads a file that its settings name or that it
// keeps for itself (services.ini, the credential file, the extra CA file,
// the options file, the unfinished-run marker, category cache files).
//
// Such a path may lead anywhere: a folder, a FIFO that nobody writes, a
// device that never ends, a sparse file of many gigabytes. The file is
// opened without blocking and without becoming the controlling terminal,
// it must then be a regular file (a link is followed to what it names), and
// it is read only up to `largest` bytes: anything else is refused with a
// status that says why, and nothing is read. Reading never waits on a
// writer, so no caller has to hold signals off around it.
//
// Any thread; the result owns its bytes.
#include <cstddef>
#include <filesystem>
#include <string>

namespace lanshan {

enum class SettingsFileStatus {
  Read,        // `bytes` holds the whole file
  Missing,     // there is no such file
  NotAFile,    // a folder, FIFO, socket or device
  TooLarge,    // longer than the caller's limit
  Unreadable,  // no permission, or a read failed
};

struct SettingsFileRead {
  SettingsFileStatus status = SettingsFileStatus::Missing;
  std::string bytes;
  std::string error;  // the system's reason for Unreadable (UTF-8), else empty
  bool ok() const { return status == SettingsFileStatus::Read; }
};

// Settings and markers are small: a megabyte is far more than any holds.
inline constexpr std::size_t kLargestSettingsFile = 1024 * 1024;

SettingsFileRead readSettingsFile(const std::filesystem::path& file, std::size_t largest = kLargestSettingsFile);

// Why a read was refused, for a message after the file's name: "is a
// folder or a special file, not a regular file", "is larger than 1048576
// bytes", ...; empty for Read.
std::string describeSettingsRead(const SettingsFileRead& read, std::size_t largest = kLargestSettingsFile);

}  // namespace lanshan
