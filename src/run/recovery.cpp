#include "run/recovery.h"

#include <sys/stat.h>

#include <system_error>

#include "package/package_target.h"
#include "run/package_output.h"
#include "run/pipeline.h"
#include "package/package_writer.h"
#include "text/markers.h"

namespace lanshan {
namespace fs = std::filesystem;

Recovery recoverJournal(const fs::path& programFolder, const fs::path& journalPath, const fs::path& csvPath,
                        const LiveOptions& live) {
  Recovery recovery;
  const JournalReader head(journalPath);
  if (!head.isJournal()) {
    recovery.error = "not a run journal: " + journalPath.string();
    return recovery;
  }
  recovery.csvPath = csvPath.empty() ? head.csvPath() : csvPath;
  if (sameFile(recovery.csvPath, journalPath)) {
    recovery.error = "the package path " + recovery.csvPath.string() + " is the journal itself";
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

  struct stat existing {};
  if (count == 0 && ::stat(recovery.csvPath.c_str(), &existing) == 0) {
    // No row to put in place of what is there.
    recovery.packageKept = true;
  } else {
    const FileWriteResult written = writePackageWithPasses(recovery.csvPath, head.format(), rows, passes, pipeline);
    if (!written.ok) {
      recovery.error = written.error;
      return recovery;
    }
    recovery.written = true;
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
