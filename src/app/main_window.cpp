#include "app/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#ifdef LANSHAN_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

#include "app/collect_runner.h"
#include "app/cookie_bridge.h"
#include "app/login_window.h"
#include "app/settings_page.h"
#include "app/settings_store.h"
#include "app/sheet_export.h"
#include "app/window_log.h"
#include "itemlist/list_file.h"
#include "package/package_writer.h"
#include "text/clock.h"
#include "ui/address_box.h"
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

constexpr int kMaxRunRows = 1000;

// The banner strip's colour per page: the three modes, settings, help.
const char* const kBannerStyles[5] = {
    "background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #1e5f99, stop:1 #5fa8e0); color: white;",
    "background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #1f7a5a, stop:1 #5fc79d); color: white;",
    "background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #8a4b14, stop:1 #e0a35f); color: white;",
    "background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #5b3f8c, stop:1 #a38ad6); color: white;",
    "background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #44515e, stop:1 #9aa8b5); color: white;",
};

QString localPage(const QString& title) {
  return QStringLiteral(
             "<html><body style='font-family:sans-serif'><h3>%1</h3>"
             "<p>%2</p></body></html>")
      .arg(u8(texts::kWindowTitle), title);
}

// A browser panel on `address`, or a page of ours when there is none.
QWidget* browserPanel(const Text& address, const QString& fallbackText) {
#ifdef LANSHAN_HAVE_WEBENGINE
  if (!address.empty()) {
    auto* view = new QWebEngineView;
    // A site that cannot be reached gives way to the page of our own.
    QObject::connect(view, &QWebEngineView::loadFinished, view, [view, fallbackText](bool ok) {
      if (!ok && view->url().scheme() != QLatin1String("data")) view->setHtml(localPage(fallbackText));
    });
    view->load(QUrl(toQ(address)));
    return view;
  }
#endif
  auto* browser = new QTextBrowser;
  browser->setOpenExternalLinks(true);
  if (address.empty()) {
    browser->setHtml(localPage(fallbackText));
  } else {
    browser->setHtml(QStringLiteral("<p><a href=\"%1\">%1</a></p>").arg(toQ(address).toHtmlEscaped()));
  }
  return browser;
}

QIcon toolbarIcon(QStyle* style, int number) {
  static const QStyle::StandardPixmap pixmaps[6] = {
      QStyle::SP_FileIcon,          QStyle::SP_FileDialogListView, QStyle::SP_DirHomeIcon,
      QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogHelpButton, QStyle::SP_DialogCloseButton};
  return style->standardIcon(pixmaps[number - 1]);
}

}  // namespace

PackagePathChoice choosePackagePathFor(const QString& chosen) {
  PackagePathChoice choice;
  choice.boxText = chosen;
  if (!chosen.contains(QLatin1Char('.'))) choice.boxText += QStringLiteral(".csv");
  const qsizetype slash = std::max(choice.boxText.lastIndexOf(QLatin1Char('/')),
                                   choice.boxText.lastIndexOf(QLatin1Char('\\')));
  choice.rootFolder = choice.boxText.left(slash + 1);
  const QString fileName = choice.boxText.mid(slash + 1);
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  choice.packageName = dot < 0 ? QString() : fileName.left(dot);
  if (choice.packageName.isEmpty()) {
    choice.refused = true;
    choice.boxText.clear();
  }
  return choice;
}

LiveOptions WindowLiveSettings::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_;
}

void WindowLiveSettings::set(const LiveOptions& options) {
  std::lock_guard<std::mutex> lock(mutex_);
  options_ = options;
}

