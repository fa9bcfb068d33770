// Settings files are read whole up to their bound, and only when they are
// regular files: nothing in their place is waited on.
#include "core/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;

TEST(SettingsFile, RegularFilesUpToTheBoundAndNothingElse) {
  testing::ScratchFolder folder("settings-file");
  std::ofstream(folder / "ten", std::ios::binary) << "0123456789";
  std::ofstream(folder / "empty", std::ios::binary);
  fs::create_directories(folder / "folder");
  struct Case {
    const char* name;
    std::size_t largest;
    SettingsFileStatus status;
    const char* bytes;
  };
  std::vector<Case> cases = {
      {"ten", 10, SettingsFileStatus::Read, "0123456789"},
      {"ten", 9, SettingsFileStatus::TooLarge, ""},
      {"empty", 0, SettingsFileStatus::Read, ""},
      {"missing", 10, SettingsFileStatus::Missing, ""},
      {"ten/below", 10, SettingsFileStatus::Missing, ""},
      {"folder", 10, SettingsFileStatus::NotAFile, ""},
  };
#ifndef _WIN32  // FIFOs are POSIX by nature; the C++ library of mingw-w64 makes no symbolic links
  fs::create_symlink(folder / "ten", folder / "link-to-ten");
  cases.push_back({"link-to-ten", 10, SettingsFileStatus::Read, "0123456789"});  // a link leads to what it names
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  fs::create_symlink(folder / "fifo", folder / "link-to-fifo");
  cases.push_back({"fifo", 10, SettingsFileStatus::NotAFile, ""});
  cases.push_back({"link-to-fifo", 10, SettingsFileStatus::NotAFile, ""});
#endif
  for (const Case& c : cases) {
    const SettingsFileRead read = readSettingsFile(folder / c.name, c.largest);
    EXPECT_EQ(read.status, c.status) << c.name << " " << c.largest;
    EXPECT_EQ(read.bytes, c.bytes) << c.name << " " << c.largest;
    EXPECT_EQ(describeSettingsRead(read, c.largest).empty(), c.status == SettingsFileStatus::Read) << c.name;
  }
}

}  // namespace
}  // namespace lanshan
