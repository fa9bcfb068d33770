// The window against the local marketplace: adding on a worker thread while
// the window stays live, the page-range question of a large shop, and the
// login window's cookies reaching the core's cookie store.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/collect_runner.h"
#include "app/controller_backend.h"
#include "app/cookie_bridge.h"
#include "app/settings_page.h"
#include "fakes.h"
#include "itemlist/page_source.h"
#include "net/http.h"
#include "package/copy_history.h"
#include "sandbox.h"
#include "steps/credentials.h"
#include "support/scratch_folder.h"
#include "text/clock.h"
#include "ui/address_box.h"
#include "ui/page_range_dialog.h"
#include "ui/qt_text.h"
#include "ui/small_windows.h"
#include "window_fixture.h"

using namespace lanshan;
using namespace lanshan::testing;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

Text statusPage(HttpClient& client) {
  HttpRequest request;
  request.address = "https://login.taobao.com/member/status";
  request.timeoutSeconds = 10;
  return client.fetchUrl(request);
}

}  // namespace

class SandboxWindowTest : public QObject {
  Q_OBJECT

  WindowMarket market_;

 private slots:
  void initTestCase() { QVERIFY(market_.start("app-sandbox", sandbox::SandboxOptions{{}, 3, 2, 20})); }
  void cleanupTestCase() { market_.stop(); }

  void netscapeLinesKeepEveryAttribute() {
    app::BrowserCookie cookie{".taobao.com", "/", "cookie2", "abc", 1900000000, true, true};
    QCOMPARE(QString::fromStdString(app::netscapeCookieLine(cookie)),
             QStringLiteral("#HttpOnly_.taobao.com\tTRUE\t/\tTRUE\t1900000000\tcookie2\tabc"));
    app::BrowserCookie hostOnly{"login.taobao.com", "/member", "a", "1", 0, false, false};
    QCOMPARE(QString::fromStdString(app::netscapeCookieLine(hostOnly)),
             QStringLiteral("login.taobao.com\tFALSE\t/member\tFALSE\t0\ta\t1"));
    app::BrowserCookie broken{".taobao.com", "/", "a", "1\tb", 0, false, false};
    QVERIFY(app::netscapeCookieLine(broken).empty());
  }

  // The cookies the sandbox's login answer sets, read by Qt's own cookie
  // parser (the browser engine hands over the same QNetworkCookie), go
  // through the bridge, and the next request of the core is logged in.
  void loginCookiesReachTheCoreStore() {
    QNetworkAccessManager manager;
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1/member/login.jhtml?loginId=alice").arg(market_.market().httpPort())));
    request.setRawHeader("Host", "login.taobao.com");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = manager.get(request);
    QEventLoop wait;
    connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    wait.exec();
    const auto cookies = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    reply->deleteLater();
    QCOMPARE(cookies.size(), 3);

    HttpClient client(market_.market().networkSettings());
    QCOMPARE(QString::fromStdString(statusPage(client)), QStringLiteral("not logged in"));
    KeptCookies kept;
    app::HttpClientCookieSink sink(client);
    for (const QNetworkCookie& cookie : cookies) {
      const app::BrowserCookie browserCookie = app::browserCookieOf(cookie, "login.taobao.com");
      kept.cookieArrived(browserCookie);
      sink.cookieArrived(browserCookie);
    }
    QCOMPARE(QString::fromStdString(statusPage(client)), QStringLiteral("logged in as alice"));
    // What the browser told about the session cookie is kept in full.
    const auto session = std::find_if(kept.cookies.begin(), kept.cookies.end(),
                                      [](const app::BrowserCookie& c) { return c.name == "cookie2"; });
    QVERIFY(session != kept.cookies.end());
    QCOMPARE(QString::fromStdString(session->domain), QStringLiteral(".taobao.com"));
    QVERIFY(session->secure);
    QVERIFY(session->httpOnly);
  }

