// The settings store of the program: the options file beside it, through
// the core's options logic.
#include "app/settings_store.h"

namespace lanshan::app {
namespace {

#ifdef LANSHAN_HAVE_OPTIONS_FILE
class FileSettingsStore final : public SettingsStore {
 public:
  explicit FileSettingsStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
  bool ensure() override { return ensureOptionsFile(folder_); }
  LoadedOptions load() override { return loadOptions(folder_); }
  SaveResult save(const SettingsModel& page, DownloadOptions& held) override { return saveOptions(folder_, page, held); }
  LiveOptions live(const SettingsModel& page) override { return liveOptionsOf(page); }

 private:
  std::filesystem::path folder_;
};
#else
// A build whose core has no options file yet keeps the settings of the
// page for this run only, starting from the defaults of a fresh file.
class FileSettingsStore final : public SettingsStore {
 public:
  explicit FileSettingsStore(std::filesystem::path) {}
  bool ensure() override { return true; }
  LoadedOptions load() override {
    LoadedOptions loaded;
    loaded.held.pictureFailureMode = PictureFailureMode::RetryThenDelete;
    return loaded;
  }
  SaveResult save(const SettingsModel& page, DownloadOptions& held) override {
    held.downloadDescriptionPictures = page.downloadChecked;
    held.packageFormat = page.ta4Checked ? PackageFormat::TA4 : PackageFormat::TA5;
    return {false, {}, {}};
  }
  LiveOptions live(const SettingsModel& page) override {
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
};
#endif

}  // namespace

std::unique_ptr<SettingsStore> makeFileSettingsStore(const std::filesystem::path& programFolder) {
  return std::make_unique<FileSettingsStore>(programFolder);
}

}  // namespace lanshan::app
