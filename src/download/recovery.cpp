#include "download/recovery.h"

#include <system_error>

#include "download/steps.h"
#include "package/package_writer.h"
#include "text/markers.h"

namespace lanshan {
namespace fs = std::filesystem;

Recovery recoverJournal(const fs::path& programFolder, const fs::path& journalPath, const fs::path& csvPath,
                        const LiveOptions& live) {
  Recovery recovery;
  const std::optional<JournalContents> journal = readJournal(journalPath);
  if (!journal) {
    recovery.error = "not a run journal: " + journalPath.string();
    return recovery;
  }
  recovery.rows = journal->rows;
  recovery.csvPath = csvPath.empty() ? journal->csvPath : csvPath;
  Text packageText = journal->packageText;
  if (live.stripPromoTables && containsNoCase(packageText, "TABLE")) packageText = removePromoTables(packageText);
  if (live.hyperlinkMode != HyperlinkMode::Keep && containsNoCase(packageText, "href")) {
    packageText = applyHyperlinkMode(packageText, live);
  }
  const FileWriteResult written = writePackageFile(recovery.csvPath, packageText, journal->format);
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
