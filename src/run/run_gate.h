#pragma once
// The check points of one download run: pause, resume and end.
//
// Owned by the run; shared by its five workers and the front end's thread.
// A worker calls pass() before taking an item, before every request, file
// write, row append and log line. pass() waits while the run is paused and
// answers false once the run has ended, also out of a pause. Ending also
// trips the run's cancel token, so a request under way returns at once
// instead of waiting out its time-out; pausing lets it finish.
#include <condition_variable>
#include <mutex>

#include "net/http.h"

namespace lanshan {

class RunGate {
 public:
  // Waits while paused; false when the run has ended.
  bool pass() const;

  // A check point whose effect cannot outlast the end: waits while paused,
  // then runs `effect` unless the run has ended, holding the gate, so that
  // once end() has returned no such effect (a log line) happens any more.
  // The effect must be short and must not use the gate.
  template <typename Effect>
  bool whileOpen(Effect&& effect) const {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !paused_ || ended_; });
    if (ended_) return false;
    effect();
    return true;
  }

  void pause();
  void resume();
  void end();

  bool paused() const;
  bool ended() const;

  // Tripped by end(); hand it to every request of the run.
  const CancelToken* cancelToken() const { return &cancel_; }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool paused_ = false;
  bool ended_ = false;
  CancelToken cancel_;
};

}  // namespace lanshan
