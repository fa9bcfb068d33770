// The login window against the local marketplace through the real browser
// engine: the marketplace hosts reach the sandbox by the same mapping as the
// core's connect_to, its CA is trusted for those hosts only, a login in the
// window reaches the core's requests, a logout takes it away again, and the
// session outlives the window. A seller's walk-through on the real window,
// and a run cut off by quitting that the next start recovers once.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTableView>
#include <QTest>
#include <fstream>
#include <memory>
#include <sstream>

#ifdef LANSHAN_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

#include "app/browser_session.h"
#include "app/collect_runner.h"
#include "app/controller_backend.h"
#include "app/cookie_bridge.h"
#include "app/login_window.h"
#include "app/main_window.h"
#include "app/settings_page.h"
#include "certificates.h"
#include "fakes.h"
#include "itemlist/page_source.h"
#include "net/http.h"
#include "package/copy_history.h"
#include "sandbox.h"
#include "steps/credentials.h"
#include "support/scratch_folder.h"
#include "ui/address_box.h"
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

// Hands cookies on to whichever core store is current.
class SwitchSink final : public app::CookieSink {
 public:
  void cookieArrived(const app::BrowserCookie& cookie) override { target->cookieArrived(cookie); }
  void cookieRemoved(const app::BrowserCookie& cookie) override { target->cookieRemoved(cookie); }
  app::CookieSink* target = nullptr;
};

NetworkSettings mapping(std::vector<std::string> connectTo) {
  NetworkSettings network;
  network.connectTo = std::move(connectTo);
  return network;
}

}  // namespace

class LoginSandboxTest : public QObject {
  Q_OBJECT

  WindowMarket market_;

 private slots:
  void initTestCase() {
    QVERIFY(market_.start("app-login-sandbox", sandbox::SandboxOptions{{}, 5, 1, 12}));
    // Before the first browser object: the engine reads its switches once.
    app::prepareBrowserEngine(market_.market().networkSettings());
  }
  void cleanupTestCase() { market_.stop(); }

  void hostRulesMirrorConnectTo_data() {
    QTest::addColumn<QStringList>("connectTo");
    QTest::addColumn<QString>("rules");
    QTest::newRow("every host by port") << QStringList{":443:127.0.0.1:18443", ":80:127.0.0.1:18080"}
                                        << "MAP *:443 127.0.0.1:18443, MAP *:80 127.0.0.1:18080";
    QTest::newRow("one host") << QStringList{"login.taobao.com:443:127.0.0.1:9443"}
                              << "MAP login.taobao.com:443 127.0.0.1:9443";
    QTest::newRow("port only") << QStringList{"a.example:443::8443"} << "MAP a.example:443 a.example:8443";
    QTest::newRow("ipv6 target") << QStringList{":443:[::1]:9443"} << "MAP *:443 [::1]:9443";
    QTest::newRow("malformed and hostile left out")
        << QStringList{"nonsense", ":443:127.0.0.1:x", ":443:evil,MAP *:1", ":443:a b:1"} << "";
  }
  void hostRulesMirrorConnectTo() {
    QFETCH(QStringList, connectTo);
    QFETCH(QString, rules);
    std::vector<std::string> entries;
    for (const QString& entry : connectTo) entries.push_back(entry.toStdString());
    QCOMPARE(app::hostResolverRules(mapping(entries)), rules);
  }

  // The configured CA is trusted only for a host the settings map, and only
  // for a chain that really ends at it.
  void theCaIsTrustedForMappedHostsOnly() {
    const sandbox::CertificateSet set = sandbox::makeCertificates({"*.taobao.com"});
    const sandbox::CertificateSet other = sandbox::makeCertificates({"*.taobao.com"});
    const auto caFile = market_.home() / "ca-test.pem";
    std::ofstream(caFile) << set.caPem;
    const QList<QSslCertificate> chain = QSslCertificate::fromData(QByteArray::fromStdString(set.serverCertPem));
    const QList<QSslCertificate> foreign = QSslCertificate::fromData(QByteArray::fromStdString(other.serverCertPem));
    QVERIFY(app::chainTrustedBy(chain, caFile.string(), QStringLiteral("login.taobao.com")));
    QVERIFY(!app::chainTrustedBy(chain, caFile.string(), QStringLiteral("login.evil.example")));
    QVERIFY(!app::chainTrustedBy(foreign, caFile.string(), QStringLiteral("login.taobao.com")));
    const auto missing = market_.home() / "missing.pem";
    QVERIFY(!app::chainTrustedBy(chain, missing.string(), QStringLiteral("login.taobao.com")));
    QVERIFY(!app::chainTrustedBy({}, caFile.string(), QStringLiteral("login.taobao.com")));

    const NetworkSettings network = mapping({":443:127.0.0.1:1", "item.taobao.com:80:127.0.0.1:2"});
    QVERIFY(app::mappedByConnectTo(network, QStringLiteral("login.taobao.com"), 443));
    QVERIFY(app::mappedByConnectTo(network, QStringLiteral("ITEM.taobao.com"), 80));
    QVERIFY(!app::mappedByConnectTo(network, QStringLiteral("shop.taobao.com"), 80));
    QVERIFY(!app::mappedByConnectTo(mapping({}), QStringLiteral("login.taobao.com"), 443));
  }

