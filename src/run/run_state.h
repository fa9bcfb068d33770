#pragma once
// The state of one download run, shared by its five workers and the front
// end's calls on the controller (run/run_controller.h says which lock
// guards what, and in which order they are taken). Made by startRun and
// kept alive by the workers and the controller until every worker is
// joined.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "package/copy_history.h"
#include "package/package_target.h"
#include "package/row_store.h"
#include "rules/rules_file.h"
#include "run/item_stages.h"
#include "run/package_output.h"
#include "run/run_controller.h"

namespace lanshan {

struct RunController::Run {
  Run(const RunEnvironment& env, const DownloadOptions& held, DataPackage package, std::vector<ItemListRow> rows)
      : shared{env.http,
               env.services,
               env.live,
               env.clock,
               env.log,
               held,
               env.optionsFolder,
               package.pictureFolder,
               static_cast<int>(rows.size())},
        package(std::move(package)),
        format(held.packageFormat),
        rows(std::move(rows)),
        seller(held.seller),
        gotRow(this->rows.size(), false),
        failed(this->rows.size()),
        stepUnderWay(this->rows.size()),
        skipped(this->rows.size()) {
    shared.rules = env.rules ? env.rules : builtInRules();
  }

  RunShared shared;
  const DataPackage package;
  const PackageFormat format;
  // The run's rows as they stood at the start: the workers read item ids
  // here, never in the live list that the window may edit meanwhile.
  const std::vector<ItemListRow> rows;

  // The seller's rules, the title word lists and the items copied before,
  // settled before the workers start and only read afterwards.
  const SellerOptions seller;
  SellerInputs sellerInputs;

  // The run's state: taking items, counting, finishing. Held only for a few
  // instructions, never across a request, a file write or an fsync, so the
  // front end's progress reads and stop never wait on the network or disk.
  mutable std::mutex stateLock;
  RunCounters counters;
  PassNeeds needs;
  std::vector<bool> gotRow;
  std::vector<std::optional<FailedItem>> failed;  // by row index: items taken that got no row
  std::vector<Text> stepUnderWay;                 // by row index: the step an unfinished item is in
  std::vector<std::optional<Text>> skipped;       // by row index: items the rules left out, and why
  std::vector<CopyRecord> copies;                 // the finished rows, for the copy history
  bool finishing = false;                         // finishRun has begun: a stop answer has no effect any more

  // The finished rows, in the journal beside the package as they are added
  // (a run killed half-way loses none of them), and held nowhere else.
  // journalLock orders the appends (each with its fsync) in finishing order;
  // it is taken without stateLock, and the end of the run takes it once the
  // gate is ended, after which no worker appends.
  std::mutex journalLock;
  RowStore finished;

  // The finished rows as the package writer takes them.
  RowWalk finishedRows() const {
    return [this](const RowStore::RowVisitor& each, std::string& error) { return finished.forEachRow(each, error); };
  }

  // The next row index, or nothing when the rows are used up or the run has ended.
  std::optional<int> takeNextItem();
  // What the run did, for the observer; at its end, once no row is added
  // any more. Settles the failed count.
  RunSummary summary(RunEnd end);

  std::vector<std::thread> workers;
  std::atomic<int> alive{0};
  // The picture folder was made by this run: a stop with "否" moves it aside
  // at once (the next run to the same path starts with a fresh folder) and
  // the last worker to leave removes it. Under the controller's mutex_.
  bool madePictureFolder = false;
  std::filesystem::path dropFolder;
  // Held by startRun until the run shows as Running, so that a run too short
  // to notice cannot end before it has begun.
  std::mutex startLock;
};

}  // namespace lanshan
