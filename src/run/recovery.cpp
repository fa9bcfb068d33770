#include "run/recovery.h"

#include <chrono>
#include <system_error>
#include <vector>

#include "package/copy_history.h"
#include "package/package_target.h"
#include "run/package_output.h"
#include "run/pipeline.h"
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
  if (sameFile(recovery.csvPath, journalPath)) {
    recovery.error = "the package path " + utf8OfPath(recovery.csvPath) + " is the journal itself";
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