  // A real run through the window: the controls follow the run, the
  // package is written, the completion window shows the counts and the
  // finished rows leave the list; one item that fails stays.
  void aRealRunThroughTheWindow() {
    WindowDesk desk(market_.home(), market_.home());
    QVERIFY(desk.credentials.ok());
    const sandbox::Corpus& corpus = market_.market().corpus();
    std::vector<ItemListRow> rows;
    for (int i = 0; i < 4; ++i) {
      const sandbox::Item item = corpus.item(0, i);
      rows.push_back({item.title, item.price, item.address, item.id});
    }
    // The failing item carries the title of a finished one, above it: the
    // run's end takes off the finished row, not its twin by title.
    const sandbox::Item broken = corpus.faultItem(sandbox::Fault::Reset);
    rows.insert(rows.begin(), {rows[0].title, broken.price, broken.address, broken.id});
    ItemList& list = desk.list;
    list.replaceRows(rows);
    const std::filesystem::path desktop = desk.desktop;
    const std::unique_ptr<app::MainWindow> shown = desk.openWindow();
    app::MainWindow& window = *shown;
    window.show();
    const auto& w = window.widgets();
    QVERIFY(w.start->isEnabled());
    QVERIFY(!w.pause->isEnabled());

    window.startRun();
    QTRY_VERIFY_WITH_TIMEOUT(!w.start->isEnabled(), 10000);  // Running
    QVERIFY(!w.addToList->isEnabled());
    ui::CompletionWindow* done = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((done = window.findChild<ui::CompletionWindow*>()) != nullptr, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(w.start->isEnabled(), 10000);  // Idle again
    QVERIFY(!w.pause->isEnabled());
    QVERIFY(!w.stop->isEnabled());
    QCOMPARE(done->totalLabel()->text(), q("下载总数： 5"));
    QCOMPARE(done->successLabel()->text(), q("成功下载： 4"));
    QCOMPARE(done->failedLabel()->text(), q("下载失败： 1"));
    QVERIFY(!done->whyButton()->isHidden());
    window.settle();
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.cell(0, kItemIdColumn), Text(broken.id));
    // The bar's last word is the window's count.
    QTRY_COMPARE(w.progress->text(), q("已完成  5/5  失败：1"));
    QVERIFY(w.logPane->toPlainText().contains(q(" 文件写成功！")));
    int packages = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(desktop)) {
      if (entry.path().extension() == ".csv") ++packages;
    }
    QCOMPARE(packages, 1);
  }

  // Items copied before, with skipping on: the list marks them as they come
  // in, the run leaves them out, and neither the bar nor the completion
  // window counts them as failures.
  void aRunSkipsCopiedItemsWithoutCountingThemAsFailures() {
    ScratchFolder folder("app-sandbox-skip");
    WindowDesk desk(market_.home(), folder.path());
    QVERIFY(desk.credentials.ok());
    std::vector<ItemListRow> rows;
    std::vector<CopyRecord> copies;
    for (int i = 0; i < 3; ++i) {
      const sandbox::Item item = market_.market().corpus().item(1, i);
      rows.push_back({item.title, item.price, item.address, item.id});
      if (i == 2) continue;
      CopyRecord copy;
      copy.itemId = item.id;
      copy.copiedAt = 1'000'000;
      copies.push_back(copy);
    }
    QVERIFY(recordCopies(copyHistoryPath(folder.path()), copies).ok);
    ItemList& list = desk.list;
    desk.settings.seller.history.skip = CopiedItemSkip::Always;
    const std::unique_ptr<app::MainWindow> shown = desk.openWindow();
    app::MainWindow& window = *shown;
    window.settingsPage().loadOptions();
    window.show();
    const auto& w = window.widgets();
    list.addListRows(rows);
    list.refreshCount();
    QTRY_COMPARE(w.listView->model()->index(1, 4).data().toString(), q("已复制"));
    QVERIFY(w.listView->model()->index(2, 4).data().toString().isEmpty());

    window.startRun();
    ui::CompletionWindow* done = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((done = window.findChild<ui::CompletionWindow*>()) != nullptr, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(w.start->isEnabled(), 10000);
    QCOMPARE(done->totalLabel()->text(), q("下载总数： 3"));
    QCOMPARE(done->successLabel()->text(), q("成功下载： 1"));
    QCOMPARE(done->failedLabel()->text(), q("下载失败： 0"));
    QCOMPARE(done->skippedLabel()->text(), q("按铺货规则跳过： 2"));
    QVERIFY(done->whyButton()->isHidden());
    QTRY_COMPARE(w.progress->text(), q("已完成  3/3  失败：0"));
  }

  // Quitting while every worker waits on a stalled answer: the run ends at
  // once and its workers are gone before the window they log to, as the
  // program's own quit does.
  void quittingDuringAStalledRunEndsAtOnce() {
    ScratchFolder folder("app-sandbox-quit");
    WindowDesk desk(market_.home(), folder.path());
    QVERIFY(desk.credentials.ok());
    std::vector<ItemListRow> rows;
    for (int i = 0; i < 6; ++i) {
      const sandbox::Item item = market_.market().corpus().item(1, i);
      rows.push_back({item.title, item.price, item.address, item.id});
    }
    desk.list.replaceRows(rows);
    market_.market().addFaultRule({"", "id=", sandbox::Fault::Stall});
    app::ControllerBackend& run = desk.run;
    {
      const std::unique_ptr<app::MainWindow> shown = desk.openWindow();
      app::MainWindow& window = *shown;
      window.show();
      window.startRun();
      QTRY_VERIFY_WITH_TIMEOUT(run.state() == lanshan::RunState::Running, 10000);
      QTRY_VERIFY_WITH_TIMEOUT(window.widgets().logPane->toPlainText().count(q(" 个宝贝:")) == 5, 10000);
      QElapsedTimer quitting;
      quitting.start();
      run.shutdown();
      QVERIFY2(quitting.elapsed() < 2000, qPrintable(QString::number(quitting.elapsed())));
      QCOMPARE(run.state(), lanshan::RunState::Idle);
    }
    market_.market().clearFaultRules();
  }

  void addingRunsOffTheWindowThread() {
    HttpClient client(market_.market().networkSettings());
    HttpPageSource pages(client);
    ItemList list;
    SystemClock clock;
    const ServiceSettings services = windowServices(market_.home());
    MemorySettingsStore settings;
    FakeRunBackend run;
    KeptCookies cookies;
    ScriptedPrompter prompter;
    ScratchFolder folder("app-sandbox-add");  // a program folder with no list kept from another test
    app::MainWindow window(app::MainWindowParts{list, pages, clock, services, settings, run, cookies, folder.path(),
                                                folder.path(), &prompter});
    window.show();
    const auto& w = window.widgets();

    const sandbox::Item item = market_.market().corpus().item(0, 0);
    w.addressBox->setText(QString::fromStdString(item.address));
    window.addToList();
    QVERIFY(window.collectRunner().busy());
    QVERIFY(!w.addToList->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!window.collectRunner().busy(), 20000);
    window.settle();
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.cell(0, kItemIdColumn), Text(item.id));
    QCOMPARE(w.count->text(), QStringLiteral("1"));
    QVERIFY(w.logPane->toPlainText().contains(q("宝贝列表完成 【共提取了：  1  个宝贝】")));
    QVERIFY(w.addToList->isEnabled());

    // A shop of 40 pages asks for a range; the worker waits for the answer.
    window.runToolbarCommand(3);
    const sandbox::Shop& shop = market_.market().corpus().largeShop();
    w.addressBox->setText(QString::fromStdString(shop.address));
    window.addToList();
    ui::PageRangeDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = window.findChild<ui::PageRangeDialog*>()) != nullptr, 20000);
    QVERIFY(window.collectRunner().busy());
    dialog->firstBox()->setText(QStringLiteral("2"));
    dialog->lastBox()->setText(QStringLiteral("40"));
    dialog->confirm();
    QVERIFY(!dialog->errorLine()->isHidden());  // 39 pages: refused, still open
    dialog->lastBox()->setText(QStringLiteral("3"));
    dialog->confirm();
    QTRY_VERIFY_WITH_TIMEOUT(!window.collectRunner().busy(), 20000);
    window.settle();
    QCOMPARE(list.rowCount(), 1 + 2 * shop.itemsPerPage);
    QCOMPARE(w.count->text(), QString::number(1 + 2 * shop.itemsPerPage));
    QVERIFY(w.logPane->toPlainText().contains(q("正在读取宝贝列表 第：  3 /3 页")));

    // The same shop again: the question says how many pages there are and
    // offers the pages after the range given last time.
    w.addressBox->setText(QString::fromStdString(shop.address));
    window.addToList();
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = window.findChildren<ui::PageRangeDialog*>().value(0)) != nullptr && dialog->isVisible(), 20000);
    QVERIFY(dialog->pageCountLine()->text().contains(q("共 40 页")));
    QCOMPARE(dialog->firstBox()->text(), QStringLiteral("4"));
    QCOMPARE(dialog->lastBox()->text(), QStringLiteral("38"));
    dialog->lastBox()->setText(QStringLiteral("4"));
    dialog->confirm();
    QTRY_VERIFY_WITH_TIMEOUT(!window.collectRunner().busy(), 20000);
    window.settle();
    const int listed = list.rowCount();

    // The question given up: nothing is listed, and the log says why.
    w.addressBox->setText(QString::fromStdString(shop.address));
    window.addToList();
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = window.findChildren<ui::PageRangeDialog*>().value(0)) != nullptr && dialog->isVisible(), 20000);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.collectRunner().busy(), 20000);
    QCoreApplication::processEvents();
    window.settle();
    QCOMPARE(list.rowCount(), listed);
    QVERIFY(w.logPane->toPlainText().contains(q("没有选择页码范围，本次没有添加宝贝。")));
    QVERIFY(w.addToList->isEnabled());
  }
};

QTEST_MAIN(SandboxWindowTest)
#include "sandbox_window.moc"
