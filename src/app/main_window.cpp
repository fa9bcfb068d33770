/*
 * Builds the main window and ties its widgets to the item list, the add worker, the run and the
 * settings page. An address goes from the box through the collect runner into the list; a run then
 * works through the list and reports back in queued events that drive the progress bar, the
 * buttons and the completion window. The run state, the collect mode, the pasted-address buffer
 * and the last progress are the shared state, and deleting, clearing, sorting and starting first
 * check that the run is idle. Rows and log lines can be held back for a while, so commands that
 * count or rearrange rows call settle() first. Questions and dialogs answer later through
 * callbacks, which is why some checks are made a second time inside them.
 */
#include "app/main_window.h"

#include "text/gbk_literal.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#ifdef LANSHAN_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

#include "app/collect_runner.h"
#include "app/cookie_bridge.h"
#include "app/credential_gate.h"
#include "app/help_page.h"
#include "app/login_browser.h"
#include "app/login_window.h"
#include "app/settings_page.h"
#include "app/settings_store.h"
#include "app/sheet_export.h"
#include "app/window_log.h"
#include "core/log.h"
#include "itemlist/list_file.h"
#include "options/package_path.h"
#include "package/copy_history.h"
#include "package/journal.h"
#include "package/package_texts.h"
#include "package/package_writer.h"
#include "run/recovery.h"
#include "steps/credentials.h"
#include "steps/item_texts.h"
#include "text/clock.h"
#include "text/path_text.h"
#include "ui/address_box.h"
#include "ui/app_icon.h"
#include "ui/item_list_model.h"
#include "ui/multi_address_window.h"
#include "ui/palette_skin.h"
#include "ui/prompter.h"
#include "ui/qt_text.h"
#include "ui/small_windows.h"
#include "ui/ui_texts.h"

namespace lanshan::app {

using ui::fromQ;
using ui::toQ;
using ui::u8;
namespace texts = ui::texts;

namespace {

// The same bound serves startRun(), which refuses, and countChanged(), which warns: 1000 rows
// pass, 1001 do not.
constexpr int kMaxRunRows = 1000;

// The banner strip's colour per page: the three modes, settings, help.
const char* const kBannerStyles[5] = {
    "background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #1e5f99, stop:1 #5fa8e0); color: white;",
    "background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #1f7a5a, stop:1 #5fc79d); color: white;",
    "background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #8a4b14, stop:1 #e0a35f); color: white;",
    "background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #5b3f8c, stop:1 #a38ad6); color: white;",
    "background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #44515e, stop:1 #9aa8b5); color: white;",
};

// A browser panel on `address`, or the help the program carries (`localHtml`)
// when there is none.
QWidget* browserPanel(const Text& address, const QString& localHtml) {
#ifdef LANSHAN_HAVE_WEBENGINE
  // An empty address falls through to the text browser below, even when the web engine is built
  // in.
  if (!address.empty()) {
    auto* view = new QWebEngineView;
    // A site that cannot be reached gives way to the page of our own.
    QObject::connect(view, &QWebEngineView::loadFinished, view, [view, localHtml](bool ok) {
      // The page of our own is itself loaded as a data: address and reports loadFinished too;
      // without the scheme test, a failure there would set it again and again.
      if (!ok && view->url().scheme() != QLatin1String("data")) view->setHtml(localHtml);
    });
    view->load(QUrl(toQ(address)));
    return view;
  }
#endif
  // Reached without the web engine or without an address. With an address there is still something
  // to show, but only as a link.
  auto* browser = new QTextBrowser;
  // Links go to the desktop's browser instead of being loaded into this small panel.
  browser->setOpenExternalLinks(true);
  if (address.empty()) {
    browser->setHtml(localHtml);
  } else {
    // One arg() fills both %1 marks, the target and the visible text. Escaping keeps an & or a
    // quote in the address from breaking the attribute.
    browser->setHtml(QStringLiteral("<p><a href=\"%1\">%1</a></p>").arg(toQ(address).toHtmlEscaped()));
  }
  return browser;
}

// A number at the start of a cell, for sorting prices and ids; cells
// without one sort first.
double cellNumber(const Text& cell) {
  // strtod reads as far as the number goes: "12.50 x" gives 12.5, and text that starts with no
  // number gives 0. An empty cell gives -1 and so comes before those. A double holds whole numbers
  // exactly up to 2^53, so ids of up to 15 digits compare exactly.
  const Text trimmed = trim(cell);
  if (trimmed.empty()) return -1;
  return std::strtod(trimmed.c_str(), nullptr);
}

// The number is the button's, counted from 1 to 6; anything else would read outside the table.
QIcon toolbarIcon(QStyle* style, int number) {
  static const QStyle::StandardPixmap pixmaps[6] = {
      QStyle::SP_FileIcon,          QStyle::SP_FileDialogListView, QStyle::SP_DirHomeIcon,
      QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogHelpButton, QStyle::SP_DialogCloseButton};
  return style->standardIcon(pixmaps[number - 1]);
}

}  // namespace

PackagePathChoice choosePackagePathFor(const QString& chosen) {
  // The core's rules, so the window and the command line cut a path alike.
  const ChosenPackagePath core = choosePackagePath(fromQ(chosen));
  PackagePathChoice choice;
  choice.boxText = toQ(core.boxText);
  choice.rootFolder = toQ(core.rootFolder);
  choice.packageName = toQ(core.packageName);
  // Only the flag comes across here. MainWindow::choosePackagePath() reads the core's title and
  // message itself when it has to tell of a refusal.
  choice.refused = core.refused;
  return choice;
}

// The constructor reads this file and saveListNow() writes it; both ask here, so the two cannot
// drift apart.
std::filesystem::path savedListPath(const std::filesystem::path& programFolder) {
  return programFolder / "itemlist.txt";
}

// Guesses from the look of an address whether it fits the mode, without loading it. An empty
// answer means there is nothing to say, which also covers an empty address.
QString modeHintFor(CollectMode mode, const Text& address) {
  const Text trimmed = trim(address);
  if (trimmed.empty()) return {};
  const QString text = toQ(trimmed).toLower();
  if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://"))) {
    return u8(texts::kHintNotAddress);
  }
  const QString host = QUrl(toQ(trimmed)).host().toLower();
  // The page name is looked for in the whole address, the prefixes only at the start of the host,
  // so "item." further inside a host does not count.
  const bool itemPage = text.contains(QLatin1String("item.htm")) || host.startsWith(QLatin1String("item.")) ||
                        host.startsWith(QLatin1String("detail."));
  // The item test wins. A host that starts with "shop" and a path that holds "item.htm" make an
  // item page, so single-item mode gives no hint and the other two modes give kHintItemInShop.
  const bool shopPage =
      !itemPage && (host.startsWith(QLatin1String("shop")) || host.contains(QLatin1String(".shop")) ||
                    text.contains(QLatin1String("search.htm")) || text.contains(QLatin1String("category")));
  if (mode == CollectMode::SingleItem && shopPage) return u8(texts::kHintShopInSingle);
  if (mode != CollectMode::SingleItem && itemPage) return u8(texts::kHintItemInShop);
  return {};
}

// Returns a copy made under the lock, so the caller keeps one consistent set of options while the
// page goes on changing them.
LiveOptions WindowLiveSettings::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_;
}

// The whole set is replaced under the same lock, so current() gives either the old options or the
// new ones and no mixture.
void WindowLiveSettings::set(const LiveOptions& options) {
  std::lock_guard<std::mutex> lock(mutex_);
  options_ = options;
}

