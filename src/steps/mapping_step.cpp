/*
 * Maps one record's sales properties, then its item properties, and then finishes the mapping.
 */
#include "steps/property_mapping.h"
#include "steps/item_texts.h"
#include "steps/steps.h"

namespace lanshan {

StepResult mapProperties(ItemRecord& record, StepContext& worker) {
  const LiveSettings& live = worker.liveSettings();
  RegexTrouble trouble;
  mapping::mapSalesProperties(record, live, trouble, worker.rules());
  mapping::mapItemProperties(record, live, worker.random(), trouble, worker.rules());
  mapping::finishMapping(record, live);
  // One trouble object serves both searching passes, so finishMapping runs even when a search
  // limit was hit.
  return trouble.limitHit() ? searchLimitFailure(worker, kStepPropertyMapping) : StepResult::done();
}

}  // namespace lanshan
