/*
 * Runs one item through the pipeline's stages and turns what they left behind into a single
 * outcome. processItem builds an ItemJob, checks its flags before each stage, and finally calls
 * outcome(), which ranks those flags. Stages report through the job: enterStep keeps the current
 * step's name, note the first failure, and setRow the finished row. The credential cursor belongs
 * to the ItemWorker and is changed through a reference, so the turn carries on from one item to
 * the next.
 */
#include "run/item_job.h"

#include <utility>

#include "run/run_texts.h"

namespace lanshan {

ItemJob::ItemJob(const ItemListRow& row, int index, WorkerContext& worker, const ItemInputs& inputs,
                 int& credentialCursor, const StepEntered& stepEntered)
    : row_(row),
      index_(index),
      worker_(worker),
      inputs_(inputs),
      credentialCursor_(credentialCursor),
      stepEntered_(stepEntered) {
  // Set before any stage runs, so a stop or failure ahead of the first enterStep still has a step
  // to name.
  outcome_.underWay = kStepItemData;
}

const ApiCredential& ItemJob::nextCredential() {
  // Positions count from 1 and the worker starts at 0: with three credentials the turn goes 1, 2,
  // 3, 1.
  credentialCursor_ = credentialCursor_ == inputs_.credentials.size() ? 1 : credentialCursor_ + 1;
  return inputs_.credentials.at(credentialCursor_);
}

void ItemJob::enterStep(const Text& step) {
  outcome_.underWay = step;
  if (stepEntered_) stepEntered_(index_, step);
}

void ItemJob::note(const Text& step, const StepResult& result) {
  // An empty step marks that no failure is kept yet, so later failures leave the first one in
  // place.
  if (result.status == StepStatus::Failed && outcome_.step.empty()) {
    outcome_.step = step;
    outcome_.cause = result.cause;
  }
}

void ItemJob::leaveOut(Text reason) {
  leftOut_ = true;
  outcome_.reason = std::move(reason);
}

Text ItemJob::basicInfoLine(const Text& what) const {
  return kHeadThread + numberText(worker_.workerNumber()) + what + numberText(worker_.itemNumber()) + "/" +
         numberText(worker_.total()) + kHeadBasicInfo;
}

void ItemJob::giveUp(const Text& cause) {
  givenUp_ = true;
  record.title.clear();
  // The cause goes to the log alone; the outcome takes its cause from note, or from the fallback
  // in outcome().
  if (!worker_.log(basicInfoLine(kHeadBasicFailed) + kHeadCause + cause + "\r\n")) end();
}

void ItemJob::basicInfoDone() {
  if (!worker_.log(basicInfoLine(kHeadBasicDone) + "\r\n")) end();
}

void ItemJob::setRow(Text row, CopyRecord copy) {
  gotRow_ = true;
  // Must come before the move below, which takes the row's text away.
  outcome_.needs = PassNeeds::of(row);
  outcome_.row = std::move(row);
  outcome_.copy = std::move(copy);
}

ItemOutcome ItemJob::outcome() && {
  using End = ItemOutcome::End;
  // The order decides when several flags are set: leaving out wins over a stop, and a stop wins
  // over a row already set. A row wins over a noted failure, whose step and cause then stay in the
  // outcome.
  if (leftOut_) {
    outcome_.end = End::Skipped;
  } else if (ended_) {
    outcome_.end = End::Stopped;
    outcome_.step = outcome_.underWay;
    outcome_.cause = kStoppedCause;
  } else if (gotRow_) {
    outcome_.end = End::Row;
  } else {
    outcome_.end = End::Failed;
    if (outcome_.step.empty()) {
      outcome_.step = outcome_.underWay;
      outcome_.cause = kNoTitleCause;
    }
  }
  return std::move(outcome_);
}

ItemOutcome ItemWorker::processItem(const ItemListRow& row, int index) {
  worker_.setItemNumber(index + 1);
  ItemJob job(row, index, worker_, inputs_, credentialCursor_, stepEntered_);
  for (const ItemStage& stage : pipeline_.stages) {
    if (job.ended() || job.leftOut()) break;
    if (job.givenUp() && !stage.alsoWhenGivenUp) continue;
    stage.run(job);
  }
  return std::move(job).outcome();
}

}  // namespace lanshan