MainWindow::MainWindow(MainWindowParts parts, QWidget* parent) : QMainWindow(parent), parts_(std::move(parts)) {
  if (parts_.prompter == nullptr) {
    ownPrompter_ = std::make_unique<ui::DialogPrompter>(this);
    prompter_ = ownPrompter_.get();
  } else {
    prompter_ = parts_.prompter;
  }
  setWindowTitle(u8(texts::kWindowTitle));
  setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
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
  w_.tabs->addTab(buildCollectTab(), u8(texts::kTabCollect));
  settingsPage_ = new SettingsPage(parts_.settings, *prompter_);
  w_.tabs->addTab(settingsPage_, u8(texts::kTabSettings));
  w_.tabs->addTab(browserPanel(parts_.services.help_page, u8(texts::kTabHelp)), u8(texts::kTabHelp));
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
  buildMenus();
  buildTray();

  connect(settingsPage_, &SettingsPage::changed, this,
          [this] { live_.set(parts_.settings.live(settingsPage_->model())); });

  collect_ = std::make_unique<CollectRunner>(parts_.list, parts_.pages, *log_, parts_.clock, parts_.services, this);
  connect(collect_.get(), &CollectRunner::finished, this, [this] {
    buffer_ = collect_->collector().multiAddressBuffer();
    w_.addToList->setEnabled(parts_.run.state() == RunState::Idle);
  });

  RunEvents events;
  QPointer<MainWindow> self(this);
  events.stateChanged = [self](RunState state) {
    QMetaObject::invokeMethod(self.data(), [self, state] { if (self) self->applyRunState(state); }, Qt::QueuedConnection);
  };
  events.progress = [self](const RunProgress& progress) {
    QMetaObject::invokeMethod(self.data(), [self, progress] { if (self) self->showProgress(progress); },
                              Qt::QueuedConnection);
  };
  events.packageWritten = [self](const RunResult& result) {
    QMetaObject::invokeMethod(self.data(), [self, result] { if (self) self->showCompletion(result); },
                              Qt::QueuedConnection);
  };
  parts_.run.setEvents(std::move(events));

  setCollectMode(CollectMode::SingleItem);
  w_.addressBox->setText(toQ(addressPrompt(CollectMode::SingleItem, true)));
  applyRunState(RunState::Idle);

  // 900 wide, 700 high, but never more than the screen leaves.
  QSize size(900, 700);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize room = screen->availableSize() - QSize(0, 40);
    size = size.boundedTo(room);
  }
  resize(size);
}

MainWindow::~MainWindow() {
  parts_.run.setEvents({});
  collect_.reset();
}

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
  w_.pathBox = new QLineEdit(u8(texts::kPathPrompt));
  w_.pathBox->setReadOnly(true);
  w_.changePath = new QPushButton(u8(texts::kChangePath));
  pathRow->addWidget(new QLabel(u8(texts::kSavePathCaption)));
  pathRow->addWidget(w_.pathBox, 1);
  pathRow->addWidget(w_.changePath);
  layout->addLayout(pathRow);

  auto* listRow = new QHBoxLayout;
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
  listRow->addWidget(w_.listView, 1);

  auto* buttons = new QVBoxLayout;
  w_.deleteRows = new QPushButton(u8(texts::kDelete));
  w_.clear = new QPushButton(u8(texts::kClear));
  w_.importList = new QPushButton(u8(texts::kImportList));
  w_.exportList = new QPushButton(u8(texts::kExportList));
  w_.start = new QPushButton(u8(texts::kStartRun));
  w_.pause = new QPushButton(u8(texts::kPause));
  w_.stop = new QPushButton(u8(texts::kStop));
  for (QPushButton* b : {w_.deleteRows, w_.clear, w_.importList, w_.exportList, w_.start, w_.pause, w_.stop}) {
    buttons->addWidget(b);
  }
  auto* countRow = new QHBoxLayout;
  w_.count = new QLabel(QStringLiteral("0"));
  countRow->addWidget(new QLabel(u8(texts::kCountCaption)));
  countRow->addWidget(w_.count, 1);
  buttons->addLayout(countRow);
  buttons->addStretch(1);
  listRow->addLayout(buttons);
  layout->addLayout(listRow, 3);

  w_.progress = new QProgressBar;
  w_.progress->setRange(0, 1);
  w_.progress->setValue(0);
  w_.progress->setTextVisible(true);
  w_.progress->setAlignment(Qt::AlignCenter);
  w_.progress->setFormat(QString());
  layout->addWidget(w_.progress);

  auto* logTabs = new QTabWidget;
  w_.logPane = new QPlainTextEdit;
  w_.logPane->setReadOnly(true);
  w_.logPane->setMinimumHeight(111);
  log_ = std::make_unique<WindowLog>(w_.logPane);
  appendToPane(w_.logPane, u8(texts::kLogInitial));
  w_.logPane->moveCursor(QTextCursor::Start);
  w_.logPane->ensureCursorVisible();
  logTabs->addTab(w_.logPane, u8(texts::kTabLog));
  layout->addWidget(logTabs, 2);

  connect(w_.addToList, &QPushButton::clicked, this, &MainWindow::addToList);
  connect(w_.changePath, &QPushButton::clicked, this, &MainWindow::choosePackagePath);
  connect(w_.deleteRows, &QPushButton::clicked, this, &MainWindow::deleteSelectedRows);
  connect(w_.clear, &QPushButton::clicked, this, &MainWindow::clearList);
  connect(w_.importList, &QPushButton::clicked, this, &MainWindow::importList);
  connect(w_.exportList, &QPushButton::clicked, this, &MainWindow::exportList);
  connect(w_.start, &QPushButton::clicked, this, &MainWindow::startRun);
  connect(w_.pause, &QPushButton::clicked, this, &MainWindow::togglePause);
  connect(w_.stop, &QPushButton::clicked, this, &MainWindow::stopRun);
  connect(model_, &ui::ItemListModel::countTextChanged, w_.count, &QLabel::setText);
  connect(w_.listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &MainWindow::syncSelectionToList);

  // The address box's own behaviour.
  connect(w_.addressBox, &ui::AddressBox::leftPressed, this, [this] {
    if (isAddressPrompt(fromQ(w_.addressBox->text()))) w_.addressBox->clear();
  });
  connect(w_.addressBox, &ui::AddressBox::leftReleased, w_.addressBox, &QLineEdit::selectAll);
  connect(w_.addressBox, &ui::AddressBox::doubleClicked, this, &MainWindow::openMultiAddressWindow);
  connect(w_.addressBox, &ui::AddressBox::focusLeft, this, [this] {
    if (w_.addressBox->text().isEmpty()) w_.addressBox->setText(toQ(addressPrompt(mode_, buffer_.empty())));
  });

  w_.listMenu = new QMenu(u8(texts::kListMenu), this);
  w_.listMenu->addAction(u8(texts::kListMenuExport), this, &MainWindow::exportList);
  w_.listMenu->addAction(u8(texts::kListMenuOpen), this, &MainWindow::openRowInBrowser);
  QAction* sheet = w_.listMenu->addAction(u8(texts::kListMenuExcel), this, &MainWindow::openListInSheet);
  sheet->setEnabled(canWriteSheet());
  w_.listMenu->addSeparator();
  w_.listMenu->addAction(u8(texts::kListMenuCopyAddress), this, &MainWindow::copyRowAddress);
  w_.listMenu->addAction(u8(texts::kListMenuCopyName), this, &MainWindow::copyRowName);
  w_.listMenu->addAction(u8(texts::kListMenuDelete), this, &MainWindow::deleteSelectedRows);
  w_.listMenu->addSeparator();
  connect(w_.listView, &QTableView::customContextMenuRequested, this,
          [this](const QPoint& at) { w_.listMenu->popup(w_.listView->viewport()->mapToGlobal(at)); });
  return tab;
}

