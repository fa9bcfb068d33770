#include "core/file_time.h"

#include <chrono>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace lanshan {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

// FILETIME counts 100 ns units from 1601-01-01; this many lie before 1970.
constexpr std::int64_t kUnitsBefore1970 = 116444736000000000LL;
constexpr std::int64_t kUnitsPerMilli = 10000;

// Opened for its attributes only, shared with every other user of the file,
// so that a reader elsewhere is never locked out.
HANDLE openForTime(const fs::path& file, DWORD access) {
  return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::optional<std::int64_t> fileWriteMillis(const fs::path& file) {
  const HANDLE handle = openForTime(file, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  FILETIME written;
  const bool ok = GetFileTime(handle, nullptr, nullptr, &written) != 0;
  CloseHandle(handle);
  if (!ok) return std::nullopt;
  const std::int64_t units =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
  // Floor division, so that a time before 1970 stays on the millisecond it lies in.
  const std::int64_t since1970 = units - kUnitsBefore1970;
  return since1970 >= 0 ? since1970 / kUnitsPerMilli : -((-since1970 + kUnitsPerMilli - 1) / kUnitsPerMilli);
}

bool setFileWriteMillis(const fs::path& file, std::int64_t unixMillis) {
  const std::int64_t units = unixMillis * kUnitsPerMilli + kUnitsBefore1970;
  if (units < 0) return false;  // before 1601: no FILETIME holds it
  const HANDLE handle = openForTime(file, FILE_WRITE_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(units) & 0xffffffffU);
  written.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(units) >> 32);
  const bool ok = SetFileTime(handle, nullptr, nullptr, &written) != 0;
  CloseHandle(handle);
  return ok;
}

#else

std::optional<std::int64_t> fileWriteMillis(const fs::path& file) {
  std::error_code error;
  const auto written = fs::last_write_time(file, error);
  if (error) return std::nullopt;
  return std::chrono::floor<std::chrono::milliseconds>(std::chrono::file_clock::to_sys(written))
      .time_since_epoch()
      .count();
}

bool setFileWriteMillis(const fs::path& file, std::int64_t unixMillis) {
  const std::chrono::system_clock::time_point at{std::chrono::milliseconds(unixMillis)};
  std::error_code error;
  fs::last_write_time(file, std::chrono::file_clock::from_sys(at), error);
  return !error;
}

#endif

}  // namespace lanshan
