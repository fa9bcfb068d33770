#include "run/package_output.h"

#include <string>

#include "text/markers.h"

namespace lanshan {

bool hrefOutsidePromoTables(const RowWalk& rows, const Pipeline& pipeline) {
  bool found = false;
  std::string unreadable;
  rows(
      [&](const Text& piece) {
        const bool tables = pipeline.removePromoTables && containsNoCase(piece, "TABLE");
        found = containsNoCase(tables ? pipeline.removePromoTables(piece) : piece, "href");
        return !found;
      },
      unreadable);
  return found || !unreadable.empty();
}

FileWriteResult writePackageWithPasses(const std::filesystem::path& csvPath, PackageFormat format, const RowWalk& rows,
                                       const PackagePasses& passes, const Pipeline& pipeline) {
  const bool promoTables = passes.promoTables && pipeline.removePromoTables;
  const bool hyperlinks = passes.hyperlinks && pipeline.applyHyperlinkMode;
  return writePackageRows(csvPath, format, [&](const auto& each, std::string& error) {
    return rows(
        [&](const Text& piece) {
          if (!promoTables && !hyperlinks) return each(piece);
          Text changed = promoTables ? pipeline.removePromoTables(piece) : piece;
          if (hyperlinks) changed = pipeline.applyHyperlinkMode(changed, passes.live);
          return each(changed);
        },
        error);
  });
}

}  // namespace lanshan
