#pragma once
// The program's small fixed windows: the splash window of start-up, the
// quit question and the completion window of a run. Window thread.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lanshan::ui {

// Shown while the program starts: a picture, a step label and progress.
class SplashWindow final : public QWidget {
  Q_OBJECT
 public:
  explicit SplashWindow(QWidget* parent = nullptr);
  void setStep(const QString& text);
  void setProgress(int percent);
  QLabel* stepLabel() const { return step_; }

 private:
  QLabel* step_;
  QProgressBar* progress_;
};

// "退出程序？": "确 定" accepts (the caller ends the program), "取 消" rejects.
// `text` replaces the plain question when there is more to say (a run that
// is going).
class QuitDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit QuitDialog(QWidget* parent = nullptr, const QString& text = {});
  QLabel* textLabel() const { return text_; }
  // What the question says now (empty: the plain question).
  void setText(const QString& text);

 private:
  QLabel* text_;
};

// What a finished run reports to the completion window.
struct CompletionCounts {
  int total = 0;
  int success = 0;
  int failed = 0;
  int notStarted = 0;       // a stopped run's items that no worker reached
  QStringList failures;     // one line per failed item: id, title, step and cause
  int skipped = 0;          // items the seller's rules left out: neither done nor failed
  QStringList skippedItems;  // one line per skipped item: id, title and why
  bool stopped = false;      // stopped with "是": the heading says so
  int cutOff = 0;            // under way when the run was stopped; not in `failed`
};

// "复制完成！" ("复制已停止！" after a stop with "是", the heading saying
// so): the counts of the run that just wrote its package, items a stop cut
// off counted apart from the failures, with
// buttons to the failed items (each with its step and cause, and the failure
// help one click away), the package folder and the upload help.
// Not modal. The pages and the folder are opened by the desktop's
// default programs (through `open`; not set: QDesktopServices::openUrl); a
// page left unset asks for the program's own help, and one that no program
// took is named in `openFailed`.
class CompletionWindow final : public QDialog {
  Q_OBJECT
 public:
  CompletionWindow(const CompletionCounts& counts, const QString& rootFolder, const QString& failureHelpPage,
                   const QString& uploadHelpPage, QWidget* parent = nullptr,
                   std::function<bool(const QUrl&)> open = {});

  QLabel* totalLabel() const { return total_; }
  QLabel* successLabel() const { return success_; }
  QLabel* failedLabel() const { return failed_; }
  QPushButton* whyButton() const { return why_; }
  // The failed items' lines, shown by the "why" button; and the failure help.
  QWidget* failureList() const { return failureList_; }
  QPushButton* failureHelpButton() const { return failureHelp_; }
  QLabel* notStartedLabel() const { return notStarted_; }
  QLabel* cutOffLabel() const { return cutOff_; }
  QLabel* headingLabel() const { return heading_; }
  QPushButton* folderButton() const { return folder_; }
  // The count of skipped items; its tool tip names them.
  QLabel* skippedLabel() const { return skipped_; }
  QPushButton* uploadButton() const { return upload_; }

 signals:
  // A help button without an address: the program's own help should show
  // its section "failures" (why items fail) or "package" (importing).
  void localHelpRequested(const QString& section);
  // No program opened the folder or page: the message that names it.
  void openFailed(const QString& message);

 private:
  QLabel* total_;
  QLabel* success_;
  QLabel* failed_;
  QLabel* notStarted_;
  QLabel* cutOff_;
  QLabel* heading_;
  QLabel* skipped_;
  QPushButton* why_;
  QWidget* failureList_;
  QPushButton* failureHelp_;
  QPushButton* upload_;
  QPushButton* folder_;
};

}  // namespace lanshan::ui
