#pragma once
// The download's settings as the engine reads them.
//
// DownloadOptions are the values held from the options file: they change
// only when the file is loaded or the settings are saved. LiveOptions are
// the settings the download reads "at the moment of use" (check boxes,
// hyperlink radio buttons, the link box, the 4.x radio button): the front
// end gives their current state through LiveSettings each time a step asks,
// so a change takes effect for every later step, saved or not.
#include <utility>

#include "options/seller_options.h"
#include "package/item_record.h"
#include "text/text.h"

namespace lanshan {

enum class PictureFailureMode { Unset, Keep, Delete, RetryThenDelete };
enum class HyperlinkMode { None, Keep, Remove, Replace };  // None: no radio button checked

struct DownloadOptions {
  bool downloadDescriptionPictures = true;
  PictureFailureMode pictureFailureMode = PictureFailureMode::Unset;
  PackageFormat packageFormat = PackageFormat::TA5;
  // The seller's price, title and history rules, held as the rest: loaded
  // with the file and saved with saveSellerOptions.
  SellerOptions seller;
};

struct LiveOptions {
  HyperlinkMode hyperlinkMode = HyperlinkMode::Keep;
  Text hyperlinkReplacement;              // the link box 编辑框4
  bool dropLongCustomPropNames = false;   // 选择框1, zly
  bool removeSalesProps = false;          // 选择框2, xsby
  bool removeSalesPropAliases = false;    // 选择框3, bmby
  bool stripPromoTables = false;          // 选择框4, qccx
  bool convertCustomSalesProps = false;   // 选择框5, zdyzbb
  bool useLatestPropertyMatching = false; // 选择框7, sssx
  bool ta4Checked = false;                // 单选框1 "生成淘宝助理4.X数据"
};

// The front end's side of the live settings. Called from worker threads;
// the desktop program answers from its window thread.
class LiveSettings {
 public:
  virtual ~LiveSettings() = default;
  virtual LiveOptions current() const = 0;
};

// Live settings that never change during a run; the command line and tests.
class FixedLiveSettings final : public LiveSettings {
 public:
  explicit FixedLiveSettings(LiveOptions options = {}) : options_(std::move(options)) {}
  LiveOptions current() const override { return options_; }

 private:
  LiveOptions options_;
};

}  // namespace lanshan
