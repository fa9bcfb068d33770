// The options file: the default text, the load and save rules of every key,
// and that a save leaves the rest of the file alone.
#include "options/options_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "options/ini_file.h"
#include "support/scratch_folder.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;

// Each test works in a home folder of its own, so no options file is there until a test makes one.
// file() asks optionsFilePath for the place, which keeps the helpers on the very file that
// loadOptions and saveOptions use.
class OptionsFileTest : public ::testing::Test {
 protected:
  fs::path file() const { return optionsFilePath(home_.path()); }
  // The parent folder is made first because nothing else has made it when a test starts here. A
  // failed ASSERT in this helper returns from the helper only; the calling test goes on.
  void putFile(const Bytes& bytes) {
    fs::create_directories(file().parent_path());
    ASSERT_TRUE(writeFileWhole(file(), bytes).ok);
  }
  // Reads the stored text past loadOptions, so a check sees what was written and not how it is
  // interpreted. The marker tells an absent key from an empty one, which reads as "".
  Text key(const char* section, const char* name) { return readIniValue(file(), section, name, "<missing>"); }

  testing::ScratchFolder home_{"options"};
};

TEST_F(OptionsFileTest, AFreshInstallationGetsTheDefaultTextAndItsPage) {
  ASSERT_TRUE(ensureOptionsFile(home_.path()));
  // Each run of hex escapes is followed by a backslash. A hex digit straight after one would be
  // taken into the escape and change the byte.
  const Bytes expected =
      "[DL_PIC]\r\ndownload=\xD5\xE6\r\ntaobao_only=\xBC\xD9\r\nfall=3\r\nqcl=1\r\nqcllr=\r\nzly=2\r\nxsby=2\r\n"
      "bmby=2\r\nqccx=2\r\nzdyzbb=2\r\nsssx=2\r\n[SAVE]\r\ntype=5\r\n";  // 真, 假 in GBK
  EXPECT_EQ(loadFileBytes(file()), expected);

  const LoadedOptions loaded = loadOptions(home_.path());
  EXPECT_TRUE(loaded.page.downloadChecked);
  EXPECT_EQ(loaded.page.failureItem, 3);
  // Keep comes from the qcl=1 of the default text. Without that key the load gives Remove, so a
  // fresh file and a missing file do not load alike.
  EXPECT_EQ(loaded.page.hyperlinkMode, HyperlinkMode::Keep);
  EXPECT_FALSE(loaded.page.zly || loaded.page.xsby || loaded.page.bmby || loaded.page.qccx || loaded.page.zdyzbb ||
               loaded.page.sssx);
  EXPECT_FALSE(loaded.page.ta4Checked);
  EXPECT_TRUE(loaded.held.downloadDescriptionPictures);
  EXPECT_EQ(loaded.held.pictureFailureMode, PictureFailureMode::RetryThenDelete);
  EXPECT_EQ(loaded.held.packageFormat, PackageFormat::TA5);
}

// The file here lacks nearly every key, and still none is filled in: ensureOptionsFile writes only
// where there is no file, and the load rules cover the gaps.
TEST_F(OptionsFileTest, AnExistingFileIsNeverRewritten) {
  putFile("[DL_PIC]\r\nfall=1\r\n");
  ASSERT_TRUE(ensureOptionsFile(home_.path()));
  EXPECT_EQ(loadFileBytes(file()), "[DL_PIC]\r\nfall=1\r\n");
}

