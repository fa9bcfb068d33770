#pragma once
// The end of a run, and of a recovery: the package written from its
// finished rows, row by row, with the package-wide passes applied on the
// way, and the run's copies recorded in the copy history beside it. Both passes work field by field and a row ends with
// its last field, so row by row gives what a pass over the whole text would.
//
// Called by whichever thread ends the run (or recovers one), once no row is
// added any more; the rows come from a RowWalk (the run's RowStore, or a
// journal), so the package is never held whole.
#include <filesystem>
#include <vector>

#include "core/file_writer.h"
#include "core/log.h"
#include "options/download_options.h"
#include "package/copy_history.h"
#include "package/package_writer.h"
#include "run/pipeline.h"
#include "text/clock.h"
#include "text/text.h"

namespace lanshan {

// Hands the rows to a visitor in order; see PackageRowSource.
using RowWalk = PackageRowSource;

// Which package-wide passes the package gets, with the settings they use.
struct PackagePasses {
  bool promoTables = false;
  bool hyperlinks = false;
  LiveOptions live;
};

// What the finished rows hold that a pass looks for, noted as each row is
// added (or read back), so that the rows need not be read again to know
// whether a pass has work and its log lines are due.
struct PassNeeds {
  bool table = false;      // "TABLE" in any letter case
  bool href = false;       // "href" in any letter case
  bool hrefExact = false;  // "href" as written

  static PassNeeds of(const Text& row);
  void add(const PassNeeds& row);
};

// How the passes are chosen at an end.
enum class PassRule {
  Completed,  // the end of a run, and a recovery: the table pass when a row holds a
              // table, the link pass when an "href" is left once the tables are gone
  Stopped,    // a stop with "是": the link pass alone, and only for "href" as written
};

// The start and end lines of the passes that are due; the passes themselves
// run as the package is written, row by row.
void logPasses(const PackagePasses& passes, LogSink& log, const Clock& clock);

// The one place that decides the passes; `rows` is read again only when the
// table pass might take away every "href".
PackagePasses choosePasses(PassRule rule, const PassNeeds& needs, const LiveOptions& live, const RowWalk& rows,
                           const Pipeline& pipeline);

// True when an "href", in any letter case, is left in the rows once their
// promotion tables are gone; also when the rows cannot all be read (the
// write then fails anyway, and the decision stands as it would have).
bool hrefOutsidePromoTables(const RowWalk& rows, const Pipeline& pipeline);

// The finished items go into the copy history once their package is
// written, all of them or none: why they could not (GBK, and logged once),
// or empty.
Text recordRunCopies(const std::filesystem::path& historyFile, const std::vector<CopyRecord>& copies, LogSink& log,
                     const Clock& clock);

// Writes the package whole or not at all, each row through the passes that
// are set (a pass the pipeline lacks is skipped).
FileWriteResult writePackageWithPasses(const std::filesystem::path& csvPath, PackageFormat format, const RowWalk& rows,
                                       const PackagePasses& passes, const Pipeline& pipeline);

}  // namespace lanshan
