#include "download/property_mapping.h"
#include "download/steps.h"

namespace lanshan {

StepResult mapProperties(ItemRecord& record, WorkerContext& worker) {
  const LiveSettings& live = worker.run().live;
  mapping::mapSalesProperties(record, live);
  mapping::mapItemProperties(record, live, worker.random());
  mapping::finishMapping(record, live);
  return StepResult::done();
}

}  // namespace lanshan