  void aLoginInTheWindowReachesTheCore() {
#ifndef LANSHAN_HAVE_WEBENGINE
    QSKIP("built without the browser engine");
#else
    ScratchFolder folder("app-login-profile");
    const NetworkSettings network = market_.market().networkSettings();
    {
      HttpClient client(network);
      app::HttpClientCookieSink sink(client);
      SwitchSink current;
      current.target = &sink;
      app::BrowserSession session(folder.path(), network, current);
      QVERIFY(statusPage(client).find("not logged in") != Text::npos);
      auto login = std::make_unique<app::LoginWindow>(QStringLiteral("https://login.taobao.com/"), sink, &session);
      login->setAttribute(Qt::WA_DeleteOnClose, false);
      login->show();
      auto* view = qobject_cast<QWebEngineView*>(login->view());
      QVERIFY(view != nullptr);
      // The sandbox's page over HTTPS: mapped host, certificate of its CA.
      QTRY_COMPARE_WITH_TIMEOUT(view->title(), q("登录"), 30000);
      view->page()->runJavaScript(
          QStringLiteral("document.querySelector('input[name=loginId]').value='alice'; document.forms[0].submit();"));
      QTRY_VERIFY_WITH_TIMEOUT(statusPage(client).find("logged in as alice") != Text::npos, 30000);

      view->load(QUrl(QStringLiteral("https://login.taobao.com/member/logout.jhtml")));
      QTRY_VERIFY_WITH_TIMEOUT(statusPage(client).find("not logged in") != Text::npos, 30000);

      view->load(QUrl(QStringLiteral("https://login.taobao.com/member/login.jhtml?loginId=bob")));
      QTRY_VERIFY_WITH_TIMEOUT(statusPage(client).find("logged in as bob") != Text::npos, 30000);
      login->close();
      login.reset();

      // The next opening of the window is still logged in, and a fresh core
      // (a later start) gets the stored session without any window.
      app::LoginWindow again(QStringLiteral("https://login.taobao.com/member/status"), sink, &session);
      again.show();
      auto* page = qobject_cast<QWebEngineView*>(again.view())->page();
      QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
      QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
      QVERIFY(loaded.first().first().toBool());
      auto shown = std::make_shared<QString>();
      page->toPlainText([shown](const QString& text) { *shown = text.isEmpty() ? QStringLiteral("-") : text; });
      QTRY_VERIFY_WITH_TIMEOUT(!shown->isEmpty(), 30000);
      QVERIFY2(shown->contains(QStringLiteral("logged in as bob")), qPrintable(*shown));
    }
#endif
  }

