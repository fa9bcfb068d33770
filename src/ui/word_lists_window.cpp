#include "ui/word_lists_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/prompter.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace lanshan::ui {

namespace {

// At most this many faults are named; the rest are counted.
constexpr int kMostNamedFaults = 12;

// The faults of one list's text, named with the list's caption.
void checkList(const QString& text, WordListKind kind, const QString& caption, QStringList& faults) {
  // A text larger than the file loading reads is refused whole, before its
  // lines are looked at.
  const Text gbk = fromQ(text);
  if (gbk.size() > kLargestWordListFile) {
    faults << u8(texts::kListTooLarge).arg(caption);
    return;
  }
  // A character GBK cannot hold would be saved as "?": named, never changed.
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (toQ(fromQ(line)) == line) continue;
    // The first character that does not come back, whole (a character
    // outside the basic plane is two halves).
    QString bad = QStringLiteral("?");
    for (qsizetype at = 0; at < line.size(); ++at) {
      const qsizetype width = line[at].isHighSurrogate() && at + 1 < line.size() ? 2 : 1;
      const QString character = line.mid(at, width);
      if (toQ(fromQ(character)) != character) {
        bad = character;
        break;
      }
      at += width - 1;
    }
    faults << u8(texts::kLineNotGbk).arg(caption).arg(i + 1).arg(bad);
  }
  for (const ListLineProblem& problem : wordListProblems(gbk, kind)) {
    const char* format = problem.fault == ListLineFault::NoReplacement ? texts::kLineNoReplacement
                         : problem.fault == ListLineFault::TooLong     ? texts::kLineTooLong
                                                                       : texts::kLinePastLimit;
    faults << u8(format).arg(caption).arg(problem.line);
    if (problem.fault == ListLineFault::PastLimit) break;  // every later line is past it too
  }
}

}  // namespace

QStringList wordListRefusals(const QString& replacements, const QString& banned, WordLists& lists) {
  QStringList faults;
  checkList(replacements, WordListKind::Replacements, u8(texts::kListReplacements), faults);
  checkList(banned, WordListKind::Banned, u8(texts::kListBanned), faults);
  if (faults.isEmpty()) {
    lists = parseWordLists(fromQ(replacements), fromQ(banned));
    // The files as the writer makes them: one entry a line, ending in CR LF,
    // which may pass the bound where the text with its line feeds did not.
    std::size_t replaceBytes = 0;
    for (const auto& [word, replacement] : lists.replacements) replaceBytes += word.size() + 1 + replacement.size() + 2;
    std::size_t bannedBytes = 0;
    for (const Text& word : lists.banned) bannedBytes += word.size() + 2;
    if (replaceBytes > kLargestWordListFile) faults << u8(texts::kListTooLarge).arg(u8(texts::kListReplacements));
    if (bannedBytes > kLargestWordListFile) faults << u8(texts::kListTooLarge).arg(u8(texts::kListBanned));
  }
  if (faults.size() > kMostNamedFaults) {
    const auto others = faults.size() - kMostNamedFaults;
    faults = faults.mid(0, kMostNamedFaults);
    faults << u8(texts::kMoreLines).arg(others);
  }
  if (!faults.isEmpty()) lists = {};
  return faults;
}

WordListsWindow::WordListsWindow(const Text& replacements, const Text& banned, Save save, Prompter& prompter,
                                 QWidget* parent)
    : QDialog(parent), save_(std::move(save)), prompter_(prompter) {
  setWindowTitle(u8(texts::kWordListsTitle));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  const auto editor = [&columns](const char* caption, const Text& text) {
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(u8(caption)));
    QString shown = toQ(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto* box = new QPlainTextEdit(shown);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    column->addWidget(box, 1);
    columns->addLayout(column, 1);
    return box;
  };
  replacements_ = editor(texts::kReplacementsCaption, replacements);
  banned_ = editor(texts::kBannedListCaption, banned);
  layout->addLayout(columns, 1);
  auto* hint = new QLabel(u8(texts::kWordListsHint));
  hint->setWordWrap(true);
  layout->addWidget(hint);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  saveButton_ = new QPushButton(u8(texts::kWordListsSave));
  auto* cancel = new QPushButton(u8(texts::kWordListsCancel));
  buttons->addWidget(saveButton_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(saveButton_, &QPushButton::clicked, this, &WordListsWindow::trySave);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(640, 420);
}

void WordListsWindow::trySave() {
  WordLists lists;
  const QStringList faults = wordListRefusals(replacements_->toPlainText(), banned_->toPlainText(), lists);
  if (!faults.isEmpty()) {
    prompter_.message(u8(texts::kInfoTitle), u8(texts::kWordListsRefused).arg(faults.join(QLatin1Char('\n'))));
    return;
  }
  const std::string error = save_(lists);
  if (!error.empty()) {
    prompter_.message(u8(texts::kInfoTitle), u8(texts::kWordListsSaveFailed).arg(QString::fromStdString(error)));
    return;
  }
  prompter_.message(u8(texts::kNoticeTitle), u8(texts::kWordListsSaved));
  accept();
}

}  // namespace lanshan::ui