QWidget* MainWindow::buildSidePanel() {
  auto* panel = new QWidget;
  panel->setFixedWidth(184);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browserPanel(parts_.services.side_page, u8(texts::kLogInitial).section(QLatin1Char('\n'), 0, 0)),
                    1);
  w_.hue = new QSlider(Qt::Horizontal);
  w_.saturation = new QSlider(Qt::Horizontal);
  w_.brightness = new QSlider(Qt::Horizontal);
  w_.hue->setRange(1, 361);
  w_.hue->setValue(181);
  for (QSlider* slider : {w_.saturation, w_.brightness}) {
    slider->setRange(1, 201);
    slider->setValue(101);
  }
  for (QSlider* slider : {w_.hue, w_.saturation, w_.brightness}) {
    layout->addWidget(slider);
    connect(slider, &QSlider::sliderReleased, this, &MainWindow::applySliders);
  }
  return panel;
}

void MainWindow::buildMenus() {
  w_.functionMenu = menuBar()->addMenu(u8(texts::kFunctionMenu));
  for (int number = 1; number <= 6; ++number) {
    w_.functionMenu->addAction(u8(texts::kMenuEntries[number - 1]), this, [this, number] { runToolbarCommand(number); });
  }
  w_.systemMenu = new QMenu(u8(texts::kSystemMenu), this);
  w_.systemMenu->addAction(u8(texts::kQuitProgram), this, &MainWindow::askQuit);
}

void MainWindow::buildTray() {
  tray_ = new QSystemTrayIcon(windowIcon(), this);
  tray_->setToolTip(windowTitle());
  tray_->setContextMenu(w_.systemMenu);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) {
      showNormal();
      raise();
      activateWindow();
    }
  });
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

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

LogSink& MainWindow::logSink() { return *log_; }

void MainWindow::showBannerFor(int page) { w_.banner->setStyleSheet(QString::fromLatin1(kBannerStyles[page])); }

