/*
 * Pins the clock and calendar helpers to known moments, so the expected texts don't depend on when
 * or where the tests run. Most cases build an instant from calendar parts and a UTC offset, then
 * check the text or calendar fields derived from it. The system clock is read only for the length
 * of its time text and, under a TZ swapped in for one scope, for its offset and its agreement with
 * the C library's time.
 */
#include "text/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "text/gbk_literal.h"

namespace lanshan {
namespace {

constexpr int kChinaOffset = 8 * 3600;

// Goes through an instant and back, so fields the caller doesn't pass, such as the weekday, are
// worked out by localTimeOf.
LocalTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return localTimeOf(instantOf(y, mo, d, h, mi, s, 0, kChinaOffset));
}

TEST(LogStamp, LeavesOutTrailingZeroParts) {
  struct Case {
    LocalTime time;
    Text expected;
  };
  // Zero parts go only from the end: 9:00:07 keeps its zero minutes because seconds follow, while
  // 9:00:00 stops at the hour.
  const Case cases[] = {
      {at(2016, 3, 31, 9, 5, 7), "2016年3月31日9时5分7秒"_gbk},
      {at(2016, 3, 31, 9, 0, 7), "2016年3月31日9时0分7秒"_gbk},
      {at(2016, 3, 31, 0, 5, 0), "2016年3月31日0时5分"_gbk},
      {at(2016, 3, 31, 9, 0, 0), "2016年3月31日9时"_gbk},
      {at(2016, 3, 31, 0, 0, 0), "2016年3月31日"_gbk},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(logStampOf(c.time), c.expected);
  }
  // The 500 milliseconds leave no trace in the stamp. The next line picks its expected text by
  // index, so the order of the cases matters.
  const FixedClock clock(instantOf(2016, 3, 31, 9, 0, 0, 500, kChinaOffset));
  EXPECT_EQ(logStamp(clock), cases[3].expected);
}

TEST(UnixTimeText, TrueUnixTimeWhateverTheZone) {
  // 2016-01-01 08:00:00.250 in China is 2016-01-01 00:00:00.250 UTC.
  const FixedClock china(instantOf(2016, 1, 1, 8, 0, 0, 250, kChinaOffset));
  const FixedClock utc(instantOf(2016, 1, 1, 0, 0, 0, 250, 0));
  EXPECT_EQ(unixTimeText(china), "1451606400250");
  EXPECT_EQ(unixTimeText(china, true), "1451606400");
  EXPECT_EQ(unixTimeText(utc), unixTimeText(china));
  EXPECT_EQ(unixTimeText(utc, true), unixTimeText(china, true));
  // Milliseconds since 1970 have 13 digits from 2001 until 2286.
  EXPECT_EQ(unixTimeText(SystemClock()).size(), 13U);
}

TEST(LocalTimeOf, ReadsTheCalendarOfTheClocksZone) {
  const Instant newYearUtc = instantOf(2016, 1, 1, 0, 0, 0, 0, 0);
  const LocalTime china = localTimeOf(Instant{newYearUtc.unixMillis, kChinaOffset});
  EXPECT_EQ(china.hour, 8);
  const LocalTime behind = localTimeOf(Instant{newYearUtc.unixMillis, -3600});
  EXPECT_EQ(behind.year, 2015);
  EXPECT_EQ(behind.month, 12);
  EXPECT_EQ(behind.day, 31);
  EXPECT_EQ(behind.hour, 23);
  EXPECT_EQ(behind.weekday, 4);  // 2015-12-31 was a Thursday
}

// Sets the C library's zone from TZ for one scope, and puts the old one back.
class ZoneForScope {
 public:
  explicit ZoneForScope(const char* zone) {
    // Copied before TZ is changed, since the pointer from getenv may not survive that. No value
    // means TZ was unset, and the destructor then unsets it again.
    if (const char* old = std::getenv("TZ")) old_ = old;
    set(zone);
  }
  ~ZoneForScope() { set(old_ ? old_->c_str() : nullptr); }
  ZoneForScope(const ZoneForScope&) = delete;
  ZoneForScope& operator=(const ZoneForScope&) = delete;

 private:
  static void set(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone != nullptr ? zone : "");
    _tzset();
#else
    if (zone != nullptr) {
      setenv("TZ", zone, 1);
    } else {
      unsetenv("TZ");
    }
    // Makes the C library read TZ again after the change.
    tzset();
#endif
  }
  std::optional<std::string> old_;
};

TEST(SystemClock, OffsetIsThatOfTheMachinesZone) {
  struct Case {
    const char* zone;  // POSIX form, which both C libraries read
    int offsetSeconds;
  };
  // POSIX zones count hours west of Greenwich as positive, so the signs flip: CST-8 is 28800
  // seconds east, and IST-5:30 is 19800.
  const Case cases[] = {
      {"CST-8", 8 * 3600},
      {"EST5", -5 * 3600},
      {"UTC0", 0},
      {"IST-5:30", 5 * 3600 + 30 * 60},
  };
  for (const auto& c : cases) {
    // Needs a name: an unnamed temporary would put the old zone back before the clock is read.
    const ZoneForScope zone(c.zone);
    const Instant now = SystemClock().now();
    EXPECT_EQ(now.utcOffsetSeconds, c.offsetSeconds) << c.zone;
    // The instant itself is true Unix time whatever the zone.
    EXPECT_LE(std::abs(now.unixMillis / 1000 - static_cast<std::int64_t>(std::time(nullptr))), 2) << c.zone;
  }
}

TEST(DateText, TwoDigitMonthAndDay) {
  EXPECT_EQ(dateText(at(2016, 3, 5, 10, 20, 30)), "2016-03-05");
  EXPECT_EQ(dateText(at(2016, 12, 25)), "2016-12-25");
}

TEST(WeekOfYear, WeeksRunMondayToSunday) {
  struct Case {
    int y, m, d, expected;
  };
  // 2016-12-31 is 362 days after Monday January 4, which opens week 2: 51 full weeks later gives
  // 53.
  const Case cases[] = {
      {2016, 1, 1, 1},    // a Friday
      {2016, 1, 3, 1},    // the Sunday that ends that week
      {2016, 1, 4, 2},    // Monday
      {2017, 1, 1, 0},    // a Sunday alone gives 0
      {2017, 1, 2, 1},
      {2016, 12, 31, 53},  // leap year, Saturday
  };
  for (const auto& c : cases) {
    EXPECT_EQ(weekOfYear(at(c.y, c.m, c.d)), c.expected) << c.y << "-" << c.m << "-" << c.d;
  }
}

}  // namespace
}  // namespace lanshan
