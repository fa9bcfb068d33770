#include "package/journal.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/file_writer.h"
#include "core/settings_file.h"

namespace lanshan {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "lanshan-journal 1 ";

// The marker is read as settings are: a folder, FIFO or device in its place
// is no marker, and the read never waits.
bool readWhole(const fs::path& path, std::string& bytes) {
  SettingsFileRead read = readSettingsFile(path);
  if (!read.ok()) return false;
  bytes = std::move(read.bytes);
  return true;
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

JournalReader::JournalReader(const fs::path& journalPath) : in_(journalPath, std::ios::binary) {
  std::error_code error;
  size_ = fs::file_size(journalPath, error);
  if (error) return;
  std::string head;
  if (!std::getline(in_, head) || head.rfind(kMagic, 0) != 0) return;
  const std::string_view format = std::string_view(head).substr(kMagic.size());
  if (format != "4" && format != "5") return;
  format_ = format == "4" ? PackageFormat::TA4 : PackageFormat::TA5;
  std::string path;
  if (!std::getline(in_, path) || path.empty()) return;
  csvPath_ = path;
  isJournal_ = true;
}

bool JournalReader::next(Text& row) {
  if (!isJournal_) return false;
  std::string lengthText;
  if (!std::getline(in_, lengthText)) return false;
  std::size_t length = 0;
  const char* const end = lengthText.data() + lengthText.size();
  const auto [stop, ec] = std::from_chars(lengthText.data(), end, length);
  if (ec != std::errc() || stop != end || lengthText.empty()) return false;
  // Whole records only: the kill may have cut the last one short.
  const std::streamoff at = in_.tellg();
  if (at < 0 || length > size_ - static_cast<std::uint64_t>(at)) return false;
  row.resize(length);
  if (length > 0 && !in_.read(row.data(), static_cast<std::streamsize>(length))) return false;
  return true;
}

bool forEachJournalRow(const fs::path& journalPath, int rows, const std::function<bool(const Text& row)>& each,
                       std::string& error) {
  JournalReader reader(journalPath);
  Text row;
  for (int i = 0; i < rows; ++i) {
    if (!reader.next(row)) {
      error = "the run's journal holds fewer finished rows than were written to it: " + journalPath.string();
      return false;
    }
    if (!each(row)) return false;
  }
  return true;
}

std::optional<JournalContents> readJournal(const fs::path& journalPath) {
  JournalReader reader(journalPath);
  if (!reader.isJournal()) return std::nullopt;
  JournalContents contents;
  contents.csvPath = reader.csvPath();
  contents.format = reader.format();
  Text row;
  while (reader.next(row)) ++contents.rows;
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
  if (!fs::is_regular_file(journal, error) || !JournalReader(journal).isJournal()) return std::nullopt;
  return journal;
}

}  // namespace lanshan