// The order of the steps matters: the collect tab makes model_ and log_, which the copy lookup,
// the collect runner and the restored list need. From the first line on only parts_ may be used,
// since parts has been moved from.
MainWindow::MainWindow(MainWindowParts parts, QWidget* parent) : QMainWindow(parent), parts_(std::move(parts)) {
  // A prompter passed in is borrowed and has to outlive the window; otherwise the window owns one.
  // Either way prompter_ is set before SettingsPage takes a reference to it.
  if (parts_.prompter == nullptr) {
    ownPrompter_ = std::make_unique<ui::DialogPrompter>(this);
    prompter_ = ownPrompter_.get();
  } else {
    prompter_ = parts_.prompter;
  }
  setWindowTitle(u8(texts::kWindowTitle));
  setWindowIcon(ui::appIcon());
  // Taken before a slider can change anything. applySliders() shifts this palette and not the
  // current one, so repeated shifts do not add up.
  basePalette_ = QApplication::palette();

  auto* central = new QWidget;
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(4, 2, 4, 2);
  outer->setSpacing(2);

  // Toolbar: six buttons with their captions.
  auto* toolbar = new QWidget;
  toolbar->setObjectName(QStringLiteral("toolbar"));
  toolbar->setFixedHeight(64);
  toolbar->setStyleSheet(QStringLiteral("#toolbar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #2a6fad, "
                                        "stop:1 #174a78); } QToolButton { color: white; border: none; } "
                                        "QToolButton:hover { background: rgba(255,255,255,40); border-radius: 4px; }"));
  auto* toolbarRow = new QHBoxLayout(toolbar);
  toolbarRow->setContentsMargins(8, 3, 8, 3);
  for (int number = 1; number <= 6; ++number) {
    auto* button = new QToolButton;
    button->setText(u8(texts::kToolbarCaptions[number - 1]));
    button->setIcon(toolbarIcon(style(), number));
    button->setIconSize(QSize(28, 28));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFixedSize(65, 58);
    // The number is captured by value: the loop variable is long gone when the click comes.
    connect(button, &QToolButton::clicked, this, [this, number] { runToolbarCommand(number); });
    toolbarRow->addWidget(button);
  }
  toolbarRow->addStretch(1);
  outer->addWidget(toolbar);

  // Mode banner.
  w_.banner = new QLabel;
  w_.banner->setFixedHeight(38);
  w_.banner->setContentsMargins(12, 0, 12, 0);
  outer->addWidget(w_.banner);

  // Tabs and side panel.
  auto* middle = new QHBoxLayout;
  w_.tabs = new QTabWidget;
  // The tabs are addressed by position elsewhere: 0 collect, 1 settings, 2 help. A tab put in
  // between would have to be followed in runToolbarCommand(), showHelp() and the currentChanged
  // handler.
  w_.tabs->addTab(buildCollectTab(), u8(texts::kTabCollect));
  settingsPage_ = new SettingsPage(parts_.settings, *prompter_);
  w_.tabs->addTab(settingsPage_, u8(texts::kTabSettings));
  w_.helpView = browserPanel(parts_.services.help_page, helpPageHtml());
  w_.tabs->addTab(w_.helpView, u8(texts::kTabHelp));
  auto* loginButton = new QToolButton;
  loginButton->setText(u8(texts::kLoginButton));
  loginButton->setAutoRaise(true);
  w_.tabs->setCornerWidget(loginButton, Qt::TopRightCorner);
  connect(loginButton, &QToolButton::clicked, this, &MainWindow::openLoginWindow);
  middle->addWidget(w_.tabs, 1);
  middle->addWidget(buildSidePanel());
  outer->addLayout(middle, 1);
  setCentralWidget(central);

  statusBar()->addWidget(new QLabel(u8(texts::kStatusText)));
  // The menus come before the tray, because buildTray() hands w_.systemMenu to the tray icon.
  buildMenus();
  buildTray();

  // A change on the page is written through to live_, so the next reader of current() gets the new
  // values without asking the page.
  connect(settingsPage_, &SettingsPage::changed, this,
          [this] { live_.set(parts_.settings.live(settingsPage_->model())); });
  connect(settingsPage_, &SettingsPage::credentialSourceSaved, this,
          [this](const QString& title, const QString& message) {
            // With no credential source there is nothing to wait for: the page's own answer is
            // shown at once, and an empty one is not shown.
            if (parts_.credentials == nullptr) {
              if (!message.isEmpty()) prompter_->message(title, message);
              return;
            }
            // The page's answer waits for the source to be read: it says
            // whether the credentials can be used, and where they were looked for.
            checkingCredentials_ = true;
            // While the flag is up startRun() returns at once, so no run begins on credentials
            // that are still being read. The title and message are copied into the callback, which
            // may run after the signal's own references are gone.
            parts_.credentials->reload([this, title, message] {
              checkingCredentials_ = false;
              credentialsChecked(title, message);
            });
          });
  // The page shows the state as it stands at the start; nothing is read again for it.
  if (parts_.credentials != nullptr) {
    settingsPage_->showCredentialState(parts_.credentials->problem(), parts_.credentials->place());
  }
  // The banner follows the page however it was reached (toolbar, menu or
  // the tab itself).
  connect(w_.tabs, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == 0) {
      showBannerFor(static_cast<int>(mode_));
      w_.banner->setText(toQ(modeBannerText(mode_)));
    } else if (index == 1) {
      showBannerFor(3);
      w_.banner->setText(u8(texts::kSettingsBanner));
    } else {
      showBannerFor(4);
      w_.banner->setText(QString());
    }
  });

  // Rows are looked up in the copy history as they come in, the saved list
  // of the last session first.
  copiedLookup_ = std::make_unique<ui::CopiedLookup>(
      copyHistoryPath(parts_.programFolder), [this](ui::CopiedLookup::Answer answer) {
        // The answer is given on the lookup's thread. The queued call carries a copy of it to the
        // window's thread, where the model may be touched.
        QMetaObject::invokeMethod(
            this, [this, answer] { showCopied(answer); }, Qt::QueuedConnection);
      });
  // Set before the saved list is read below, so the restored rows are looked up as well.
  model_->setLookupHook([this](std::vector<Text> ids) { copiedLookup_->ask(std::move(ids)); });

  // Takes a reference to *log_, so the log must exist before this and outlast the runner; the
  // destructor resets the runner by hand.
  collect_ = std::make_unique<CollectRunner>(parts_.list, parts_.pages, *log_, parts_.clock, parts_.services, this,
                                             parts_.programFolder);
  connect(collect_.get(), &CollectRunner::finished, this, &MainWindow::afterAdd);

  listSaveTimer_ = new QTimer(this);
  listSaveTimer_->setSingleShot(true);
  // Many changes in a row are gathered into one write of the file, at most 800 ms after the first
  // of them.
  listSaveTimer_->setInterval(800);
  connect(listSaveTimer_, &QTimer::timeout, this, &MainWindow::saveListNow);
  // The list of the last session comes back before anything is added.
  const std::filesystem::path saved = savedListPath(parts_.programFolder);
  // With an error code the check does not throw: a missing or unreachable file simply counts as no
  // saved list.
  std::error_code missing;
  if (std::filesystem::is_regular_file(saved, missing)) {
    const ListImport restored = importListFile(saved, parts_.list);
    // The rows reach the model here, while the signals that mark the list as changed are still
    // unconnected.
    settle();
    if (restored.rows > 0) logText(u8(texts::kLogListRestored).arg(restored.rows));
  }
  // What was just restored is what the file holds, so there is nothing to save. Connecting
  // markDirty any earlier would write the file back at every start.
  listDirty_ = false;
  auto markDirty = [this] { listChanged(); };
  connect(model_, &QAbstractItemModel::rowsInserted, this, markDirty);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, markDirty);
  connect(model_, &QAbstractItemModel::modelReset, this, markDirty);

  RunEvents events;
  // The run's events are queued to the window's event loop with copies of their data, so they are
  // handled after the run's call has returned. The pointer is tested again when the queued call
  // runs, since the window may be gone by then.
  QPointer<MainWindow> self(this);
  events.stateChanged = [self](RunState state) {
    QMetaObject::invokeMethod(self.data(), [self, state] { if (self) self->applyRunState(state); }, Qt::QueuedConnection);
  };
  events.progress = [self](const RunProgress& progress) {
    QMetaObject::invokeMethod(self.data(), [self, progress] { if (self) self->showProgress(progress); },
                              Qt::QueuedConnection);
  };
  events.ended = [self](const RunSummary& summary) {
    QMetaObject::invokeMethod(
        self.data(),
        [self, summary] {
          if (self) self->runFinished(summary);
        },
        Qt::QueuedConnection);
  };
  // The destructor replaces these with empty events, so the run does not call into a window that
  // is being taken down.
  parts_.run.setEvents(std::move(events));

  // Sets tab, banner and caption for the first mode. The prompt is then put in the box directly,
  // whatever the mode change made of the empty box.
  setCollectMode(CollectMode::SingleItem);
  w_.addressBox->setText(toQ(addressPrompt(CollectMode::SingleItem, true)));
  // Gives the buttons their idle state. It asks collect_->busy(), so it can only come after the
  // runner is made.
  applyRunState(RunState::Idle);

  // 900 wide, 700 high, but never more than the screen leaves.
  QSize size(900, 700);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // With 1280 x 720 available the room is 1280 x 680, and the window asks for 900 x 680.
    const QSize room = screen->availableSize() - QSize(0, 40);
    size = size.boundedTo(room);
  }
  resize(size);
}

// Whatever can call back into the window is cut off first, then the last rows are brought in and
// the list is saved. The order below has to hold.
MainWindow::~MainWindow() {
  // The lookup's thread answers through this window: it ends first.
  model_->setLookupHook({});
  copiedLookup_.reset();
  parts_.run.setEvents({});
  // The runner goes before the save; the other way round, rows it still added would be missing
  // from the file.
  collect_.reset();
  // Rows held back until now set listDirty_ when they reach the model, and saveListNow() returns
  // early without that flag. So settle() has to come first.
  settle();
  saveListNow();
}

