// The login window: its texts, and a run that waits for it, before anything
// of the run begins, when "采用最新淘宝属性匹配" is checked.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include "app/login_browser.h"
#include "app/login_window.h"
#include "app/settings_page.h"
#include "fakes.h"
#include "itemlist/page_source.h"
#include "support/scratch_folder.h"
#include "text/clock.h"

using namespace lanshan;
using namespace lanshan::testing;

namespace {

// Checks how starting a run depends on the login window, in two cases of which one skips itself in
// each build: app::loginUnavailableReason() is empty when a browser engine is present and holds
// the refusal text otherwise. Each case drives a real MainWindow over fakes on the stack, and the
// window is declared last so that it is destroyed before the objects it was given. FakeRunBackend
// records what reaches the run: preparedPaths shows that preparation began, launches that the run
// started. Page requests get empty bytes, since no case here lists anything.
class NoPages final : public PageSource {
 public:
  Bytes fetchUrl(const Text&, ExchangeOutcome*) override { return {}; }
  Bytes comRequest(const Text&, ExchangeOutcome*) override { return {}; }
};

}  // namespace

class LoginWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void runStartsOnlyAfterTheLoginWindowCloses() {
    if (!app::loginUnavailableReason().isEmpty()) QSKIP("built without a browser engine: the next case");
    ItemList list;
    NoPages pages;
    FixedClock clock{instantOf(2016, 3, 31, 9, 0, 0, 0, 0)};
    ServiceSettings services;
    services.login_page = "about:blank";
    MemorySettingsStore settings;
    FakeRunBackend run;
    KeptCookies cookies;
    ScriptedPrompter prompter;
    ScratchFolder folder("app-login");
    app::MainWindow window(
        app::MainWindowParts{list, pages, clock, services, settings, run, cookies, folder.path(), folder.path(), &prompter});
    // One row is needed, because an empty list would end startRun early and the login check would
    // never be reached.
    list.addListRow("A", "", "http://x/1", "1");
    window.settingsPage().controls().option7->setChecked(true);
    window.startRun();
    // Nothing of the run has begun: no rows dropped, no start line.
    QVERIFY(run.preparedPaths.empty());
    auto* login = window.findChild<app::LoginWindow*>();
    QVERIFY(login != nullptr);
    QCOMPARE(login->windowTitle(),
             QString::fromUtf8("浏览器（在不能列出宝贝或属性不完整的情况下，登陆一下淘宝即可解决）"));
    QVERIFY(login->isModal());
    QCOMPARE(run.launches, 0);
    login->close();
    // Retries while the event loop turns, so the launch may come after close() has returned.
    QTRY_COMPARE(run.launches, 1);
    QCOMPARE(run.preparedPaths.size(), std::size_t{1});

    // Unchecked: the run starts at once.
    run.runState = lanshan::RunState::Idle;
    window.settingsPage().controls().option7->setChecked(false);
    window.startRun();
    // Compared without waiting: with the option off, the launch must happen inside startRun
    // itself. The count is cumulative, 1 from before plus 1.
    QCOMPARE(run.launches, 2);
  }

  // Without an engine nothing waits on a window that cannot log in: the
  // login button and a run that needs the login say why, and the run does
  // not begin.
  void withoutABrowserEngineTheLoginIsRefusedWithItsReason() {
    const QString reason = app::loginUnavailableReason();
    if (reason.isEmpty()) QSKIP("built with a browser engine");
    QCOMPARE(reason, QString::fromUtf8("本版本暂不支持内置登录窗口"));
    ItemList list;
    NoPages pages;
    FixedClock clock{instantOf(2016, 3, 31, 9, 0, 0, 0, 0)};
    ServiceSettings services;
    MemorySettingsStore settings;
    FakeRunBackend run;
    KeptCookies cookies;
    ScriptedPrompter prompter;
    ScratchFolder folder("app-login-none");
    app::MainWindow window(
        app::MainWindowParts{list, pages, clock, services, settings, run, cookies, folder.path(), folder.path(), &prompter});
    list.addListRow("A", "", "http://x/1", "1");

    window.openLoginWindow();
    QVERIFY(window.findChild<app::LoginWindow*>() == nullptr);
    QCOMPARE(prompter.messages.size(), std::size_t{1});
    QCOMPARE(prompter.messages[0].text, reason);

    window.settingsPage().controls().option7->setChecked(true);
    window.startRun();
    QVERIFY(window.findChild<app::LoginWindow*>() == nullptr);
    QVERIFY(run.preparedPaths.empty());
    QCOMPARE(run.launches, 0);
    // Also cumulative: one message from openLoginWindow, one from the refused start. The second
    // begins with the reason but also names the option that demands the login.
    QCOMPARE(prompter.messages.size(), std::size_t{2});
    QVERIFY(prompter.messages[1].text.startsWith(reason));
    QVERIFY(prompter.messages[1].text.contains(QString::fromUtf8("采用最新淘宝属性匹配")));

    window.settingsPage().controls().option7->setChecked(false);
    window.startRun();
    // The refused start left launches at 0, so this is the first.
    QCOMPARE(run.launches, 1);
  }
};

int main(int argc, char** argv) {
  // Qt WebEngine needs shared OpenGL contexts, and the attribute must be set before the
  // QApplication is constructed.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  LoginWindowTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "login_window.moc"
