#pragma once
// The journal of a run: every finished row is also appended to a file
// beside the package as soon as it is added, so that a run killed half-way
// (power cut, crash, SIGKILL) loses no finished item. A normal end of the
// run removes the journal; the next start of either program finds a
// left-over one and offers to write its rows as a package.
//
// Layout: a first line "lanshan-journal 1 <4|5>\n" and the package path
// (UTF-8) on the second line, then one record per row: the row's length in
// decimal, "\n", and the row's bytes (packageText form, quote markers and
// CR LF included). A record cut short by the kill is ignored.
//
// A RunJournal is owned by one run and used by its workers under the run's
// lock; readJournal and the marker functions run on the front end's thread.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "package/item_record.h"
#include "text/text.h"

namespace lanshan {

class RunJournal {
 public:
  RunJournal() = default;
  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // The journal that belongs to a package file.
  static std::filesystem::path pathFor(const std::filesystem::path& csvPath);

  // Starts a new journal for the package (an old one at the path is replaced).
  bool open(const std::filesystem::path& csvPath, PackageFormat format);
  bool isOpen() const { return file_ != nullptr; }

  // Appends one row and flushes it to the disk before returning.
  bool append(const Text& row);

  // The run ended normally (package written, or stopped on purpose):
  // closes and deletes the journal.
  void discard();

 private:
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
};

// Reads a journal record by record, so that a long run's rows are never
// all in memory at once. For one thread.
class JournalReader {
 public:
  explicit JournalReader(const std::filesystem::path& journalPath);

  // The file opened and begins as a journal does.
  bool isJournal() const { return isJournal_; }
  const std::filesystem::path& csvPath() const { return csvPath_; }
  PackageFormat format() const { return format_; }

  // The next whole row; false at the end, where a record cut short by a
  // kill also counts as the end.
  bool next(Text& row);

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
  bool isJournal_ = false;
  std::filesystem::path csvPath_;
  PackageFormat format_ = PackageFormat::TA5;
};

// Hands the first `rows` rows of a journal to `each`, in order, and gives
// true. Gives false when `each` does, or with `error` set when the journal
// holds fewer whole rows than that.
bool forEachJournalRow(const std::filesystem::path& journalPath, int rows,
                       const std::function<bool(const Text& row)>& each, std::string& error);

// What a journal holds: the package it was for and how many whole rows.
struct JournalContents {
  std::filesystem::path csvPath;
  PackageFormat format = PackageFormat::TA5;
  int rows = 0;
};

// Reads a journal's head and counts its rows (JournalReader gives the rows
// themselves); nothing when the file is missing or not a journal.
std::optional<JournalContents> readJournal(const std::filesystem::path& journalPath);

// The marker in the options folder that names the journal of the run under
// way, so that the next start can find it wherever the package lies.
std::filesystem::path journalMarkerPath(const std::filesystem::path& programFolder);
bool markRunStarted(const std::filesystem::path& programFolder, const std::filesystem::path& journalPath);
void markRunEnded(const std::filesystem::path& programFolder);
// The journal a killed run left behind, if any.
std::optional<std::filesystem::path> leftOverJournal(const std::filesystem::path& programFolder);

}  // namespace lanshan