// Besides the widgets this makes model_ and log_, which the rest of the constructor relies on. The
// tab has no parent yet; the caller's addTab() takes it over.
QWidget* MainWindow::buildCollectTab() {
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(3);

  auto* addressRow = new QHBoxLayout;
  w_.addressCaption = new QLabel;
  w_.addressBox = new ui::AddressBox;
  w_.addToList = new QPushButton(u8(texts::kAddToList));
  addressRow->addWidget(w_.addressCaption);
  addressRow->addWidget(w_.addressBox, 1);
  addressRow->addWidget(w_.addToList);
  layout->addLayout(addressRow);

  auto* pathRow = new QHBoxLayout;
  // The prompt text also serves as state: beginRun() takes a box that still shows it to mean that
  // no path was chosen. The box is read-only, so its text changes only from code.
  w_.pathBox = new QLineEdit(u8(texts::kPathPrompt));
  w_.pathBox->setReadOnly(true);
  w_.changePath = new QPushButton(u8(texts::kChangePath));
  pathRow->addWidget(new QLabel(u8(texts::kSavePathCaption)));
  pathRow->addWidget(w_.pathBox, 1);
  pathRow->addWidget(w_.changePath);
  layout->addLayout(pathRow);

  auto* listArea = new QWidget;
  auto* listColumn = new QVBoxLayout(listArea);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(3);
  auto* listRow = new QHBoxLayout;
  // The model shows parts_.list itself, not a copy, so row numbers from the view can be used on
  // the list once the model is flushed.
  model_ = new ui::ItemListModel(parts_.list, this);
  w_.listView = new QTableView;
  w_.listView->setModel(model_);
  w_.listView->setSelectionBehavior(QAbstractItemView::SelectRows);
  w_.listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  w_.listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  w_.listView->verticalHeader()->setDefaultSectionSize(20);
  w_.listView->verticalHeader()->setVisible(false);
  w_.listView->setContextMenuPolicy(Qt::CustomContextMenu);
  w_.listView->setWordWrap(false);
  for (int column = 0; column < kItemColumnCount; ++column) {
    w_.listView->setColumnWidth(column, texts::kColumnWidths[column]);
  }
  w_.listView->setColumnWidth(ui::kMarkColumn, texts::kMarkWidth);
  w_.listView->horizontalHeader()->setStretchLastSection(true);
  // A header click sorts the list itself (not a view of it), so every
  // command that takes row numbers sees what the seller sees.
  w_.listView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  w_.listView->horizontalHeader()->setSortIndicatorShown(true);
  w_.listView->horizontalHeader()->setSectionsClickable(true);
  // Connected after the indicator was set to -1, so building the table does not set off a sort.
  connect(w_.listView->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &MainWindow::sortList);
  // Rows that come in after a sort are not in its order: the arrow goes
  // rather than claim an order the list no longer has. (Removing rows
  // keeps the order.)
  connect(model_, &QAbstractItemModel::rowsInserted, this, &MainWindow::dropSortArrow);
  // Lets eventFilter() see Copy and Delete before the table does.
  w_.listView->installEventFilter(this);
  listRow->addWidget(w_.listView, 1);

  // Two columns of buttons: the list keeps a small least height, so the
  // log below can be given most of the window.
  auto* buttons = new QGridLayout;
  buttons->setVerticalSpacing(3);
  buttons->setHorizontalSpacing(3);
  w_.deleteRows = new QPushButton(u8(texts::kDelete));
  w_.clear = new QPushButton(u8(texts::kClear));
  w_.importList = new QPushButton(u8(texts::kImportList));
  w_.exportList = new QPushButton(u8(texts::kExportList));
  w_.start = new QPushButton(u8(texts::kStartRun));
  w_.pause = new QPushButton(u8(texts::kPause));
  w_.stop = new QPushButton(u8(texts::kStop));
  for (QPushButton* b : {w_.deleteRows, w_.clear, w_.importList, w_.exportList, w_.pause, w_.stop}) {
    b->setMinimumWidth(40);
  }
  buttons->addWidget(w_.deleteRows, 0, 0);
  buttons->addWidget(w_.clear, 0, 1);
  buttons->addWidget(w_.importList, 1, 0);
  buttons->addWidget(w_.exportList, 1, 1);
  buttons->addWidget(w_.start, 2, 0, 1, 2);
  buttons->addWidget(w_.pause, 3, 0);
  buttons->addWidget(w_.stop, 3, 1);
  auto* countRow = new QHBoxLayout;
  w_.count = new QLabel(QStringLiteral("0"));
  countRow->addWidget(new QLabel(u8(texts::kCountCaption)));
  countRow->addWidget(w_.count, 1);
  buttons->addLayout(countRow, 4, 0, 1, 2);
  buttons->setRowStretch(5, 1);
  listRow->addLayout(buttons);
  listColumn->addLayout(listRow, 1);

  w_.progress = new QProgressBar;
  // A range of 0 to 0 would make Qt draw a bar that runs to and fro; 0 to 1 at value 0 stands
  // still and empty.
  w_.progress->setRange(0, 1);
  w_.progress->setValue(0);
  w_.progress->setTextVisible(true);
  w_.progress->setAlignment(Qt::AlignCenter);
  w_.progress->setFormat(QString());
  listColumn->addWidget(w_.progress);

  auto* logTabs = new QTabWidget;
  w_.logPane = new QPlainTextEdit;
  w_.logPane->setReadOnly(true);
  w_.logPane->setMinimumHeight(111);
  // The log writes into the pane, so the pane comes first. The collect runner and logSink() later
  // hand out this same object.
  log_ = std::make_unique<WindowLog>(w_.logPane);
  appendToPane(w_.logPane, u8(texts::kLogInitial));
  // The opening text is read from its top, so the pane goes back to the start after the append.
  w_.logPane->moveCursor(QTextCursor::Start);
  w_.logPane->ensureCursorVisible();
  logTabs->addTab(w_.logPane, u8(texts::kTabLog));
  // Scrolled up, the log stays where the seller reads; this (or Ctrl+End)
  // brings it back to the newest line, and it follows again from there.
  w_.logFollow = new QPushButton(u8(texts::kLogFollow));
  w_.logFollow->setFlat(true);
  w_.logFollow->setVisible(false);
  logTabs->setCornerWidget(w_.logFollow, Qt::TopRightCorner);
  connect(w_.logFollow, &QPushButton::clicked, this, &MainWindow::followLog);
  connect(w_.logPane->verticalScrollBar(), &QScrollBar::valueChanged, this, &MainWindow::updateLogFollow);
  // Both signals are needed: a new line raises the maximum without moving the value, and scrolling
  // moves the value without changing the range.
  connect(w_.logPane->verticalScrollBar(), &QScrollBar::rangeChanged, this, &MainWindow::updateLogFollow);
  w_.logPane->installEventFilter(this);

  // The seller gives the log as much height as reading it needs.
  w_.splitter = new QSplitter(Qt::Vertical);
  w_.splitter->addWidget(listArea);
  w_.splitter->addWidget(logTabs);
  // Neither half can be dragged down to nothing, so the list and the log stay reachable.
  w_.splitter->setChildrenCollapsible(false);
  w_.splitter->setStretchFactor(0, 3);
  w_.splitter->setStretchFactor(1, 2);
  layout->addWidget(w_.splitter, 1);

  connect(w_.addToList, &QPushButton::clicked, this, &MainWindow::addToList);
  // Enter still works while the button is grey, which is why addToList() checks collect_->busy()
  // itself.
  connect(w_.addressBox, &QLineEdit::returnPressed, this, &MainWindow::addToList);
  connect(w_.changePath, &QPushButton::clicked, this, &MainWindow::choosePackagePath);
  connect(w_.deleteRows, &QPushButton::clicked, this, &MainWindow::deleteSelectedRows);
  connect(w_.clear, &QPushButton::clicked, this, &MainWindow::clearList);
  connect(w_.importList, &QPushButton::clicked, this, &MainWindow::importList);
  connect(w_.exportList, &QPushButton::clicked, this, &MainWindow::exportList);
  connect(w_.start, &QPushButton::clicked, this, &MainWindow::startRun);
  connect(w_.pause, &QPushButton::clicked, this, &MainWindow::togglePause);
  connect(w_.stop, &QPushButton::clicked, this, &MainWindow::stopRun);
  connect(model_, &ui::ItemListModel::countTextChanged, this, &MainWindow::countChanged);
  // New rows come into view as they arrive.
  connect(model_, &QAbstractItemModel::rowsInserted, w_.listView, [this] { w_.listView->scrollToBottom(); });
  // setModel() creates the selection model, so this connection has to come after it; another
  // setModel() would need it made anew.
  connect(w_.listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &MainWindow::syncSelectionToList);

  // The address box's own behaviour.
  connect(w_.addressBox, &ui::AddressBox::leftPressed, this, [this] {
    // A click clears the prompt but leaves a real address alone. The release then selects all of
    // it, so typing replaces it.
    if (isAddressPrompt(fromQ(w_.addressBox->text()))) w_.addressBox->clear();
  });
  connect(w_.addressBox, &ui::AddressBox::leftReleased, w_.addressBox, &QLineEdit::selectAll);
  connect(w_.addressBox, &ui::AddressBox::doubleClicked, this, &MainWindow::openMultiAddressWindow);
  connect(w_.addressBox, &ui::AddressBox::focusLeft, this, [this] {
    // The prompt comes back when the box is left empty; its wording depends on the mode and on
    // whether pasted addresses are waiting.
    if (w_.addressBox->text().isEmpty()) w_.addressBox->setText(toQ(addressPrompt(mode_, buffer_.empty())));
  });

  w_.listMenu = new QMenu(u8(texts::kListMenu), this);
  w_.listMenu->addAction(u8(texts::kListMenuExport), this, &MainWindow::exportList);
  w_.listMenu->addAction(u8(texts::kListMenuOpen), this, &MainWindow::openRowInBrowser);
  QAction* sheet = w_.listMenu->addAction(u8(texts::kListMenuExcel), this, &MainWindow::openListInSheet);
  // Asked once, when the menu is built; the entry keeps that state from then on.
  sheet->setEnabled(canWriteSheet());
  w_.listMenu->addSeparator();
  w_.listMenu->addAction(u8(texts::kListMenuCopyAddress), this, &MainWindow::copyRowAddress);
  w_.listMenu->addAction(u8(texts::kListMenuCopyName), this, &MainWindow::copyRowName);
  w_.listMenu->addAction(u8(texts::kListMenuDelete), this, &MainWindow::deleteSelectedRows);
  w_.listMenu->addSeparator();
  // For a scrolling widget Qt gives the position in the viewport's coordinates. Mapping from the
  // view itself would shift the menu by the header's height.
  connect(w_.listView, &QTableView::customContextMenuRequested, this,
          [this](const QPoint& at) { w_.listMenu->popup(w_.listView->viewport()->mapToGlobal(at)); });
  return tab;
}