  // A seller's walk-through on the real window and browser engine against
  // the marketplace: log in through the login window, list a shop, run it,
  // pause, stop with "是", and read why items failed.
  void aSellersWalkThrough() {
#ifndef LANSHAN_HAVE_WEBENGINE
    QSKIP("built without the browser engine");
#else
    ScratchFolder folder("app-walk-through");
    WindowDesk desk(market_.home(), folder.path());
    QVERIFY(desk.credentials.ok());
    HttpClient& client = desk.client;
    ItemList& list = desk.list;
    ScriptedPrompter& prompter = desk.prompter;
    app::ControllerBackend& run = desk.run;
    desk.settings.source = desk.services.credential_source;
    app::HttpClientCookieSink cookies(client);
    app::BrowserSession browser(folder.path(), desk.services.network, cookies);
    const std::unique_ptr<app::MainWindow> shown = desk.openWindow(&cookies, &browser);
    app::MainWindow& window = *shown;
    window.show();
    const auto& w = window.widgets();

    // Log in.
    {
      app::LoginWindow login(QStringLiteral("https://login.taobao.com/"), cookies, &browser, &window);
      login.show();
      auto* view = qobject_cast<QWebEngineView*>(login.view());
      QVERIFY(view != nullptr);
      QTRY_COMPARE_WITH_TIMEOUT(view->title(), q("登录"), 30000);
      view->page()->runJavaScript(
          QStringLiteral("document.querySelector('input[name=loginId]').value='carol'; document.forms[0].submit();"));
      QTRY_VERIFY_WITH_TIMEOUT(statusPage(client).find("logged in as carol") != Text::npos, 30000);
      login.close();
    }

    // List a shop.
    const sandbox::Shop& shop = market_.market().corpus().shops()[0];
    window.setCollectMode(CollectMode::ShopMode);
    w.addressBox->setText(QString::fromStdString(shop.address));
    window.addToList();
    QTRY_VERIFY_WITH_TIMEOUT(!window.collectRunner().busy(), 30000);
    window.settle();
    QCOMPARE(list.rowCount(), shop.itemCount);

    // Run, with every answer about the fourth item and later stalled, so the
    // run can be caught, paused and stopped half-way.
    for (int i = 3; i < list.rowCount(); ++i) {
      market_.market().addFaultRule({"", "id=" + list.cell(i, kItemIdColumn), sandbox::Fault::Stall});
    }
    window.startRun();
    QTRY_VERIFY_WITH_TIMEOUT(run.state() == lanshan::RunState::Running, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w.logPane->toPlainText().count(q(" 个宝贝 下载完成！")) == 3, 30000);
    window.togglePause();
    QVERIFY(run.state() == lanshan::RunState::Paused);
    QTRY_COMPARE_WITH_TIMEOUT(w.pause->text(), q("继续"), 10000);
    prompter.stopAnswer = lanshan::StopAnswer::Yes;
    window.stopRun();

    // The completion window names what failed and why.
    ui::CompletionWindow* done = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((done = window.findChild<ui::CompletionWindow*>()) != nullptr, 30000);
    // The five under way were cut off by the stop, not failed; the bar
    // and the window say the same.
    QCOMPARE(done->windowTitle(), q("复制已停止！"));
    QCOMPARE(done->successLabel()->text(), q("成功下载： 3"));
    QCOMPARE(done->failedLabel()->text(), q("下载失败： 0"));
    QCOMPARE(done->cutOffLabel()->text(), q("停止时尚未完成： 5"));
    QCOMPARE(done->notStartedLabel()->text(), q("未开始： 4"));
    QTRY_COMPARE(w.progress->text(), q("已停止  完成 3/12  失败：0  停止时尚未完成：5"));
    QVERIFY(!done->whyButton()->isHidden());
    // Exactly the three packaged rows left the list.
    window.settle();
    QCOMPARE(list.rowCount(), shop.itemCount - 3);
    QTest::mouseClick(done->whyButton(), Qt::LeftButton);
    auto* lines = done->findChild<QPlainTextEdit*>(QStringLiteral("failures"));
    QVERIFY(lines != nullptr);
    QVERIFY2(lines->toPlainText().contains(q("采集被中止时尚未完成")), qPrintable(lines->toPlainText()));
    market_.market().clearFaultRules();
    run.shutdown();
#endif
  }