void MainWindow::runToolbarCommand(int number) {
  switch (number) {
    case 1: setCollectMode(CollectMode::SingleItem); break;
    case 2: setCollectMode(CollectMode::ListMode); break;
    case 3: setCollectMode(CollectMode::ShopMode); break;
    case 4:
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
  showBannerFor(static_cast<int>(mode));
  w_.banner->setText(toQ(modeBannerText(mode)));
  w_.addressCaption->setText(toQ(modeAddressCaption(mode)));
  w_.tabs->setCurrentIndex(0);
  w_.addressBox->setText(toQ(boxTextAfterModeChange(mode_, mode, fromQ(w_.addressBox->text()), buffer_.empty())));
  mode_ = mode;
}

void MainWindow::setMultiAddressBuffer(const Text& text) { buffer_ = text; }

void MainWindow::addToList() {
  const Text box = fromQ(w_.addressBox->text());
  if (trim(box).empty() || collect_->busy()) return;
  collect_->collector().setMode(mode_);
  collect_->collector().setMultiAddressBuffer(buffer_);
  // One add at a time: the worker owns the collect state until it is done.
  w_.addToList->setEnabled(false);
  collect_->start(box);
}

void MainWindow::openMultiAddressWindow() {
  auto* window = new ui::MultiAddressWindow(toQ(buffer_), this);
  window->setAttribute(Qt::WA_DeleteOnClose);
  connect(window, &ui::MultiAddressWindow::saved, this, [this](const QString& cleaned) {
    buffer_ = fromQ(cleaned);
    if (!buffer_.empty()) w_.addressBox->setText(toQ(kMultiAddressMarker));
  });
  window->open();
}

void MainWindow::choosePackagePath() {
  prompter_->chooseSaveFile(u8(texts::kCsvFilter), QStringLiteral("csv"), [this](std::optional<QString> chosen) {
    if (!chosen) return;
    const PackagePathChoice choice = choosePackagePathFor(QDir::toNativeSeparators(*chosen));
    w_.pathBox->setText(choice.boxText);
    if (choice.refused) prompter_->message(u8(texts::kNoticeTitle), u8(texts::kCheckFileName));
  });
}

int MainWindow::currentRow() const {
  const QModelIndexList rows = w_.listView->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  const QModelIndex current = w_.listView->selectionModel()->currentIndex();
  if (current.isValid() && w_.listView->selectionModel()->isRowSelected(current.row(), {})) return current.row();
  return rows.first().row();
}

void MainWindow::syncSelectionToList() {
  if (parts_.run.state() != RunState::Idle) return;  // the run marks its own rows
  parts_.list.clearSelection();
  for (const QModelIndex& index : w_.listView->selectionModel()->selectedRows()) parts_.list.selectRow(index.row());
}

void MainWindow::deleteSelectedRows() {
  settle();
  syncSelectionToList();
  parts_.list.deleteSelectedRows();
  settle();
}

void MainWindow::clearList() {
  parts_.list.clearList();
  settle();
}

void MainWindow::copyRowName() { QGuiApplication::clipboard()->setText(model_->cellText(currentRow(), kTitleColumn)); }

void MainWindow::copyRowAddress() {
  QGuiApplication::clipboard()->setText(model_->cellText(currentRow(), kItemUrlColumn));
}

void MainWindow::openRowInBrowser() {
  const QString address = model_->cellText(currentRow(), kItemUrlColumn);
  if (!address.isEmpty()) QDesktopServices::openUrl(QUrl(address));
}

void MainWindow::openListInSheet() {
  const std::filesystem::path path = parts_.programFolder / "temp.xlsx";
  if (writeListSheet(path, parts_.list.rows())) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
  }
}

void MainWindow::exportList() {
  if (parts_.list.rowCount() == 0) return;
  prompter_->chooseSaveFile(u8(texts::kListFilter), QStringLiteral("txt"), [this](std::optional<QString> chosen) {
    if (!chosen) return;
    if (writeListFile(std::filesystem::path(chosen->toStdString()), parts_.list.rows())) {
      prompter_->message(u8(texts::kInfoTitle), u8(texts::kListExported));
    } else {
      prompter_->message(u8(texts::kInfoTitle), u8(texts::kListExportFailed));
    }
  });
}

