// The INI format: private-profile reading, and writes that leave every
// other byte of the file alone.
#include "options/ini_file.h"

#include <gtest/gtest.h>

#include "support/scratch_folder.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

TEST(IniFile, ReadsLikeThePrivateProfileFunctions) {
  const IniFile ini(
      "; comment\r\n[DL_PIC]\r\n  Download = 真 \r\nfall=\r\n;qcl=9\r\nqcl=1\r\nqcl=2\r\n[save]\r\ntype=\"4\"\r\n"
      "[DL_PIC]\r\nzly=1\r\n"_gbk);
  struct Case {
    const char* section;
    const char* key;
    Text expected;
  };
  const Case cases[] = {
      {"DL_PIC", "download", "真"_gbk},  // blanks around key and value, case of the key
      {"dl_pic", "DOWNLOAD", "真"_gbk},  // case of the section
      {"DL_PIC", "fall", ""},            // present but empty: not the default
      {"DL_PIC", "qcl", "1"},            // the first key of a name; a commented one does not count
      {"SAVE", "type", "4"},             // quotes around a whole value go
      {"DL_PIC", "zly", "dflt"},         // only the first section of a name is read
      {"DL_PIC", "missing", "dflt"},
      {"NOPE", "download", "dflt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.read(c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;
  }
}

TEST(IniFile, WritingKeepsEveryOtherLineByteForByte) {
  const Bytes original = "; made by hand\r\n[DL_PIC]\r\nfall=1\nunknown = x \r\n\r\n[OTHER]\r\nk=v"_gbk;
  struct Case {
    const char* section;
    const char* key;
    Text value;
    Bytes expected;
  };
  const Case cases[] = {
      {"DL_PIC", "FALL", "3", "; made by hand\r\n[DL_PIC]\r\nFALL=3\nunknown = x \r\n\r\n[OTHER]\r\nk=v"},
      {"DL_PIC", "qcllr", "链接"_gbk,
       "; made by hand\r\n[DL_PIC]\r\nfall=1\nunknown = x \r\nqcllr="_gbk + "链接"_gbk + "\r\n\r\n[OTHER]\r\nk=v"},
      {"OTHER", "n", "1", "; made by hand\r\n[DL_PIC]\r\nfall=1\nunknown = x \r\n\r\n[OTHER]\r\nk=v\r\nn=1\r\n"},
      {"SAVE", "type", "5",
       "; made by hand\r\n[DL_PIC]\r\nfall=1\nunknown = x \r\n\r\n[OTHER]\r\nk=v\r\n[SAVE]\r\ntype=5\r\n"},
  };
  for (const Case& c : cases) {
    IniFile ini(original);
    ini.write(c.section, c.key, c.value);
    EXPECT_EQ(ini.bytes(), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(ini.read(c.section, c.key), c.value);
  }
}

TEST(IniFile, FileFunctionsCreateTheFileAndTreatAMissingOneAsEmpty) {
  testing::ScratchFolder folder("ini");
  const auto file = folder / "a.ini";
  EXPECT_EQ(readIniValue(file, "S", "k", "none"), "none");
  ASSERT_TRUE(writeIniValue(file, "S", "k", "1").ok);
  ASSERT_TRUE(writeIniValue(file, "S", "j", "2").ok);
  EXPECT_EQ(loadFileBytes(file), "[S]\r\nk=1\r\nj=2\r\n");
  EXPECT_EQ(readIniValue(file, "s", "J"), "2");
}

}  // namespace
}  // namespace lanshan
