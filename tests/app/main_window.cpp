// The main window against fakes: address box, modes, list commands, list
// files, the list kept between starts, package path, credentials, run
// controls, progress, the stop and quit questions, the log, the tray and help.
#include <sqlite3.h>
#include <zip.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QDir>
#include <QSignalSpy>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "app/collect_runner.h"
#include "app/credential_gate.h"
#include "app/credential_keeper.h"
#include "app/settings_page.h"
#include "app/sheet_export.h"
#include "app/single_instance.h"
#include "fakes.h"
#include "itemlist/list_file.h"
#include "itemlist/page_source.h"
#include "net/http.h"
#include "options/ini_file.h"
#include "package/copy_history.h"
#include "support/process_environment.h"
#include "support/scratch_folder.h"
#include "text/clock.h"
#include "text/gbk_literal.h"
#include "text/path_text.h"
#include "ui/address_box.h"
#include "ui/qt_text.h"
#include "ui/small_windows.h"

using namespace lanshan;
using namespace lanshan::testing;
using lanshan::ui::toQ;

namespace {

class NoPages final : public PageSource {
 public:
  Bytes fetchUrl(const Text&, ExchangeOutcome*) override { return {}; }
  Bytes comRequest(const Text&, ExchangeOutcome*) override { return {}; }
};

// Item pages for addresses ending in "id=<digits>"; nothing for the rest.
// Held, every fetch waits until the test releases it (an add under way).
class ItemPages final : public PageSource {
 public:
  Bytes fetchUrl(const Text& address, ExchangeOutcome* outcome) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait(lock, [this] { return !held_; });
    }
    const auto at = address.rfind("id=");
    if (at == Text::npos) return {};
    if (outcome != nullptr) *outcome = {ExchangeEnd::Done, 200};
    const Text id = address.substr(at + 3);
    return "<html><head><title>item " + id + "</title></head><body>itemId:\"" + id + "\",</body></html>";
  }
  Bytes comRequest(const Text&, ExchangeOutcome*) override { return {}; }
  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
};

