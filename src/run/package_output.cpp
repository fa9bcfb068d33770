/*
 * Decides which of two text passes a package gets and applies them while its rows stream to the
 * writer. The flags noted for single rows are merged into one PassNeeds, from which choosePasses
 * makes its choice; that choice then drives both the log lines and the writing. Rows arrive
 * through a visitor whose return value tells the walk whether to go on.
 */
#include "run/package_output.h"

#include <string>

#include "run/run_texts.h"
#include "steps/description_texts.h"
#include "text/charset.h"
#include "text/markers.h"

namespace lanshan {

PassNeeds PassNeeds::of(const Text& row) {
  // The values follow the order of the fields: a row holding only "HREF" gives href true and
  // hrefExact false.
  return {containsNoCase(row, "TABLE"), containsNoCase(row, "href"), row.find("href") != Text::npos};
}

void PassNeeds::add(const PassNeeds& row) {
  table = table || row.table;
  href = href || row.href;
  hrefExact = hrefExact || row.hrefExact;
}

void logPasses(const PackagePasses& passes, LogSink& log, const Clock& clock) {
  if (passes.promoTables) {
    logLine(log, clock, description_texts::kPromoTablesStartLine);
    logLine(log, clock, description_texts::kPromoTablesDoneLine);
  }
  if (passes.hyperlinks) {
    logLine(log, clock, description_texts::kHyperlinksStartLine);
    logLine(log, clock, description_texts::kHyperlinksDoneLine);
  }
}

PackagePasses choosePasses(PassRule rule, const PassNeeds& needs, const LiveOptions& live, const RowWalk& rows,
                           const Pipeline& pipeline) {
  PackagePasses passes;
  passes.live = live;
  const bool linkMode = live.hyperlinkMode != HyperlinkMode::Keep && pipeline.applyHyperlinkMode != nullptr;
  if (rule == PassRule::Stopped) {
    passes.hyperlinks = linkMode && needs.hrefExact;
    return passes;
  }
  passes.promoTables = live.stripPromoTables && pipeline.removePromoTables != nullptr && needs.table;
  // promoTables must be settled first, as it is read here. The tests run left to right, so without
  // a table pass the flag alone decides and no row is read.
  passes.hyperlinks = linkMode && needs.href && (!passes.promoTables || hrefOutsidePromoTables(rows, pipeline));
  return passes;
}

bool hrefOutsidePromoTables(const RowWalk& rows, const Pipeline& pipeline) {
  bool found = false;
  std::string unreadable;
  rows(
      [&](const Text& piece) {
        const bool tables = pipeline.removePromoTables && containsNoCase(piece, "TABLE");
        // Overwritten for each row rather than accumulated, which is enough because the walk stops
        // at the first hit. A row without a table is searched as it stands.
        found = containsNoCase(tables ? pipeline.removePromoTables(piece) : piece, "href");
        return !found;
      },
      unreadable);
  return found || !unreadable.empty();
}

Text recordRunCopies(const std::filesystem::path& historyFile, const std::vector<CopyRecord>& copies, LogSink& log,
                     const Clock& clock) {
  const HistoryResult recorded = recordCopies(historyFile, copies);
  if (recorded.ok) return {};
  const Text error = utf8ToGbk(recorded.error);
  logLine(log, clock, kHistoryUnusable + error + "\r\n");
  return error;
}

FileWriteResult writePackageWithPasses(const std::filesystem::path& csvPath, PackageFormat format, const RowWalk& rows,
                                       const PackagePasses& passes, const Pipeline& pipeline) {
  // Calling an empty std::function throws, so a pass counts only when its function is set.
  const bool promoTables = passes.promoTables && pipeline.removePromoTables;
  const bool hyperlinks = passes.hyperlinks && pipeline.applyHyperlinkMode;
  // The writer supplies `each`, which takes one row; the inner lambda stands between it and the
  // walk, handing on the changed text and returning its answer to the walk.
  return writePackageRows(csvPath, format, [&](const auto& each, std::string& error) {
    return rows(
        [&](const Text& piece) {
          if (!promoTables && !hyperlinks) return each(piece);
          // Tables go before links, the same order in which hrefOutsidePromoTables judged whether
          // links were left to change.
          Text changed = promoTables ? pipeline.removePromoTables(piece) : piece;
          if (hyperlinks) changed = pipeline.applyHyperlinkMode(changed, passes.live);
          return each(changed);
        },
        error);
  });
}

}  // namespace lanshan
