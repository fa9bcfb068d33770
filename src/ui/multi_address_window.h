#pragma once
// "请按照提示输入": many item addresses pasted at once, one per line, with a
// running line count. "确定保存" hands the cleaned text to `saved`; "取消退出"
// closes without a word. Window thread.
#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace lanshan::ui {

class MultiAddressWindow final : public QDialog {
  Q_OBJECT
 public:
  // `buffer`: the current multi-line paste (GBK), shown trimmed.
  MultiAddressWindow(const QString& buffer, QWidget* parent = nullptr);

  QPlainTextEdit* editBox() const { return edit_; }
  QLabel* countLabel() const { return count_; }
  // The edit box text with CR LF line ends, as the core counts lines.
  QString boxTextCrLf() const;

  void save();

 signals:
  // The cleaned text (GBK rules applied by the core), CR LF separated.
  void saved(const QString& cleanedText);

 private:
  void updateCount();

  QPlainTextEdit* edit_;
  QLabel* count_;
};

}  // namespace lanshan::ui