// The start page on top takes the spare height; the colour sliders and their reset button stand
// below it.
QWidget* MainWindow::buildSidePanel() {
  auto* panel = new QWidget;
  panel->setFixedWidth(184);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  if (parts_.services.side_page.empty()) {
    // The program's own start page: its links open the help tab.
    auto* side = new QTextBrowser;
    // The browser must not follow links by itself: they come through anchorClicked instead, where
    // help links and outside links are told apart.
    side->setOpenLinks(false);
    side->setHtml(sidePanelHtml());
    connect(side, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
      // A link such as "#abc" has no scheme, and its fragment "abc" is the anchor that showHelp()
      // scrolls to. Links with another scheme go to the desktop's browser.
      if (url.scheme().isEmpty() || url.scheme() == QLatin1String("file")) {
        showHelp(url.fragment());
      } else if (!openExternal(url)) {
        prompter_->message(u8(texts::kNoticeTitle), u8(texts::kNoBrowser).arg(url.toString()));
      }
    });
    layout->addWidget(side, 1);
  } else {
    layout->addWidget(browserPanel(parts_.services.side_page, sidePanelHtml()), 1);
  }
  w_.hue = new QSlider(Qt::Horizontal);
  w_.saturation = new QSlider(Qt::Horizontal);
  w_.brightness = new QSlider(Qt::Horizontal);
  // The middle of each range means no change. applySliders() takes off 181 or 101, so hue runs
  // from -180 to 180 and the other two from -100 to 100. A new range needs new numbers there and
  // in resetColours().
  w_.hue->setRange(1, 361);
  w_.hue->setValue(181);
  for (QSlider* slider : {w_.saturation, w_.brightness}) {
    slider->setRange(1, 201);
    slider->setValue(101);
  }
  const QSlider* sliders[3] = {w_.hue, w_.saturation, w_.brightness};
  for (int i = 0; i < 3; ++i) {
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(u8(texts::kSliderCaptions[i]));
    caption->setMinimumWidth(40);
    row->addWidget(caption);
    row->addWidget(const_cast<QSlider*>(sliders[i]), 1);
    layout->addLayout(row);
    // The palette changes when the handle is let go, not at each step of a drag, since every
    // widget of the program is repainted for it.
    connect(sliders[i], &QSlider::sliderReleased, this, &MainWindow::applySliders);
  }
  w_.coloursDefault = new QPushButton(u8(texts::kSlidersDefault));
  connect(w_.coloursDefault, &QPushButton::clicked, this, &MainWindow::resetColours);
  layout->addWidget(w_.coloursDefault);
  return panel;
}

// The function menu uses the same numbers 1 to 6 as the toolbar, so both end in
// runToolbarCommand(). The system menu is not put in the menu bar; the tray icon shows it.
void MainWindow::buildMenus() {
  w_.functionMenu = menuBar()->addMenu(u8(texts::kFunctionMenu));
  for (int number = 1; number <= 6; ++number) {
    w_.functionMenu->addAction(u8(texts::kMenuEntries[number - 1]), this, [this, number] { runToolbarCommand(number); });
  }
  w_.systemMenu = new QMenu(u8(texts::kSystemMenu), this);
  w_.systemMenu->addAction(u8(texts::kShowMainWindow), this, [this] {
    showNormal();
    raise();
    activateWindow();
  });
  // Goes to the question directly: close() would only hide the window while the tray icon is
  // there.
  w_.systemMenu->addAction(u8(texts::kQuitProgram), this, &MainWindow::askQuit);
}

void MainWindow::buildTray() {
  tray_ = new QSystemTrayIcon(windowIcon(), this);
  w_.tray = tray_;
  tray_->setToolTip(windowTitle());
  tray_->setContextMenu(w_.systemMenu);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Most Linux trays send only single clicks.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
      showNormal();
      raise();
      activateWindow();
    }
  });
  // closeEvent() looks at whether the icon is visible, so this line also decides whether closing
  // hides the window or asks about quitting.
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

// The event is refused in both cases, so closing by itself does not end the program; that takes a
// yes to the quit question, which sends quitRequested.
void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing hides the window; the program goes on in the tray. Without a
  // tray there would be no way back, so the quit question comes instead.
  event->ignore();
  if (tray_ != nullptr && tray_->isVisible()) {
    hide();
  } else {
    askQuit();
  }
}

// The reference is good only as long as the window lives.
LogSink& MainWindow::logSink() { return *log_; }

// The page is an index from 0 to 4. The modes are cast to int for it, so the values of CollectMode
// have to match the first three colours.
void MainWindow::showBannerFor(int page) { w_.banner->setStyleSheet(QString::fromLatin1(kBannerStyles[page])); }

void MainWindow::runToolbarCommand(int number) {
  switch (number) {
    case 1: setCollectMode(CollectMode::SingleItem); break;
    case 2: setCollectMode(CollectMode::ListMode); break;
    case 3: setCollectMode(CollectMode::ShopMode); break;
    case 4:
      // The currentChanged handler sets the same banner, but Qt sends that signal only when the
      // tab really changes; set here, the banner is right in either case.
      showBannerFor(3);
      w_.banner->setText(u8(texts::kSettingsBanner));
      w_.tabs->setCurrentIndex(1);
      break;
    case 5:
      showBannerFor(4);
      w_.banner->setText(QString());
      w_.tabs->setCurrentIndex(2);
      break;
    case 6: askQuit(); break;
    default: break;
  }
}

void MainWindow::setCollectMode(CollectMode mode) {
  // Worked out before mode_ is overwritten, since the answer depends on both the old and the new
  // mode.
  const Text box = boxTextAfterModeChange(mode_, mode, fromQ(w_.addressBox->text()), buffer_.empty());
  mode_ = mode;
  // mode_ is already the new one here, so the currentChanged handler, if it runs, paints the new
  // mode's banner. With the tab already open it does not run, and the lines below do the work.
  w_.tabs->setCurrentIndex(0);
  showBannerFor(static_cast<int>(mode));
  w_.banner->setText(toQ(modeBannerText(mode)));
  w_.addressCaption->setText(toQ(modeAddressCaption(mode)));
  w_.addressBox->setText(toQ(box));
}

// Counts from the next add on: addToList() copies the buffer to the collector then, and an add
// already under way keeps its own.
void MainWindow::setMultiAddressBuffer(const Text& text) { buffer_ = text; }

// Hands mode, pasted addresses and box text to the worker and locks what must wait. afterAdd()
// takes up the thread when the worker has finished.
void MainWindow::addToList() {
  const Text box = fromQ(w_.addressBox->text());
  // The prompt is no address: a box that shows it is empty.
  if (trim(box).empty() || isAddressPrompt(box) || collect_->busy()) return;
  // The collector may be set up here because busy() was just found false; once start() is called
  // it belongs to the worker.
  collect_->collector().setMode(mode_);
  collect_->collector().setMultiAddressBuffer(buffer_);
  // Kept so that afterAdd() can tell whether the seller saved a new paste while the worker ran.
  bufferAtAdd_ = buffer_;
  // Kept for the hint in afterAdd(), as the box may hold something else by then.
  addBox_ = box;
  // One add at a time: the worker owns the collect state until it is done,
  // and no run starts meanwhile.
  // The seller goes on in the address box: focus must not fall to the next
  // widget when the button it was on turns grey.
  w_.addressBox->setFocus(Qt::OtherFocusReason);
  w_.addToList->setEnabled(false);
  w_.start->setEnabled(false);
  // 清空 waits too: rows still coming would refill the list it emptied.
  w_.clear->setEnabled(false);
  collect_->start(box);
  // If the quit question is open, it now has to mention the listing.
  refreshQuitText();
}

void MainWindow::afterAdd() {
  // The add may have taken a typed address as the paste; a paste the seller
  // saved while it ran is newer and stays.
  if (buffer_ == bufferAtAdd_) buffer_ = collect_->collector().multiAddressBuffer();
  // Gives back the buttons addToList() turned grey. That counts on collect_->busy() being false by
  // the time the runner sends finished.
  applyRunState(parts_.run.state());
  if (collect_->lastOutcome() == AddOutcome::PageRangeDeclined) {
    logText(u8(texts::kLogRangeDeclined));
    return;
  }
  const AddReport& report = collect_->collector().lastReport();
  // Either sign will do: the add stopped at an address, or some addresses stayed unread. The
  // unread ones are then logged one to a line after their count.
  if (!report.stoppedAt.empty() || report.unreadCount > 0) {
    QString stopped = u8(texts::kLogStoppedAt).arg(toQ(report.stoppedAt));
    if (!report.cause.empty()) stopped += u8(texts::kLogStoppedCause).arg(toQ(report.cause));
    logText(stopped);
    if (!report.unread.empty()) {
      logText(u8(texts::kLogUnread).arg(report.unreadCount));
      for (const Text& address : report.unread) logText(u8(texts::kLogUnreadLine).arg(toQ(address)));
    }
  }
  // An address that gave nothing in this mode: say which mode fits it.
  Text tried = report.stoppedAt;
  // In shop mode an item address may give no rows and no stop: tried is then the box text, and
  // modeHintFor() answers with kHintItemInShop. In single-item mode tried stays empty, which gives
  // no hint.
  if (tried.empty() && report.rowsAdded == 0 && mode_ != CollectMode::SingleItem) {
    tried = addBox_;
  }
  if (report.rowsAdded == 0 || !report.stoppedAt.empty()) {
    const QString hint = modeHintFor(mode_, tried);
    if (!hint.isEmpty()) logText(hint);
  }
}

