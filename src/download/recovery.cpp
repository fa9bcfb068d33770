#include "download/recovery.h"

#include <system_error>

#include "download/steps.h"
#include "package/package_writer.h"
#include "text/markers.h"

namespace lanshan {
namespace fs = std::filesystem;

namespace {

// Hands every whole row of the journal to `each`, reading it record by
// record, so that even a long run's rows are never all in memory.
bool eachJournalRow(const fs::path& journalPath, const std::function<bool(const Text& row)>& each) {
  JournalReader reader(journalPath);
  Text row;
  while (reader.next(row)) {
    if (!each(row)) return false;
  }
  return true;
}

}  // namespace

Recovery recoverJournal(const fs::path& programFolder, const fs::path& journalPath, const fs::path& csvPath,
                        const LiveOptions& live) {
  Recovery recovery;
  const JournalReader head(journalPath);
  if (!head.isJournal()) {
    recovery.error = "not a run journal: " + journalPath.string();
    return recovery;
  }
  recovery.csvPath = csvPath.empty() ? head.csvPath() : csvPath;

  // The passes are due as they would have been over the whole text: the
  // table pass when a row holds a table, the link pass when an "href" is
  // left once the tables are gone.
  bool tables = false;
  eachJournalRow(journalPath, [&](const Text& row) {
    ++recovery.rows;
    tables = tables || containsNoCase(row, "TABLE");
    return true;
  });
  const bool promoTables = live.stripPromoTables && tables;
  auto withoutTables = [promoTables](const Text& row) {
    return promoTables && containsNoCase(row, "TABLE") ? removePromoTables(row) : row;
  };
  bool hyperlinks = false;
  if (live.hyperlinkMode != HyperlinkMode::Keep) {
    eachJournalRow(journalPath, [&](const Text& row) {
      hyperlinks = containsNoCase(withoutTables(row), "href");
      return !hyperlinks;
    });
  }

  const int rows = recovery.rows;
  const FileWriteResult written =
      writePackageRows(recovery.csvPath, head.format(), [&](const auto& each, std::string& error) {
        int given = 0;
        const bool whole = eachJournalRow(journalPath, [&](const Text& row) {
          if (given == rows) return true;  // rows added since they were counted are not ours
          ++given;
          return each(hyperlinks ? applyHyperlinkMode(withoutTables(row), live) : withoutTables(row));
        });
        if (whole && given != rows) error = "the journal changed while it was written: " + journalPath.string();
        return whole && given == rows;
      });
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
