#pragma once
// The program's own INI format, with the habits of the system's private
// profile functions: sections and keys are found case-insensitively (ASCII),
// blanks around keys and values do not count, the first section and the
// first key of a name win, a missing key gives the caller's default.
// Writing a key replaces its line or adds it (with its section when that is
// missing); every other line of the file, comments and unknown keys
// included, keeps its bytes. New lines end with CR LF; values are GBK bytes
// taken as they are.
//
// IniFile is a plain value for one thread; readIniValue and writeIniValue
// work on a file and write it whole through writeFileWhole.
#include <filesystem>
#include <vector>

#include "core/file_writer.h"
#include "core/settings_file.h"
#include "text/text.h"

namespace lanshan {

class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(std::string_view bytes);

  // The value of section/key, or `fallback` when either is missing.
  Text read(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
  // Sets section/key to value, adding the key or the section as needed.
  void write(std::string_view section, std::string_view key, std::string_view value);

  Bytes bytes() const;

 private:
  struct Line {
    Bytes text;    // without its line end
    Bytes ending;  // "\r\n", "\n", "\r" or "" for a last line without one
  };
  // Index of the section's header line, or -1.
  long findSection(std::string_view section) const;
  // Index of the key's line inside the section starting at `header`, or -1.
  long findKey(long header, std::string_view key) const;

  std::vector<Line> lines_;
};

// One value of a file; a missing or unreadable file gives `fallback`.
Text readIniValue(const std::filesystem::path& file, std::string_view section, std::string_view key,
                  std::string_view fallback = {});

// Reads the file (a missing one counts as empty), sets one key and writes
// the file whole.
FileWriteResult writeIniValue(const std::filesystem::path& file, std::string_view section, std::string_view key,
                              std::string_view value);

// The whole bytes of a file, read as core/settings_file.h reads; empty when
// it is missing, unreadable, no regular file or larger than `largest`, and
// then `ok` (when given) is false.
Bytes loadFileBytes(const std::filesystem::path& file, bool* ok = nullptr, std::size_t largest = kLargestSettingsFile);

}  // namespace lanshan
