#pragma once
// Looks up item ids in the copy history off the window thread, for the
// list's "已复制" mark.
//
// The window thread hands in the ids of rows as they come into the list
// (ask, which only queues them and never waits on the database); one
// thread of the lookup's own takes everything queued, asks the database in
// batches and hands each answer to `answered` on that thread. The owner
// posts the answer to its window thread. A locked or damaged database gives
// an answer that says why and holds no id; it never stops anything. The
// destructor ends the thread after the batch under way (a locked database
// holds it for at most the history's short wait).
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "package/copy_history.h"
#include "text/text.h"

namespace lanshan::ui {

class CopiedLookup {
 public:
  // The ids asked in one batch, at most.
  static constexpr std::size_t kBatch = 500;

  struct Answer {
    std::unordered_set<Text> copied;  // the ids the history holds
    HistoryResult result;             // why the history could not be used
  };
  using Answered = std::function<void(Answer)>;

  CopiedLookup(std::filesystem::path database, Answered answered);
  ~CopiedLookup();
  CopiedLookup(const CopiedLookup&) = delete;
  CopiedLookup& operator=(const CopiedLookup&) = delete;

  // Queues ids to look up; any thread, returns at once.
  void ask(std::vector<Text> ids);

 private:
  void work();

  const std::filesystem::path database_;
  const Answered answered_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Text> queued_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace lanshan::ui