void MainWindow::logText(const QString& line) {
  // One stamped line: a message of several lines is joined.
  QString joined = line;
  // A text of two lines, "a" and "b", goes out as the single line "a b"; the line end is added
  // once, below.
  joined.replace(QLatin1Char('\n'), QLatin1Char(' '));
  logLine(*log_, parts_.clock, fromQ(joined) + "\r\n");
}

// open() returns at once, so the buffer is changed from the saved signal and not after this call.
void MainWindow::openMultiAddressWindow() {
  auto* window = new ui::MultiAddressWindow(toQ(buffer_), this);
  window->setAttribute(Qt::WA_DeleteOnClose);
  connect(window, &ui::MultiAddressWindow::saved, this, [this](const QString& cleaned) {
    buffer_ = fromQ(cleaned);
    // The marker stands in the box for addresses that are kept in buffer_. Saving an empty paste
    // leaves the box as it is.
    if (!buffer_.empty()) w_.addressBox->setText(toQ(kMultiAddressMarker));
  });
  window->open();
}

void MainWindow::choosePackagePath() {
  prompter_->chooseSaveFile(u8(texts::kCsvFilter), QStringLiteral("csv"), [this](std::optional<QString> chosen) {
    if (!chosen) return;
    // Qt gives paths with forward slashes; the core gets the system's own. The name needs its
    // namespace, because this method's name hides the free function.
    const ChosenPackagePath choice = lanshan::choosePackagePath(fromQ(QDir::toNativeSeparators(*chosen)));
    // The box takes the core's text even when the path is refused; the message then says why.
    w_.pathBox->setText(toQ(choice.boxText));
    if (choice.refused) prompter_->message(toQ(choice.title), toQ(choice.message));
  });
}

// Gives -1 when no row is selected. Otherwise the row with the focus counts if it is among the
// selected ones, and failing that the first of the selection. With rows 2 and 5 selected and the
// focus on 5, the answer is 5.
int MainWindow::currentRow() const {
  const QModelIndexList rows = w_.listView->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  const QModelIndex current = w_.listView->selectionModel()->currentIndex();
  if (current.isValid() && w_.listView->selectionModel()->isRowSelected(current.row(), {})) return current.row();
  return rows.first().row();
}

void MainWindow::syncSelectionToList() {
  if (parts_.run.state() != RunState::Idle) return;  // the run marks its own rows
  // Cleared first, so the list's selection becomes exactly the table's and no earlier row stays
  // marked for deletion.
  parts_.list.clearSelection();
  for (const QModelIndex& index : w_.listView->selectionModel()->selectedRows()) parts_.list.selectRow(index.row());
}

void MainWindow::deleteSelectedRows() {
  // Rows still held back are brought in first, so the view's row numbers fit the list when the
  // selection is carried over.
  settle();
  if (parts_.run.state() != RunState::Idle) return;
  syncSelectionToList();
  const int count = static_cast<int>(parts_.list.selection().size());
  if (count == 0) return;
  prompter_->ask(u8(texts::kNoticeTitle), u8(texts::kAskDelete).arg(count), [this](bool yes) {
    // The answer may come long after the question. A run begun in between works on these rows, so
    // the state is checked again.
    if (!yes || parts_.run.state() != RunState::Idle) return;
    parts_.list.deleteSelectedRows();
    settle();
  });
}

void MainWindow::clearList() {
  settle();
  const int count = parts_.list.rowCount();
  // Not while rows are being added: the count asked about would be stale
  // and the rows still coming would fill the list again.
  if (count == 0 || parts_.run.state() != RunState::Idle || collect_->busy()) return;
  prompter_->ask(u8(texts::kNoticeTitle), u8(texts::kAskClear).arg(count), [this](bool yes) {
    if (!yes || parts_.run.state() != RunState::Idle || collect_->busy()) return;
    parts_.list.clearList();
    settle();
  });
}

// A column of 0 or more gives that one cell per row; a negative one gives the whole row, its cells
// joined by tabs. The rows are sorted by number because Qt gives them in no promised order.
QStringList MainWindow::selectedCells(int column) const {
  QModelIndexList rows = w_.listView->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList cells;
  if (rows.isEmpty()) {
    if (currentRow() >= 0) rows.push_back(model_->index(currentRow(), 0));
  }
  for (const QModelIndex& index : rows) {
    if (column >= 0) {
      cells << model_->cellText(index.row(), column);
    } else {
      QStringList line;
      // Covers the item's own columns; the mark for items copied before is left out.
      for (int c = 0; c < kItemColumnCount; ++c) line << model_->cellText(index.row(), c);
      cells << line.join(QLatin1Char('\t'));
    }
  }
  return cells;
}

void MainWindow::copyRowName() { QGuiApplication::clipboard()->setText(selectedCells(kTitleColumn).join('\n')); }

void MainWindow::copyRowAddress() { QGuiApplication::clipboard()->setText(selectedCells(kItemUrlColumn).join('\n')); }

// The -1 asks for whole rows: tabs between cells and a line break between rows, a form that
// spreadsheets split into cells when pasted.
void MainWindow::copySelectedRows() { QGuiApplication::clipboard()->setText(selectedCells(-1).join('\n')); }

