#pragma once
// The options file options/options.ini and the settings page's logic.
//
// SettingsModel is the state of the settings page's controls; the desktop
// program binds its widgets to one, the command line reads one from the
// file. loadOptions and saveOptions are the page's load and save with every
// refusal; the held DownloadOptions and the LiveOptions are derived from the
// model. Called on the front end's thread; nothing here is shared.
#include <filesystem>
#include <optional>
#include <string>

#include "options/download_options.h"
#include "text/text.h"

namespace lanshan {

struct SettingsModel {
  bool downloadChecked = true;              // 选择框6
  int failureItem = 3;                      // 组合框1: 1..3, 0 for no item shown
  HyperlinkMode hyperlinkMode = HyperlinkMode::Keep;  // 单选框5 / 4 / 3, None for none checked
  Text linkBox;                             // 编辑框4
  bool zly = false;                         // 选择框1
  bool xsby = false;                        // 选择框2
  bool bmby = false;                        // 选择框3
  bool qccx = false;                        // 选择框4
  bool zdyzbb = false;                      // 选择框5
  bool sssx = false;                        // 选择框7
  bool ta4Checked = false;                  // 单选框1 (单选框2 is its opposite)
};

// options/options.ini of the program folder.
std::filesystem::path optionsFilePath(const std::filesystem::path& programFolder);

// Writes the default options text when the file is missing; an existing
// file is never rewritten. False when the file could not be written.
bool ensureOptionsFile(const std::filesystem::path& programFolder);

// Loads the page state and the held values (the seller's rules of
// [SELLER] included) from the file. A missing file
// or key gives the empty value's meaning. A fall value the combo box does
// not know leaves it as before loading: no item shown (failureItem 0) and
// the failure mode Unset, so a save asks for one.
// A file that is there but cannot be read (a folder, a FIFO, past
// kLargestSettingsFile, no permission) also gives the empty values, and
// `unreadable` names it and says why (UTF-8): the seller's rules it may
// hold are then unknown, and a run must not start on the defaults.
struct LoadedOptions {
  SettingsModel page;
  DownloadOptions held;
  std::string unreadable;
};
LoadedOptions loadOptions(const std::filesystem::path& programFolder);

// Saves the page state key by key, stopping at the first refusal. The held
// values follow what was saved. The message to show: a refusal
// ("请设置图片下载失败处理方式", "请填写待替换链接！", title "信息：") or
// "已经保存！" (title "提示"). A key that cannot be written stops the save
// as a refusal does, with a message saying so, never "已经保存！".
struct SaveResult {
  bool saved = false;
  Text message;
  Text title;
};
SaveResult saveOptions(const std::filesystem::path& programFolder, const SettingsModel& page, DownloadOptions& held);

// The live settings as the page shows them now.
LiveOptions liveOptionsOf(const SettingsModel& page);

}  // namespace lanshan
