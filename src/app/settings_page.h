#pragma once
// The settings page "配置": its controls, grouped under "图片选项", "去超链接",
// "特殊选项" and "生成选项", bound to a SettingsModel, then the seller's rules
// under "价格规则", "标题规则" and "复制记录", bound to SellerOptions. "保存配置"
// first checks what was typed into the seller's boxes by the bounds the
// options file keeps (a refusal names the box, and nothing is saved), then
// saves through the SettingsStore and shows what it answered. The seller's
// rules are held values: a run takes them as last saved. "编辑替换词和禁用词…"
// opens the word lists' editor. Window thread.
#include <QString>
#include <QWidget>
#include <optional>

#include "options/options_file.h"
#include "options/seller_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lanshan::ui {
class Prompter;
}

namespace lanshan::app {

class SettingsStore;

class SettingsPage final : public QWidget {
  Q_OBJECT
 public:
  SettingsPage(SettingsStore& store, ui::Prompter& prompter, QWidget* parent = nullptr);

  // The page's controls as a model, and the other way round.
  SettingsModel model() const;
  void showModel(const SettingsModel& model);

  // The seller's boxes as options; nothing and the refusal to show (the
  // box at fault in `badBox`) when a box holds what the options file
  // cannot keep.
  std::optional<SellerOptions> sellerOptions(QString& refusal, QLineEdit** badBox = nullptr) const;
  void showSellerOptions(const SellerOptions& options);
  // "编辑替换词和禁用词…".
  void openWordLists();

  // loadOptions: fills the page and the held values from the store.
  void loadOptions();
  // "保存配置".
  void saveOptions();
  // Under the credential source: the problem with it (red), or that the
  // credentials at `place` serve; both name the full path or address.
  void showCredentialState(const QString& problem, const QString& place);

  const DownloadOptions& held() const { return held_; }
  // The options file and why it could not be read at the last load (UTF-8),
  // empty when it was read or is missing. The seller's rules it may hold are
  // then unknown: a run must not start on the defaults in their place, until
  // a save writes the page's rules.
  const std::string& optionsUnreadable() const { return optionsUnreadable_; }

  struct Controls {
    QCheckBox* download;       // 选择框6
    QComboBox* failure;        // 组合框1
    QRadioButton* linkKeep;    // 单选框5
    QRadioButton* linkRemove;  // 单选框4
    QRadioButton* linkReplace; // 单选框3
    QLineEdit* linkBox;        // 编辑框4
    QCheckBox* option1;        // 选择框1 zly
    QCheckBox* option2;        // 选择框2 xsby
    QCheckBox* option3;        // 选择框3 bmby
    QCheckBox* option4;        // 选择框4 qccx
    QCheckBox* option5;        // 选择框5 zdyzbb
    QCheckBox* option7;        // 选择框7 sssx
    QRadioButton* ta4;         // 单选框1
    QRadioButton* ta5;         // 单选框2
    QPushButton* save;
    QLineEdit* credentialSource;
    QLabel* credentialState;  // whether the credentials serve, and where they were looked for
    // The seller's rules.
    QCheckBox* priceRules;
    QLineEdit* markup;    // percent
    QLineEdit* add;       // yuan
    QComboBox* rounding;  // none, whole yuan, x.90, x.99
    QLineEdit* lowest;    // yuan
    QLabel* pricePreview;
    QCheckBox* titleRules;
    QRadioButton* bannedRemove;
    QRadioButton* bannedSkip;
    QCheckBox* titleCap;
    QPushButton* editWordLists;
    QRadioButton* skipNever;
    QRadioButton* skipAlways;
    QRadioButton* skipWithin;
    QLineEdit* skipDays;
  };
  const Controls& controls() const { return c_; }

 signals:
  // Any control changed; the live settings follow.
  void changed();
  // "保存配置" wrote a credential source different from the one before.
  // The answer to the click (`title`, `message`; empty when there is none)
  // is left to the receiver, which adds whether the new source serves.
  void credentialSourceSaved(const QString& title, const QString& message);

 private:
  QWidget* buildSellerGroups();
  std::optional<PriceRules> priceRules(QString& refusal, QLineEdit** badBox) const;
  void showPricePreview();

  SettingsStore& store_;
  ui::Prompter& prompter_;
  DownloadOptions held_;
  std::string optionsUnreadable_;
  Text savedSource_;
  Controls c_{};
};

}  // namespace lanshan::app
