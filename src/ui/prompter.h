#pragma once
// Every question and message the window puts to the user, and the file
// dialogs. The answers come back through callbacks, so no handler waits in
// a nested event loop. Tests give scripted answers. Window thread.
#include <QString>
#include <functional>
#include <optional>

#include "run/run_observer.h"

class QWidget;

namespace lanshan::ui {

class Prompter {
 public:
  virtual ~Prompter() = default;
  // A message box with one button.
  virtual void message(const QString& title, const QString& text) = 0;
  // A yes/no question ("是", "否"); `answered` gets true for "是".
  virtual void ask(const QString& title, const QString& text, std::function<void(bool)> answered) = 0;
  // The three-way stop question.
  virtual void askStop(std::function<void(StopAnswer)> answered) = 0;
  // File dialogs; no path when cancelled. `filter` as Qt writes it
  // ("宝贝列表文件(*.txt)"); `suffix` is added to a name without one.
  virtual void chooseSaveFile(const QString& filter, const QString& suffix,
                              std::function<void(std::optional<QString>)> chosen) = 0;
  virtual void chooseOpenFile(const QString& filter, std::function<void(std::optional<QString>)> chosen) = 0;
};

// Message boxes and file dialogs opened with open() on `parent`.
class DialogPrompter final : public Prompter {
 public:
  explicit DialogPrompter(QWidget* parent) : parent_(parent) {}
  void message(const QString& title, const QString& text) override;
  void ask(const QString& title, const QString& text, std::function<void(bool)> answered) override;
  void askStop(std::function<void(StopAnswer)> answered) override;
  void chooseSaveFile(const QString& filter, const QString& suffix,
                      std::function<void(std::optional<QString>)> chosen) override;
  void chooseOpenFile(const QString& filter, std::function<void(std::optional<QString>)> chosen) override;

 private:
  QWidget* parent_;
};

}  // namespace lanshan::ui
