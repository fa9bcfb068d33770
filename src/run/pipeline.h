#pragma once
// The per-item pipeline a worker runs, as a list of steps, and the two
// package-wide passes of the run's end.
//
// The run controller walks the steps in order for every item; each step
// reads and fills the worker's own ItemRecord and sends its requests and
// log lines through the WorkerContext. A step that reports Ended stops the
// item (the run is over); other results go on to the next step, and the
// first failure of an item that gets no row is what the run reports for it.
// An item whose data could not be read runs no step at all. A pass that
// is not set is skipped. Built once per run on the thread that starts it and
// only read afterwards.
#include <functional>
#include <vector>

#include "run/worker_context.h"
#include "options/download_options.h"
#include "package/item_record.h"

namespace lanshan {

using ItemStep = std::function<StepResult(ItemRecord&, WorkerContext&)>;

// A step and its name as the run's report and log give it (Chinese, GBK).
struct PipelineStep {
  Text name;
  ItemStep run;
};

struct Pipeline {
  // Runs after the item data (title, category) is known and before the
  // "基本信息" line: price and SKUs, properties, dictionary, mapping stage 1.
  std::vector<PipelineStep> basicSteps;
  // Runs after the basic steps of an item with a title: Failed when values
  // the package needs came out empty. Such an item gets no row and runs no
  // content step. Not set: every item with a title is packaged.
  std::function<StepResult(const ItemRecord&, StepContext&)> checkValues;
  // Runs after the "基本信息" line: description, pictures, mapping stage 2.
  std::vector<PipelineStep> contentSteps;
  // Package-wide passes over the marked rows as the package is written.
  std::function<Text(const Text& packageText)> removePromoTables;
  std::function<Text(const Text& packageText, const LiveOptions& live)> applyHyperlinkMode;
};

// Every step the program has, in the worker loop's order.
Pipeline standardPipeline();

}  // namespace lanshan