// How far apart two colours look, 0..1, by their luma.
double apart(const QColor& a, const QColor& b) {
  const auto luma = [](const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
  return std::abs(luma(a) - luma(b));
}

// A credential source the test sets; reload() answers at once.
class FakeGate final : public app::CredentialGate {
 public:
  QString problem() const override { return current; }
  QString place() const override { return where; }
  void reload(std::function<void()> done) override {
    ++reloads;
    current = afterReload;
    done();
  }
  QString current;
  QString afterReload;
  QString where;
  int reloads = 0;
};

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

struct Window {
  ItemList list;
  ItemPages pages;
  FixedClock clock{instantOf(2016, 3, 31, 9, 5, 7, 0, 8 * 3600)};
  ServiceSettings services;
  MemorySettingsStore settings;
  FakeRunBackend run;
  KeptCookies cookies;
  ScriptedPrompter prompter;
  ScratchFolder folder{"app-window"};
  FakeGate gate;
  // What the window handed to the desktop's programs, and whether one took it.
  std::vector<QUrl> opened;
  bool programFound = true;
  std::unique_ptr<app::MainWindow> window;

  ~Window() { pages.release(); }

  explicit Window(std::filesystem::path programFolder = {}, bool withGate = false) {
    open(programFolder.empty() ? folder.path() : programFolder, withGate);
  }
  void open(const std::filesystem::path& programFolder, bool withGate = false) {
    window.reset();
    app::MainWindowParts parts{
        list, pages, clock, services, settings, run, cookies, programFolder, folder.path() / "desktop", &prompter};
    if (withGate) parts.credentials = &gate;
    parts.openUrl = [this](const QUrl& url) {
      opened.push_back(url);
      return programFound;
    };
    window = std::make_unique<app::MainWindow>(std::move(parts));
  }
  QString log() const { return w().logPane->toPlainText(); }
  const app::MainWindow::Widgets& w() const { return window->widgets(); }
  QString box() const { return w().addressBox->text(); }
  void addRows(std::initializer_list<ItemListRow> rows) {
    for (const ItemListRow& row : rows) list.addListRow(row.title, row.price, row.itemUrl, row.itemId);
    list.refreshCount();
    window->settle();
  }
  void selectRows(std::initializer_list<int> rows) {
    w().listView->clearSelection();
    for (int row : rows) {
      w().listView->selectionModel()->select(w().listView->model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
};

// The text of every cell of the first sheet of an .xlsx file, by reference
// ("A1"), shared strings resolved.
QString zipEntry(zip_t* archive, const char* name) {
  zip_stat_t stat;
  if (zip_stat(archive, name, 0, &stat) != 0) return {};
  zip_file_t* file = zip_fopen(archive, name, 0);
  if (file == nullptr) return {};
  QByteArray bytes(static_cast<qsizetype>(stat.size), '\0');
  zip_fread(file, bytes.data(), stat.size);
  zip_fclose(file);
  return QString::fromUtf8(bytes);
}

QString xmlText(QString text) {
  text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return text;
}

QMap<QString, QString> sheetCells(const std::filesystem::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.string().c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return {};
  const QString strings = zipEntry(archive, "xl/sharedStrings.xml");
  const QString sheet = zipEntry(archive, "xl/worksheets/sheet1.xml");
  zip_close(archive);
  QStringList shared;
  static const QRegularExpression item(QStringLiteral("<si>(.*?)</si>"));
  static const QRegularExpression run(QStringLiteral("<t[^>]*>(.*?)</t>"));
  for (auto m = item.globalMatch(strings); m.hasNext();) {
    QString text;
    for (auto t = run.globalMatch(m.next().captured(1)); t.hasNext();) text += xmlText(t.next().captured(1));
    shared << text;
  }
  QMap<QString, QString> cells;
  static const QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"([^>]*?)(?:/>|>(.*?)</c>)"));
  static const QRegularExpression value(QStringLiteral("<v>(.*?)</v>"));
  for (auto m = cell.globalMatch(sheet); m.hasNext();) {
    const auto c = m.next();
    const QString v = value.match(c.captured(3)).captured(1);
    cells[c.captured(1)] = c.captured(2).contains(QStringLiteral("t=\"s\"")) ? shared.value(v.toInt()) : xmlText(v);
  }
  return cells;
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startsInSingleItemModeWithPrompt() {
    Window t;
    QCOMPARE(t.window->windowTitle(), q("蓝杉铺货专家 V3.59"));
    QCOMPARE(t.box(), q("请粘贴宝贝地址，双击可粘贴多个宝贝地址！"));
    QCOMPARE(t.w().addressCaption->text(), q("宝贝地址："));
    QCOMPARE(t.w().banner->text(), q("【单个模式】 就是指定采集一个宝贝 粘贴该宝贝地址即可进行采集 可以添加多个"));
    QCOMPARE(t.w().count->text(), q("0"));
    QVERIFY(t.w().logPane->toPlainText().startsWith(q("1、蓝杉铺货专家能批量复制淘宝")));
    QCOMPARE(t.w().tabs->tabText(0), q("采集"));
    QCOMPARE(t.w().tabs->tabText(1), q("配置"));
    QCOMPARE(t.w().tabs->tabText(2), q("帮助"));
  }

  void menusHoldTheirEntriesInOrder() {
    Window t;
    const auto texts = [](QMenu* menu) {
      QStringList out;
      for (QAction* action : menu->actions()) out << (action->isSeparator() ? QStringLiteral("-") : action->text());
      return out;
    };
    QCOMPARE(texts(t.w().listMenu), (QStringList{q("导出宝贝列表"), q("用IE打开宝贝链接"), q("用EXCEL打开宝贝列表"), "-",
                                                 q("复制宝贝地址"), q("复制宝贝名称"), q("删除选中宝贝"), "-"}));
    QCOMPARE(t.w().functionMenu->title(), q("功能菜单"));
    QCOMPARE(texts(t.w().functionMenu),
             (QStringList{q("单个采集"), q("列表采集"), q("店铺采集"), q("下载配置"), q("帮助"), q("退出")}));
    QCOMPARE(t.w().systemMenu->title(), q("系统菜单"));
    QCOMPARE(texts(t.w().systemMenu), (QStringList{q("显示主窗口"), q("退出程序")}));
  }

  void quitDialogEndsOnlyWhenConfirmed() {
    Window t;
    int quits = 0;
    connect(t.window.get(), &app::MainWindow::quitRequested, this, [&quits] { ++quits; });
    t.window->runToolbarCommand(6);
    auto* dialog = t.window->findChild<ui::QuitDialog*>();
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->windowTitle(), q("退出程序？"));
    dialog->reject();
    QCOMPARE(quits, 0);
    t.window->askQuit();
    QTRY_VERIFY(t.window->findChildren<ui::QuitDialog*>().size() == 1);
    t.window->findChildren<ui::QuitDialog*>().last()->accept();
    QCOMPARE(quits, 1);
  }

  void modeSwitchingSetsBannerCaptionAndPrompt_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("list") << 2 << q("列表地址：") << q("请粘贴列表地址");
    QTest::newRow("shop") << 3 << q("店铺地址：") << q("请粘贴店铺地址");
  }
  void modeSwitchingSetsBannerCaptionAndPrompt() {
    QFETCH(int, command);
    QFETCH(QString, caption);
    QFETCH(QString, prompt);
    Window t;
    t.w().tabs->setCurrentIndex(2);
    t.window->runToolbarCommand(command);
    QCOMPARE(t.w().addressCaption->text(), caption);
    QCOMPARE(t.box(), prompt);
    QCOMPARE(t.w().tabs->currentIndex(), 0);
    // The same mode again keeps what the box holds.
    t.w().addressBox->setText(QStringLiteral("https://shop1.taobao.com/"));
    t.window->runToolbarCommand(command);
    QCOMPARE(t.box(), QStringLiteral("https://shop1.taobao.com/"));
    // Back to single items: the marker when a multi-line paste waits.
    t.window->setMultiAddressBuffer("http://a\r\nhttp://b");
    t.window->runToolbarCommand(1);
    QCOMPARE(t.box(), q("已粘贴多行地址"));
  }

  void settingsAndHelpPages() {
    Window t;
    t.window->runToolbarCommand(4);
    QCOMPARE(t.w().banner->text(), q("可以对采集的一些信息进行设置"));
    QCOMPARE(t.w().tabs->currentIndex(), 1);
    t.window->runToolbarCommand(5);
    QCOMPARE(t.w().banner->text(), QString());
    QCOMPARE(t.w().tabs->currentIndex(), 2);
  }

  void addressBoxClicksAndFocus() {
    Window t;
    t.window->show();
    auto* box = t.w().addressBox;
    // A click into a prompt empties the box; leaving it empty restores it.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->text(), QString());
    emit box->focusLeft();
    QCOMPARE(box->text(), q("请粘贴宝贝地址，双击可粘贴多个宝贝地址！"));
    // The multi-line marker survives a click; the release selects all.
    box->setText(q("已粘贴多行地址"));
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->text(), q("已粘贴多行地址"));
    QCOMPARE(box->selectedText(), q("已粘贴多行地址"));
    // Leaving an empty box with a paste waiting shows the marker.
    t.window->setMultiAddressBuffer("http://a");
    box->clear();
    emit box->focusLeft();
    QCOMPARE(box->text(), q("已粘贴多行地址"));
    // In shop mode the shop prompt comes back.
    t.window->runToolbarCommand(3);
    box->clear();
    emit box->focusLeft();
    QCOMPARE(box->text(), q("请粘贴店铺地址"));
  }

  // A blank box, and one that shows its prompt, hold no address.
  void emptyBoxAddsNothing_data() {
    QTest::addColumn<int>("mode");     // toolbar command
    QTest::addColumn<QString>("box");  // empty: the mode's prompt
    QTest::newRow("blanks") << 1 << QStringLiteral("   ");
    QTest::newRow("single item prompt") << 1 << QString();
    QTest::newRow("list prompt") << 2 << QString();
    QTest::newRow("shop prompt") << 3 << QString();
  }
  void emptyBoxAddsNothing() {
    QFETCH(int, mode);
    QFETCH(QString, box);
    Window t;
    t.window->runToolbarCommand(mode);
    if (!box.isEmpty()) t.w().addressBox->setText(box);
    t.window->addToList();
    QVERIFY(!t.window->collectRunner().busy());
    QVERIFY(t.w().addToList->isEnabled());
    QCOMPARE(t.list.rowCount(), 0);
  }

  // 删除 takes exactly the rows selected: a twin by title (any letter
  // case) or by id that is not selected stays where it is.
  void deleteRemovesExactlyTheSelectedRows_data() {
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("left");  // prices: one of each row
    QTest::newRow("lower twin by title") << QList<int>{2} << QStringList{"1", "2", "4"};
    QTest::newRow("upper twin by title") << QList<int>{0} << QStringList{"2", "3", "4"};
    QTest::newRow("lower twin by id") << QList<int>{3} << QStringList{"1", "2", "3"};
    QTest::newRow("rows apart") << QList<int>{1, 3} << QStringList{"1", "3"};
  }
  void deleteRemovesExactlyTheSelectedRows() {
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, left);
    Window t;
    t.addRows({{"A", "1", "http://x/1", "1"},
               {"B", "2", "http://x/2", "2"},
               {"a", "3", "http://x/3", "3"},
               {"C", "4", "http://x/2", "2"}});
    QCOMPARE(t.w().count->text(), q("4"));
    t.w().listView->clearSelection();
    for (int row : selected) {
      t.w().listView->selectionModel()->select(t.w().listView->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    t.window->deleteSelectedRows();
    QStringList ids;
    for (int row = 0; row < t.list.rowCount(); ++row) ids << toQ(t.list.cell(row, kPriceColumn));
    QCOMPARE(ids, left);
    QCOMPARE(t.w().count->text(), QString::number(left.size()));
    QCOMPARE(t.w().listView->model()->rowCount(), left.size());
    t.window->clearList();
    QCOMPARE(t.w().count->text(), q("0"));
    QCOMPARE(t.w().listView->model()->rowCount(), 0);
    t.window->clearList();
    QCOMPARE(t.w().count->text(), q("0"));
  }

  void copyCommandsUseCurrentRow() {
    Window t;
    t.addRows({{"标题一"_gbk, "", "http://x/1", "1"}, {"B", "", "http://x/2", "2"}});
    t.window->copyRowName();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    t.selectRows({0});
    t.window->copyRowName();
    QCOMPARE(QGuiApplication::clipboard()->text(), q("标题一"));
    t.selectRows({1});
    t.window->copyRowAddress();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://x/2"));
  }

  void rowsFromAWorkerArriveInOrder() {
    Window t;
    std::thread worker([&] {
      for (int i = 0; i < 1000; ++i) {
        const Text id = std::to_string(i);
        t.list.addListRow("t" + id, "", "http://x/" + id, id);
      }
      t.list.refreshCount();
    });
    worker.join();
    QTRY_COMPARE(t.w().count->text(), q("1000"));
    QCOMPARE(t.w().listView->model()->rowCount(), 1000);
    QCOMPARE(t.w().listView->model()->index(999, 3).data().toString(), QStringLiteral("999"));
  }

  void listFilesRoundTripWithMessages() {
    Window t;
    t.addRows({{"标题"_gbk, "9.90", "http://x/1", "1"}, {"", "", "http://x/2", "2"}});
    const QString path = QString::fromStdString((t.folder / "list.txt").string());
    t.prompter.nextFile = path;
    t.window->exportList();
    QCOMPARE(t.prompter.filters.back(), q("宝贝列表文件(*.txt)"));
    QCOMPARE(t.prompter.messages.back().title, q("信息："));
    QCOMPARE(t.prompter.messages.back().text, q("宝贝列表已经成功导出！"));
    const auto rowsBefore = t.list.rows();
    t.window->clearList();
    t.window->importList();
    QCOMPARE(t.prompter.messages.back().title, q("温馨提示："));
    QCOMPARE(t.prompter.messages.back().text, q("已经成功导入宝贝列表！"));
    QCOMPARE(t.list.rows(), rowsBefore);
    QCOMPARE(t.w().count->text(), q("2"));
    QCOMPARE(t.w().listView->model()->index(0, 0).data().toString(), q("标题"));
  }

  void exportOfEmptyListAsksNothing() {
    Window t;
    t.prompter.nextFile = QStringLiteral("/nonexistent/x.txt");
    t.window->exportList();
    QVERIFY(t.prompter.filters.empty());
  }

  void failedExportAndImportAreNotReportedAsSuccess() {
    Window t;
    t.addRows({{"A", "1", "http://x/1", "1"}});
    t.prompter.nextFile = QString::fromStdString((t.folder / "missing" / "list.txt").string());
    t.window->exportList();
    QVERIFY(t.prompter.messages.back().text != q("宝贝列表已经成功导出！"));
    t.window->importList();
    QVERIFY(t.prompter.messages.back().text != q("已经成功导入宝贝列表！"));
    QCOMPARE(t.list.rowCount(), 1);  // an unreadable file leaves the list
  }

  void packagePathRules_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "/out/my.items.csv" << "/out/my.items.csv" << "/out/" << "my.items";
    QTest::newRow("no dot anywhere") << "/out/package" << "/out/package.csv" << "/out/" << "package";
    QTest::newRow("dot in folder only") << "/out.d/package" << "" << "/out.d/" << "";
    QTest::newRow("windows") << "D:\\out\\my.items.csv" << "D:\\out\\my.items.csv" << "D:\\out\\" << "my.items";
  }
  void packagePathRules() {
    QFETCH(QString, chosen);
    QFETCH(QString, box);
    QFETCH(QString, root);
    QFETCH(QString, name);
    const app::PackagePathChoice choice = app::choosePackagePathFor(chosen);
    QCOMPARE(choice.boxText, box);
    QCOMPARE(choice.rootFolder, root);
    QCOMPARE(choice.packageName, name);
    QCOMPARE(choice.refused, name.isEmpty());
  }

  void changePathRefusesANameWithoutPackageName() {
    Window t;
    t.prompter.nextFile = QStringLiteral("/out.d/package");
    t.window->choosePackagePath();
    QCOMPARE(t.w().pathBox->text(), QString());
    QCOMPARE(t.prompter.messages.back().title, q("提示"));
    QCOMPARE(t.prompter.messages.back().text, q("请检查文件名是否正确！"));
    QCOMPARE(t.prompter.filters.back(), q("逗号分隔符文件(*.csv)"));
    t.prompter.nextFile.reset();  // cancelled: nothing changes
    t.w().pathBox->setText(QStringLiteral("/keep.csv"));
    t.window->choosePackagePath();
    QCOMPARE(t.w().pathBox->text(), QStringLiteral("/keep.csv"));
  }

  void runButtonsFollowTheState() {
    Window t;
    const auto& w = t.w();
    // Nothing to do on an empty list.
    t.window->startRun();
    QVERIFY(t.run.preparedPaths.empty());
    QVERIFY(w.start->isEnabled());
    QVERIFY(!w.pause->isEnabled());
    QVERIFY(!w.stop->isEnabled());

    t.addRows({{"A", "1", "http://x/1", "1"}, {"B", "2", "http://x/2", "2"}});
    t.run.prepareTotal = 2;
    t.window->startRun();
    // The placeholder gave way to a default path on the desktop.
    QCOMPARE(t.run.preparedPaths.size(), std::size_t{1});
    QVERIFY(w.pathBox->text().startsWith(QString::fromStdString((t.folder / "desktop").string())));
    QCOMPARE(t.run.launches, 1);
    for (QWidget* off : std::initializer_list<QWidget*>{w.start, w.addToList, w.importList, w.changePath, w.listView,
                                                        w.deleteRows, w.clear}) {
      QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
    }
    QVERIFY(w.exportList->isEnabled());
    QVERIFY(w.pause->isEnabled());
    QVERIFY(w.stop->isEnabled());
    QCOMPARE(w.pause->text(), q("暂停"));
    t.window->togglePause();
    QCOMPARE(w.pause->text(), q("继续"));
    t.window->togglePause();
    QCOMPARE(w.pause->text(), q("暂停"));

    // Progress: n of total, failures.
    t.run.events.progress({1, 2, 1});
    t.window->settle();
    QCoreApplication::processEvents();
    QVERIFY(w.progress->format().startsWith(q("1/2  失败：1")));
  }

  void tooManyRowsAreRefused() {
    Window t;
    for (int i = 0; i < 1001; ++i) t.list.addListRow("t", "", "u", std::to_string(i));
    t.window->startRun();
    QVERIFY(t.run.preparedPaths.empty());
    QCOMPARE(t.prompter.messages.back().title, q("提示"));
    QCOMPARE(t.prompter.messages.back().text, q("每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！"));
    t.list.deleteRow(0);  // exactly 1000 rows start
    t.window->startRun();
    QCOMPARE(t.run.preparedPaths.size(), std::size_t{1});
  }

  void stopQuestionThreeAnswers_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("stops");
    QTest::addColumn<bool>("idle");
    QTest::newRow("yes") << int(lanshan::StopAnswer::Yes) << 1 << true;
    QTest::newRow("no") << int(lanshan::StopAnswer::No) << 1 << true;
    QTest::newRow("cancel") << int(lanshan::StopAnswer::Cancel) << 0 << false;
  }
  void stopQuestionThreeAnswers() {
    QFETCH(int, answer);
    QFETCH(int, stops);
    QFETCH(bool, idle);
    Window t;
    t.addRows({{"A", "1", "http://x/1", "1"}});
    t.window->startRun();
    t.window->togglePause();  // a paused run stops the same way
    t.prompter.stopAnswer = static_cast<lanshan::StopAnswer>(answer);
    t.window->stopRun();
    QCOMPARE(t.prompter.stopQuestions, 1);
    QCOMPARE(static_cast<int>(t.run.stops.size()), stops);
    if (stops == 1) {
      QCOMPARE(t.run.stops[0], answer == int(lanshan::StopAnswer::Yes) ? lanshan::StopAnswer::Yes
                                                                  : lanshan::StopAnswer::No);
    }
    QCOMPARE(t.w().start->isEnabled(), idle);
    QCOMPARE(t.w().pause->text(), idle ? q("暂停") : q("继续"));
  }

  // The completion window gives the counts, the items a stop never reached,
  // and each failed item with its step and cause; the failure help is one
  // click further. A stop leaves the pasted addresses; a completed run
  // empties them.
  void completionWindowShowsTheReport() {
    for (const RunEnd end : {RunEnd::Completed, RunEnd::StoppedWritten}) {
      Window t;
      t.addRows({{"A", "1", "http://x/1", "1"}});
      t.window->startRun();
      t.window->setMultiAddressBuffer("http://a");
      RunSummary summary;
      summary.end = end;
      summary.total = 4;
      summary.successCount = 2;
      summary.failedCount = 1;
      summary.notStarted = end == RunEnd::Completed ? 0 : 1;
      summary.packageWritten = true;
      summary.rootFolder = "/out/";
      summary.failures.push_back({{"标题"_gbk, "1", "http://x/7", "7"}, "宝贝数据"_gbk, "连接被重置"_gbk});
      // Items the seller's rules left out are counted apart, named in the tool tip.
      summary.total = 5;
      summary.skippedCount = 1;
      summary.skipped.push_back({{"正品"_gbk, "1", "http://x/8", "8"}, "标题含禁用词 正品"_gbk});
      t.run.events.ended(summary);
      t.run.events.stateChanged(lanshan::RunState::Idle);
      QCoreApplication::processEvents();
      QCOMPARE(t.w().pathBox->text(), q("点‘更改’可设置数据包保存位置，如不设置，默认保存在桌面！"));
      QCOMPARE(t.window->multiAddressBuffer().empty(), end == RunEnd::Completed);
      QVERIFY(t.w().start->isEnabled());
      auto* done = t.window->findChild<ui::CompletionWindow*>();
      QVERIFY(done != nullptr);
      QCOMPARE(done->windowTitle(), end == RunEnd::Completed ? q("复制完成！") : q("复制已停止！"));
      QVERIFY(!done->isModal());
      QCOMPARE(done->totalLabel()->text(), q("下载总数： 5"));
      QVERIFY(!done->skippedLabel()->isHidden());
      QCOMPARE(done->skippedLabel()->text(), q("按铺货规则跳过： 1"));
      QCOMPARE(done->skippedLabel()->toolTip(), q("8 正品：标题含禁用词 正品"));
      QCOMPARE(done->successLabel()->text(), q("成功下载： 2"));
      QCOMPARE(done->failedLabel()->text(), q("下载失败： 1"));
      QCOMPARE(done->notStartedLabel()->isHidden(), end == RunEnd::Completed);
      QCOMPARE(done->notStartedLabel()->text(), q("未开始： ") + QString::number(summary.notStarted));
      QVERIFY(!done->whyButton()->isHidden());

      // "Why" shows the failed items with their causes.
      QVERIFY(done->failureList()->isHidden());
      QTest::mouseClick(done->whyButton(), Qt::LeftButton);
      QVERIFY(!done->failureList()->isHidden());
      auto* lines = done->findChild<QPlainTextEdit*>(QStringLiteral("failures"));
      QVERIFY(lines != nullptr);
      QCOMPARE(lines->toPlainText(), q("7 标题：宝贝数据：连接被重置"));
      // With no help addresses set, the help buttons lead to the program's own help.
      QTest::mouseClick(done->failureHelpButton(), Qt::LeftButton);
      QCOMPARE(t.w().tabs->currentIndex(), 2);
      t.w().tabs->setCurrentIndex(0);
      QTest::mouseClick(done->uploadButton(), Qt::LeftButton);
      QCOMPARE(t.w().tabs->currentIndex(), 2);
      done->close();
    }
    ui::CompletionWindow allDone({2, 2, 0, 0, {}, 0, {}}, QStringLiteral("/out/"), {}, {});
    QVERIFY(allDone.whyButton()->isHidden());
    QVERIFY(allDone.notStartedLabel()->isHidden());
    QVERIFY(allDone.skippedLabel()->isHidden());
  }

  // The bar's last word and the completion window are one set of counts,
  // the run's report: items a stop caught under way are counted apart from
  // the failures, and a stopped run is headed as stopped. A stop with "否"
  // writes nothing, and the log says so.
  void theBarAndTheCompletionWindowAgree_data() {
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("cutOff");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("title");  // empty: no completion window
    QTest::addColumn<QString>("heading");
    QTest::newRow("completed") << int(RunEnd::Completed) << 1 << 0 << q("已完成  10/10  失败：1") << q("复制完成！")
                               << q("复制已经完成：");
    QTest::newRow("stopped with 是") << int(RunEnd::StoppedWritten) << 1 << 5
                                     << q("已停止  完成 4/10  失败：1  停止时尚未完成：5") << q("复制已停止！")
                                     << q("复制已被停止，已完成的宝贝已生成数据包：");
    QTest::newRow("stopped with 是, nothing failed")
        << int(RunEnd::StoppedWritten) << 0 << 5 << q("已停止  完成 3/10  失败：0  停止时尚未完成：5")
        << q("复制已停止！") << q("复制已被停止，已完成的宝贝已生成数据包：");
    QTest::newRow("stopped with 否") << int(RunEnd::StoppedDiscarded) << 0 << 2
                                     << q("已停止  完成 3/10  失败：0  停止时尚未完成：2") << QString() << QString();
  }
  void theBarAndTheCompletionWindowAgree() {
    QFETCH(int, end);
    QFETCH(int, failed);
    QFETCH(int, cutOff);
    QFETCH(QString, bar);
    QFETCH(QString, title);
    QFETCH(QString, heading);
    Window t;
    t.addRows({{"A", "1", "http://x/1", "1"}});
    t.run.prepareTotal = 10;
    t.window->startRun();
    t.run.events.progress({3, 10, 0});
    QCoreApplication::processEvents();

    RunSummary summary;
    summary.end = static_cast<RunEnd>(end);
    summary.total = 10;
    summary.successCount = 3;
    for (int i = 0; i < failed; ++i) summary.failures.push_back({{"坏"_gbk, "", "", "9"}, "宝贝数据"_gbk, "超时"_gbk});
    for (int i = 0; i < cutOff; ++i) {
      summary.failures.push_back(
          {{"慢"_gbk, "", "", std::to_string(20 + i)}, "宝贝描述"_gbk, "采集被中止时尚未完成"_gbk, true});
    }
    summary.failedCount = failed + cutOff;
    summary.notStarted = 10 - 3 - failed - cutOff;
    if (summary.end == RunEnd::Completed) {
      summary.successCount = 9;
      summary.notStarted = 0;
    }
    summary.packageWritten = summary.end != RunEnd::StoppedDiscarded;
    summary.rootFolder = "/out/";
    t.run.events.ended(summary);
    t.run.runState = lanshan::RunState::Idle;
    t.run.events.stateChanged(lanshan::RunState::Idle);
    QCoreApplication::processEvents();
    QCOMPARE(t.w().progress->format(), bar);
    // Counters read after the end do not overwrite the report.
    t.run.events.progress({9, 10, 6});
    QCoreApplication::processEvents();
    QCOMPARE(t.w().progress->format(), bar);

    auto* done = t.window->findChild<ui::CompletionWindow*>();
    QCOMPARE(done != nullptr, !title.isEmpty());
    t.window->settle();
    QCOMPARE(t.log().contains(q("采集已停止（选择了“否”）：没有生成数据包")), title.isEmpty());
    if (done == nullptr) return;
    QCOMPARE(done->windowTitle(), title);
    QCOMPARE(done->headingLabel()->text(), heading);
    QCOMPARE(done->failedLabel()->text(), q("下载失败： ") + QString::number(failed));
    QCOMPARE(done->cutOffLabel()->isHidden(), cutOff == 0);
    QCOMPARE(done->cutOffLabel()->text(), q("停止时尚未完成： ") + QString::number(cutOff));
    // The cut-off items are still named, with the stop as their cause.
    QCOMPARE(done->whyButton()->isHidden(), failed + cutOff == 0);
    auto* lines = done->findChild<QPlainTextEdit*>(QStringLiteral("failures"));
    QCOMPARE(lines->toPlainText().count(q("采集被中止时尚未完成")), cutOff);
    done->close();
  }

  void timeLeftFollowsThePace() {
    QCOMPARE(app::secondsLeft(0, 10, 5000), -1);
    QCOMPARE(app::secondsLeft(5, 10, 5000), 5);
    QCOMPARE(app::secondsLeft(1, 3, 1500), 3);
    QCOMPARE(app::secondsLeft(10, 10, 5000), 0);
  }

  // The workbook holds the header row and every row's title, price and
  // address, in their cells; ids stay out.
  void sheetExportWritesAWorkbook() {
    Window t;
    t.addRows({{"标题"_gbk, "9.90", "http://x/1", "123"}, {"B & <c>", "", "http://x/2?a=1&b=2", "456"}});
    const auto path = t.folder / "list.xlsx";
    if (!app::canWriteSheet()) QSKIP("built without libxlsxwriter");
    QVERIFY(app::writeListSheet(path, t.list.rows()));
    QVERIFY(!std::filesystem::exists(t.folder / "list.xlsx.part"));
    const QMap<QString, QString> cells = sheetCells(path);
    const QMap<QString, QString> expected{{"A1", q("宝贝名称")},
                                          {"B1", q("宝贝价格")},
                                          {"C1", q("宝贝地址")},
                                          {"A2", q("标题")},
                                          {"B2", "9.90"},
                                          {"C2", "http://x/1"},
                                          {"A3", "B & <c>"},
                                          {"B3", ""},
                                          {"C3", "http://x/2?a=1&b=2"}};
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      QVERIFY2(cells.value(it.key()) == it.value(), qPrintable(it.key() + ": " + cells.value(it.key())));
    }
    for (const QString& value : cells) QVERIFY(value != QStringLiteral("123") && value != QStringLiteral("456"));
  }

  // ---- Nothing lost by one click ----

  // A file that gives no rows leaves the list as it was and says why; a
  // file with some bad lines imports the good ones and says how many were
  // skipped.
  void importNeverWipesTheListForNothing_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("says");
    QTest::newRow("plain addresses") << QByteArray("http://item.taobao.com/item.htm?id=1\r\nhttp://x/2\r\n") << 2
                                     << q("没有导入任何宝贝");
    QTest::newRow("empty") << QByteArray() << 2 << q("没有导入任何宝贝");
    QTest::newRow("one good line") << QByteArray("T||9||1.00||http://x/9\r\nhttp://x/2\r\n") << 1
                                   << q("另有 1 行不是宝贝列表格式");
  }
  void importNeverWipesTheListForNothing() {
    QFETCH(QByteArray, file);
    QFETCH(int, rows);
    QFETCH(QString, says);
    Window t;
    t.addRows({{"A", "1", "http://x/1", "1"}, {"B", "2", "http://x/2", "2"}});
    const auto path = t.folder / "in.txt";
    std::ofstream(path, std::ios::binary).write(file.constData(), file.size());
    t.prompter.nextFile = QString::fromStdString(path.string());
    t.window->importList();
    QCOMPARE(t.list.rowCount(), rows);
    QVERIFY2(t.prompter.messages.back().text.contains(says), qPrintable(t.prompter.messages.back().text));
  }

  // 删除, the Delete key and 清空 ask first; "否" keeps every row.
  void deleteAndClearAskFirst_data() {
    QTest::addColumn<int>("command");  // 0 删除, 1 Delete key, 2 清空
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("question");
    QTest::newRow("delete yes") << 0 << true << 1 << q("确定删除选中的 2 个宝贝吗？");
    QTest::newRow("delete no") << 0 << false << 3 << q("确定删除选中的 2 个宝贝吗？");
    QTest::newRow("delete key") << 1 << true << 1 << q("确定删除选中的 2 个宝贝吗？");
    QTest::newRow("clear yes") << 2 << true << 0 << q("确定清空列表中的全部 3 个宝贝吗？");
    QTest::newRow("clear no") << 2 << false << 3 << q("确定清空列表中的全部 3 个宝贝吗？");
  }
  void deleteAndClearAskFirst() {
    QFETCH(int, command);
    QFETCH(bool, yes);
    QFETCH(int, left);
    QFETCH(QString, question);
    Window t;
    t.addRows({{"A", "1", "http://x/1", "1"}, {"B", "2", "http://x/2", "2"}, {"C", "3", "http://x/3", "3"}});
    t.selectRows({0, 2});
    t.prompter.askAnswer = yes;
    if (command == 0) t.window->deleteSelectedRows();
    if (command == 1) QTest::keyClick(t.w().listView, Qt::Key_Delete);
    if (command == 2) t.window->clearList();
    QCOMPARE(t.prompter.questions.size(), std::size_t{1});
    QCOMPARE(t.prompter.questions[0].text, question);
    QCOMPARE(t.list.rowCount(), left);
    if (left == 1) QCOMPARE(t.list.cell(0, kTitleColumn), Text("B"));
  }

  // The list is written to the program folder and comes back at the next
  // start; a folder that cannot take it says so in the log, once.
  void theListComesBackAfterARestart() {
    ScratchFolder home("app-restart");
    {
      Window first(home.path());
      first.addRows({{"标题"_gbk, "9.90", "http://x/1", "1"}, {"B", "", "http://x/2", "2"}});
    }  // closing writes what waits
    Window second(home.path());
    second.window->settle();
    QCOMPARE(second.list.rowCount(), 2);
    QCOMPARE(second.list.cell(0, kTitleColumn), "标题"_gbk);
    QCOMPARE(second.w().count->text(), q("2"));
    QVERIFY(second.log().contains(q("已恢复上次的宝贝列表：2 个宝贝。")));
    // A change is written a moment later, without a restart.
    second.list.deleteRow(0);
    second.list.refreshCount();
    second.window->settle();
    QTRY_COMPARE(parseListFile(loadFileBytes(app::savedListPath(home.path()))).rows.size(), std::size_t{1});

    const auto blocked = home.path() / "a-file";
    std::ofstream(blocked) << "x";
    Window nowhere(blocked);
    nowhere.addRows({{"A", "1", "http://x/1", "1"}});
    nowhere.window->saveListNow();
    nowhere.addRows({{"B", "1", "http://x/2", "2"}});
    nowhere.window->saveListNow();
    QCOMPARE(nowhere.log().count(q("宝贝列表保存失败")), 1);
  }

  // Quitting while a run goes says so, and what becomes of finished items.
  void quittingDuringARunSaysWhatHappens() {
    Window t;
    t.addRows({{"A", "1", "http://x/1", "1"}, {"B", "2", "http://x/2", "2"}});
    t.window->askQuit();
    auto* idle = t.window->findChild<ui::QuitDialog*>();
    QCOMPARE(idle->textLabel()->text(), q("你是否确定退出程序！"));
    idle->reject();
    delete idle;
    t.run.prepareTotal = 2;
    t.window->startRun();
    t.run.events.progress({1, 2, 0});
    QCoreApplication::processEvents();
    t.window->askQuit();
    auto* during = t.window->findChild<ui::QuitDialog*>();
    QVERIFY(during->textLabel()->text().contains(q("正在生成数据包（已完成 1/2 个宝贝）")));
    QVERIFY(during->textLabel()->text().contains(q("下次启动时会提示为它们生成数据包")));
  }

  // One copy per program folder: the second finds the first and asks it to
  // come to the front; another folder is free.
  void aSecondCopyOnTheSameFolderIsRefused() {
    // Under Wine the second copy finds the first, but the first is never
    // told: the request sent down its named pipe does not arrive.
    if (lanshan::testing::underWine()) QSKIP("under Wine a request between two copies does not arrive");
    ScratchFolder home("app-instance");
    app::SingleInstance first(home.path());
    QVERIFY(first.claim());
    QSignalSpy shown(&first, &app::SingleInstance::activationRequested);
    app::SingleInstance second(home.path() / "." / "");
    QCOMPARE(second.name(), first.name());
    QVERIFY(!second.claim());
    QTRY_COMPARE(shown.size(), 1);
    ScratchFolder other("app-instance-other");
    app::SingleInstance elsewhere(other.path());
    QVERIFY(elsewhere.claim());
  }

  // A paste saved while an add runs is the seller's newest and stays.
  void aPasteSavedDuringAnAddIsKept() {
    Window t;
    t.w().addressBox->setText(QStringLiteral("http://item.taobao.com/item.htm?id=7"));
    t.window->addToList();
    t.window->setMultiAddressBuffer("http://item.taobao.com/item.htm?id=8\r\nhttp://item.taobao.com/item.htm?id=9");
    QTRY_VERIFY(!t.window->collectRunner().busy());
    QCoreApplication::processEvents();
    QCOMPARE(t.window->multiAddressBuffer(),
             Text("http://item.taobao.com/item.htm?id=8\r\nhttp://item.taobao.com/item.htm?id=9"));
    QCOMPARE(t.list.rowCount(), 1);
  }

  // ---- A batch that stops ----

  // The log names the address that stopped adding and every one not read.
  void aStoppedBatchNamesTheFailedAndUnreadAddresses() {
    Window t;
    t.window->setMultiAddressBuffer(
        "http://item.taobao.com/item.htm?id=1\r\nhttp://bad.example/x\r\nhttp://item.taobao.com/item.htm?id=3\r\n"
        "\r\nhttp://item.taobao.com/item.htm?id=4");
    t.w().addressBox->setText(q("已粘贴多行地址"));
    t.window->addToList();
    QTRY_VERIFY(!t.window->collectRunner().busy());
    QCoreApplication::processEvents();
    t.window->settle();
    QCOMPARE(t.list.rowCount(), 1);
    const QString log = t.log();
    QVERIFY2(log.contains(q("添加到此停止：http://bad.example/x")), qPrintable(log));
    QVERIFY(log.contains(q("以下 3 个地址没有读取")));
    QVERIFY(log.contains(QStringLiteral("    http://item.taobao.com/item.htm?id=3\n")));
    QVERIFY(log.contains(QStringLiteral("    http://item.taobao.com/item.htm?id=4\n")));
  }

  void aWrongAddressGetsAHintAboutTheMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("hint");
    const int single = int(CollectMode::SingleItem), shop = int(CollectMode::ShopMode);
    QTest::newRow("shop in single") << single << "https://shop123.taobao.com/" << q("请点“店铺采集”");
    QTest::newRow("category in single") << single << "https://x.taobao.com/search.htm?scid=5" << q("请点“店铺采集”");
    QTest::newRow("item in shop") << shop << "https://item.taobao.com/item.htm?id=5" << q("请点“单个采集”");
    QTest::newRow("no scheme") << single << "item.taobao.com/item.htm?id=5" << q("http://");
    QTest::newRow("item in single") << single << "https://item.taobao.com/item.htm?id=5" << QString();
    QTest::newRow("shop in shop") << shop << "https://shop123.taobao.com/" << QString();
  }
  void aWrongAddressGetsAHintAboutTheMode() {
    QFETCH(int, mode);
    QFETCH(QString, address);
    QFETCH(QString, hint);
    const QString given = app::modeHintFor(static_cast<CollectMode>(mode), ui::fromQ(address));
    if (hint.isEmpty()) {
      QVERIFY2(given.isEmpty(), qPrintable(given));
    } else {
      QVERIFY2(given.contains(hint), qPrintable(given));
    }
  }

  void aShopAddressInSingleModeIsHintedInTheLog() {
    Window t;
    t.w().addressBox->setText(QStringLiteral("https://shop123.taobao.com/"));
    t.window->addToList();
    QTRY_VERIFY(!t.window->collectRunner().busy());
    QCoreApplication::processEvents();
    t.window->settle();
    QVERIFY(t.log().contains(q("这是店铺地址")));
  }

  // ---- Credentials ----

  // Without credentials a run is refused with what is missing; the source is
  // read again first, so a source put right meanwhile lets the run start.
  void aRunWithoutCredentialsIsRefusedWithTheReason() {
    Window t({}, true);
    t.addRows({{"A", "1", "http://x/1", "1"}});
    t.gate.current = t.gate.afterReload = q("还没有设置接口凭据来源，不能生成数据包。");
    t.window->startRun();
    QCOMPARE(t.gate.reloads, 1);
    QVERIFY(t.run.preparedPaths.empty());
    QCOMPARE(t.prompter.messages.back().text, t.gate.current);
    t.window->settle();
    QVERIFY(t.log().contains(q("还没有设置接口凭据来源")));
    t.gate.afterReload.clear();
    t.window->startRun();
    QCOMPARE(t.run.preparedPaths.size(), std::size_t{1});
    QCOMPARE(t.run.launches, 1);
  }

  // The program's gate reads services.ini afresh: a source set after start
  // (as the settings page saves it) is what the next reload loads.
  void credentialsSetAfterStartAreLoaded() {
    ScratchFolder home("app-credentials");
    HttpClient client(NetworkSettings{});
    CredentialLoad none;  // what start found: no source
    app::CredentialKeeper keeper(home.path(), client, nullptr, none);
    QVERIFY(keeper.problem().contains(q("还没有设置接口凭据来源")));
    std::filesystem::create_directories(home.path() / "options");
    std::ofstream(home.path() / "options" / "services.ini", std::ios::binary)
        << "[services]\r\ncredential_source=keys.txt\r\n";
    std::ofstream(home.path() / "keys.txt", std::ios::binary) << "key1 secret1\nkey2 secret2\n";
    int answered = 0;
    keeper.reload([&answered] { ++answered; });
    keeper.reload([&answered] { ++answered; });  // asked again meanwhile: answered by the same load
    QTRY_COMPARE(answered, 2);
    QVERIFY2(keeper.problem().isEmpty(), qPrintable(keeper.problem()));
    QCOMPARE(keeper.pool().size(), 2);
    std::ofstream(home.path() / "keys.txt", std::ios::binary) << "key1 secret1\n";
    keeper.reload({});
    QTRY_VERIFY(keeper.problem().contains(q("少于两个")));
    QCOMPARE(keeper.pool().size(), 0);  // a failed load leaves no partial pool behind
    // Each problem names the full path it looked in.
    const QString full = QString::fromStdString(std::filesystem::absolute(home.path() / "keys.txt").string());
    QVERIFY2(keeper.problem().contains(full), qPrintable(keeper.problem()));
    std::filesystem::remove(home.path() / "keys.txt");
    std::filesystem::create_directory(home.path() / "keys.txt");
    keeper.reload({});
    QTRY_VERIFY(keeper.problem().contains(q("读取失败")));
    QVERIFY2(keeper.problem().contains(q("（") + full + q("）")), qPrintable(keeper.problem()));
    QCOMPARE(keeper.place(), full);
  }

  // ---- Progress ----

  // Paused: the bar says so and the time spent paused does not slow the
  // estimate; after a stop or the end the bar keeps the final counts.
  void theBarShowsPausesAndTheEnd() {
    Window t;
    t.addRows({{"A", "1", "http://x/1", "1"}, {"B", "2", "http://x/2", "2"}});
    t.run.prepareTotal = 4;
    t.window->startRun();
    t.window->togglePause();
    t.run.events.progress({1, 4, 0});
    QCoreApplication::processEvents();
    QVERIFY2(t.w().progress->format().startsWith(q("已暂停  1/4")), qPrintable(t.w().progress->format()));
    QTest::qWait(2200);  // counted, it would make the estimate 0:03
    t.window->togglePause();
    t.run.events.progress({2, 4, 0});
    QCoreApplication::processEvents();
    const QString format = t.w().progress->format();
    QVERIFY2(format.endsWith(q("剩余约 0:00")) || format.endsWith(q("剩余约 0:01")), qPrintable(format));
    t.prompter.stopAnswer = lanshan::StopAnswer::No;
    t.window->stopRun();
    QVERIFY2(t.w().progress->format().startsWith(q("已停止  完成 2/4")), qPrintable(t.w().progress->format()));
  }

  // ---- Log ----

  // A line arriving while the seller reads further up leaves the view
  // where it is; at the bottom, the view follows. The log can be made tall.
  void theLogFollowsOnlyFromTheBottom() {
    Window t;
    t.window->resize(900, 700);
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    for (int i = 0; i < 200; ++i) t.window->logSink().appendLog("line " + std::to_string(i) + "\r\n");
    t.window->settle();
    QScrollBar* bar = t.w().logPane->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());  // the first lines show
    bar->setValue(10);
    t.window->logSink().appendLog("more\r\n");
    t.window->settle();
    QCOMPARE(bar->value(), 10);
    // Scrolled up, a way back is offered: Ctrl+End, or "回到最新".
    QVERIFY(!t.w().logFollow->isHidden());
    QCOMPARE(t.w().logFollow->text(), q("回到最新"));
    t.w().logPane->setFocus();
    QTest::keyClick(t.w().logPane, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(t.w().logFollow->isHidden());
    t.window->logSink().appendLog("and more\r\n");
    t.window->settle();
    QCOMPARE(bar->value(), bar->maximum());
    bar->setValue(10);
    QTest::mouseClick(t.w().logFollow, Qt::LeftButton);
    QCOMPARE(bar->value(), bar->maximum());
    t.window->logSink().appendLog("and the last\r\n");
    t.window->settle();
    QCOMPARE(bar->value(), bar->maximum());

    QSplitter* splitter = t.w().splitter;
    QVERIFY(splitter->isAncestorOf(t.w().logPane) && splitter->isAncestorOf(t.w().listView));
    splitter->setSizes({100, 10000});
    QVERIFY2(t.w().logPane->height() > 250, qPrintable(QString::number(t.w().logPane->height())));
  }

  // ---- The list with many rows ----

  void everyColumnFitsTheDefaultWindow() {
    Window t;
    t.window->resize(900, 700);
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    QTableView* view = t.w().listView;
    QVERIFY2(view->columnViewportPosition(3) + 40 <= view->viewport()->width(),
             qPrintable(QString::number(view->columnViewportPosition(3))));
    // The copy mark after them, whole.
    QVERIFY2(view->columnViewportPosition(4) + view->fontMetrics().horizontalAdvance(q("已复制")) + 6 <=
                 view->viewport()->width(),
             qPrintable(QString::number(view->columnViewportPosition(4))));
  }

  void aHeaderClickSortsTheList_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");  // ids
    QTest::newRow("name") << 0 << QStringList{"2", "10", "1"};
    QTest::newRow("price as a number") << 1 << QStringList{"10", "2", "1"};
    QTest::newRow("id as a number") << 3 << QStringList{"1", "2", "10"};
  }
  void aHeaderClickSortsTheList() {
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    Window t;
    t.window->show();
    t.addRows({{"c", "100", "http://x/1", "1"}, {"a", "9.5", "http://x/2", "2"}, {"b", "", "http://x/10", "10"}});
    QHeaderView* header = t.w().listView->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
    const auto ids = [&t] {
      QStringList out;
      for (int r = 0; r < t.list.rowCount(); ++r) out << ui::toQ(t.list.cell(r, kItemIdColumn));
      return out;
    };
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    t.window->settle();
    QCOMPARE(ids(), ascending);
    QCOMPARE(t.w().listView->model()->index(0, 3).data().toString(), ascending.first());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    t.window->settle();
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(ids(), descending);
  }

  // Copy commands take every selected row; Ctrl+C copies whole rows.
  void copyTakesEverySelectedRow() {
    Window t;
    t.addRows({{"A", "1", "http://x/1", "1"}, {"B", "2", "http://x/2", "2"}, {"C", "3", "http://x/3", "3"}});
    t.selectRows({2, 0});
    t.window->copyRowName();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("A\nC"));
    t.window->copyRowAddress();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://x/1\nhttp://x/3"));
    QTest::keyClick(t.w().listView, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("A\t1\thttp://x/1\t1\nC\t3\thttp://x/3\t3"));
  }

  // Rows arriving come into view; Enter in the address box adds; no run
  // starts while adding; passing 1000 rows is said when it happens.
  void theListKeepsTheSellerInformed() {
    Window t;
    t.window->resize(900, 700);
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    for (int i = 0; i < 100; ++i) t.list.addListRow("t", "", "http://x/" + std::to_string(i), std::to_string(i));
    t.list.refreshCount();
    t.window->settle();
    QTableView* view = t.w().listView;
    QVERIFY(view->viewport()->rect().intersects(view->visualRect(view->model()->index(99, 0))));

    t.w().addressBox->setText(QStringLiteral("http://item.taobao.com/item.htm?id=500"));
    QTest::keyClick(t.w().addressBox, Qt::Key_Return);
    QVERIFY(t.window->collectRunner().busy());
    QVERIFY(!t.w().start->isEnabled());
    QTRY_VERIFY(!t.window->collectRunner().busy());
    QTRY_VERIFY(t.w().start->isEnabled());
    QCOMPARE(t.list.rowCount(), 101);

    for (int i = 0; i < 900; ++i) t.list.addListRow("t", "", "u", std::to_string(1000 + i));
    t.list.refreshCount();
    t.window->settle();
    QVERIFY(t.log().contains(q("列表已有 1001 个宝贝，超过每次采集的上限 1000 个")));
    t.list.addListRow("t", "", "u", "x");
    t.list.refreshCount();
    t.window->settle();
    QCOMPARE(t.log().count(q("超过每次采集的上限")), 1);  // said once, not for every row
  }

  // ---- Tray ----

  void aSingleTrayClickBringsTheWindowBack() {
    Window t;
    t.window->show();
    t.window->hide();
    emit t.w().tray->activated(QSystemTrayIcon::Trigger);
    QVERIFY(t.window->isVisible());
    t.window->hide();
    t.w().systemMenu->actions().first()->trigger();
    QVERIFY(t.window->isVisible());
    QVERIFY(!t.w().tray->icon().isNull());
    QCOMPARE(t.w().tray->icon().cacheKey(), t.window->windowIcon().cacheKey());
  }

  // ---- Help and banners ----

  // With no help address the program's own help shows; the side panel and
  // the 1000-row refusal lead there.
  void theHelpIsTheProgramsOwn() {
    Window t;
    auto* help = qobject_cast<QTextBrowser*>(t.w().helpView);
    QVERIFY(help != nullptr);
    const QString page = help->toPlainText();
    for (const char* section : {"三种采集模式", "下载配置", "接口凭据", "数据包与导入", "常见失败的含义", "1000"}) {
      QVERIFY2(page.contains(q(section)), section);
    }
    for (int i = 0; i < 1001; ++i) t.list.addListRow("t", "", "u", std::to_string(i));
    t.window->startRun();
    QCOMPARE(t.w().tabs->currentIndex(), 2);
  }

  void theBannerFollowsTheTabClicked() {
    Window t;
    t.w().tabs->setCurrentIndex(1);
    QCOMPARE(t.w().banner->text(), q("可以对采集的一些信息进行设置"));
    t.w().tabs->setCurrentIndex(2);
    QCOMPARE(t.w().banner->text(), QString());
    t.window->runToolbarCommand(3);
    t.w().tabs->setCurrentIndex(1);
    t.w().tabs->setCurrentIndex(0);
    QCOMPARE(t.w().banner->text(), q("【店铺模式】 就是采集整个店铺的所有宝贝 粘贴店铺的首页地址即可进行采集"));
  }

  // ---- Spreadsheet ----

  // ---- The "已复制" mark ----

  // However rows come in, those whose item the program folder's copy
  // history holds are marked, and only those; the mark column sorts them
  // together and stays out of what is copied and exported.
  void rowsCopiedBeforeAreMarked_data() {
    QTest::addColumn<int>("how");  // 0 a listing batch, 1 a list file, 2 the last session's list, 3 an address
    QTest::newRow("listing") << 0;
    QTest::newRow("list file") << 1;
    QTest::newRow("last session") << 2;
    QTest::newRow("single item") << 3;
  }
  void rowsCopiedBeforeAreMarked() {
    QFETCH(int, how);
    ScratchFolder home("app-marks");
    CopyRecord copy;
    copy.itemId = "111";
    copy.copiedAt = 1'000'000;
    std::vector<CopyRecord> copies{copy};
    copy.itemId = "333";
    copies.push_back(copy);
    QVERIFY(recordCopies(copyHistoryPath(home.path()), copies).ok);
    const std::vector<ItemListRow> rows{
        {"A", "1", "http://x/1", "111"}, {"B", "2", "http://x/2", "222"}, {"C", "3", "http://x/3", "333"}};
    if (how == 2) QVERIFY(writeListFile(app::savedListPath(home.path()), rows));
    Window t(home.path());
    if (how == 0) {
      t.list.addListRows(rows);
      t.list.refreshCount();
    } else if (how == 1) {
      const auto file = home.path() / "in.txt";
      QVERIFY(writeListFile(file, rows));
      t.prompter.nextFile = QString::fromStdString(file.string());
      t.window->importList();
    } else if (how == 3) {
      t.w().addressBox->setText(QStringLiteral("http://item.taobao.com/item.htm?id=111"));
      t.window->addToList();
      QTRY_COMPARE(t.list.rowCount(), 1);
    }
    QAbstractItemModel* model = t.w().listView->model();
    QCOMPARE(model->headerData(4, Qt::Horizontal).toString(), q("复制记录"));
    QTRY_COMPARE(model->index(0, 4).data().toString(), q("已复制"));
    QCOMPARE(model->index(0, 4).data(Qt::ToolTipRole).toString(), q("复制记录中已有这个宝贝（以前生成过数据包）"));
    if (how == 3) return;
    QTRY_COMPARE(model->index(2, 4).data().toString(), q("已复制"));
    QVERIFY(model->index(1, 4).data().toString().isEmpty());

    // Sorting by the mark brings the copied rows together, first.
    t.window->sortList(4, Qt::AscendingOrder);
    QCOMPARE(t.list.cell(0, kItemIdColumn), Text("111"));
    QCOMPARE(t.list.cell(1, kItemIdColumn), Text("333"));
    QCOMPARE(t.list.cell(2, kItemIdColumn), Text("222"));
    QCOMPARE(model->index(1, 4).data().toString(), q("已复制"));
    QVERIFY(model->index(2, 4).data().toString().isEmpty());
    // The list's own four cells are what is copied and kept.
    t.selectRows({0});
    t.window->copySelectedRows();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("A\t1\thttp://x/1\t111"));
    t.window->saveListNow();
    QCOMPARE(parseListFile(loadFileBytes(app::savedListPath(home.path()))).rows.size(), std::size_t{3});
  }

  // A history that cannot be read leaves every row unmarked, is said once
  // in the log however many rows come, and holds nothing up; once it
  // serves again the marks come.
  void anUnusableHistoryMarksNothingAndSaysSoOnce_data() {
    QTest::addColumn<bool>("locked");
    QTest::newRow("damaged") << false;
    QTest::newRow("locked") << true;
  }
  void anUnusableHistoryMarksNothingAndSaysSoOnce() {
    QFETCH(bool, locked);
    ScratchFolder home("app-marks");
    const auto database = copyHistoryPath(home.path());
    CopyRecord copy;
    copy.itemId = "111";
    copy.copiedAt = 1'000'000;
    sqlite3* holder = nullptr;
    if (locked) {
      QVERIFY(recordCopies(database, {copy}).ok);
      QCOMPARE(sqlite3_open(utf8OfPath(database).c_str(), &holder), SQLITE_OK);
      QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else {
      std::ofstream(database, std::ios::binary) << std::string(4096, 'x');
    }
    Window t(home.path());
    t.addRows({{"A", "1", "http://x/1", "111"}});
    QTRY_VERIFY(t.log().contains(q("复制记录无法使用，列表中不标出已复制的宝贝：")));
    t.addRows({{"B", "2", "http://x/2", "111"}});
    QVERIFY(t.w().addToList->isEnabled());

    // The history serves again: the rows after it are marked, and by then
    // every earlier answer has come.
    if (locked) {
      sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(holder);
    } else {
      // Windows removes no file that is open, and the lookup for B may
      // still have the damaged history open; it closes it when done.
      std::error_code error;
      QTRY_VERIFY(std::filesystem::remove(database, error) || !std::filesystem::exists(database, error));
      QVERIFY(recordCopies(database, {copy}).ok);
    }
    t.addRows({{"C", "3", "http://x/3", "111"}});
    QTRY_COMPARE(t.w().listView->model()->index(2, 4).data().toString(), q("已复制"));
    QCOMPARE(t.log().count(q("复制记录无法使用")), 1);
  }

  void aSheetThatCannotBeWrittenSaysSo() {
    ScratchFolder home("app-sheet");
    const auto blocked = home.path() / "a-file";
    std::ofstream(blocked) << "x";
    Window t(blocked);
    t.addRows({{"A", "1", "http://x/1", "1"}});
    t.window->openListInSheet();
    QVERIFY(!t.prompter.messages.empty());
    QVERIFY2(t.prompter.messages.back().text.contains(q("无法写入表格文件")),
             qPrintable(t.prompter.messages.back().text));
  }

  // ---- Every click answered ----

  // A command that hands a folder or page to a program of the desktop, and
  // finds none, says so in a message naming the folder or page.
  void aCommandWithNoProgramToOpenItSaysSo_data() {
    QTest::addColumn<int>("command");  // 0 the package folder, 1 the failure help, 2 the upload help, 3 a row's page
    QTest::addColumn<QString>("named");
    QTest::newRow("打开生成数据包的文件夹")
        << 0 << q("没有找到可以打开文件夹的程序。数据包所在的文件夹是：\n") + QDir::toNativeSeparators(q("/out/包/"));
    QTest::newRow("查看失败原因的说明")
        << 1 << q("没有找到可以打开网页的浏览器。请在浏览器中打开这个地址：\nhttp://help.example/why");
    QTest::newRow("查看上传教程")
        << 2 << q("没有找到可以打开网页的浏览器。请在浏览器中打开这个地址：\nhttp://help.example/upload");
    QTest::newRow("用IE打开宝贝链接") << 3 << q("没有找到可以打开网页的浏览器。请在浏览器中打开这个地址：\nhttp://x/1");
  }
  void aCommandWithNoProgramToOpenItSaysSo() {
    QFETCH(int, command);
    QFETCH(QString, named);
    Window t;
    t.services.failure_help_page = "http://help.example/why";
    t.services.upload_help_page = "http://help.example/upload";
    t.programFound = false;
    t.addRows({{"A", "1", "http://x/1", "1"}});
    if (command == 3) {
      t.selectRows({0});
      t.window->openRowInBrowser();
    } else {
      t.window->startRun();
      RunSummary summary;
      summary.total = 1;
      summary.failedCount = 1;
      summary.failures.push_back({{"A", "1", "http://x/1", "1"}, "宝贝数据"_gbk, "超时"_gbk});
      summary.packageWritten = true;
      summary.rootFolder = std::filesystem::path("/out") / pathFromUtf8("包") / "";
      t.run.events.ended(summary);
      QCoreApplication::processEvents();
      auto* done = t.window->findChild<ui::CompletionWindow*>();
      QVERIFY(done != nullptr);
      QTest::mouseClick(done->whyButton(), Qt::LeftButton);
      QPushButton* button = command == 0   ? done->folderButton()
                            : command == 1 ? done->failureHelpButton()
                                           : done->uploadButton();
      QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(t.opened.size(), std::size_t{1});
    QCOMPARE(t.prompter.messages.size(), std::size_t{1});
    QCOMPARE(t.prompter.messages[0].title, q("提示"));
    QCOMPARE(t.prompter.messages[0].text, named);
    // Found, it is opened without a word.
    t.programFound = true;
    t.prompter.messages.clear();
    if (command == 3) {
      t.window->openRowInBrowser();
      QCOMPARE(t.opened.back(), QUrl(QStringLiteral("http://x/1")));
      QVERIFY(t.prompter.messages.empty());
    }
  }

  // While rows are being added, 清空 waits (the count it would name is
  // stale and the rows still coming would fill the list again); after the
  // add it empties exactly what it named.
  void clearWaitsForAnAddUnderWay() {
    Window t;
    t.addRows({{"A", "1", "http://x/1", "1"}});
    t.pages.hold();
    t.w().addressBox->setText(QStringLiteral("http://item.taobao.com/item.htm?id=7"));
    t.window->addToList();
    QVERIFY(t.window->collectRunner().busy());
    QVERIFY(!t.w().clear->isEnabled());
    t.window->clearList();
    QVERIFY(t.prompter.questions.empty());
    QCOMPARE(t.list.rowCount(), 1);
    t.pages.release();
    QTRY_VERIFY(!t.window->collectRunner().busy());
    QCoreApplication::processEvents();
    t.window->settle();
    QVERIFY(t.w().clear->isEnabled());
    QCOMPARE(t.list.rowCount(), 2);
    t.window->clearList();
    QCOMPARE(t.prompter.questions.back().text, q("确定清空列表中的全部 2 个宝贝吗？"));
    QCOMPARE(t.list.rowCount(), 0);
  }

  // The quit question warns about what is under way, a listing as well as
  // a run, and what it says stays true when that ends while it is open.
  void theQuitQuestionSaysWhatIsUnderWay_data() {
    QTest::addColumn<bool>("listing");
    QTest::addColumn<QString>("busy");
    QTest::newRow("a listing") << true << q("正在添加宝贝到列表（列表中已有 1 个宝贝）");
    QTest::newRow("a run") << false << q("正在生成数据包（已完成 1/2 个宝贝）");
  }
  void theQuitQuestionSaysWhatIsUnderWay() {
    QFETCH(bool, listing);
    QFETCH(QString, busy);
    Window t;
    t.addRows({{"A", "1", "http://x/1", "1"}});
    if (listing) {
      t.pages.hold();
      t.w().addressBox->setText(QStringLiteral("http://item.taobao.com/item.htm?id=7"));
      t.window->addToList();
    } else {
      t.run.prepareTotal = 2;
      t.window->startRun();
      t.run.events.progress({1, 2, 0});
      QCoreApplication::processEvents();
    }
    t.window->askQuit();
    auto* dialog = t.window->findChild<ui::QuitDialog*>();
    QVERIFY(dialog != nullptr && dialog->isVisible());
    QVERIFY2(dialog->textLabel()->text().contains(busy), qPrintable(dialog->textLabel()->text()));
    if (listing) {
      t.pages.release();
      QTRY_VERIFY(!t.window->collectRunner().busy());
    } else {
      t.run.runState = lanshan::RunState::Idle;
      t.run.events.stateChanged(lanshan::RunState::Idle);
    }
    QCoreApplication::processEvents();
    QCOMPARE(dialog->textLabel()->text(), q("你是否确定退出程序！"));
  }

  // A start that is refused changes nothing: no time-stamped path in the
  // box, no package folder on the desktop.
  void aRefusedStartChangesNothing_data() {
    // 0 too many rows, 1 no credentials, 2 the run refuses the package path,
    // 3 the options file could not be read, so the seller's rules are unknown
    QTest::addColumn<int>("why");
    QTest::newRow("more than 1000 rows") << 0;
    QTest::newRow("no credentials") << 1;
    QTest::newRow("the run refuses") << 2;
    QTest::newRow("an unreadable options file") << 3;
  }
  void aRefusedStartChangesNothing() {
    QFETCH(int, why);
    Window t({}, why == 1);
    const int rows = why == 0 ? 1001 : 2;
    for (int i = 0; i < rows; ++i) t.list.addListRow("t", "", "u", std::to_string(i));
    t.list.refreshCount();
    t.window->settle();
    if (why == 1) t.gate.current = t.gate.afterReload = q("还没有设置接口凭据来源，不能生成数据包。");
    if (why == 3) {
      t.settings.loaded.unreadable = "/home/options/options.ini is a FIFO";
      t.window->settingsPage().loadOptions();
    }
    t.run.refuseLaunch = why == 2;
    t.run.prepareTotal = rows;
    t.window->startRun();
    QCOMPARE(t.w().pathBox->text(), q("点‘更改’可设置数据包保存位置，如不设置，默认保存在桌面！"));
    std::error_code ignored;
    QVERIFY(!std::filesystem::exists(t.folder / "desktop" / pathFromUtf8("蓝杉生成数据包"), ignored));
    QCOMPARE(t.run.launches, why == 2 ? 1 : 0);
    QVERIFY(t.w().start->isEnabled());
    QCOMPARE(t.w().progress->format(), QString());
    if (why == 3) {
      // Said in the window and the log, naming the file and why.
      QCOMPARE(t.prompter.messages.size(), std::size_t{1});
      QVERIFY(t.prompter.messages[0].text.contains(q("价格和标题规则不明")));
      QVERIFY(t.prompter.messages[0].text.contains(QStringLiteral("options.ini is a FIFO")));
      QTRY_VERIFY(t.log().contains(QStringLiteral("options.ini is a FIFO")));
    }
  }

  // Every position of the brightness slider (and the others at their ends)
  // keeps captions readable on their ground, and greyed captions readable
  // and unlike live ones; one click brings the colours back.
  void theSlidersKeepLiveAndGreyedCaptionsApart_data() {
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<int>("brightness");
    for (int brightness = 1; brightness <= 201; brightness += 25) {
      QTest::addRow("brightness %d", brightness) << 181 << 101 << brightness;
    }
    QTest::newRow("brightest, most saturated") << 361 << 201 << 201;
    QTest::newRow("darkest, grey") << 1 << 1 << 1;
  }
  void theSlidersKeepLiveAndGreyedCaptionsApart() {
    QFETCH(int, hue);
    QFETCH(int, saturation);
    QFETCH(int, brightness);
    Window t;
    const QPalette start = QApplication::palette();
    t.w().hue->setValue(hue);
    t.w().saturation->setValue(saturation);
    t.w().brightness->setValue(brightness);
    emit t.w().brightness->sliderReleased();
    QVERIFY(t.w().start->isEnabled() && !t.w().pause->isEnabled());
    const QPalette now = QApplication::palette();
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {{QPalette::ButtonText, QPalette::Button},
                                                                         {QPalette::WindowText, QPalette::Window},
                                                                         {QPalette::Text, QPalette::Base}};
    for (const auto& [text, ground] : pairs) {
      const QColor live = now.color(QPalette::Active, text);
      const QColor greyed = now.color(QPalette::Disabled, text);
      QVERIFY2(apart(live, now.color(QPalette::Active, ground)) >= 0.45, qPrintable(live.name()));
      QVERIFY2(apart(greyed, now.color(QPalette::Disabled, ground)) >= 0.15, qPrintable(greyed.name()));
      QVERIFY2(apart(greyed, live) >= 0.2, qPrintable(greyed.name() + " " + live.name()));
    }
    QCOMPARE(t.w().coloursDefault->text(), q("恢复默认颜色"));
    QTest::mouseClick(t.w().coloursDefault, Qt::LeftButton);
    QCOMPARE(t.w().hue->value(), 181);
    QCOMPARE(t.w().saturation->value(), 101);
    QCOMPARE(t.w().brightness->value(), 101);
    QVERIFY(QApplication::palette() == start);
  }

  // A credential source that cannot be used is said on the settings page,
  // with the full path looked in, and in the answer to "保存配置".
  void aCredentialProblemIsSaidOnTheSettingsPage_data() {
    QTest::addColumn<QString>("problem");  // empty: the credentials serve
    QTest::addColumn<QString>("state");
    QTest::newRow("unreadable")
        << q("接口凭据来源读取失败：凭据文件读不出（/home/s/keys.txt）\n请在“下载配置”页检查。")
        << q("接口凭据来源读取失败：凭据文件读不出（/home/s/keys.txt）\n请在“下载配置”页检查。");
    QTest::newRow("loaded") << QString() << q("接口凭据已载入（/home/s/keys.txt），可以生成数据包。");
  }
  void aCredentialProblemIsSaidOnTheSettingsPage() {
    QFETCH(QString, problem);
    QFETCH(QString, state);
    Window t({}, true);
    t.settings.answer.saved = true;
    t.settings.answer.title = "信息："_gbk;
    t.settings.answer.message = "已经保存！"_gbk;
    t.gate.afterReload = problem;
    t.gate.where = QStringLiteral("/home/s/keys.txt");
    app::SettingsPage& page = t.window->settingsPage();
    QVERIFY(page.controls().credentialState->isHidden());
    page.controls().credentialSource->setText(QStringLiteral("keys.txt"));
    page.saveOptions();
    QCOMPARE(t.gate.reloads, 1);
    QVERIFY(!page.controls().credentialState->isHidden());
    QCOMPARE(page.controls().credentialState->text(), state);
    QCOMPARE(t.prompter.messages.size(), std::size_t{1});
    QCOMPARE(t.prompter.messages[0].text, q("已经保存！\n\n") + state);
    t.window->settle();
    // The log says it on one stamped line.
    const QString line = state.split(QLatin1Char('\n')).join(QLatin1Char(' '));
    QVERIFY2(t.log().contains(problem.isEmpty() ? q("接口凭据已载入，可以生成数据包。") : line), qPrintable(t.log()));
  }

  // ---- The small ones ----

  // The sort arrow stays only while the list is in its order: removing rows
  // keeps it, rows appended take it away.
  void theSortArrowGoesWhenRowsAreAppended() {
    Window t;
    t.addRows({{"B", "2", "http://x/2", "2"}, {"A", "1", "http://x/1", "1"}, {"C", "3", "http://x/3", "3"}});
    QHeaderView* header = t.w().listView->horizontalHeader();
    header->setSortIndicator(3, Qt::AscendingOrder);
    QCOMPARE(t.list.cell(0, kItemIdColumn), Text("1"));
    QCOMPARE(header->sortIndicatorSection(), 3);
    t.selectRows({0});
    t.window->deleteSelectedRows();
    QCOMPARE(header->sortIndicatorSection(), 3);
    t.addRows({{"D", "0", "http://x/0", "0"}});
    QVERIFY(header->sortIndicatorSection() < 0 || header->sortIndicatorSection() > 4);
  }

  // After 添加到列表 the seller goes on typing in the address box.
  void focusStaysInTheAddressBox() {
    Window t;
    t.window->show();
    t.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(t.window.get()));
    t.w().addressBox->setText(QStringLiteral("http://item.taobao.com/item.htm?id=7"));
    t.pages.hold();
    t.w().addToList->setFocus();
    QTest::mouseClick(t.w().addToList, Qt::LeftButton);
    QVERIFY(t.window->collectRunner().busy());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(t.w().addressBox));
    t.pages.release();
    QTRY_VERIFY(!t.window->collectRunner().busy());
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(t.w().addressBox));
  }

  // The version notice opens over the window, and whole on the screen even
  // when the window reaches past it.
  void theVersionNoticeOpensOverTheWindow() {
    Window t;
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    const QRect screen = t.window->screen()->availableGeometry();
    t.window->move(screen.right() - 300, screen.top() + 40);
    t.window->showVersionNotice();
    auto* box = t.window->findChild<QMessageBox*>(QStringLiteral("versionNotice"));
    QVERIFY(box != nullptr);
    QCOMPARE(box->text(), q("版本已升级，工具开始页右侧有下载链接！"));
    QTRY_VERIFY(box->isVisible());
    QTRY_VERIFY2(screen.contains(box->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2").arg(box->x()).arg(box->y())));
    QVERIFY(t.window->frameGeometry().intersects(box->frameGeometry()));
    box->close();
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window.moc"
