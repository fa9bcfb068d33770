#pragma once
// The window's side of a download run. The window owns the run buttons,
// the pause caption, the stop question, the progress bar and the
// completion window; the backend owns the workers and the package.
//
// Calls (window thread): prepare, launch, togglePause, stop. Events may
// arrive on any thread; the window moves them onto its own thread with
// queued calls before it touches a widget.
//
// startRun is split in two so that the login window can stand between the
// list's preparation and the workers' start:
//   window: list empty -> nothing; placeholder path -> default path in the
//           box; more than 1000 rows -> the refusal message;
//   backend.prepare(csvPath): drops rows without item id, logs the start
//           line, sets the count and total;
//   window: when "采用最新淘宝属性匹配" is checked, the login window, modal;
//   backend.launch(): counters, picture folder, five workers; state Running.
#include <functional>
#include <string>

#include "run/run_observer.h"
#include "text/text.h"

namespace lanshan::app {

struct RunProgress {
  int done = 0;      // rows taken and finished, with or without a package row
  int total = 0;
  int failures = 0;  // finished without a package row
};

struct RunEvents {
  std::function<void(RunState)> stateChanged;
  std::function<void(const RunProgress&)> progress;
  // The run is over, however it ended, with its report: its counts are the
  // bar's last word. A written package (a completed run, or a stop with
  // "是") opens the completion window and puts the path box's placeholder
  // back. Told before the state turns Idle.
  std::function<void(const RunSummary&)> ended;
};

class RunBackend {
 public:
  virtual ~RunBackend() = default;
  virtual void setEvents(RunEvents events) = 0;
  // Readies the list for a run that will write `csvPath` (GBK, the path
  // box's text). Returns the number of rows the run will take.
  virtual int prepare(const Text& csvPath) = 0;
  // Starts the workers of the prepared run; false when the run refused to
  // start (it has said why), and then nothing of it was made.
  virtual bool launch() = 0;
  virtual void togglePause() = 0;
  // The answer to the stop question ("是" or "否"); no effect once the run
  // has finished.
  virtual void stop(StopAnswer answer) = 0;
  virtual RunState state() const = 0;
};

// Seconds left by the pace so far; -1 while nothing is done yet.
int secondsLeft(int done, int total, long long elapsedMillis);

}  // namespace lanshan::app
