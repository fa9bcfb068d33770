#pragma once
// The settings page "配置": its controls, grouped under "图片选项", "去超链接",
// "特殊选项" and "生成选项", bound to a SettingsModel. "保存配置" saves through
// the SettingsStore and shows what the store answered. Window thread.
#include <QWidget>

#include "options/options_file.h"

class QCheckBox;
class QComboBox;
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

  // loadOptions: fills the page and the held values from the store.
  void loadOptions();
  // "保存配置".
  void saveOptions();

  const DownloadOptions& held() const { return held_; }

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
  };
  const Controls& controls() const { return c_; }

 signals:
  // Any control changed; the live settings follow.
  void changed();
  // "保存配置" wrote a credential source different from the one before.
  void credentialSourceSaved();

 private:
  SettingsStore& store_;
  ui::Prompter& prompter_;
  DownloadOptions held_;
  Text savedSource_;
  Controls c_{};
};

}  // namespace lanshan::app
