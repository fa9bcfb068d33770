// The promotion-table pass over the whole package text.
#include "steps/package_fields.h"
#include "steps/steps.h"
#include "text/regex.h"

namespace lanshan {

Text removePromoTables(const Text& packageText) {
  // Each table element from its start tag to the nearest end tag, in any
  // letter case; compiled once, shared read-only.
  static const CompiledPattern kTable = CompiledPattern::wholeText("<TABLE[\\s>][\\s\\S]*?</TABLE>");
  // A field the engine gives up on keeps its tables: nothing of it is lost.
  return mapPackageFields(packageText, [](std::string_view value) { return kTable.replace(value, "").text; });
}

}  // namespace lanshan