// Returning true uses up the key, so the widget does not act on it as well. Events that match
// nothing here go on to the base class.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == w_.listView && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Left to itself, the table would copy only the current cell.
    if (key->matches(QKeySequence::Copy)) {
      copySelectedRows();
      return true;
    }
    // Delete counts only without modifiers, so Shift+Delete does not remove rows.
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
      deleteSelectedRows();
      return true;
    }
  }
  if (watched == w_.logPane && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Tested with & and not ==, so Ctrl+End still counts when another modifier is set, as with the
    // End key of the number pad.
    if (key->key() == Qt::Key_End && (key->modifiers() & Qt::ControlModifier)) {
      followLog();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Sorts a copy of the rows and puts it back into the list in one go. A column of -1 arrives when
// dropSortArrow() takes the arrow away, and is ignored.
void MainWindow::sortList(int column, Qt::SortOrder order) {
  settle();
  if (column < 0 || column > ui::kMarkColumn || collect_->busy() || parts_.run.state() != RunState::Idle) return;
  std::vector<ItemListRow> rows = parts_.list.rows();
  const bool numeric = column == kPriceColumn || column == kItemIdColumn;
  // Equal rows keep their order: sorted by title and then by price, rows of the same price stay in
  // title order.
  std::stable_sort(rows.begin(), rows.end(),
                   [this, column, numeric, order](const ItemListRow& a, const ItemListRow& b) {
                     // Descending swaps the two rows instead of negating the result. Negated, two
                     // equal rows would each come before the other, and std::stable_sort must not
                     // be given such an order.
                     const ItemListRow& x = order == Qt::AscendingOrder ? a : b;
                     const ItemListRow& y = order == Qt::AscendingOrder ? b : a;
                     // By the mark: rows copied before come together, first when ascending.
                     if (column == ui::kMarkColumn) return model_->isCopied(x.itemId) && !model_->isCopied(y.itemId);
                     if (numeric) return cellNumber(x.cell(column)) < cellNumber(y.cell(column));
                     return QString::localeAwareCompare(toQ(x.cell(column)), toQ(y.cell(column))) < 0;
                   });
  // The rows put back may reach the model as inserted ones, and dropSortArrow() would then remove
  // the arrow just clicked. The flag has to stay up until settle() has passed them on.
  sorting_ = true;
  parts_.list.replaceRows(std::move(rows));
  parts_.list.refreshCount();
  settle();
  sorting_ = false;
}

void MainWindow::showCopied(const ui::CopiedLookup::Answer& answer) {
  if (answer.result.ok) {
    // A good answer rearms the notice, so a later failure is logged again.
    historyUnusableSaid_ = false;
    model_->markCopied(answer.copied);
    return;
  }
  // Said once until the history serves again; the list goes on unmarked.
  if (historyUnusableSaid_) return;
  historyUnusableSaid_ = true;
  logText(u8(texts::kLogHistoryUnusable).arg(QString::fromStdString(answer.result.error)));
}

// A running timer is not started again. Rows that come in without a break are thus saved about
// every 800 ms, instead of the save being put off until they end.
void MainWindow::listChanged() {
  listDirty_ = true;
  if (!listSaveTimer_->isActive()) listSaveTimer_->start();
}

// Called by the timer and by the destructor. The flag goes down before the write, so after a
// failed write the next try comes with the next change of the list.
void MainWindow::saveListNow() {
  if (!listDirty_) return;
  listDirty_ = false;
  listSaveTimer_->stop();
  std::string error;
  if (writeListFile(savedListPath(parts_.programFolder), parts_.list.rows(), &error)) {
    listSaveFailed_ = false;
  } else if (!listSaveFailed_) {
    listSaveFailed_ = true;  // said once until it works again
    logText(u8(texts::kLogListSaveFailed).arg(QString::fromStdString(error)));
  }
}

void MainWindow::countChanged(const QString& text) {
  w_.count->setText(text);
  // A text that is no number gives 0 and so counts as within the limit.
  const int count = text.toInt();
  if (count > kMaxRunRows) {
    w_.count->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    // Said once for each time the limit is passed: 1001 rows log the line, 1002 do not, and going
    // back to 1000 rearms it.
    if (!overLimitSaid_) {
      overLimitSaid_ = true;
      logText(u8(texts::kLogTooManyRows).arg(count));
    }
  } else {
    w_.count->setStyleSheet(QString());
    overLimitSaid_ = false;
  }
}

// The anchor is used only when the help tab is a text browser. With a web view the cast gives
// null, and just the tab is opened.
void MainWindow::showHelp(const QString& anchor) {
  w_.tabs->setCurrentIndex(2);
  if (auto* browser = qobject_cast<QTextBrowser*>(w_.helpView); browser != nullptr && !anchor.isEmpty()) {
    browser->scrollToAnchor(anchor);
  }
}

void MainWindow::dropSortArrow() {
  if (sorting_) return;
  QHeaderView* header = w_.listView->horizontalHeader();
  // Does nothing when no arrow is shown. Setting -1 also sends sortIndicatorChanged, which
  // sortList() ignores.
  if (header->sortIndicatorSection() >= 0 && header->sortIndicatorSection() <= ui::kMarkColumn) {
    header->setSortIndicator(-1, header->sortIndicatorOrder());
  }
}

// An opener given in parts_ takes the place of the desktop's. False means that nothing opened the
// address, and the callers tell the seller so.
bool MainWindow::openExternal(const QUrl& url) {
  return parts_.openUrl ? parts_.openUrl(url) : QDesktopServices::openUrl(url);
}

void MainWindow::openRowInBrowser() {
  const QString address = model_->cellText(currentRow(), kItemUrlColumn);
  if (address.isEmpty()) return;
  if (!openExternal(QUrl(address))) prompter_->message(u8(texts::kNoticeTitle), u8(texts::kNoBrowser).arg(address));
}

void MainWindow::openListInSheet() {
  // One fixed name in the program's folder, so each use replaces the sheet of the one before.
  const std::filesystem::path path = parts_.programFolder / "temp.xlsx";
  const QString shown = QString::fromStdString(utf8OfPath(path));
  std::string error;
  if (!writeListSheet(path, parts_.list.rows(), &error)) {
    prompter_->message(u8(texts::kNoticeTitle), u8(texts::kSheetWriteFailed).arg(shown, QString::fromStdString(error)));
    return;
  }
  if (!openExternal(QUrl::fromLocalFile(shown))) {
    prompter_->message(u8(texts::kNoticeTitle), u8(texts::kSheetNoProgram).arg(shown));
  }
}

void MainWindow::exportList() {
  if (parts_.list.rowCount() == 0) return;
  prompter_->chooseSaveFile(u8(texts::kListFilter), QStringLiteral("txt"), [this](std::optional<QString> chosen) {
    if (!chosen) return;
    // The rows are read when the answer comes, so the file holds the list as it is then.
    if (writeListFile(pathFromUtf8(chosen->toStdString()), parts_.list.rows())) {
      prompter_->message(u8(texts::kInfoTitle), u8(texts::kListExported));
    } else {
      prompter_->message(u8(texts::kInfoTitle), u8(texts::kListExportFailed));
    }
  });
}

void MainWindow::importList() {
  prompter_->chooseOpenFile(u8(texts::kListFilter), [this](std::optional<QString> chosen) {
    if (!chosen) return;
    // Read into a list of its own first: a file that gives no rows (a file
    // of plain addresses, a wrong file) must not wipe the list.
    ItemList read;
    const ListImport imported = importListFile(pathFromUtf8(chosen->toStdString()), read);
    // Two failures are told apart: a file that would not open, and one that opened but gave no
    // rows. Both leave the list as it was.
    if (!imported.opened) {
      prompter_->message(u8(texts::kKindNoticeTitle), u8(texts::kListImportFailed));
      return;
    }
    if (imported.rows == 0) {
      prompter_->message(u8(texts::kKindNoticeTitle), u8(texts::kImportNoRows).arg(imported.skippedLines));
      return;
    }
    // The imported rows take the place of the list; they are not added to it.
    parts_.list.replaceRows(read.rows());
    parts_.list.refreshCount();
    settle();
    // Called by name because only inserted rows are connected to it; a list that reaches the model
    // as a reset would keep an arrow that no longer holds.
    dropSortArrow();
    if (imported.skippedLines > 0) {
      prompter_->message(u8(texts::kKindNoticeTitle),
                         u8(texts::kImportPartly).arg(imported.rows).arg(imported.skippedLines));
    } else {
      prompter_->message(u8(texts::kKindNoticeTitle), u8(texts::kListImported));
    }
  });
}

void MainWindow::openLoginWindow() {
  // An empty reason means that login can be used; any other text is shown as it is.
  if (const QString reason = loginUnavailableReason(); !reason.isEmpty()) {
    prompter_->message(u8(texts::kNoticeTitle), reason);
    return;
  }
  auto* window = new LoginWindow(toQ(parts_.services.login_page), parts_.cookies, parts_.browser, this);
  window->open();
}

// Goes through the reasons to refuse, one after another, before anything is changed. Two ways lead
// out and come back later: reading the credentials calls this method again, and the login window
// leads on to beginRun().
void MainWindow::startRun() {
  settle();
  if (parts_.run.state() != RunState::Idle || collect_->busy() || checkingCredentials_) return;
  if (parts_.list.rowCount() == 0) return;
  // A refused start changes nothing: the default path (and its folder) is
  // made only when the run is about to begin.
  if (parts_.list.rowCount() > kMaxRunRows) {
    prompter_->message(u8(texts::kNoticeTitle), u8(texts::kTooManyRows));
    showHelp(QString::fromLatin1(kHelpAnchorLimit));
    return;
  }
  // Unreadable options stop the run before it starts, and the refusal is both logged and shown.
  if (!settingsPage_->optionsUnreadable().empty()) {
    const QString refusal = u8(texts::kOptionsUnreadable).arg(QString::fromStdString(settingsPage_->optionsUnreadable()));
    logText(QStringLiteral("  ") + refusal);
    prompter_->message(u8(texts::kNoticeTitle), refusal);
    return;
  }
  if (parts_.credentials != nullptr && !parts_.credentials->problem().isEmpty()) {
    // The source may have been put right since the last try: read it again
    // before refusing.
    checkingCredentials_ = true;
    parts_.credentials->reload([this] {
      checkingCredentials_ = false;
      const QString problem = parts_.credentials->problem();
      settingsPage_->showCredentialState(problem, parts_.credentials->place());
      if (problem.isEmpty()) {
        logText(u8(texts::kLogCredentialsLoaded));
        // Starts over from the top, since the list or the run may have changed during the reading.
        // With the problem now gone, the second pass does not come back here.
        startRun();
        return;
      }
      logText(u8(texts::kLogCredentials).arg(problem));
      prompter_->message(u8(texts::kNoticeTitle), problem);
    });
    return;
  }
  // The login window comes first, so nothing of the list changes and no
  // start line is written before the seller has logged in.
  if (settingsPage_->model().sssx) {
    // When the login cannot be offered, the run is refused outright instead of starting without
    // it.
    if (!loginUnavailableReason().isEmpty()) {
      logText(QStringLiteral("  ") + u8(texts::kLoginRunRefused));
      prompter_->message(u8(texts::kNoticeTitle), u8(texts::kLoginRunRefused));
      return;
    }
    auto* window = new LoginWindow(toQ(parts_.services.login_page), parts_.cookies, parts_.browser, this);
    // finished is sent whether the dialog is accepted or rejected, so beginRun() follows in both
    // cases.
    connect(window, &QDialog::finished, this, &MainWindow::beginRun);
    window->open();
  } else {
    beginRun();
  }
}

// Fills in a path if none was chosen, resets the counters and the clock, and launches. If the
// launch is refused, each of these is put back.
void MainWindow::beginRun() {
  // The login window may have been open for a while, so the state is checked once more.
  if (parts_.run.state() != RunState::Idle) return;
  pathFilledForRun_ = false;
  bool madeFolder = false;
  std::filesystem::path defaultFolder;
  if (w_.pathBox->text() == u8(texts::kPathPrompt)) {
    // defaultCsvPath makes the folder; a refused run takes it away again
    // when it made it and nothing went into it.
    defaultFolder = parts_.desktopFolder / pathFromUtf8(kDefaultPackageFolder);
    std::error_code ignored;
    // Asked before defaultCsvPath() makes the folder, or the answer would always be no.
    // symlink_status looks at the name itself, so even a link that leads nowhere counts as already
    // there.
    madeFolder = !std::filesystem::exists(std::filesystem::symlink_status(defaultFolder, ignored));
    w_.pathBox->setText(QString::fromStdString(utf8OfPath(defaultCsvPath(parts_.clock, parts_.desktopFolder))));
    pathFilledForRun_ = true;
  }
  // The state is still Idle, so the view's change goes through to the list; the list is cleared as
  // well, because from here on the run marks its own rows.
  w_.listView->clearSelection();
  parts_.list.clearSelection();
  const int total = parts_.run.prepare(fromQ(w_.pathBox->text()));
  // The clock must be valid before showProgress() asks runMillis(). It is restarted right before
  // the launch, so getting ready does not count towards the pace.
  runTimer_.start();
  pausedMillis_ = 0;
  pauseTimer_.invalidate();
  // Both must be set before showProgress(): with runShown_ down it would draw the final bar, and
  // with an earlier run's final_ still known it would return at once.
  runShown_ = true;
  final_ = FinalCounts{};
  showProgress({0, total, 0});
  runTimer_.restart();
  if (!parts_.run.launch()) {
    // Refused (it said why): the window is as it was before the click.
    runShown_ = false;
    // An invalid timer means that there was no run. runMillis() then gives -1, and a late tick is
    // not taken for the end of one.
    runTimer_.invalidate();
    lastProgress_ = RunProgress{};
    w_.progress->setRange(0, 1);
    w_.progress->setValue(0);
    w_.progress->setFormat(QString());
    if (pathFilledForRun_) {
      w_.pathBox->setText(u8(texts::kPathPrompt));
      pathFilledForRun_ = false;
      std::error_code ignored;
      // Removed only if this start made it and it is still empty; a folder that was there before
      // stays.
      if (madeFolder && std::filesystem::is_empty(defaultFolder, ignored)) {
        std::filesystem::remove(defaultFolder, ignored);
      }
    }
  }
  applyRunState(parts_.run.state());
}

// The time spent working, without the pauses. After 60 s with 10 s of earlier pauses and 5 s in
// the present one it gives 45000. Without a run it gives -1.
long long MainWindow::runMillis() const {
  if (!runTimer_.isValid()) return -1;
  long long paused = pausedMillis_;
  if (pauseTimer_.isValid()) paused += pauseTimer_.elapsed();
  return std::max(0LL, runTimer_.elapsed() - paused);
}

void MainWindow::togglePause() {
  parts_.run.togglePause();
  // Shown at once, without waiting for the queued event. The event brings the same state again,
  // which does no harm.
  applyRunState(parts_.run.state());
}

void MainWindow::stopRun() {
  prompter_->askStop([this](lanshan::StopAnswer answer) {
    // Cancel leaves the run going; any other answer goes to the run, which decides from it how to
    // stop.
    if (answer == lanshan::StopAnswer::Cancel) return;
    parts_.run.stop(answer);
    applyRunState(parts_.run.state());
  });
}

// The one place that fits buttons, pause clock and bar to the state. It may be called again with
// the same state: the tests on the pause timer keep a pause from being started or added twice.
void MainWindow::applyRunState(RunState state) {
  const bool idle = state == RunState::Idle;
  // The time a run stands paused does not count towards its pace.
  if (state == RunState::Paused && !pauseTimer_.isValid()) {
    pauseTimer_.start();
  } else if (state != RunState::Paused && pauseTimer_.isValid()) {
    pausedMillis_ += pauseTimer_.elapsed();
    pauseTimer_.invalidate();
  }
  // Start, add and clear wait for a running add as well as for the run, so the end of one does not
  // unlock them while the other still goes on.
  w_.start->setEnabled(idle && !collect_->busy());
  w_.pause->setEnabled(!idle);
  w_.stop->setEnabled(!idle);
  w_.pause->setText(u8(state == RunState::Paused ? texts::kResume : texts::kPause));
  w_.addToList->setEnabled(idle && !collect_->busy());
  w_.importList->setEnabled(idle);
  w_.changePath->setEnabled(idle);
  w_.listView->setEnabled(idle);
  w_.deleteRows->setEnabled(idle);
  w_.clear->setEnabled(idle && !collect_->busy());
  // Up from beginRun() to the first Idle after it, so the final bar is drawn once here and later
  // idle calls leave it alone.
  if (runShown_) {
    if (idle) {
      // The run is over: the bar keeps its final counts.
      runShown_ = false;
      showFinalBar();
    } else {
      showProgress(lastProgress_);
    }
  }
  refreshQuitText();
}

void MainWindow::showFinalBar() {
  // After the run: what it came to, not a bar frozen half-way. The run's
  // own report, when it came, gives the counts and how it ended.
  const RunProgress& last = lastProgress_;
  // A total of 0 would give the range 0 to 0, which Qt draws as a busy bar; at least 1 avoids
  // that. The value is held within the same bound.
  w_.progress->setRange(0, std::max(1, last.total));
  w_.progress->setValue(std::min(last.done, std::max(1, last.total)));
  // Until the report comes, the counts have to decide: 37 of 50 done is taken as stopped, 50 of 50
  // as finished.
  const bool stopped = final_.known ? final_.stopped : last.done < last.total;
  QString text = u8(stopped ? texts::kProgressStopped : texts::kProgressFinished)
                     .arg(last.done)
                     .arg(last.total)
                     .arg(last.failures);
  if (final_.cutOff > 0) text += u8(texts::kProgressCutOff).arg(final_.cutOff);
  w_.progress->setFormat(text);
  w_.progress->setStyleSheet(QString());
}

void MainWindow::showProgress(const RunProgress& progress) {
  // Counters read after the run's report came (a tick queued before its
  // end included) are not its final word: the report is.
  if (final_.known) return;
  // quitText() quotes these counts, so they are stored before the question is refreshed.
  lastProgress_ = progress;
  refreshQuitText();
  w_.progress->setRange(0, std::max(1, progress.total));
  w_.progress->setValue(std::min(progress.done, std::max(1, progress.total)));
  const RunState state = parts_.run.state();
  // A tick that comes after the run went idle but before its report: the final bar is drawn again
  // with the newer counts.
  if (!runShown_ && state == RunState::Idle && runTimer_.isValid()) {
    showFinalBar();
    return;
  }
  // While paused there is no time left to show; the bar turns grey and keeps its counts.
  if (state == RunState::Paused) {
    w_.progress->setFormat(u8(texts::kProgressPaused).arg(progress.done).arg(progress.total).arg(progress.failures));
    w_.progress->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #9aa3ab; }"));
    return;
  }
  // A negative answer means that no estimate can be given yet, and the text then goes without a
  // time.
  const int left = secondsLeft(progress.done, progress.total, runMillis());
  if (left < 0) {
    w_.progress->setFormat(u8(texts::kProgressNoEstimate).arg(progress.done).arg(progress.total).arg(progress.failures));
  } else {
    // Minutes and two-digit seconds: 125 s gives "2:05". Long runs go on in minutes, so 3700 s
    // gives "61:40".
    const QString time = QStringLiteral("%1:%2").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
    w_.progress->setFormat(
        u8(texts::kProgressFormat).arg(progress.done).arg(progress.total).arg(progress.failures).arg(time));
  }
  if (progress.failures > 0) {
    w_.progress->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #d9822b; }"));
  } else {
    w_.progress->setStyleSheet(QString());
  }
}

void MainWindow::runFinished(const RunSummary& summary) {
  int cutOff = 0;
  // failedCount includes the items cut off by the stop; they are taken out here. With 5 failed and
  // 2 of them cut off, failed is 3.
  for (const FailedItem& f : summary.failures) cutOff += f.cutOff ? 1 : 0;
  const int failed = summary.failedCount - cutOff;
  // From now on showProgress() returns at once, so ticks still in the queue cannot overwrite the
  // report's counts.
  final_ = FinalCounts{true, summary.end != RunEnd::Completed, cutOff};
  // Done means ended one way or another: 40 written, 3 failed and 4 skipped make 47. Items cut off
  // are left out.
  lastProgress_ = RunProgress{summary.successCount + failed + summary.skippedCount, summary.total, failed};
  // If Idle came first, the bar was drawn from the last tick and is drawn again with the report.
  // Otherwise applyRunState() draws it when Idle arrives.
  if (!runShown_) showFinalBar();
  if (summary.end == RunEnd::StoppedDiscarded) logText(u8(texts::kLogStoppedNothingWritten));
  if (summary.packageWritten) showCompletion(summary);
}

void MainWindow::showCompletion(const RunSummary& summary) {
  // With the prompt back, a next run without a chosen path gets a new default path from
  // beginRun().
  w_.pathBox->setText(u8(texts::kPathPrompt));
  // A completed run empties the pasted addresses; a stop leaves them.
  if (summary.end == RunEnd::Completed) buffer_.clear();
  if (mode_ == CollectMode::SingleItem && w_.addressBox->text() == toQ(kMultiAddressMarker)) {
    w_.addressBox->setText(toQ(addressPrompt(mode_, true)));
  }
  // Filled by position, so a change in the order of the struct's fields has to be followed here.
  // The failed count still includes the items cut off; the loop below moves them over.
  ui::CompletionCounts counts{
      summary.total, summary.successCount, summary.failedCount, summary.notStarted, {}, summary.skippedCount, {}};
  counts.stopped = summary.end != RunEnd::Completed;
  for (const FailedItem& f : summary.failures) {
    // The step and its colon appear only when a step is known; otherwise the cause follows the
    // title directly.
    const Text step = f.step.empty() ? Text() : f.step + "："_gbk;
    counts.failures << toQ(f.row.itemId + " " + f.row.title + "："_gbk + step + f.cause);
    // Cut off by the stop: listed with the rest, counted apart.
    if (f.cutOff) {
      --counts.failed;
      ++counts.cutOff;
    }
  }
  // A long list of skipped items is named in part: the log names them all.
  constexpr std::size_t kMostNamedSkips = 30;
  // With 45 skipped items 30 are named, while the count passed above still says 45.
  for (std::size_t i = 0; i < summary.skipped.size() && i < kMostNamedSkips; ++i) {
    const SkippedItem& skip = summary.skipped[i];
    counts.skippedItems << toQ(skip.row.itemId + " " + skip.row.title + "："_gbk + skip.reason);
  }
  auto* window = new ui::CompletionWindow(counts, QString::fromStdString(utf8OfPath(summary.rootFolder)),
                                          toQ(parts_.services.failure_help_page), toQ(parts_.services.upload_help_page),
                                          this, [this](const QUrl& url) { return openExternal(url); });
  // The window may be hidden in the tray or lie behind the others, so it is brought back for the
  // help tab to be seen.
  connect(window, &ui::CompletionWindow::localHelpRequested, this, [this](const QString& section) {
    showHelp(section);
    showNormal();
    raise();
  });
  connect(window, &ui::CompletionWindow::openFailed, this,
          [this](const QString& text) { prompter_->message(u8(texts::kNoticeTitle), text); });
  window->show();
}

// A hue slider at 211 gives a shift of 30; all three in the middle give 0, 0, 0.
void MainWindow::applySliders() {
  const int hue = w_.hue->value() - 181;
  const int saturation = w_.saturation->value() - 101;
  const int brightness = w_.brightness->value() - 101;
  QApplication::setPalette(ui::shiftedPalette(basePalette_, hue, saturation, brightness));
}

QString MainWindow::quitText() const {
  if (parts_.run.state() != RunState::Idle) {
    return u8(texts::kQuitDuringRun).arg(lastProgress_.done).arg(lastProgress_.total);
  }
  // collect_ is null until the constructor has made it and again once the destructor has reset it,
  // so it is tested first.
  if (collect_ && collect_->busy()) return u8(texts::kQuitDuringListing).arg(parts_.list.rowCount());
  return {};
}

void MainWindow::refreshQuitText() {
  // An open question says what is true now: a run or a listing that ended
  // meanwhile is no longer mentioned.
  if (quitDialog_) quitDialog_->setText(quitText());
}

// Does not wait for the answer: a run goes on behind the question, and refreshQuitText() keeps its
// text true. Quitting itself is left to whoever listens to quitRequested.
void MainWindow::askQuit() {
  auto* dialog = new ui::QuitDialog(this, quitText());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, &MainWindow::quitRequested);
  quitDialog_ = dialog;
  dialog->open();
}

// Offers to finish the package that an interrupted run left in its journal. Nothing is asked when
// there is no journal, when it cannot be read or when it holds no rows.
void MainWindow::offerRecovery() {
  const std::optional<std::filesystem::path> journal = leftOverJournal(parts_.programFolder);
  if (!journal) return;
  const std::optional<JournalContents> contents = readJournal(*journal);
  if (!contents || contents->rows == 0) return;
  const QString journalShown = QString::fromStdString(utf8OfPath(*journal));
  prompter_->ask(u8(texts::kNoticeTitle),
                 u8(texts::kAskRecover).arg(contents->rows).arg(QString::fromStdString(utf8OfPath(contents->csvPath))),
                 [this, path = *journal, journalShown](bool yes) {
                   if (!yes) {
                     markRunEnded(parts_.programFolder);  // asked once; the journal stays for lanshan-cli recover
                     return;
                   }
                   const Recovery recovery = recoverJournal(parts_.programFolder, path, {}, live_.current());
                   const QString csv = QString::fromStdString(utf8OfPath(recovery.csvPath));
                   QString text;
                   if (recovery.written) {
                     text = u8(texts::kRecovered).arg(csv);
                     logText(u8(texts::kLogRecovered).arg(recovery.itemIds.size()).arg(csv));
                     // The written rows leave the list, as at the end of a run, one
                     // row for each row of the package, and count as copied.
                     settle();
                     std::vector<ItemListRow> rows = parts_.list.rows();
                     // A multiset, because an id may occur more than once. With an id three times
                     // in the list and twice in the package, two rows go and the last one stays.
                     std::unordered_multiset<Text> written(recovery.itemIds.begin(), recovery.itemIds.end());
                     std::vector<ItemListRow> kept;
                     kept.reserve(rows.size());
                     int removed = 0;
                     for (ItemListRow& row : rows) {
                       const auto found = written.find(row.itemId);
                       if (found != written.end()) {
                         // Erases the one entry found; erasing by id would use up all its copies
                         // at once.
                         written.erase(found);
                         ++removed;
                       } else {
                         kept.push_back(std::move(row));
                       }
                     }
                     // With no match the list is not replaced, so the view keeps its selection and
                     // nothing is marked for saving.
                     if (removed > 0) {
                       parts_.list.replaceRows(std::move(kept));
                       parts_.list.refreshCount();
                       settle();
                     }
                     model_->markCopied(std::unordered_set<Text>(recovery.itemIds.begin(), recovery.itemIds.end()));
                     logText(u8(texts::kLogRecoveredRemoved).arg(removed));
                     if (!recovery.historyError.empty()) {
                       logText(u8(texts::kLogHistoryUnusable).arg(QString::fromStdString(recovery.historyError)));
                     }
                   } else {
                     text = u8(texts::kRecoverFailed).arg(QString::fromStdString(recovery.error));
                     logText(u8(texts::kLogRecoverFailed).arg(QString::fromStdString(recovery.error), journalShown));
                   }
                   // Added to the text after success and after failure alike, since the journal
                   // may be kept in either case.
                   if (recovery.journalKept) {
                     text += u8(texts::kRecoverJournalKept).arg(recovery.skippedBytes).arg(journalShown);
                   }
                   prompter_->message(u8(texts::kNoticeTitle), text);
                 });
}

void MainWindow::showVersionNotice() {
  auto* box =
      new QMessageBox(QMessageBox::Information, u8(texts::kNoticeTitle), toQ(kNewVersionNotice), QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("versionNotice"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  // Over the middle of the window, and whole on its screen: a window just
  // shown may not have its final place yet when the box places itself, and
  // the box takes its final size once it is shown.
  const auto place = [this, box] {
    // The frame's size is used, so the title bar and borders stay on the screen too.
    QRect at(QPoint(0, 0), box->frameGeometry().size());
    at.moveCenter(frameGeometry().center());
    if (const QScreen* screen = this->screen()) {
      const QRect room = screen->availableGeometry();
      // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a box
      // 400 wide may start at 1520 at most. std::clamp needs a low end no greater than the high
      // one; the inner max sees to that and puts a box wider than the screen at the left edge.
      at.moveLeft(std::clamp(at.left(), room.left(), std::max(room.left(), room.right() + 1 - at.width())));
      at.moveTop(std::clamp(at.top(), room.top(), std::max(room.top(), room.bottom() + 1 - at.height())));
    }
    box->move(at.topLeft());
  };
  place();
  // Placed a second time once the event loop runs again and the sizes have settled. With box as
  // the context, the call is dropped if the box is closed before.
  QTimer::singleShot(0, box, place);
}

// setValue() does not send sliderReleased, so applySliders() stays out of it and the palette is
// set here directly.
void MainWindow::resetColours() {
  w_.hue->setValue(181);
  w_.saturation->setValue(101);
  w_.brightness->setValue(101);
  // The colours the program started with, exactly.
  QApplication::setPalette(basePalette_);
}

void MainWindow::followLog() {
  // Moves the cursor as well as the bar, so that keys pressed in the pane go on from the newest
  // line.
  w_.logPane->moveCursor(QTextCursor::End);
  QScrollBar* bar = w_.logPane->verticalScrollBar();
  bar->setValue(bar->maximum());
  updateLogFollow();
}

void MainWindow::updateLogFollow() {
  const QScrollBar* bar = w_.logPane->verticalScrollBar();
  // Hidden at the bottom, and also when the whole log fits, since value and maximum are then
  // equal.
  w_.logFollow->setVisible(bar->value() < bar->maximum());
}

// Runs when the reload asked for by a save is done. An empty problem means that the credentials
// can be used; page, log and message are then all told the same result.
void MainWindow::credentialsChecked(const QString& savedTitle, const QString& savedMessage) {
  const QString problem = parts_.credentials->problem();
  const QString place = parts_.credentials->place();
  settingsPage_->showCredentialState(problem, place);
  logText(problem.isEmpty() ? u8(texts::kLogCredentialsLoaded) : u8(texts::kLogCredentials).arg(problem));
  // One answer to "保存配置": what was saved, and whether the credentials serve.
  const QString state = problem.isEmpty() ? u8(texts::kCredentialsReady).arg(place) : problem;
  const QString text = savedMessage.isEmpty() ? state : savedMessage + QStringLiteral("\n\n") + state;
  // The saved title is used only when all went well, so a problem does not appear under a heading
  // that tells of success.
  prompter_->message(problem.isEmpty() && !savedTitle.isEmpty() ? savedTitle : u8(texts::kNoticeTitle), text);
}

// Brings held-back rows and log lines out now instead of at their own time. Flushing the model can
// send rowsInserted, so the arrow, the count and the save timer may change during this call.
void MainWindow::settle() {
  // Rows first: what the window logs about them then comes with the log.
  model_->flush();
  log_->flush();
}

}  // namespace lanshan::app
