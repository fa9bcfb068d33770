/*
 * Keeps an INI file as a list of lines, each with its own line ending, so that changing one key
 * leaves the other lines as they were. Reading and writing both find the section header first and
 * then the key below it, by line index. The functions at the end load a file, use such a list once
 * and, for a change, write the whole file back.
 */
#include "options/ini_file.h"

#include <utility>

namespace lanshan {

namespace {

// Blanks and tabs around keys, values and section names do not count.
std::string_view strip(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // The result still points into the caller's text and lives no longer than that.
  return s;
}

// Case and outer blanks do not count, so "[ Main ]" is found as "main".
bool sameName(std::string_view a, std::string_view b) { return lowerAscii(strip(a)) == lowerAscii(strip(b)); }

// The name of a "[name]" line, or false when the line is no section header.
bool sectionNameOf(std::string_view line, std::string_view& name) {
  line = strip(line);
  if (line.size() < 2 || line.front() != '[') return false;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return false;
  // Whatever follows the "]" is ignored, so "[main] ; note" is still a header.
  name = line.substr(1, close - 1);
  return true;
}

bool isComment(std::string_view line) {
  line = strip(line);
  return !line.empty() && line.front() == ';';
}

}  // namespace

IniFile::IniFile(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
      // A last line without a line break keeps an empty ending, which write() fills in before
      // adding anything after it.
      lines_.push_back({Bytes(bytes.substr(at)), {}});
      break;
    }
    std::size_t next = end + 1;
    // "\r\n" is one ending, not two; a lone "\r" or "\n" ends a line too.
    if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
    lines_.push_back({Bytes(bytes.substr(at, end - at)), Bytes(bytes.substr(end, next - end))});
    at = next;
  }
}

// With repeated sections the first one wins, for reading and writing alike; -1 means there is
// none.
long IniFile::findSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name;
    if (sectionNameOf(lines_[i].text, name) && sameName(name, section)) return static_cast<long>(i);
  }
  return -1;
}

// header must be an index from findSection, not -1. The search stops at the next header, and
// commented-out keys are passed over, so ";a=1" is neither read nor replaced.
long IniFile::findKey(long header, std::string_view key) const {
  for (auto i = static_cast<std::size_t>(header) + 1; i < lines_.size(); ++i) {
    std::string_view name;
    if (sectionNameOf(lines_[i].text, name)) break;
    if (isComment(lines_[i].text)) continue;
    const std::string_view line = lines_[i].text;
    const auto eq = line.find('=');
    if (eq != std::string_view::npos && sameName(line.substr(0, eq), key)) return static_cast<long>(i);
  }
  return -1;
}

Text IniFile::read(std::string_view section, std::string_view key, std::string_view fallback) const {
  const long header = findSection(section);
  if (header < 0) return Text(fallback);
  const long at = findKey(header, key);
  // The fallback stands in for a missing key only; a key with nothing after its "=" gives an empty
  // text.
  if (at < 0) return Text(fallback);
  const std::string_view line = lines_[static_cast<std::size_t>(at)].text;
  std::string_view value = strip(line.substr(line.find('=') + 1));
  // A value wholly in double quotes is given without them.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return Text(value);
}

void IniFile::write(std::string_view section, std::string_view key, std::string_view value) {
  Bytes entry(strip(key));
  entry.append("=").append(value);
  const long header = findSection(section);
  if (header < 0) {
    if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = "\r\n";
    Bytes title = "[";
    title.append(strip(section)).append("]");
    lines_.push_back({title, "\r\n"});
    lines_.push_back({entry, "\r\n"});
    return;
  }
  const long at = findKey(header, key);
  if (at >= 0) {
    // Only the text is replaced, so the line keeps its own ending.
    lines_[static_cast<std::size_t>(at)].text = entry;
    return;
  }
  // A new key goes after the section's last non-blank line.
  auto insertAt = static_cast<std::size_t>(header) + 1;
  // For "[a]", "x=1", an empty line and "[b]", insertAt moves from 1 to 2: the new key follows
  // "x=1" and the empty line still separates the sections.
  for (std::size_t i = insertAt; i < lines_.size(); ++i) {
    std::string_view name;
    if (sectionNameOf(lines_[i].text, name)) break;
    if (!strip(lines_[i].text).empty()) insertAt = i + 1;
  }
  // insertAt is at least 1, as it lies after the header. Without an ending here the new entry
  // would run on in the same line.
  if (lines_[insertAt - 1].ending.empty()) lines_[insertAt - 1].ending = "\r\n";
  lines_.insert(lines_.begin() + static_cast<long>(insertAt), Line{entry, "\r\n"});
}

Bytes IniFile::bytes() const {
  Bytes out;
  for (const Line& line : lines_) {
    out += line.text;
    out += line.ending;
  }
  return out;
}

Bytes loadFileBytes(const std::filesystem::path& file, bool* ok, std::size_t largest) {
  SettingsFileRead read = readSettingsFile(file, largest);
  // Empty bytes can mean an empty file or a failed read; only this flag tells them apart.
  if (ok != nullptr) *ok = read.ok();
  if (!read.ok()) return {};
  return std::move(read.bytes);
}

Text readIniValue(const std::filesystem::path& file, std::string_view section, std::string_view key,
                  std::string_view fallback) {
  return IniFile(loadFileBytes(file)).read(section, key, fallback);
}

FileWriteResult writeIniValue(const std::filesystem::path& file, std::string_view section, std::string_view key,
                              std::string_view value) {
  bool readable = false;
  IniFile ini(loadFileBytes(file, &readable));
  // A file that is there but cannot be read must not be replaced by one key.
  std::error_code ignored;
  // A missing file passes this test and is started with just the one section and key.
  if (!readable && std::filesystem::exists(file, ignored)) return {false, "cannot read " + file.string()};
  ini.write(section, key, value);
  return writeFileWhole(file, ini.bytes());
}

}  // namespace lanshan
