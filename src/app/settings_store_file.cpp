// The settings store of the program: the options file beside it, through
// the core's options logic.
#include "app/settings_store.h"
#include "core/settings_file.h"
#include "net/services.h"
#include "options/ini_file.h"

namespace lanshan::app {
namespace {

// Hands each call on to a function of the options, service or file code, always with the same
// program folder. It keeps no copy of the settings, so each read goes to the files again and sees
// changes made outside the program.
class FileSettingsStore final : public SettingsStore {
 public:
  explicit FileSettingsStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
  bool ensure() override { return ensureOptionsFile(folder_); }
  LoadedOptions load() override { return loadOptions(folder_); }
  SaveResult save(const SettingsModel& page, DownloadOptions& held) override { return saveOptions(folder_, page, held); }
  LiveOptions live(const SettingsModel& page) override { return liveOptionsOf(page); }
  Text credentialSource() override { return loadServiceSettings(folder_).credential_source; }
  std::string saveCredentialSource(const Text& source) override {
    const FileWriteResult written =
        writeIniValue(folder_ / "options" / "services.ini", "services", "credential_source", source);
    return written.ok ? std::string() : written.error;
  }
  SellerOptions sellerOptions() override { return loadSellerOptions(folder_); }
  std::string saveSellerOptions(const SellerOptions& options) override {
    // The namespace is spelled out because the member function of the same name hides the free
    // one; the same holds for saveWordLists() below.
    const FileWriteResult written = lanshan::saveSellerOptions(folder_, options);
    return written.ok ? std::string() : written.error;
  }
  WordListTexts wordListTexts() override {
    WordListTexts texts;
    // Reads one list into its text. A missing file is no error and leaves the text empty; for any
    // other failure only the first is kept, so when both files fail the message names the
    // replacement list. A failure of one does not stop the other from being read.
    const auto read = [&](std::string_view name, Text& into) {
      const std::filesystem::path file = folder_ / name;
      SettingsFileRead got = readSettingsFile(file, kLargestWordListFile);
      if (got.ok()) {
        into = std::move(got.bytes);
      } else if (got.status != SettingsFileStatus::Missing && texts.error.empty()) {
        texts.error = file.string() + " " + describeSettingsRead(got, kLargestWordListFile);
      }
    };
    read(kTitleReplaceFile, texts.replacements);
    read(kBannedWordsFile, texts.banned);
    return texts;
  }
  std::string saveWordLists(const WordLists& lists) override {
    const FileWriteResult written = lanshan::saveWordLists(folder_, lists);
    return written.ok ? std::string() : written.error;
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace

std::unique_ptr<SettingsStore> makeFileSettingsStore(const std::filesystem::path& programFolder) {
  return std::make_unique<FileSettingsStore>(programFolder);
}

}  // namespace lanshan::app
