#pragma once
// The per-item pipeline a worker runs, as one list of named stages that is
// an item's whole life, and the two package-wide passes of the run's end.
//
// Each worker hands every item it takes to an ItemWorker (run/item_job.h),
// which walks the stages in order over the item's own ItemJob: its
// ItemRecord, the worker's context, and what the run settled for every
// item. A stage may leave the item out on purpose (the copy history, the
// title rules), give it up (its data could not be read, values the package
// needs are missing: no further step runs), note a step's failure and go
// on, or see the run end. The standard list reads:
//   copy-history skip, item data, title rules, the basic steps, the
//   required-values check (which closes the basic steps with the "基本信息"
//   line), the content steps, the price rules, the row.
// Built once per run on the thread that starts it and only read afterwards.
#include <functional>
#include <vector>

#include "options/download_options.h"
#include "package/item_record.h"
#include "run/worker_context.h"

namespace lanshan {

class ItemJob;

using ItemStep = std::function<StepResult(ItemRecord&, WorkerContext&)>;

// A stage and its name (Chinese, GBK); a step's name is the one the run's
// report and log give it.
struct ItemStage {
  Text name;
  std::function<void(ItemJob&)> run;
  // Runs also for an item given up on (no row will come of it); such a
  // stage looks at the record's title itself. Only the price rules and the
  // row, which is where the item's last check point is.
  bool alsoWhenGivenUp = false;
};

// A pipeline step as a stage: the step under way while it runs, its first
// failure kept for the report, an Ended result ends the item.
ItemStage itemStep(Text name, ItemStep step);

struct Pipeline {
  // An item's life, in order.
  std::vector<ItemStage> stages;
  // Package-wide passes over the marked rows as the package is written.
  std::function<Text(const Text& packageText)> removePromoTables;
  std::function<Text(const Text& packageText, const LiveOptions& live)> applyHyperlinkMode;

  // Puts `stage` before the stage named `before` (at the end when there is none).
  void insertBefore(const Text& before, ItemStage stage);
};

// Every stage the program has, in an item's order.
Pipeline standardPipeline();

}  // namespace lanshan
