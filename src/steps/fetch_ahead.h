#pragma once
// Fetches lists of things a few at a time while one worker takes each
// list's results in order. The picture step uses it for an item's pictures:
// they come from the picture servers, not from the rationed pages, so a
// worker may have several of them on the way at once.
//
// Owned by one worker's step, on that worker's thread: take() is called
// with 0, 1, 2 ... in order. The fetches run on short-lived threads of their
// own and must use only what is safe to share between threads (the HTTP
// client, the run's gate and cancel token); they never log and never write
// files, so log lines and files stay in the worker's order. With one at a
// time, every fetch runs on the worker's own thread when it is taken, and
// no thread is started.
//
// The destructor waits for the fetches still on the way; once the run is
// ended their transfers are cut off at once, so that wait is short.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace lanshan {

// The fetches one worker may have on the way at once, over all of its
// FetchAhead lists together. Fetch threads take a slot for the time of
// their fetch; a slot is always given back, since every fetch ends by its
// time-out or when the run is ended. (No variable here is named "slots":
// that is a keyword where Qt is included.)
class FetchSlots {
 public:
  explicit FetchSlots(int count) : count_(std::max(1, count)), free_(count_) {}
  int count() const { return count_; }

  void acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [this] { return free_ > 0; });
    --free_;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++free_;
    }
    freed_.notify_one();
  }

 private:
  int count_;
  int free_;
  std::mutex mutex_;
  std::condition_variable freed_;
};

template <class Result>
class FetchAhead {
 public:
  using Fetch = std::function<Result(std::size_t index)>;

  // Up to shared.count() fetches of this list are started ahead, and they
  // share the slots with the worker's other lists.
  FetchAhead(std::size_t count, FetchSlots& shared, Fetch fetch)
      : count_(count), atOnce_(static_cast<std::size_t>(shared.count())), slots_(shared), fetch_(std::move(fetch)) {
    if (atOnce_ > 1) {
      pending_.resize(count_);
      for (std::size_t i = 0; i < std::min(count_, atOnce_); ++i) launch(i);
    }
  }

  FetchAhead(const FetchAhead&) = delete;
  FetchAhead& operator=(const FetchAhead&) = delete;
  ~FetchAhead() {
    for (std::future<Result>& f : pending_) {
      if (f.valid()) f.wait();
    }
  }

  // The result of fetch `index`, waiting for it when needed; the next fetch
  // beyond those on the way starts.
  Result take(std::size_t index) {
    if (atOnce_ == 1 || !pending_[index].valid()) return fetch_(index);
    Result result = pending_[index].get();
    if (index + atOnce_ < count_) launch(index + atOnce_);
    return result;
  }

 private:
  // A thread that cannot be started leaves the fetch to take(), on the
  // worker's own thread.
  void launch(std::size_t index) {
    try {
      pending_[index] = std::async(std::launch::async, [this, index] {
        slots_.acquire();
        struct GiveBack {
          FetchSlots& taken;
          ~GiveBack() { taken.release(); }
        } giveBack{slots_};
        return fetch_(index);
      });
    } catch (const std::system_error&) {
    }
  }

  std::size_t count_;
  std::size_t atOnce_;
  FetchSlots& slots_;
  Fetch fetch_;
  std::vector<std::future<Result>> pending_;
};

}  // namespace lanshan
