#pragma once
// How a front end sees a download run: the run's state, its package path
// box, its questions and messages, and its end.
//
// The RunController calls a RunObserver from the thread that called it
// (startRun, togglePause, stopRun) and, for the end of a completed run, from
// the worker thread that finishes it; calls come in the order the run
// makes them, and never while the run's own locks are held. A desktop
// front end forwards them to its window thread; openLoginWindow is the one
// call that must not return before its window has closed. The observer
// must outlive the controller.
#include <filesystem>
#include <vector>

#include "itemlist/item_list.h"
#include "text/text.h"

namespace lanshan {

enum class RunState { Idle, Running, Paused };

// The answers to the stop question ("是", "否", "取消").
enum class StopAnswer { Yes, No, Cancel };

enum class RunEnd {
  Completed,         // every worker ran out of items; the package was written
  StoppedWritten,    // stopped with "是": the finished items were written
  StoppedDiscarded,  // stopped with "否": nothing was written
};

// An item of the run that was taken and got no package row, and why.
struct FailedItem {
  ItemListRow row;
  Text step;   // the first step that failed, or that was under way at a stop (GBK)
  Text cause;  // why (GBK)
  // A stop caught it under way (the cause then says so): it did not fail
  // on its own, and a front end counts it apart from the failures.
  bool cutOff = false;
};

// An item the seller's rules left out on purpose: it is in neither the
// package nor the failures.
struct SkippedItem {
  ItemListRow row;
  Text reason;  // GBK
};

struct RunSummary {
  RunEnd end = RunEnd::Completed;
  int total = 0;
  int successCount = 0;
  int failedCount = 0;  // items taken that got no row, those a stop cut off included
  int notStarted = 0;   // items a stopped run never took; neither done nor failed
  int skippedCount = 0;  // items the seller's rules left out
  bool packageWritten = false;
  // No row was finished and a file already lay at csvPath: it was left as
  // it was (packageWritten is false).
  bool packageKept = false;
  Text writeError;  // GBK, why the package file could not be written
  std::filesystem::path csvPath;
  std::filesystem::path rootFolder;
  std::filesystem::path pictureFolder;
  // The run's rows that got no package row and were not left out, in list
  // order (all those when nothing was written).
  std::vector<ItemListRow> unfinished;
  // The items that failed, in list order, each with its step and cause.
  std::vector<FailedItem> failures;
  // The items left out, in list order, each with why.
  std::vector<SkippedItem> skipped;
  // The copy history could not be read or written (the run went on without
  // it); why, GBK. Empty when it served.
  Text historyError;
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // The controls follow the state; the pause button shows `pauseCaption`.
  virtual void stateChanged(RunState state, const Text& pauseCaption) = 0;

  // The save-path box: the file the user chose, or an empty path while the
  // box shows its placeholder.
  virtual std::filesystem::path savePath() = 0;
  virtual void showSavePath(const std::filesystem::path& csvPath) = 0;
  virtual void resetSavePath() = 0;

  // A message box (the refusal of a too long list or of a package path that
  // cannot be used, a package that could not be written).
  virtual void showMessage(const Text& message, const Text& title) = 0;

  // "采用最新淘宝属性匹配" is checked at start: the login window, modal.
  virtual void openLoginWindow() = 0;

  // A completed run empties the pasted multi-line addresses.
  virtual void clearMultiAddressBuffer() = 0;

  // The run is over; a written package opens the completion window.
  virtual void runEnded(const RunSummary& summary) = 0;
};

}  // namespace lanshan
