/*
 * Builds the ordered list of stages an item goes through and sets the two package-wide passes.
 * Plain steps are wrapped by itemStep, which adds the reporting to the job; stages that steer the
 * item themselves are listed directly.
 */
#include "run/pipeline.h"

#include <algorithm>
#include <utility>

#include "run/item_job.h"
#include "run/item_stages.h"
#include "run/run_texts.h"
#include "steps/steps.h"

namespace lanshan {

ItemStage itemStep(Text name, ItemStep step) {
  ItemStage stage;
  stage.name = name;
  // Name and step are captured by value because the stage outlives this call.
  stage.run = [name, step = std::move(step)](ItemJob& job) {
    job.enterStep(name);
    const StepResult result = step(job.record, job.worker());
    if (result.isEnded()) job.end();
    job.note(name, result);
  };
  return stage;
}

void Pipeline::insertBefore(const Text& before, ItemStage stage) {
  // If several stages share the name, the first one is taken.
  const auto at = std::find_if(stages.begin(), stages.end(), [&](const ItemStage& s) { return s.name == before; });
  stages.insert(at, std::move(stage));
}

Pipeline standardPipeline() {
  Pipeline pipeline;
  // The order carries data: the title rules need the title read by the item data stage, and the
  // row needs the final price. A trailing true sets alsoWhenGivenUp.
  pipeline.stages = {
      {kStageCopyHistory, skipCopiedBefore},
      {kStepItemData, readItemDataStage},
      {kStageTitleRules, applyTitleRulesStage},
      // The basic steps.
      itemStep(kStepPriceAndSkus, extractPriceAndSkus),
      itemStep(kStepItemProperties, fetchItemProperties),
      itemStep(kStepDictionary, loadPropsDictionary),
      itemStep(kStepPropertyMapping, mapProperties),
      // Closes the basic steps with the "基本信息" line.
      {kStepRequiredValues, checkRequiredValuesStage},
      // The content steps.
      itemStep(kStepDescription, fetchDescription),
      itemStep(kStepPictures, downloadPictures),
      itemStep(kStepColourAndSize, convertCustomColourAndSize),
      {kStagePriceRules, applyPriceRulesStage, true},
      {kStageRow, makeRowStage, true},
  };
  pipeline.removePromoTables = removePromoTables;
  pipeline.applyHyperlinkMode = applyHyperlinkMode;
  return pipeline;
}

}  // namespace lanshan
