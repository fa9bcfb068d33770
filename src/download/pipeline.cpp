#include "download/pipeline.h"

#include "download/steps.h"

namespace lanshan {

Pipeline standardPipeline() {
  Pipeline pipeline;
  pipeline.basicSteps = {
      extractPriceAndSkus,
      // item properties, property dictionary, mapping (first stage) follow here
  };
  // contentSteps (description, pictures, mapping second stage) and the two
  // package-wide passes join here.
  return pipeline;
}

}  // namespace lanshan
