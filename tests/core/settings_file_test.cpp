// Settings files are read whole up to their bound, and only when they are
// regular files: nothing in their place is waited on.
#include "core/settings_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_folder.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32  // FIFOs and links
TEST(SettingsFile, RegularFilesUpToTheBoundAndNothingElse) {
  testing::ScratchFolder folder("settings-file");
  std::ofstream(folder / "ten", std::ios::binary) << "0123456789";
  std::ofstream(folder / "empty", std::ios::binary);
  fs::create_directories(folder / "folder");
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  fs::create_symlink(folder / "ten", folder / "link-to-ten");
  fs::create_symlink(folder / "fifo", folder / "link-to-fifo");
  struct Case {
    const char* name;
    std::size_t largest;
    SettingsFileStatus status;
    const char* bytes;
  };
  const Case cases[] = {
      {"ten", 10, SettingsFileStatus::Read, "0123456789"},
      {"ten", 9, SettingsFileStatus::TooLarge, ""},
      {"empty", 0, SettingsFileStatus::Read, ""},
      {"link-to-ten", 10, SettingsFileStatus::Read, "0123456789"},  // a link leads to what it names
      {"missing", 10, SettingsFileStatus::Missing, ""},
      {"ten/below", 10, SettingsFileStatus::Missing, ""},
      {"folder", 10, SettingsFileStatus::NotAFile, ""},
      {"fifo", 10, SettingsFileStatus::NotAFile, ""},
      {"link-to-fifo", 10, SettingsFileStatus::NotAFile, ""},
  };
  for (const Case& c : cases) {
    const SettingsFileRead read = readSettingsFile(folder / c.name, c.largest);
    EXPECT_EQ(read.status, c.status) << c.name << " " << c.largest;
    EXPECT_EQ(read.bytes, c.bytes) << c.name << " " << c.largest;
    EXPECT_EQ(describeSettingsRead(read, c.largest).empty(), c.status == SettingsFileStatus::Read) << c.name;
  }
}
#endif  // !_WIN32

// On every system: a file under a name outside ASCII is read, and the null
// device, a folder or a path through a file are no settings file.
TEST(SettingsFile, WideNamesAreReadAndDevicesRefused) {
  testing::ScratchFolder folder("settings-file-names");
  const fs::path wide = folder / fs::path(u8"蓝杉 设置.ini");
  std::ofstream(wide, std::ios::binary) << "[network]\r\n";
#ifdef _WIN32
  const fs::path nullDevice = "NUL";
#else
  const fs::path nullDevice = "/dev/null";
#endif
  struct Case {
    fs::path file;
    SettingsFileStatus status;
    const char* bytes;
  };
  const Case cases[] = {
      {wide, SettingsFileStatus::Read, "[network]\r\n"},
      {nullDevice, SettingsFileStatus::NotAFile, ""},
      {folder.path(), SettingsFileStatus::NotAFile, ""},
      {wide / "below", SettingsFileStatus::Missing, ""},
  };
  for (const Case& c : cases) {
    const SettingsFileRead read = readSettingsFile(c.file, 100);
    EXPECT_EQ(read.status, c.status) << c.file;
    EXPECT_EQ(read.bytes, c.bytes) << c.file;
  }
}

}  // namespace
}  // namespace lanshan
