#pragma once
// CHECK for the fuzz targets: a broken promise is a finding, so say which
// one and stop the way a crash does, for libFuzzer to keep the input.
#include <cstdio>
#include <cstdlib>

namespace lanshan::fuzz {

inline void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

}  // namespace lanshan::fuzz

#define CHECK(condition) ::lanshan::fuzz::check((condition), #condition)