void MainWindow::importList() {
  prompter_->chooseOpenFile(u8(texts::kListFilter), [this](std::optional<QString> chosen) {
    if (!chosen) return;
    const ListImport imported = importListFile(std::filesystem::path(chosen->toStdString()), parts_.list);
    settle();
    if (imported.opened) {
      prompter_->message(u8(texts::kKindNoticeTitle), u8(texts::kListImported));
    } else {
      prompter_->message(u8(texts::kKindNoticeTitle), u8(texts::kListImportFailed));
    }
  });
}

void MainWindow::openLoginWindow() {
  auto* window = new LoginWindow(toQ(parts_.services.login_page), parts_.cookies, this);
  window->open();
}

void MainWindow::startRun() {
  settle();
  if (parts_.run.state() != RunState::Idle || collect_->busy()) return;
  if (parts_.list.rowCount() == 0) return;
  if (w_.pathBox->text() == u8(texts::kPathPrompt)) {
    w_.pathBox->setText(
        QString::fromStdString(defaultCsvPath(parts_.clock, parts_.desktopFolder).string()));
  }
  if (parts_.list.rowCount() > kMaxRunRows) {
    prompter_->message(u8(texts::kNoticeTitle), u8(texts::kTooManyRows));
    return;
  }
  w_.listView->clearSelection();
  parts_.list.clearSelection();
  const int total = parts_.run.prepare(fromQ(w_.pathBox->text()));
  showProgress({0, total, 0});
  runTimer_.start();
  if (settingsPage_->model().sssx) {
    auto* window = new LoginWindow(toQ(parts_.services.login_page), parts_.cookies, this);
    connect(window, &QDialog::finished, this, &MainWindow::launchRun);
    window->open();
  } else {
    launchRun();
  }
}

void MainWindow::launchRun() {
  runTimer_.restart();
  parts_.run.launch();
  applyRunState(parts_.run.state());
}

void MainWindow::togglePause() {
  parts_.run.togglePause();
  applyRunState(parts_.run.state());
}

void MainWindow::stopRun() {
  prompter_->askStop([this](ui::StopAnswer answer) {
    if (answer == ui::StopAnswer::Cancel) return;
    parts_.run.stop(answer == ui::StopAnswer::Yes ? StopChoice::WriteFinished : StopChoice::StopWithoutWriting);
    applyRunState(parts_.run.state());
  });
}

void MainWindow::applyRunState(RunState state) {
  const bool idle = state == RunState::Idle;
  w_.start->setEnabled(idle);
  w_.pause->setEnabled(!idle);
  w_.stop->setEnabled(!idle);
  w_.pause->setText(u8(state == RunState::Paused ? texts::kResume : texts::kPause));
  w_.addToList->setEnabled(idle && !collect_->busy());
  w_.importList->setEnabled(idle);
  w_.changePath->setEnabled(idle);
  w_.listView->setEnabled(idle);
  w_.deleteRows->setEnabled(idle);
  w_.clear->setEnabled(idle);
}

void MainWindow::showProgress(const RunProgress& progress) {
  w_.progress->setRange(0, std::max(1, progress.total));
  w_.progress->setValue(std::min(progress.done, std::max(1, progress.total)));
  const int left = secondsLeft(progress.done, progress.total, runTimer_.isValid() ? runTimer_.elapsed() : -1);
  if (left < 0) {
    w_.progress->setFormat(u8(texts::kProgressNoEstimate).arg(progress.done).arg(progress.total).arg(progress.failures));
  } else {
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

void MainWindow::showCompletion(const RunResult& result) {
  w_.pathBox->setText(u8(texts::kPathPrompt));
  buffer_.clear();
  if (mode_ == CollectMode::SingleItem && w_.addressBox->text() == toQ(kMultiAddressMarker)) {
    w_.addressBox->setText(toQ(addressPrompt(mode_, true)));
  }
  auto* window = new ui::CompletionWindow({result.total, result.success, result.failed}, toQ(result.rootFolder),
                                          toQ(parts_.services.failure_help_page),
                                          toQ(parts_.services.upload_help_page), this);
  window->show();
}

void MainWindow::applySliders() {
  const int hue = w_.hue->value() - 181;
  const int saturation = w_.saturation->value() - 101;
  const int brightness = w_.brightness->value() - 101;
  QApplication::setPalette(ui::shiftedPalette(basePalette_, hue, saturation, brightness));
}

void MainWindow::askQuit() {
  auto* dialog = new ui::QuitDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, &MainWindow::quitRequested);
  dialog->open();
}

void MainWindow::settle() {
  log_->flush();
  model_->flush();
}

}  // namespace lanshan::app
