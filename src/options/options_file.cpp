/*
 * Carries the settings page's state between options.ini and the program. Loading parses the file
 * once into an IniFile, fills the page model from it and sets the held download values alongside,
 * so both start out agreeing. Saving goes the other way one key at a time, and a held value
 * changes only after its key has been written. The live options come straight from the page model
 * without touching the file.
 */
#include "options/options_file.h"

#include <array>
#include <system_error>
#include <utility>

#include "core/file_writer.h"
#include "core/settings_file.h"
#include "options/ini_file.h"
#include "options/options_texts.h"
#include "options/seller_options.h"

namespace lanshan {

namespace fs = std::filesystem;
using namespace options_texts;

namespace {

// Loading and saving share these section names; they must match the headers in
// kDefaultOptionsText, or a freshly written file would read as if its keys were missing.
constexpr std::string_view kPictures = "DL_PIC";
constexpr std::string_view kSave = "SAVE";

// The six check boxes of the special options, in the order they are saved.
constexpr std::array<std::pair<const char*, bool SettingsModel::*>, 6> kCheckBoxes = {{
    {"zly", &SettingsModel::zly},
    {"xsby", &SettingsModel::xsby},
    {"bmby", &SettingsModel::bmby},
    {"qccx", &SettingsModel::qccx},
    {"zdyzbb", &SettingsModel::zdyzbb},
    {"sssx", &SettingsModel::sssx},
}};

// The item number is also what the "fall" key stores. Loading and saving both go through this
// mapping, so 0 or an unknown number means Unset in either direction.
PictureFailureMode failureModeOfItem(int item) {
  switch (item) {
    case 1:
      return PictureFailureMode::Keep;
    case 2:
      return PictureFailureMode::Delete;
    case 3:
      return PictureFailureMode::RetryThenDelete;
    default:
      return PictureFailureMode::Unset;
  }
}

}  // namespace

fs::path optionsFilePath(const fs::path& programFolder) { return programFolder / "options" / "options.ini"; }

// The error of creating the folder is not looked at; the result comes from the write alone.
bool ensureOptionsFile(const fs::path& programFolder) {
  const fs::path file = optionsFilePath(programFolder);
  std::error_code error;
  if (fs::exists(file, error)) return true;
  fs::create_directories(file.parent_path(), error);
  return writeFileWhole(file, kDefaultOptionsText.text()).ok;
}

LoadedOptions loadOptions(const fs::path& programFolder) {
  const fs::path file = optionsFilePath(programFolder);
  SettingsFileRead read = readSettingsFile(file);
  LoadedOptions loaded;
  // A missing file is a normal first start and is not reported. Any other failure is described
  // here, while loading still goes on with empty content.
  if (read.status != SettingsFileStatus::Read && read.status != SettingsFileStatus::Missing) {
    loaded.unreadable = file.string() + " " + describeSettingsRead(read);
  }
  // The bytes are moved out only after the description above has used the read result. After a
  // failed read the IniFile is empty and each read below gives its fallback.
  const IniFile ini(read.ok() ? std::move(read.bytes) : Bytes());
  SettingsModel& page = loaded.page;
  DownloadOptions& held = loaded.held;

  // The fallback makes a missing key count as checked; a key holding any text other than kTrue
  // unchecks the box.
  page.downloadChecked = ini.read(kPictures, "download", kTrue.text()) == kTrue.text();
  held.downloadDescriptionPictures = page.downloadChecked;

  // A value the combo box does not know leaves it as it was before loading:
  // no item shown, no failure mode held.
  page.failureItem = 0;
  held.pictureFailureMode = PictureFailureMode::Unset;
  // Read without a fallback, so a missing key and an empty value look the same: both select item
  // 3, RetryThenDelete.
  const Text fall = ini.read(kPictures, "fall");
  if (fall.empty() || fall == "3") {
    page.failureItem = 3;
  } else if (fall == "1" || fall == "2") {
    page.failureItem = fall == "1" ? 1 : 2;
  }
  held.pictureFailureMode = failureModeOfItem(page.failureItem);

  // A missing key means Remove here, not the Keep that a new SettingsModel starts with. An unknown
  // value such as "7" checks none of the buttons.
  const Text qcl = ini.read(kPictures, "qcl");
  if (qcl.empty() || qcl == "2") {
    page.hyperlinkMode = HyperlinkMode::Remove;
  } else if (qcl == "1") {
    page.hyperlinkMode = HyperlinkMode::Keep;
  } else if (qcl == "3") {
    page.hyperlinkMode = HyperlinkMode::Replace;
  } else {
    page.hyperlinkMode = HyperlinkMode::None;
  }
  page.linkBox = ini.read(kPictures, "qcllr");

  // Only "2" and an empty value leave a box unchecked.
  for (const auto& [key, box] : kCheckBoxes) {
    const Text value = ini.read(kPictures, key);
    page.*box = !(value.empty() || value == "2");
  }

  // Only an exact "4" selects TA4; a missing key, "5" or other text gives TA5.
  page.ta4Checked = ini.read(kSave, "type") == "4";
  held.packageFormat = page.ta4Checked ? PackageFormat::TA4 : PackageFormat::TA5;
  held.seller = loadSellerOptions(programFolder);
  return loaded;
}

// Each write reads and rewrites the whole file, so keys saved before a refusal stay saved, and
// their held values with them. The seller's rules in `held` are left alone.
SaveResult saveOptions(const fs::path& programFolder, const SettingsModel& page, DownloadOptions& held) {
  const fs::path file = optionsFilePath(programFolder);
  const auto stop = [](const Text& message, const Text& title) { return SaveResult{false, message, title}; };
  const auto write = [&](std::string_view section, std::string_view key, std::string_view value) {
    return writeIniValue(file, section, key, value).ok;
  };

  if (!write(kPictures, "download", page.downloadChecked ? kTrue.text() : kFalse.text())) {
    return stop(kSaveFailed, kInfoTitle);
  }
  held.downloadDescriptionPictures = page.downloadChecked;

  // Checked before the write, so an item without a failure mode never reaches the file.
  if (failureModeOfItem(page.failureItem) == PictureFailureMode::Unset) return stop(kSetFailureMode, kInfoTitle);
  if (!write(kPictures, "fall", numberText(page.failureItem))) return stop(kSaveFailed, kInfoTitle);
  held.pictureFailureMode = failureModeOfItem(page.failureItem);

  // Everything but Keep and Remove is stored as "3", None included, and therefore needs a link
  // below.
  const char* qcl = page.hyperlinkMode == HyperlinkMode::Keep     ? "1"
                    : page.hyperlinkMode == HyperlinkMode::Remove ? "2"
                                                                  : "3";
  if (!write(kPictures, "qcl", qcl)) return stop(kSaveFailed, kInfoTitle);
  if (std::string_view(qcl) == "3") {
    if (page.linkBox.empty()) return stop(kFillReplacementLink, kInfoTitle);
    // Written only for "3"; saving Keep or Remove leaves the link already in the file as it was.
    if (!write(kPictures, "qcllr", page.linkBox)) return stop(kSaveFailed, kInfoTitle);
  }

  for (const auto& [key, box] : kCheckBoxes) {
    if (!write(kPictures, key, page.*box ? "1" : "2")) return stop(kSaveFailed, kInfoTitle);
  }

  if (!write(kSave, "type", page.ta4Checked ? "4" : "5")) return stop(kSaveFailed, kInfoTitle);
  held.packageFormat = page.ta4Checked ? PackageFormat::TA4 : PackageFormat::TA5;
  return {true, kSaved, kNoticeTitle};
}

// Takes the page as it stands, saved or not. The link text is copied whatever the hyperlink mode
// is, so the mode decides whether it matters.
LiveOptions liveOptionsOf(const SettingsModel& page) {
  LiveOptions live;
  live.hyperlinkMode = page.hyperlinkMode;
  live.hyperlinkReplacement = page.linkBox;
  live.dropLongCustomPropNames = page.zly;
  live.removeSalesProps = page.xsby;
  live.removeSalesPropAliases = page.bmby;
  live.stripPromoTables = page.qccx;
  live.convertCustomSalesProps = page.zdyzbb;
  live.useLatestPropertyMatching = page.sssx;
  live.ta4Checked = page.ta4Checked;
  return live;
}

}  // namespace lanshan
