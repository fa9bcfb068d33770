#pragma once
// The main window: toolbar, mode banner, the tabs "采集", "配置", "帮助", the
// side panel, the colour sliders, the status bar, the menu "功能菜单" and the
// tray icon with "系统菜单". It drives the item list, the address box, the
// list files, the settings page and the run controls.
//
// The list is kept in the program folder ("itemlist.txt", written through
// the list-file writer a moment after each change and when the window
// goes) and brought back when the window is made. Rows whose item the copy
// history of the program folder holds show "已复制" (looked up off the
// window thread as rows come in; a history that cannot be read leaves the
// rows unmarked and says so once in the log). Questions that could
// throw rows away (删除, 清空, quitting during a run or a listing) are asked
// first. A run that did not end is offered for recovery at start; its
// written rows then leave the list and count as copied. A command that
// needs a program of the desktop (a browser, a file manager) and finds none
// says so, naming the page or folder.
//
// Window thread only. Work that waits on the network runs elsewhere:
// adding and listing on the CollectRunner's worker, the download in the
// RunBackend's workers; what they report reaches the widgets through
// queued calls (the list model's bridge, the WindowLog, the run events).
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "app/run_backend.h"
#include "itemlist/collect.h"
#include "itemlist/item_list.h"
#include "net/services.h"
#include "options/download_options.h"
#include "ui/copied_lookup.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSplitter;
class QSystemTrayIcon;
class QTimer;
class QTabWidget;
class QTableView;
class QMenu;

namespace lanshan {
class Clock;
class PageSource;
}  // namespace lanshan

namespace lanshan::ui {
class AddressBox;
class QuitDialog;
class ItemListModel;
class Prompter;
}  // namespace lanshan::ui

namespace lanshan::app {

class BrowserSession;
class CollectRunner;
class CookieSink;
class CredentialGate;
class SettingsPage;
class SettingsStore;
class WindowLog;

// What the window works with; the caller owns every piece and keeps it
// alive while the window lives.
struct MainWindowParts {
  ItemList& list;
  PageSource& pages;
  const Clock& clock;
  const ServiceSettings& services;
  SettingsStore& settings;
  RunBackend& run;
  CookieSink& cookies;
  std::filesystem::path programFolder;
  std::filesystem::path desktopFolder;
  ui::Prompter* prompter = nullptr;  // nullptr: message boxes and file dialogs
  CredentialGate* credentials = nullptr;  // nullptr: runs need no credentials
  // The login window's persistent browser profile; nullptr: a profile that
  // keeps nothing (tests).
  BrowserSession* browser = nullptr;
  // Hands a page or folder to the desktop; false when no program took it.
  // Not set: QDesktopServices::openUrl.
  std::function<bool(const QUrl&)> openUrl{};
};

// Where the window keeps its list between starts.
std::filesystem::path savedListPath(const std::filesystem::path& programFolder);

// A hint about the right mode for an address that gave no rows in `mode`;
// empty when there is none to give. UTF-8 log text without stamp.
QString modeHintFor(CollectMode mode, const Text& address);

// The rules of "更改" for a chosen file: the box text, and the refusal when
// the name gives no package name.
struct PackagePathChoice {
  QString boxText;
  QString rootFolder;   // up to and including the last separator
  QString packageName;  // the file name cut before its last "."
  bool refused = false; // "请检查文件名是否正确！": the box is emptied
};
PackagePathChoice choosePackagePathFor(const QString& chosen);

// The live settings for the download's workers: a copy of the settings
// page's state, replaced on the window thread whenever a control changes.
class WindowLiveSettings final : public LiveSettings {
 public:
  LiveOptions current() const override;
  void set(const LiveOptions& options);

