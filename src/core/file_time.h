#pragma once
// A file's last-write time in milliseconds since 1970 (UTC), read and set to
// the millisecond on every system. The standard library's own calls keep
// only whole seconds on Windows; there the file's FILETIME (100 ns units
// since 1601) is used directly. Callers: the dictionary cache, which dates
// its files by the run's clock, and its tests. Any thread; owns nothing.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace lanshan {

// The time, or nothing when the file cannot be opened or asked.
std::optional<std::int64_t> fileWriteMillis(const std::filesystem::path& file);

// False when the file cannot be opened or its time not set.
bool setFileWriteMillis(const std::filesystem::path& file, std::int64_t unixMillis);

}  // namespace lanshan
