#include "run/recovery.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <utility>
#include <system_error>
#include <vector>

#include "core/file_writer.h"
#include "package/copy_history.h"
#include "package/package_target.h"
#include "run/package_output.h"
#include "run/pipeline.h"
#include "run/program_files.h"
#include "package/package_writer.h"
#include "text/markers.h"
#include "text/path_text.h"

namespace lanshan {
namespace fs = std::filesystem;

namespace {

// The written rows go into the copy history as a run's rows do at its end;
// their ids are kept in `recovery` for the front end.
std::string recordRecoveredCopies(const fs::path& programFolder, const fs::path& journalPath, PackageFormat format,
                                  Recovery& recovery) {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::vector<CopyRecord> copies;
  JournalReader reader(journalPath);
  Text row;
  while (reader.next(row)) {
    CopyRecord copy;
    if (!copyRecordOfRow(row, format, copy)) continue;
    copy.packagePath = recovery.csvPath;
    copy.copiedAt = now;
    recovery.itemIds.push_back(copy.itemId);
    copies.push_back(std::move(copy));
  }
  const HistoryResult recorded = recordCopies(copyHistoryPath(programFolder), copies);
  return recorded.ok ? std::string() : recorded.error;
}

}  // namespace

Recovery recoverJournal(const fs::path& programFolder, const fs::path& journalPath, const fs::path& csvPath,
                        const LiveOptions& live) {
  Recovery recovery;
  // Only the head's facts are kept: a reader left open would hold the
  // journal open, and some systems refuse to remove an open file.
  PackageFormat format = PackageFormat::TA5;
  {
    const JournalReader head(journalPath);
    if (!head.isJournal()) {
      recovery.error = "not a run journal: " + utf8OfPath(journalPath);
      return recovery;
    }
    recovery.csvPath = csvPath.empty() ? head.csvPath() : csvPath;
    format = head.format();
  }
  const auto refuse = [&recovery](std::string why) {
    recovery.error = std::move(why);
    recovery.targetRefused = true;
    return recovery;
  };
  if (csvPath.empty()) {
    // The head is the journal's own word, and a journal may come from
    // anywhere: it is taken only when it names the package beside it.
    std::error_code ignored;
    const std::string journalName = utf8OfPath(fs::absolute(journalPath, ignored));
    const std::string_view suffix = ".journal";
    if (!journalName.ends_with(suffix) ||
        !sameFile(recovery.csvPath, pathFromUtf8(journalName.substr(0, journalName.size() - suffix.size())))) {
      return refuse("the journal " + utf8OfPath(journalPath) + " names the package " +
                    utf8OfPath(recovery.csvPath) + ", which is not the file beside it; name the package to write");
    }
  }
  if (sameFile(recovery.csvPath, journalPath)) {
    return refuse("the package path " + utf8OfPath(recovery.csvPath) + " is the journal itself");
  }
  if (const std::optional<std::string> own = programFileAt(programFolder, recovery.csvPath)) {
    return refuse("the package path names " + *own + ", which the program keeps for itself");
  }
  if (const FileWriteResult writable = checkWritableTarget(recovery.csvPath); !writable.ok) {
    recovery.error = writable.error;
    return recovery;
  }

  // The passes are due as at the end of a run: the table pass when a row
  // holds a table, the link pass when an "href" is left once the tables
  // are gone.
  PassNeeds needs;
  {
    JournalReader reader(journalPath);
    Text row;
    while (reader.next(row)) {
      ++recovery.rows;
      needs.add(PassNeeds::of(row));
    }
    recovery.skippedBytes = reader.skippedBytes();
    recovery.damagedPlaces = reader.damagedPlaces();
    recovery.missingRows = reader.missingRows();
    recovery.journalKept = reader.damaged();
  }
  const int count = recovery.rows;
  // The rows past a damaged place are as much the run's as those before it.
  const RowWalk rows = [&journalPath, count](const auto& each, std::string& error) {
    return forEachJournalRow(journalPath, count, each, error, true);
  };
  const Pipeline pipeline = standardPipeline();
  const PackagePasses passes = choosePasses(PassRule::Completed, needs, live, rows, pipeline);

  std::error_code existing;
  if (count == 0 && std::filesystem::exists(recovery.csvPath, existing)) {
    // No row to put in place of what is there.
    recovery.packageKept = true;
  } else {
    const FileWriteResult written = writePackageWithPasses(recovery.csvPath, format, rows, passes, pipeline);
    if (!written.ok) {
      recovery.error = written.error;
      return recovery;
    }
    recovery.written = true;
    recovery.historyError = recordRecoveredCopies(programFolder, journalPath, format, recovery);
  }
  const std::optional<fs::path> marked = leftOverJournal(programFolder);
  if (!marked || sameFile(*marked, journalPath)) markRunEnded(programFolder);
  if (!recovery.journalKept) {
    std::error_code ignored;
    fs::remove(journalPath, ignored);
  }
  return recovery;
}

}  // namespace lanshan
