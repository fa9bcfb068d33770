/*
 * Assembles the standard pipeline from free functions: four basic steps, three content steps, and
 * separate entries for removing promo tables and applying the link mode.
 */
#include "download/pipeline.h"

#include "download/steps.h"

namespace lanshan {

Pipeline standardPipeline() {
  Pipeline pipeline;
  pipeline.basicSteps = {extractPriceAndSkus, fetchItemProperties, loadPropsDictionary, mapProperties};
  pipeline.contentSteps = {fetchDescription, downloadPictures, convertCustomColourAndSize};
  pipeline.removePromoTables = removePromoTables;
  pipeline.applyHyperlinkMode = applyHyperlinkMode;
  return pipeline;
}

}  // namespace lanshan
