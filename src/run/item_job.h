#pragma once
// One item's life: an ItemWorker takes a row of the run, walks the
// pipeline's stages over it (run/pipeline.h) and returns the item's
// outcome: its package row, or left out with the reason, or failed with
// the step and cause, or cut off by the run's end. What becomes of the
// outcome (the journal, the counters, the report) is the run controller's.
//
// One ItemWorker per worker thread, used on that thread only; it keeps the
// worker's turn through the credentials from item to item. ItemJob is the
// state of the item under way, which the stages (run/item_stages.h) read
// and fill. ItemInputs are the run's, settled before the workers start and
// only read afterwards.
#include <filesystem>
#include <functional>
#include <unordered_set>

#include "itemlist/item_list.h"
#include "options/seller_options.h"
#include "package/copy_history.h"
#include "run/package_output.h"
#include "run/pipeline.h"
#include "steps/credentials.h"

namespace lanshan {

// What every item of a run reads besides its row.
struct ItemInputs {
  const CredentialPool& credentials;
  const SellerOptions& seller;
  const WordLists& words;                        // loaded when the title rules are on
  const std::unordered_set<Text>& copiedBefore;  // items the copy history leaves out
  PackageFormat format;
  const Text& tmallItemHost;
  std::filesystem::path csvPath;  // the package, as the copy history names it
};

// How an item's life ended.
struct ItemOutcome {
  enum class End {
    Row,      // `row` goes into the package; `needs` and `copy` come with it
    Skipped,  // left out on purpose, for `reason`
    Failed,   // no row: `step` failed (the first to fail), for `cause`
    Stopped,  // the run ended while the item was in `step`
  };
  End end = End::Failed;
  Text row;
  PassNeeds needs;
  CopyRecord copy;
  Text reason;
  Text step;
  Text cause;
  // The step under way last: the one a stop that comes before the row is
  // in the journal names.
  Text underWay;
};

// Told each time an item enters a step (item index, step name), so that a
// stop that comes while the worker waits on a request names the step.
using StepEntered = std::function<void(int index, const Text& step)>;

class ItemJob {
 public:
  ItemJob(const ItemListRow& row, int index, WorkerContext& worker, const ItemInputs& inputs, int& credentialCursor,
          const StepEntered& stepEntered);

  ItemRecord record;

  const ItemListRow& row() const { return row_; }
  WorkerContext& worker() { return worker_; }
  const ItemInputs& inputs() const { return inputs_; }

  // The worker's next credential, in turn.
  const ApiCredential& nextCredential();
  // The step under way from now on.
  void enterStep(const Text& step);
  // Keeps the item's first failure; other results change nothing.
  void note(const Text& step, const StepResult& result);
  // Leaves the item out on purpose: no further stage runs.
  void leaveOut(Text reason);
  // The item gets no row: its title goes, the log says why in the
  // "基本信息" failed line, and only the stages that run also then follow.
  void giveUp(const Text& cause);
  // The "基本信息" line of an item whose basic steps are over.
  void basicInfoDone();
  // The run has ended (or a log line was refused): no further stage runs.
  void end() { ended_ = true; }
  void setRow(Text row, CopyRecord copy);

  bool ended() const { return ended_; }
  bool leftOut() const { return leftOut_; }
  bool givenUp() const { return givenUp_; }

  ItemOutcome outcome() &&;

 private:
  // "线程：N" + what + "n/total" + " 个宝贝   基本信息！"
  Text basicInfoLine(const Text& what) const;

  const ItemListRow& row_;
  int index_;
  WorkerContext& worker_;
  const ItemInputs& inputs_;
  int& credentialCursor_;
  const StepEntered& stepEntered_;
  bool ended_ = false;
  bool leftOut_ = false;
  bool givenUp_ = false;
  bool gotRow_ = false;
  ItemOutcome outcome_;
};

class ItemWorker {
 public:
  ItemWorker(WorkerContext& worker, const ItemInputs& inputs, const Pipeline& pipeline, StepEntered stepEntered)
      : worker_(worker), inputs_(inputs), pipeline_(pipeline), stepEntered_(std::move(stepEntered)) {}

  // Row `index` of the run (from 0) through every stage.
  ItemOutcome processItem(const ItemListRow& row, int index);

 private:
  WorkerContext& worker_;
  const ItemInputs& inputs_;
  const Pipeline& pipeline_;
  StepEntered stepEntered_;
  int credentialCursor_ = 0;
};

}  // namespace lanshan
