/*
 * Two flags under one mutex make workers wait, proceed or leave; nothing clears ended_, so a gate
 * serves a single run.
 */
#include "run/run_gate.h"

namespace lanshan {

bool RunGate::pass() const {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !paused_ || ended_; });
  return !ended_;
}

void RunGate::pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Ignored after the end, so paused() stays false from then on.
  if (!ended_) paused_ = true;
}

void RunGate::resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
  }
  changed_.notify_all();
}

void RunGate::end() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    paused_ = false;
  }
  // ended_ is already set here, so a worker whose request is cancelled finds pass() false.
  cancel_.cancel();
  changed_.notify_all();
}

bool RunGate::paused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paused_;
}

bool RunGate::ended() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

}  // namespace lanshan
