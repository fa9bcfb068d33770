// File times are read and set to the millisecond on every system, and a file
// that is not there has no time.
#include "core/file_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "support/scratch_folder.h"

namespace lanshan {
namespace {

TEST(FileTime, SetTimesReadBackToTheMillisecond) {
  testing::ScratchFolder folder("file-time");
  const auto file = folder / "cache.txt";
  std::ofstream(file, std::ios::binary) << "bytes";
  const std::int64_t times[] = {
      1'700'000'000'123,  // a part of a second, which whole seconds would lose
      1'700'000'000'999,  // just short of the next second, which rounding would reach
      1'700'000'000'000,  // a whole second
      4'102'444'800'001,  // past 2038
      -1'500,             // before 1970, where division and flooring differ
  };
  for (const std::int64_t at : times) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(setFileWriteMillis(file, at));
    EXPECT_EQ(fileWriteMillis(file), at);
  }
}

TEST(FileTime, AMissingFileHasNoTime) {
  testing::ScratchFolder folder("file-time-missing");
  EXPECT_FALSE(fileWriteMillis(folder / "absent").has_value());
  EXPECT_FALSE(setFileWriteMillis(folder / "absent", 1'700'000'000'000));
}

}  // namespace
}  // namespace lanshan