  // Quitting during a run, then the next start: the finished items are
  // written as the package, leave the list and count as copied, and a
  // second run copies the rest, none of them twice.
  void aRunCutOffByQuittingIsRecoveredOnce() {
    ScratchFolder folder("app-recovery-walk");
    ServiceSettings services = loadServiceSettings(market_.home());
    services.help_page.clear();
    services.side_page.clear();
    HttpClient client(services.network);
    HttpPageSource pages(client);
    const CredentialLoad credentials = loadCredentialPool(services, market_.home(), client, nullptr);
    QVERIFY(credentials.ok());
    SystemClock clock;
    KeptCookies cookies;
    const std::filesystem::path desktop = folder.path() / "desktop";
    std::filesystem::create_directories(desktop);
    const sandbox::Shop& shop = market_.market().corpus().shops()[0];
    std::vector<Text> finished;

    // Any one start of the program on the folder.
    struct Start {
      ItemList list;
      MemorySettingsStore settings;
      ScriptedPrompter prompter;
      app::ControllerBackend run;
      app::MainWindow window;
      Start(HttpClient& client, const ServiceSettings& services, const CredentialPool& pool, const Clock& clock,
            PageSource& pages, app::CookieSink& cookies, const std::filesystem::path& folder,
            const std::filesystem::path& desktop)
          : run(app::ControllerParts{client, services, pool, clock, list, folder / "options", desktop}),
            window(app::MainWindowParts{list, pages, clock, services, settings, run, cookies, folder, desktop,
                                        &prompter}) {
        run.attach(
            window.logSink(), window.liveSettings(), [this] { return window.settingsPage().held(); },
            [](const Text&, const Text&) {});
        window.settingsPage().loadOptions();
        window.show();
      }
    };

    {
      Start first(client, services, credentials.pool, clock, pages, cookies, folder.path(), desktop);
      first.window.setCollectMode(CollectMode::ShopMode);
      first.window.widgets().addressBox->setText(QString::fromStdString(shop.address));
      first.window.addToList();
      QTRY_VERIFY_WITH_TIMEOUT(!first.window.collectRunner().busy(), 30000);
      first.window.settle();
      QCOMPARE(first.list.rowCount(), shop.itemCount);
      for (int i = 3; i < first.list.rowCount(); ++i) {
        market_.market().addFaultRule({"", "id=" + first.list.cell(i, kItemIdColumn), sandbox::Fault::Stall});
      }
      for (int i = 0; i < 3; ++i) finished.push_back(first.list.cell(i, kItemIdColumn));
      first.window.startRun();
      QTRY_VERIFY_WITH_TIMEOUT(first.run.state() == lanshan::RunState::Running, 10000);
      QTRY_VERIFY_WITH_TIMEOUT(first.window.widgets().logPane->toPlainText().count(q(" 个宝贝 下载完成！")) == 3,
                               30000);
      // The program quits as its own quit does: the run ends without writing.
      first.run.shutdown();
      market_.market().clearFaultRules();
    }

    Start second(client, services, credentials.pool, clock, pages, cookies, folder.path(), desktop);
    second.window.settle();
    QCOMPARE(second.list.rowCount(), shop.itemCount);
    second.prompter.askAnswer = true;
    second.window.offerRecovery();
    QCOMPARE(second.prompter.questions.size(), std::size_t{1});
    QVERIFY(second.prompter.questions[0].text.contains(q("已完成的 3 个宝贝还没有生成数据包")));
    QCOMPARE(second.prompter.messages.size(), std::size_t{1});
    QVERIFY2(second.prompter.messages[0].text.startsWith(q("数据包已生成：")),
             qPrintable(second.prompter.messages[0].text));
    const QString recoveredCsv = second.prompter.messages[0].text.mid(q("数据包已生成：").size());
    second.window.settle();
    // The list: the recovered rows went, every other row stayed.
    QCOMPARE(second.list.rowCount(), shop.itemCount - 3);
    for (const ItemListRow& row : second.list.rows()) {
      QVERIFY(std::find(finished.begin(), finished.end(), row.itemId) == finished.end());
    }
    const QString log = second.window.widgets().logPane->toPlainText();
    QVERIFY2(log.contains(q("已为上次没有正常结束的采集生成数据包：3 个宝贝，数据包保存在：") + recoveredCsv),
             qPrintable(log));
    QVERIFY(log.contains(q("这 3 个宝贝已从列表中删除，并记入复制记录。")));
    // The marks: the history holds them, and one added again shows "已复制".
    const CopiedItems copied = findCopied(copyHistoryPath(folder.path()), finished, 0);
    QVERIFY(copied.result.ok);
    QCOMPARE(copied.ids.size(), std::size_t{3});
    second.list.addListRow("again", "", "http://x/again", finished[0]);
    second.list.refreshCount();
    second.window.settle();
    QTRY_COMPARE(second.window.widgets().listView->model()->index(shop.itemCount - 3, 4).data().toString(),
                 q("已复制"));
    QVERIFY(second.window.widgets().listView->model()->index(0, 4).data().toString().isEmpty());
    second.list.deleteRow(shop.itemCount - 3);
    second.list.refreshCount();
    second.window.settle();

    // The second run, copying as usual, takes the rest: nothing twice.
    QTest::qWait(1100);  // a package of its own second, so of its own name
    second.window.startRun();
    ui::CompletionWindow* done = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((done = second.window.findChild<ui::CompletionWindow*>()) != nullptr, 60000);
    QCOMPARE(done->successLabel()->text(), q("成功下载： ") + QString::number(shop.itemCount - 3));
    second.window.settle();
    QCOMPARE(second.list.rowCount(), 0);
    std::vector<std::filesystem::path> packages;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(desktop)) {
      if (entry.path().extension() == ".csv") packages.push_back(entry.path());
    }
    QCOMPARE(packages.size(), std::size_t{2});
    for (const std::filesystem::path& package : packages) {
      std::ifstream in(package, std::ios::binary);
      std::ostringstream read;
      read << in.rdbuf();
      const std::string text = read.str();
      const bool recovered = QString::fromStdString(package.string()) == recoveredCsv;
      for (const Text& id : finished) {
        QVERIFY2((text.find(id) != std::string::npos) == recovered,
                 qPrintable(QString::fromStdString(package.string())));
      }
    }
    second.run.shutdown();
  }
};

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  LoginSandboxTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "login_sandbox.moc"
