#pragma once
// The journal of a run: every finished row is also appended to a file
// beside the package as soon as it is added, so that a run killed half-way
// (power cut, crash, SIGKILL) loses no finished item. A normal end of the
// run removes the journal; the next start of either program finds a
// left-over one and offers to write its rows as a package.
//
// Layout: a first line "lanshan-journal 2 <4|5>\n", the package's absolute
// path on the second line in path form (pathLineText: every byte survives,
// a line break too), then one record per row: "R <number> <length> <check>\n"
// (the row's number from 1 and its length in decimal, and in 8 lower-case
// hex digits the CRC-32 of the head up to the check followed by the row's
// bytes) and the row's bytes (its marked form, quote markers and CR LF
// included). The head of each record and its check let a reader find every
// whole record past a damaged one, and the numbers show rows that are gone
// without a trace; what it cannot read is counted, never guessed at. A
// record of more than 256 MiB is taken for damage, so reading a journal
// from anywhere holds at most that much.
//
// A RunJournal is owned by one run and used by its workers under the run's
// lock; readers and the marker functions run on the front end's thread.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_writer.h"
#include "package/item_record.h"
#include "text/text.h"

namespace lanshan {

// The most rows one run can hold (a run takes at most 1000 items), and so
// the largest number a record of a run's journal can carry.
inline constexpr std::uint64_t kMostJournalRecords = 1000;

// A path as one line of text that any byte survives: bytes below 0x21,
// 0x7F and "%" become "%XX"; readPathLine takes it back (nothing when the
// line is not of that form).
std::string pathLineText(const std::filesystem::path& path);
std::optional<std::filesystem::path> readPathLine(std::string_view line);

// The check of a journal record: CRC-32 (the polynomial of zip and PNG).
std::uint32_t journalCrc(std::string_view bytes);

// The first two lines of a journal, as RunJournal writes them.
std::string journalHead(const std::filesystem::path& csvPath, PackageFormat format);

// The head of the record of row number `number` (from 1), as the journal
// holds it.
std::string journalRecordHead(std::uint64_t number, std::string_view row);

class RunJournal {
 public:
  RunJournal() = default;
  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // The journal that belongs to a package file.
  static std::filesystem::path pathFor(const std::filesystem::path& csvPath);

  // Starts a new journal for the package. The file is created, never
  // taken over: anything already at the journal's path (an earlier run's
  // journal, a planted link) makes it fail with the cause, untouched.
  FileWriteResult open(const std::filesystem::path& csvPath, PackageFormat format);
  bool isOpen() const { return file_ != nullptr; }

  // Appends one row and flushes it to the disk before returning.
  bool append(const Text& row);

  // The run ended normally (package written, or stopped on purpose):
  // closes and deletes the journal.
  void discard();

 private:
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  std::uint64_t rows_ = 0;
};

// Reads a journal record by record, so that a long run's rows are never
// all in memory at once. A record that does not check (a damaged head or
// damaged bytes) is passed over: the reader goes on at the next place where
// a whole record begins, and counts the bytes it could not use. For one
// thread.
class JournalReader {
 public:
  explicit JournalReader(const std::filesystem::path& journalPath);

  // The file opened and begins as a journal does.
  bool isJournal() const { return isJournal_; }
  const std::filesystem::path& csvPath() const { return csvPath_; }
  PackageFormat format() const { return format_; }

  // The next whole row; false at the end.
  bool next(Text& row);

  // What was passed over so far: bytes that belong to no whole record (a
  // record cut short by a kill among them, a record whose number comes too
  // late to be the next row, and one numbered past kMostJournalRecords) and
  // the places they lie in; and rows whose records are gone, told by the numbers of the records
  // around them.
  std::uint64_t skippedBytes() const { return skippedBytes_; }
  int damagedPlaces() const { return damagedPlaces_; }
  std::uint64_t missingRows() const { return missingRows_; }
  // Anything at all could not be read.
  bool damaged() const { return skippedBytes_ != 0 || missingRows_ != 0; }

 private:
  bool readRecordAt(std::uint64_t at, Text& row, std::uint64_t& number, std::uint64_t& end);
  std::uint64_t nextRecordStart(std::uint64_t after);

  std::ifstream in_;
  std::uint64_t size_ = 0;
  std::uint64_t at_ = 0;
  bool isJournal_ = false;
  bool inDamage_ = false;
  std::uint64_t skippedBytes_ = 0;
  int damagedPlaces_ = 0;
  std::uint64_t nextNumber_ = 1;
  std::uint64_t missingRows_ = 0;
  std::filesystem::path csvPath_;
  PackageFormat format_ = PackageFormat::TA5;
};

// Hands the first `rows` whole rows of a journal to `each`, in order, and
// gives true. Gives false when `each` does, or with `error` set when the
// journal holds fewer whole rows than that. With `pastDamage` false (the
// run reading back its own journal) any damage before the last of them is
// an error too.
bool forEachJournalRow(const std::filesystem::path& journalPath, int rows,
                       const std::function<bool(const Text& row)>& each, std::string& error, bool pastDamage = false);

// What a journal holds: the package it was for, how many whole rows, and
// what could not be read.
struct JournalContents {
  std::filesystem::path csvPath;
  PackageFormat format = PackageFormat::TA5;
  int rows = 0;
  std::uint64_t skippedBytes = 0;
  int damagedPlaces = 0;
  std::uint64_t missingRows = 0;
};

// Reads a journal's head and counts its rows (JournalReader gives the rows
// themselves); nothing when the file is missing or not a journal.
std::optional<JournalContents> readJournal(const std::filesystem::path& journalPath);

// The marker in the options folder that names the journal of the run under
// way, so that the next start can find it wherever the package lies. It
// holds the journal's absolute path in path form.
std::filesystem::path journalMarkerPath(const std::filesystem::path& programFolder);
[[nodiscard]] bool markRunStarted(const std::filesystem::path& programFolder, const std::filesystem::path& journalPath);
void markRunEnded(const std::filesystem::path& programFolder);
// The journal a killed run left behind, if any.
std::optional<std::filesystem::path> leftOverJournal(const std::filesystem::path& programFolder);

}  // namespace lanshan
