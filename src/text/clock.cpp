/*
 * Turns clock readings into calendar fields and text, and calendar fields back into instants. Both
 * directions meet in a count of days since 1970-01-01: daysFromCivil produces it, civilFromDays
 * takes it apart, and floorDiv keeps the division right for moments before 1970. An Instant
 * carries its own UTC offset, so localTimeOf and instantOf need no time zone lookup; only
 * SystemClock::now asks the C library for one. The formatting functions work on a finished
 * LocalTime or take one reading from the Clock, and nothing is kept between calls.
 */
#include "text/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "text/gbk_literal.h"

namespace lanshan {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day is the last day of its year and January and
  // February belong to the year before. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306
  // and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so a negative year is moved down by 399 first; year -1 then
  // falls in era -1 with yoe 399, and yoe stays in 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil, with the same March-based year. Day 0 gives era 4, doe 135080, yoe
// 369, doy 306 and mp 10, which is 1 January, and the year goes up by one to 1970 because the
// month is at most 2.
void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The three corrections take out the leap days counted in doe, so that dividing by 365 cannot
  // run into the next year on the last day of a leap year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

// Rounds toward negative infinity where "/" rounds toward zero: floorDiv(-1, 1000) is -1, not 0.
// The divisor must not be zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

Instant SystemClock::now() const {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(floorDiv(ms, 1000));
  std::tm local{};
#ifdef _WIN32
  // No tm_gmtoff here: the offset is the distance between the local and the
  // UTC reading of the same second (the C library's zone, TZ included).
  std::tm utc{};
  localtime_s(&local, &seconds);
  gmtime_s(&utc, &seconds);
  // Whole days are part of both sums because the two readings can fall on different dates: 02:00
  // local on 1 April against 18:00 UTC on 31 March is 86400 + 7200 - 64800 = 28800 seconds, eight
  // hours ahead.
  const std::int64_t localSeconds = daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                                  static_cast<unsigned>(local.tm_mday)) *
                                        86400 +
                                    local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  const std::int64_t utcSeconds =
      daysFromCivil(utc.tm_year + 1900, static_cast<unsigned>(utc.tm_mon + 1), static_cast<unsigned>(utc.tm_mday)) *
          86400 +
      utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec;
  return Instant{ms, static_cast<int>(localSeconds - utcSeconds)};
#else
  localtime_r(&seconds, &local);
  return Instant{ms, static_cast<int>(local.tm_gmtoff)};
#endif
}

// Adds the offset first and then splits the shifted value as if it were UTC. Flooring keeps
// msOfDay in 0..86399999: -1 ms at offset 0 is day -1 with 86399999 left, which reads 1969-12-31
// 23:59:59.999.
LocalTime localTimeOf(Instant at) {
  const std::int64_t localMs = at.unixMillis + static_cast<std::int64_t>(at.utcOffsetSeconds) * 1000;
  const std::int64_t days = floorDiv(localMs, 86400000);
  const std::int64_t msOfDay = localMs - days * 86400000;
  LocalTime t;
  civilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(msOfDay / 3600000);
  t.minute = static_cast<int>(msOfDay / 60000 % 60);
  t.second = static_cast<int>(msOfDay / 1000 % 60);
  t.millisecond = static_cast<int>(msOfDay % 1000);
  // The remainder is negative for days before 1970, hence the added 7: day -1 gives (-1 + 7 + 4) %
  // 7 = 3, a Wednesday.
  t.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return t;
}

// Undoes localTimeOf when given the same offset. The time fields are summed without a range check,
// so hour 24 gives midnight of the next day.
Instant instantOf(int year, int month, int day, int hour, int minute, int second, int millisecond,
                  int utcOffsetSeconds) {
  const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const std::int64_t localMs =
      ((days * 24 + hour) * 60 + minute) * 60000 + static_cast<std::int64_t>(second) * 1000 + millisecond;
  return Instant{localMs - static_cast<std::int64_t>(utcOffsetSeconds) * 1000, utcOffsetSeconds};
}

Text logStampOf(const LocalTime& t) {
  // Trailing zero fields are left out: "2016年3月31日9时".
  Text s = numberText(t.year) + "年"_gbk + numberText(t.month) + "月"_gbk + numberText(t.day) + "日"_gbk;
  // The smallest non-zero field decides how much is written, and larger fields are then written
  // even when zero: 9:00:07 keeps its "0分", while midnight leaves the date alone.
  if (t.second != 0) {
    s += numberText(t.hour) + "时"_gbk + numberText(t.minute) + "分"_gbk + numberText(t.second) + "秒"_gbk;
  } else if (t.minute != 0) {
    s += numberText(t.hour) + "时"_gbk + numberText(t.minute) + "分"_gbk;
  } else if (t.hour != 0) {
    s += numberText(t.hour) + "时"_gbk;
  }
  return s;
}

Text logStamp(const Clock& clock) { return logStampOf(localTimeOf(clock.now())); }

Text unixTimeText(const Clock& clock, bool secondsOnly) {
  // True Unix time whatever the local time zone: the clock's instant is
  // already counted from 1970-01-01 00:00:00 UTC.
  const std::int64_t ms = clock.now().unixMillis;
  return std::to_string(secondsOnly ? floorDiv(ms, 1000) : ms);
}

Text dateText(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

int weekOfYear(const LocalTime& t) {
  const std::int64_t jan1 = daysFromCivil(t.year, 1, 1);
  const std::int64_t d = daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) - jan1;
  // Weekday of 1 January. With it, n is the number of days from the last Sunday on or before that
  // date, and n / 7 rounded up is the week. For a Friday w is 6: 1 January has n = 5 and Sunday
  // the 3rd n = 7, both week 1, and Monday the 4th has n = 8, week 2.
  const int w = static_cast<int>(((jan1 % 7) + 7 + 4) % 7) + 1;  // 1 Sunday .. 7 Saturday
  const std::int64_t n = d + w - 1;
  return static_cast<int>(n / 7 + (n % 7 != 0 ? 1 : 0));
}

}  // namespace lanshan
