#include "run/pipeline.h"

#include "run/run_texts.h"
#include "steps/required_values.h"
#include "steps/steps.h"

namespace lanshan {

Pipeline standardPipeline() {
  Pipeline pipeline;
  pipeline.basicSteps = {{kStepPriceAndSkus, extractPriceAndSkus},
                         {kStepItemProperties, fetchItemProperties},
                         {kStepDictionary, loadPropsDictionary},
                         {kStepPropertyMapping, mapProperties}};
  pipeline.checkValues = checkRequiredValues;
  pipeline.contentSteps = {{kStepDescription, fetchDescription},
                           {kStepPictures, downloadPictures},
                           {kStepColourAndSize, convertCustomColourAndSize}};
  pipeline.removePromoTables = removePromoTables;
  pipeline.applyHyperlinkMode = applyHyperlinkMode;
  return pipeline;
}

}  // namespace lanshan
