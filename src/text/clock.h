#pragma once
// Time as the core sees it: an injectable clock, so that log stamps and file
// names can be tested, and the date helpers built on it.
#include <cstdint>

#include "text/text.h"

namespace lanshan {

// A moment: true Unix time in milliseconds plus the offset of the local
// clock from UTC at that moment.
struct Instant {
  std::int64_t unixMillis = 0;
  int utcOffsetSeconds = 0;
};

// The local calendar reading of an Instant.
struct LocalTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 4;  // 0 Sunday .. 6 Saturday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
};

// The machine's clock and time zone.
class SystemClock final : public Clock {
 public:
  Instant now() const override;
};

// A clock that stands still until moved; for tests.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(Instant at) : at_(at) {}
  Instant now() const override { return at_; }
  void set(Instant at) { at_ = at; }
  void advanceMillis(std::int64_t ms) { at_.unixMillis += ms; }

 private:
  Instant at_;
};

LocalTime localTimeOf(Instant at);

// Instant of a local calendar time on a clock with the given UTC offset.
Instant instantOf(int year, int month, int day, int hour, int minute, int second, int millisecond,
                  int utcOffsetSeconds);

// Local date and time without leading zeros, trailing zero parts left out:
// 2016年3月31日9时5分7秒, 2016年3月31日9时 at nine sharp.
Text logStamp(const Clock& clock);
Text logStampOf(const LocalTime& t);

// Unix time as decimal text: milliseconds (13 digits), or seconds when asked.
Text unixTimeText(const Clock& clock, bool secondsOnly = false);

// Year-month-day with two-digit month and day: 2016-03-05.
Text dateText(const LocalTime& t);

// Week of the year, weeks running Monday to Sunday; a 1 January that is a
// Sunday gives 0 for that day alone.
int weekOfYear(const LocalTime& t);

}  // namespace lanshan
