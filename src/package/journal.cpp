#include "package/journal.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/file_writer.h"

namespace lanshan {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "lanshan-journal 1 ";

bool readWhole(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

RunJournal::~RunJournal() {
  if (file_ != nullptr) std::fclose(file_);
}

fs::path RunJournal::pathFor(const fs::path& csvPath) {
  fs::path journal = csvPath;
  journal += ".journal";
  return journal;
}

bool RunJournal::open(const fs::path& csvPath, PackageFormat format) {
  discard();
  path_ = pathFor(csvPath);
  file_ = std::fopen(path_.c_str(), "wb");
  if (file_ == nullptr) return false;
  std::string head(kMagic);
  head += format == PackageFormat::TA4 ? "4\n" : "5\n";
  head += csvPath.string();
  head += "\n";
  if (std::fwrite(head.data(), 1, head.size(), file_) != head.size() || std::fflush(file_) != 0) {
    discard();
    return false;
  }
  return true;
}

bool RunJournal::append(const Text& row) {
  if (file_ == nullptr) return false;
  std::string record = std::to_string(row.size());
  record += '\n';
  record += row;
  if (std::fwrite(record.data(), 1, record.size(), file_) != record.size() || std::fflush(file_) != 0) return false;
  return ::fsync(::fileno(file_)) == 0;
}

void RunJournal::discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  std::error_code error;
  fs::remove(path_, error);
}

std::optional<JournalContents> readJournal(const fs::path& journalPath) {
  std::string bytes;
  if (!readWhole(journalPath, bytes) || bytes.rfind(kMagic, 0) != 0) return std::nullopt;
  std::size_t at = kMagic.size();
  const std::size_t formatEnd = bytes.find('\n', at);
  if (formatEnd == std::string::npos) return std::nullopt;
  JournalContents contents;
  const std::string_view format(bytes.data() + at, formatEnd - at);
  if (format != "4" && format != "5") return std::nullopt;
  contents.format = format == "4" ? PackageFormat::TA4 : PackageFormat::TA5;
  at = formatEnd + 1;
  const std::size_t pathEnd = bytes.find('\n', at);
  if (pathEnd == std::string::npos || pathEnd == at) return std::nullopt;
  contents.csvPath = bytes.substr(at, pathEnd - at);
  at = pathEnd + 1;
  // Whole records only: the kill may have cut the last one short.
  while (at < bytes.size()) {
    const std::size_t lengthEnd = bytes.find('\n', at);
    if (lengthEnd == std::string::npos) break;
    std::size_t length = 0;
    const auto [end, ec] = std::from_chars(bytes.data() + at, bytes.data() + lengthEnd, length);
    if (ec != std::errc() || end != bytes.data() + lengthEnd) break;
    if (length > bytes.size() - lengthEnd - 1) break;
    contents.packageText.append(bytes, lengthEnd + 1, length);
    ++contents.rows;
    at = lengthEnd + 1 + length;
  }
  return contents;
}

fs::path journalMarkerPath(const fs::path& programFolder) { return programFolder / "options" / "unfinished-run.txt"; }

bool markRunStarted(const fs::path& programFolder, const fs::path& journalPath) {
  std::error_code error;
  fs::create_directories(programFolder / "options", error);
  return writeFileWhole(journalMarkerPath(programFolder), journalPath.string() + "\n").ok;
}

void markRunEnded(const fs::path& programFolder) {
  std::error_code error;
  fs::remove(journalMarkerPath(programFolder), error);
}

std::optional<fs::path> leftOverJournal(const fs::path& programFolder) {
  std::string text;
  if (!readWhole(journalMarkerPath(programFolder), text)) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) return std::nullopt;
  const fs::path journal(text);
  std::error_code error;
  if (!fs::is_regular_file(journal, error) || !readJournal(journal)) return std::nullopt;
  return journal;
}

}  // namespace lanshan
