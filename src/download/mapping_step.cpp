/*
 * Runs the property mapping of one item as a pipeline step: sales properties, item properties,
 * then a finishing pass, all on the same record.
 */
#include "download/property_mapping.h"
#include "download/run_texts.h"
#include "download/steps.h"

namespace lanshan {

StepResult mapProperties(ItemRecord& record, WorkerContext& worker) {
  const LiveSettings& live = worker.run().live;
  // Collects from both searches and is checked only after finishMapping has run.
  RegexTrouble trouble;
  mapping::mapSalesProperties(record, live, trouble);
  mapping::mapItemProperties(record, live, worker.random(), trouble);
  mapping::finishMapping(record, live);
  return trouble.limitHit() ? searchLimitFailure(worker, kStepPropertyMapping) : StepResult::done();
}

}  // namespace lanshan
