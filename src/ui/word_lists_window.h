#pragma once
// "标题替换词和禁用词": the title rules' two word lists, each in a plain text
// editor, one entry a line, opened from the settings page.
//
// "保存" checks both texts by the rule loading applies (wordListProblems),
// the bounds included, and that every character can be kept as GBK; a text
// that would not come back whole is refused with its lines named, nothing
// is handed on and the editors keep what was typed. Otherwise the lists go
// to `save` (the core's list writer) and the window closes. Window thread.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <string>

#include "options/seller_options.h"
#include "text/text.h"

class QPlainTextEdit;
class QPushButton;

namespace lanshan::ui {

class Prompter;

// Why the two texts cannot be saved as they are, one line a fault (a
// bounded number of them); empty when they can. `lists` receives the
// entries when they can.
QStringList wordListRefusals(const QString& replacements, const QString& banned, WordLists& lists);

class WordListsWindow final : public QDialog {
  Q_OBJECT
 public:
  // Empty when the lists were written, else why not (UTF-8).
  using Save = std::function<std::string(const WordLists&)>;
  WordListsWindow(const Text& replacements, const Text& banned, Save save, Prompter& prompter,
                  QWidget* parent = nullptr);

  QPlainTextEdit* replacementsEditor() const { return replacements_; }
  QPlainTextEdit* bannedEditor() const { return banned_; }
  QPushButton* saveButton() const { return saveButton_; }

  // "保存".
  void trySave();

 private:
  Save save_;
  Prompter& prompter_;
  QPlainTextEdit* replacements_;
  QPlainTextEdit* banned_;
  QPushButton* saveButton_;
};

}  // namespace lanshan::ui
