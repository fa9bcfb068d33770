#pragma once
// The values without which an item is not packaged: title, price, category,
// the SKU combinations when the page lists sales values (unless the
// seller's setting removed them), and the gallery's main pictures. A page
// form the rules no longer read leaves them empty; such an item is reported
// as failed with the values named, instead of landing in the package
// without them.
//
// Called by the run after the basic steps, on the worker's thread, over that
// worker's ItemRecord. Pure; any thread.
#include <vector>

#include "package/item_record.h"
#include "steps/step_context.h"
#include "text/text.h"

namespace lanshan {

// Chinese names of the required values the record lacks, in the order
// above; the main pictures are read from the record's page with `rules`.
std::vector<Text> missingRequiredValues(const ItemRecord& record, const ExtractionRules& rules);

// Done when nothing is missing; else Failed with the cause
// "页面上未取到：价格、销售属性组合（淘宝页面）" (the values and the page form).
StepResult checkRequiredValues(const ItemRecord& record, StepContext& worker);

}  // namespace lanshan
