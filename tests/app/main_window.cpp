// The main window against fakes: address box, modes, list commands, list
// files, package path, run controls and the stop question.
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QClipboard>
#include <fstream>

#include "app/collect_runner.h"
#include "app/settings_page.h"
#include "app/sheet_export.h"
#include "fakes.h"
#include "itemlist/list_file.h"
#include "itemlist/page_source.h"
#include "support/scratch_folder.h"
#include "text/clock.h"
#include "text/gbk_literal.h"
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

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

struct Window {
  ItemList list;
  NoPages pages;
  FixedClock clock{instantOf(2016, 3, 31, 9, 5, 7, 0, 8 * 3600)};
  ServiceSettings services;
  MemorySettingsStore settings;
  FakeRunBackend run;
  KeptCookies cookies;
  ScriptedPrompter prompter;
  ScratchFolder folder{"app-window"};
  std::unique_ptr<app::MainWindow> window;

  Window() {
    window = std::make_unique<app::MainWindow>(app::MainWindowParts{list, pages, clock, services, settings, run, cookies,
                                                                    folder.path(), folder.path() / "desktop", &prompter});
  }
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
    QCOMPARE(texts(t.w().systemMenu), QStringList{q("退出程序")});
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

  void emptyBoxAddsNothing() {
    Window t;
    t.w().addressBox->setText(QStringLiteral("   "));
    t.window->addToList();
    QVERIFY(!t.window->collectRunner().busy());
    QVERIFY(t.w().addToList->isEnabled());
  }

  void deleteRemovesByTitleOfSelection() {
    Window t;
    t.addRows({{"A", "1", "http://x/1", "1"}, {"B", "2", "http://x/2", "2"}, {"a", "3", "http://x/3", "3"}});
    QCOMPARE(t.w().count->text(), q("3"));
    t.selectRows({2});  // the lower "a": the first row titled alike goes
    t.window->deleteSelectedRows();
    QCOMPARE(t.list.rowCount(), 2);
    QCOMPARE(t.list.cell(0, kTitleColumn), Text("B"));
    QCOMPARE(t.list.cell(1, kTitleColumn), Text("a"));
    QCOMPARE(t.w().count->text(), q("2"));
    QCOMPARE(t.w().listView->model()->rowCount(), 2);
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
    QTest::newRow("yes") << int(ui::StopAnswer::Yes) << 1 << true;
    QTest::newRow("no") << int(ui::StopAnswer::No) << 1 << true;
    QTest::newRow("cancel") << int(ui::StopAnswer::Cancel) << 0 << false;
  }
  void stopQuestionThreeAnswers() {
    QFETCH(int, answer);
    QFETCH(int, stops);
    QFETCH(bool, idle);
    Window t;
    t.addRows({{"A", "1", "http://x/1", "1"}});
    t.window->startRun();
    t.window->togglePause();  // a paused run stops the same way
    t.prompter.stopAnswer = static_cast<ui::StopAnswer>(answer);
    t.window->stopRun();
    QCOMPARE(t.prompter.stopQuestions, 1);
    QCOMPARE(static_cast<int>(t.run.stops.size()), stops);
    if (stops == 1) {
      QCOMPARE(t.run.stops[0], answer == int(ui::StopAnswer::Yes) ? app::StopChoice::WriteFinished
                                                                  : app::StopChoice::StopWithoutWriting);
    }
    QCOMPARE(t.w().start->isEnabled(), idle);
    QCOMPARE(t.w().pause->text(), idle ? q("暂停") : q("继续"));
  }

  void completionWindowShowsTheCounts() {
    Window t;
    t.addRows({{"A", "1", "http://x/1", "1"}});
    t.window->startRun();
    t.window->setMultiAddressBuffer("http://a");
    t.run.events.packageWritten({3, 2, 1, "/out/"});
    t.run.events.stateChanged(app::RunState::Idle);
    QCoreApplication::processEvents();
    QCOMPARE(t.w().pathBox->text(), q("点‘更改’可设置数据包保存位置，如不设置，默认保存在桌面！"));
    QVERIFY(t.window->multiAddressBuffer().empty());
    QVERIFY(t.w().start->isEnabled());
    auto* done = t.window->findChild<ui::CompletionWindow*>();
    QVERIFY(done != nullptr);
    QCOMPARE(done->windowTitle(), q("复制完成！"));
    QVERIFY(!done->isModal());
    QCOMPARE(done->totalLabel()->text(), q("下载总数： 3"));
    QCOMPARE(done->successLabel()->text(), q("成功下载： 2"));
    QCOMPARE(done->failedLabel()->text(), q("下载失败： 1"));
    QVERIFY(!done->whyButton()->isHidden());
    done->close();

    ui::CompletionWindow allDone({2, 2, 0}, QStringLiteral("/out/"), {}, {});
    QVERIFY(allDone.whyButton()->isHidden());
  }

  void timeLeftFollowsThePace() {
    QCOMPARE(app::secondsLeft(0, 10, 5000), -1);
    QCOMPARE(app::secondsLeft(5, 10, 5000), 5);
    QCOMPARE(app::secondsLeft(1, 3, 1500), 3);
    QCOMPARE(app::secondsLeft(10, 10, 5000), 0);
  }

  void sheetExportWritesAWorkbook() {
    Window t;
    t.addRows({{"标题"_gbk, "", "http://x/1", "123"}});
    const auto path = t.folder / "list.xlsx";
    if (!app::canWriteSheet()) QSKIP("built without libxlsxwriter");
    QVERIFY(app::writeListSheet(path, t.list.rows()));
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    QCOMPARE(QByteArray(magic, 2), QByteArray("PK"));
    QVERIFY(!std::filesystem::exists(t.folder / "list.xlsx.part"));
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window.moc"