TEST_F(OptionsFileTest, LoadRulesOfEveryKey) {
  struct Case {
    Bytes lines;  // the [DL_PIC] body, or a whole file when it starts with "["
    // The lambdas below take auto&, which becomes const LoadedOptions& through this signature, so
    // a check can look at the page and the held options together.
    std::function<bool(const LoadedOptions&)> holds;
    const char* what;
  };
  // Empty and unknown values are kept apart: an empty fall gives item 3 and RetryThenDelete, while
  // fall=7 gives item 0 and Unset. The keys from zly to sssx share the switch values out between
  // them: 0, 1 and a word check, while 2, an empty value and a missing key uncheck.
  const Case cases[] = {
      {"download=假"_gbk, [](auto& o) { return !o.page.downloadChecked && !o.held.downloadDescriptionPictures; }, "假"},
      {"download=1", [](auto& o) { return !o.page.downloadChecked; }, "anything but 真 unchecks"},
      {"", [](auto& o) { return o.page.downloadChecked; }, "download missing: 真"},
      {"fall=",
       [](auto& o) {
         return o.page.failureItem == 3 && o.held.pictureFailureMode == PictureFailureMode::RetryThenDelete;
       },
       "fall empty"},
      {"fall=1",
       [](auto& o) { return o.page.failureItem == 1 && o.held.pictureFailureMode == PictureFailureMode::Keep; },
       "fall 1"},
      {"fall=2",
       [](auto& o) { return o.page.failureItem == 2 && o.held.pictureFailureMode == PictureFailureMode::Delete; },
       "fall 2"},
      {"fall=7",
       [](auto& o) { return o.page.failureItem == 0 && o.held.pictureFailureMode == PictureFailureMode::Unset; },
       "fall unknown"},
      {"", [](auto& o) { return o.page.hyperlinkMode == HyperlinkMode::Remove; }, "qcl missing selects Remove"},
      {"qcl=", [](auto& o) { return o.page.hyperlinkMode == HyperlinkMode::Remove; }, "qcl empty"},
      {"qcl=2", [](auto& o) { return o.page.hyperlinkMode == HyperlinkMode::Remove; }, "qcl 2"},
      {"qcl=1", [](auto& o) { return o.page.hyperlinkMode == HyperlinkMode::Keep; }, "qcl 1"},
      {"qcl=3\r\nqcllr=http://x.cn/",
       [](auto& o) { return o.page.hyperlinkMode == HyperlinkMode::Replace && o.page.linkBox == "http://x.cn/"; },
       "qcl 3"},
      {"qcl=4", [](auto& o) { return o.page.hyperlinkMode == HyperlinkMode::None; }, "qcl unknown checks none"},
      {"zly=0", [](auto& o) { return o.page.zly; }, "0 checks"},
      {"xsby=是"_gbk, [](auto& o) { return o.page.xsby; }, "a word checks"},
      {"bmby=1", [](auto& o) { return o.page.bmby; }, "1 checks"},
      {"qccx=2", [](auto& o) { return !o.page.qccx; }, "2 unchecks"},
      {"zdyzbb=", [](auto& o) { return !o.page.zdyzbb; }, "empty unchecks"},
      {"", [](auto& o) { return !o.page.sssx; }, "missing unchecks"},
      {"[SAVE]\r\ntype=4", [](auto& o) { return o.page.ta4Checked && o.held.packageFormat == PackageFormat::TA4; },
       "type 4"},
      {"[SAVE]\r\ntype=6", [](auto& o) { return !o.page.ta4Checked && o.held.packageFormat == PackageFormat::TA5; },
       "type other"},
      {"", [](auto& o) { return !o.page.ta4Checked && o.held.packageFormat == PackageFormat::TA5; }, "type missing"},
  };
  for (const Case& c : cases) {
    // rfind with position 0 tests the prefix alone. "fall=1" becomes "[DL_PIC]\r\nfall=1\r\n", an
    // empty body leaves a section without keys for the missing-key rows, and "[SAVE]\r\ntype=4" is
    // written as it stands.
    putFile(c.lines.rfind("[", 0) == 0 ? c.lines : "[DL_PIC]\r\n" + c.lines + "\r\n");
    EXPECT_TRUE(c.holds(loadOptions(home_.path()))) << c.what;
  }
}

// Loads without ensureOptionsFile, so each value comes from the rule for an absent key. The link
// mode is therefore Remove, not the Keep of the default text.
TEST_F(OptionsFileTest, AMissingFileLoadsTheEmptyValues) {
  const LoadedOptions loaded = loadOptions(home_.path());
  EXPECT_TRUE(loaded.page.downloadChecked);
  EXPECT_EQ(loaded.page.failureItem, 3);
  EXPECT_EQ(loaded.page.hyperlinkMode, HyperlinkMode::Remove);
}

