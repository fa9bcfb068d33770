#pragma once
// Where the settings page loads from and saves to. The program uses the
// options file of its folder and the word lists beside it
// (settings_store_file.cpp); tests hand in a store of their own. Window
// thread; every call reads or writes a small file at once.
#include <filesystem>
#include <memory>
#include <string>

#include "options/options_file.h"
#include "options/seller_options.h"

namespace lanshan::app {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Writes the default options file when it is missing; false when it
  // could not be written.
  virtual bool ensure() = 0;
  virtual LoadedOptions load() = 0;
  // Saves key by key up to the first refusal; `held` follows what was saved.
  virtual SaveResult save(const SettingsModel& page, DownloadOptions& held) = 0;
  // The settings the download reads at the moment of use, as the page shows them.
  virtual LiveOptions live(const SettingsModel& page) = 0;

  // The open-platform credential source (a file of the program folder or an
  // address), GBK, kept in services.ini.
  virtual Text credentialSource() = 0;
  // Empty on success, else the system's reason (UTF-8) why services.ini
  // could not be written.
  virtual std::string saveCredentialSource(const Text& source) = 0;

  // The seller's rules of [SELLER] in the options file.
  virtual SellerOptions sellerOptions() = 0;
  // Empty on success, else why the file could not be written (UTF-8).
  virtual std::string saveSellerOptions(const SellerOptions& options) = 0;

  // The texts of title_replace.txt and banned_words.txt as they are (GBK;
  // a missing file is an empty text), or why one could not be read.
  struct WordListTexts {
    Text replacements;
    Text banned;
    std::string error;  // UTF-8; empty when both were read
  };
  virtual WordListTexts wordListTexts() = 0;
  // Writes both lists through the core's list writer; empty on success,
  // else why not (UTF-8). Nothing is written when it refuses.
  virtual std::string saveWordLists(const WordLists& lists) = 0;
};

// The options file options/options.ini of `programFolder`, and the
// credential source in options/services.ini beside it.
std::unique_ptr<SettingsStore> makeFileSettingsStore(const std::filesystem::path& programFolder);

}  // namespace lanshan::app
