/*
 * Extrapolates the time left from the average pace, rounded up: 3 of 10 in 6000 ms gives 14.
 */
#include "app/run_backend.h"

namespace lanshan::app {

int secondsLeft(int done, int total, long long elapsedMillis) {
  if (done <= 0 || total <= done || elapsedMillis < 0) return done >= total && done > 0 ? 0 : -1;
  const long long left = elapsedMillis * (total - done) / done;
  return static_cast<int>((left + 999) / 1000);
}

}  // namespace lanshan::app