// A page that passes every check of saveOptions and differs in each field from what the default
// text loads, download being off for that reason. A key that a save forgets then shows up as an
// old value. Tests change single fields to get their own case.
SettingsModel everythingOn() {
  SettingsModel page;
  page.downloadChecked = false;
  page.failureItem = 2;
  page.hyperlinkMode = HyperlinkMode::Replace;
  page.linkBox = "http://shop.cn/";
  page.zly = page.xsby = page.bmby = page.qccx = page.zdyzbb = page.sssx = true;
  page.ta4Checked = true;
  return page;
}

TEST_F(OptionsFileTest, SaveWritesEveryKeyAndKeepsOtherLines) {
  // The file holds a comment, two keys that a save does not know or does not touch, and a foreign
  // section after [SAVE]. Only download and type exist beforehand, so the save must both replace
  // values and add keys.
  putFile("; kept\r\n[DL_PIC]\r\ndownload=真\r\ntaobao_only=假\r\nmine=1\r\n[SAVE]\r\ntype=5\r\n[X]\r\ny=2\r\n"_gbk);
  DownloadOptions held;
  const SaveResult result = saveOptions(home_.path(), everythingOn(), held);
  EXPECT_TRUE(result.saved);
  EXPECT_EQ(result.message, "已经保存！"_gbk);
  EXPECT_EQ(result.title, "提示"_gbk);
  // Existing keys change in place; the new ones go in after mine=1, at the end of their section
  // and before [SAVE], in the order they are written. A checked switch is stored as 1, where the
  // default text has 2 for an unchecked one.
  EXPECT_EQ(
      loadFileBytes(file()),
      "; kept\r\n[DL_PIC]\r\ndownload=假\r\ntaobao_only=假\r\nmine=1\r\nfall=2\r\nqcl=3\r\nqcllr=http://shop.cn/\r\n"
      "zly=1\r\nxsby=1\r\nbmby=1\r\nqccx=1\r\nzdyzbb=1\r\nsssx=1\r\n[SAVE]\r\ntype=4\r\n[X]\r\ny=2\r\n"_gbk);
  // saveOptions also brings the caller's held options up to date, so they match the file without
  // another load.
  EXPECT_FALSE(held.downloadDescriptionPictures);
  EXPECT_EQ(held.pictureFailureMode, PictureFailureMode::Delete);
  EXPECT_EQ(held.packageFormat, PackageFormat::TA4);

  // What was saved loads back as the page it came from.
  const LoadedOptions loaded = loadOptions(home_.path());
  EXPECT_EQ(loaded.page.failureItem, 2);
  EXPECT_EQ(loaded.page.hyperlinkMode, HyperlinkMode::Replace);
  EXPECT_TRUE(loaded.page.sssx && loaded.page.ta4Checked && !loaded.page.downloadChecked);
}

