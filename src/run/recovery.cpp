#include "run/recovery.h"

#include <system_error>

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

  // The passes are due as at the end of a run: the table pass when a row
  // holds a table, the link pass when an "href" is left once the tables
  // are gone.
  bool tables = false;
  bool links = false;
  {
    JournalReader reader(journalPath);
    Text row;
    while (reader.next(row)) {
      ++recovery.rows;
      tables = tables || containsNoCase(row, "TABLE");
      links = links || containsNoCase(row, "href");
    }
  }
  const int count = recovery.rows;
  const RowWalk rows = [&journalPath, count](const auto& each, std::string& error) {
    return forEachJournalRow(journalPath, count, each, error);
  };
  const Pipeline pipeline = standardPipeline();
  PackagePasses passes;
  passes.live = live;
  passes.promoTables = live.stripPromoTables && tables;
  passes.hyperlinks = live.hyperlinkMode != HyperlinkMode::Keep && links &&
                      (!passes.promoTables || hrefOutsidePromoTables(rows, pipeline));

  const FileWriteResult written = writePackageWithPasses(recovery.csvPath, head.format(), rows, passes, pipeline);
  if (!written.ok) {
    recovery.error = written.error;
    return recovery;
  }
  recovery.written = true;
  std::error_code ignored;
  fs::remove(journalPath, ignored);
  if (leftOverJournal(programFolder) == std::nullopt) markRunEnded(programFolder);
  return recovery;
}

}  // namespace lanshan
