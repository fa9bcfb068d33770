#include "ui/copied_lookup.h"

#include <algorithm>
#include <limits>

namespace lanshan::ui {

CopiedLookup::CopiedLookup(std::filesystem::path database, Answered answered)
    : database_(std::move(database)), answered_(std::move(answered)), thread_([this] { work(); }) {}

CopiedLookup::~CopiedLookup() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CopiedLookup::ask(std::vector<Text> ids) {
  if (ids.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.insert(queued_.end(), std::make_move_iterator(ids.begin()), std::make_move_iterator(ids.end()));
  }
  wake_.notify_one();
}

void CopiedLookup::work() {
  for (;;) {
    std::vector<Text> ids;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || !queued_.empty(); });
      if (ending_) return;
      ids.swap(queued_);
    }
    // Rows of one item added twice are asked once.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (std::size_t start = 0; start < ids.size(); start += kBatch) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ending_) return;
      }
      const std::size_t end = std::min(ids.size(), start + kBatch);
      const std::vector<Text> batch(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                    ids.begin() + static_cast<std::ptrdiff_t>(end));
      // Any copy counts, however long ago: the mark says the item was copied.
      CopiedItems found = findCopied(database_, batch, std::numeric_limits<std::int64_t>::min());
      const bool usable = found.result.ok;
      answered_(Answer{std::move(found.ids), std::move(found.result)});
      // A history that cannot be used now will not serve the rest of this round either.
      if (!usable) break;
    }
  }
}

}  // namespace lanshan::ui
