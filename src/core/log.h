#pragma once
// Progress lines of long operations (listing, downloading, writing the
// package). Every line is a log stamp, the message (which usually starts
// with two blanks) and CR LF, in GBK.
#include <mutex>
#include <vector>

#include "text/clock.h"
#include "text/text.h"

namespace lanshan {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Receives one finished line, stamp and line end included, in order.
  virtual void appendLog(const Text& line) = 0;
};

// Writes logStamp + message to the sink. The message carries its own "\r\n".
inline void logLine(LogSink& sink, const Clock& clock, const Text& message) {
  sink.appendLog(logStamp(clock) + message);
}

// Keeps every line; for tests and for front ends that show the log later.
class RecordingLog final : public LogSink {
 public:
  void appendLog(const Text& line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }
  std::vector<Text> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Text> lines_;
};

}  // namespace lanshan
