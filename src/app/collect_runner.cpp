/*
 * Runs one add at a time on a worker thread and brings its outcome back to the window thread. The
 * worker calls the collector with a RangeAsker, which opens the page-range dialog by a queued call
 * and waits for its answer. At the end another queued call joins the worker, stores the outcome,
 * clears busy_ and emits finished. The plain members busy_ and lastOutcome_ need no lock because
 * the worker never touches them.
 */
#include "app/collect_runner.h"

#include <QMetaObject>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <future>

#include "rules/rules_file.h"
#include "ui/page_range_dialog.h"

namespace lanshan::app {

// Asks on the window thread and waits on the worker. A stopped runner (the
// window going away) gives up the wait.
class CollectRunner::RangeAsker final : public PageRangeAsker {
 public:
  RangeAsker(QPointer<QWidget> parent, const CancelToken& cancel, const Text& box, Text& rangeBox, int& rangeEnd)
      : parent_(std::move(parent)), cancel_(cancel), box_(box), rangeBox_(rangeBox), rangeEnd_(rangeEnd) {}

  std::optional<PageRangeEntry> askPageRange(int lastPage, const Text&) override {
    // After an accepted range ending at page 5 of 12, the same box text is offered 6; other text,
    // or a range that reached the last page, starts at 1 again.
    const int offered = rangeBox_ == box_ && rangeEnd_ < lastPage ? rangeEnd_ + 1 : 1;
    // No entry: the seller cancelled the question.
    auto answer = std::make_shared<std::promise<std::optional<PageRangeEntry>>>();
    // The dialog's handlers share the promise, so an answer given after the worker stopped waiting
    // still has a valid place to go.
    std::future<std::optional<PageRangeEntry>> future = answer->get_future();
    QWidget* parent = parent_.data();
    if (parent == nullptr) return std::nullopt;
    QMetaObject::invokeMethod(
        parent,
        [parent, lastPage, offered, answer] {
          auto* dialog = new ui::PageRangeDialog(lastPage, parent, offered);
          dialog->setAttribute(Qt::WA_DeleteOnClose);
          QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, answer] { answer->set_value(dialog->entry()); });
          QObject::connect(dialog, &QDialog::rejected, dialog, [answer] { answer->set_value(std::nullopt); });
          dialog->open();
        },
        Qt::QueuedConnection);
    // Waits in short steps to notice a cancel: the destructor blocks the window thread in join,
    // where the dialog could no longer be answered.
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (cancel_.cancelled()) return std::nullopt;
    }
    std::optional<PageRangeEntry> entry = future.get();
    if (!entry) return std::nullopt;
    rangeBox_ = box_;
    rangeEnd_ = std::atoi(trim(entry->last).c_str());
    return entry;
  }

 private:
  QPointer<QWidget> parent_;
  const CancelToken& cancel_;
  const Text& box_;
  Text& rangeBox_;
  int& rangeEnd_;
};

CollectRunner::CollectRunner(ItemList& list, PageSource& pages, LogSink& log, const Clock& clock,
                             const ServiceSettings& services, QWidget* dialogParent,
                             std::filesystem::path programFolder)
    : list_(list),
      pages_(pages),
      log_(log),
      clock_(clock),
      services_(services),
      dialogParent_(dialogParent),
      programFolder_(std::move(programFolder)) {}

CollectRunner::~CollectRunner() {
  // Must come before the join, or a worker waiting for a page range would never return.
  cancel_.cancel();
  if (worker_.joinable()) worker_.join();
}

bool CollectRunner::start(const Text& boxText) {
  if (busy_) return false;
  if (worker_.joinable()) worker_.join();
  busy_ = true;
  worker_ = std::thread([this, boxText] {
    if (!rules_) {
      // Read here, off the window thread; a refused file leaves the built-in rules in force.
      const RulesChoice choice = chooseRules(programFolder_);
      if (!choice.refusal.empty()) logLine(log_, clock_, choice.refusal);
      rules_ = choice.rules;
    }
    CollectContext context{list_, pages_, log_, clock_, services_, &cancel_, rules_};
    RangeAsker asker(dialogParent_, cancel_, boxText, rangeBox_, rangeEnd_);
    const AddOutcome outcome = collector_.addToList(boxText, context, asker);
    QMetaObject::invokeMethod(
        this,
        [this, outcome] {
          // Posting this call is the worker's last step, so the join is short.
          if (worker_.joinable()) worker_.join();
          lastOutcome_ = outcome;
          // Cleared before the signal, so a slot of finished can start the next add.
          busy_ = false;
          emit finished();
        },
        Qt::QueuedConnection);
  });
  return true;
}

}  // namespace lanshan::app