// The key values after each refusal show the order of the steps: download, fall, qcl, qcllr, the
// switches, and the package type last. What was written before the refusal stays written.
TEST_F(OptionsFileTest, SaveStopsAtTheFirstRefusalWithoutRollback) {
  struct Case {
    std::function<void(SettingsModel&)> change;
    Text message;
    std::vector<std::pair<const char*, Text>> keys;  // DL_PIC keys after the save
  };
  // With failure item 0, download is already 假 while fall keeps its 1. With an empty link, fall=2
  // and qcl=3 are already in the file, but qcllr keeps "old" and zly its 2.
  const Case cases[] = {
      {[](SettingsModel& p) { p.failureItem = 0; },
       "请设置图片下载失败处理方式"_gbk,
       {{"download", "假"_gbk}, {"fall", "1"}, {"qcl", "1"}, {"zly", "2"}}},
      {[](SettingsModel& p) { p.linkBox.clear(); },
       "请填写待替换链接！"_gbk,
       {{"download", "假"_gbk}, {"fall", "2"}, {"qcl", "3"}, {"qcllr", "old"}, {"zly", "2"}}},
      {[](SettingsModel& p) {
         // A page with no link mode chosen is saved along the Replace path: qcl becomes 3, and the
         // empty link box is then refused with the same message.
         p.hyperlinkMode = HyperlinkMode::None;
         p.linkBox.clear();
       },
       "请填写待替换链接！"_gbk,
       {{"qcl", "3"}, {"qcllr", "old"}}},
  };
  for (const Case& c : cases) {
    // Written anew for every case, since a refused save leaves some of its keys behind and the
    // next case would start from them.
    putFile("[DL_PIC]\r\ndownload=真\r\nfall=1\r\nqcl=1\r\nqcllr=old\r\nzly=2\r\n[SAVE]\r\ntype=5\r\n"_gbk);
    SettingsModel page = everythingOn();
    // Spoils one thing on a page that would otherwise be saved, so the refusal has a single cause.
    c.change(page);
    DownloadOptions held;
    const SaveResult result = saveOptions(home_.path(), page, held);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.title, "信息："_gbk);
    for (const auto& [name, value] : c.keys) EXPECT_EQ(key("DL_PIC", name), value) << name;
    // The page asks for TA4, which would be stored as 4; the old 5 shows that the save ended
    // before this step.
    EXPECT_EQ(key("SAVE", "type"), "5");
    EXPECT_EQ(held.packageFormat, PackageFormat::TA5);  // not reached
  }
}

TEST_F(OptionsFileTest, KeepAndRemoveLeaveTheLinkKeyAlone) {
  putFile("[DL_PIC]\r\nqcllr=old\r\n");
  // The file is not reset between the two modes, so the old link has to survive both saves in a
  // row.
  for (HyperlinkMode mode : {HyperlinkMode::Keep, HyperlinkMode::Remove}) {
    SettingsModel page = everythingOn();
    page.hyperlinkMode = mode;
    // The box is filled, so the old link stays because of the mode and not because there was
    // nothing to write.
    page.linkBox = "new";
    DownloadOptions held;
    EXPECT_TRUE(saveOptions(home_.path(), page, held).saved);
    EXPECT_EQ(key("DL_PIC", "qcl"), mode == HyperlinkMode::Keep ? "1" : "2");
    EXPECT_EQ(key("DL_PIC", "qcllr"), "old");
  }
}

TEST_F(OptionsFileTest, ASaveThatCannotWriteIsNoSuccess) {
  // create_directories gets the path of the options file itself, so a folder of that name blocks
  // every write. The page is a valid one, which leaves writing as the only reason to fail.
  fs::create_directories(file());  // a folder where the file should be
  DownloadOptions held;
  const SaveResult result = saveOptions(home_.path(), everythingOn(), held);
  EXPECT_FALSE(result.saved);
  // Only the success text is ruled out; the wording of the write error is left open.
  EXPECT_NE(result.message, "已经保存！"_gbk);
}

TEST(LiveOptionsOf, FollowsThePage) {
  SettingsModel page;
  page.hyperlinkMode = HyperlinkMode::Replace;
  page.linkBox = "L";
  // Three flags are set and the others keep their defaults. The two groups are checked apart
  // below, so a flag wired to a field of the other group fails.
  page.zly = page.sssx = page.ta4Checked = true;
  const LiveOptions live = liveOptionsOf(page);
  EXPECT_EQ(live.hyperlinkMode, HyperlinkMode::Replace);
  EXPECT_EQ(live.hyperlinkReplacement, "L");
  EXPECT_TRUE(live.dropLongCustomPropNames && live.useLatestPropertyMatching && live.ta4Checked);
  EXPECT_FALSE(live.removeSalesProps || live.removeSalesPropAliases || live.stripPromoTables ||
               live.convertCustomSalesProps);
}

}  // namespace
}  // namespace lanshan