 private:
  mutable std::mutex mutex_;
  LiveOptions options_;
};

class MainWindow final : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(MainWindowParts parts, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The LogSink every part writes its progress lines to.
  LogSink& logSink();
  const LiveSettings& liveSettings() const { return live_; }
  SettingsPage& settingsPage() { return *settingsPage_; }
  CollectRunner& collectRunner() { return *collect_; }

  // Toolbar buttons and "功能菜单" entries 1..6.
  void runToolbarCommand(int number);
  void setCollectMode(CollectMode mode);
  CollectMode collectMode() const { return mode_; }
  const Text& multiAddressBuffer() const { return buffer_; }
  void setMultiAddressBuffer(const Text& text);

  // Handlers of the collect tab.
  void addToList();
  void choosePackagePath();
  void deleteSelectedRows();
  void clearList();
  void exportList();
  void importList();
  // Copy the names or addresses of every selected row, one a line (the
  // current row when none is selected); copySelectedRows copies whole rows,
  // cells separated by tabs (Ctrl+C).
  void copyRowName();
  void copyRowAddress();
  void copySelectedRows();
  // Sorts the list by a column (header clicks); not while rows are added or
  // a run goes.
  void sortList(int column, Qt::SortOrder order);
  // Writes the list file now if a change waits for it.
  void saveListNow();
  // The help tab, scrolled to a section (help_page.h anchors).
  void showHelp(const QString& anchor = {});
  void openRowInBrowser();
  void openListInSheet();
  void openMultiAddressWindow();
  void openLoginWindow();
  void startRun();
  void togglePause();
  void stopRun();
  void askQuit();
  // At start: a run that did not end left a journal; asks whether to write
  // its rows as the package, and then takes them off the list.
  void offerRecovery();
  // "版本已升级…", over the middle of the window and inside the screen.
  void showVersionNotice();
  // The colour sliders back to their start values, and the colours with them.
  void resetColours();
  // The log back to its newest line; it follows new lines again.
  void followLog();

  // The row the list reports as current, -1 for none.
  int currentRow() const;

  // Settles every queued update from workers; tests call it.
  void settle();

  struct Widgets {
    QLabel* banner;
    QTabWidget* tabs;
    QLabel* addressCaption;
    ui::AddressBox* addressBox;
    QPushButton* addToList;
    QLineEdit* pathBox;
    QPushButton* changePath;
    QTableView* listView;
    QPushButton* deleteRows;
    QPushButton* clear;
    QPushButton* importList;
    QPushButton* exportList;
    QPushButton* start;
    QPushButton* pause;
    QPushButton* stop;
    QLabel* count;
    QProgressBar* progress;
    QPlainTextEdit* logPane;
    QSplitter* splitter;  // the list above, the log below
    QWidget* helpView;
    QSlider* hue;
    QSlider* saturation;
    QSlider* brightness;
    QPushButton* coloursDefault;
    QPushButton* logFollow;  // shown while the log is scrolled up
    QMenu* listMenu;
    QMenu* functionMenu;
    QMenu* systemMenu;
    QSystemTrayIcon* tray;
  };
  const Widgets& widgets() const { return w_; }

 signals:
  // "确 定" in the quit dialog: the program ends.
  void quitRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildCollectTab();
  QWidget* buildSidePanel();
  void buildMenus();
  void buildTray();
  void applyRunState(RunState state);
  void showProgress(const RunProgress& progress);
  void showCompletion(const RunSummary& summary);
  void runFinished(const RunSummary& summary);
  void showFinalBar();
  bool openExternal(const QUrl& url);
  void dropSortArrow();
  QString quitText() const;
  void refreshQuitText();
  void updateLogFollow();
  void credentialsChecked(const QString& savedTitle, const QString& savedMessage);
  void applySliders();
  void syncSelectionToList();
  void showBannerFor(int page);
  void beginRun();
  void afterAdd();
  void logText(const QString& line);
  void listChanged();
  void showCopied(const ui::CopiedLookup::Answer& answer);
  void countChanged(const QString& text);
  long long runMillis() const;
  QStringList selectedCells(int column) const;

  MainWindowParts parts_;
  std::unique_ptr<ui::Prompter> ownPrompter_;
  ui::Prompter* prompter_;
  std::unique_ptr<WindowLog> log_;
  ui::ItemListModel* model_ = nullptr;
  std::unique_ptr<CollectRunner> collect_;
  std::unique_ptr<ui::CopiedLookup> copiedLookup_;
  bool historyUnusableSaid_ = false;
  SettingsPage* settingsPage_ = nullptr;
  WindowLiveSettings live_;
  QSystemTrayIcon* tray_ = nullptr;
  QPalette basePalette_;
  Widgets w_{};
  CollectMode mode_ = CollectMode::SingleItem;
  Text buffer_;
  Text bufferAtAdd_;  // the paste handed to the add going on
  Text addBox_;       // the box text of that add
  QElapsedTimer runTimer_;
  QElapsedTimer pauseTimer_;  // valid while paused
  long long pausedMillis_ = 0;
  RunProgress lastProgress_;
  bool runShown_ = false;  // the bar shows a run that has not ended
  // The last run's own report of its end, once it came: the bar's final
  // counts, the same the completion window shows.
  struct FinalCounts {
    bool known = false;
    bool stopped = false;
    int cutOff = 0;  // under way when the run was stopped
  } final_;
  QPointer<ui::QuitDialog> quitDialog_;
  bool sorting_ = false;
  bool pathFilledForRun_ = false;  // beginRun put a default path in the box
  bool checkingCredentials_ = false;
  bool overLimitSaid_ = false;
  bool listDirty_ = false;
  bool listSaveFailed_ = false;
  QTimer* listSaveTimer_ = nullptr;
};

}  // namespace lanshan::app
