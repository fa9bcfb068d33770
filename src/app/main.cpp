// lanshan [--home DIR]: the desktop program. Start-up in its fixed order: one copy per
// program folder, Qt's Chinese texts, splash window, options file, credentials, collect
// mode, toolbar and settings, tray icon, main window. Missing credentials do not stop the
// program: the log says what is missing and a run is refused until it is set.
#ifndef _WIN32
#include <unistd.h>
#endif

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/browser_session.h"
#include "app/controller_backend.h"
#include "app/cookie_bridge.h"
#include "app/credential_keeper.h"
#include "app/main_window.h"
#include "app/run_backend.h"
#include "app/settings_page.h"
#include "app/settings_store.h"
#include "app/single_instance.h"
#include "steps/credentials.h"
#include "itemlist/page_source.h"
#include "net/http.h"
#include "net/services.h"
#include "text/clock.h"
#include "ui/app_icon.h"
#include "ui/qt_text.h"
#include "ui/small_windows.h"
#include "ui/translations.h"
#include "ui/ui_texts.h"

using namespace lanshan;

int main(int argc, char** argv) {
  // The embedded browser's process sandbox cannot run for root; only then
  // is it left off.
#ifndef _WIN32
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
#endif
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("lanshan"));
  QApplication::setQuitOnLastWindowClosed(false);  // closing the window leaves the tray
  QApplication::setWindowIcon(ui::appIcon());
  ui::installChineseTranslations(application);

  // lanshan [--home DIR]: the program folder, as for the command line.
  std::string home;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--home") home = argv[i + 1];
  }
  const std::filesystem::path folder = programFolder(home, argv[0]);

  // Two copies on one folder would overwrite each other's list and options:
  // the second brings the first to the front and ends.
  app::SingleInstance instance(folder);
  if (!instance.claim()) {
    std::fprintf(stderr, "%s\n", ui::texts::kSecondCopy);
    return 0;
  }

  // Settings problems are kept for the window's log (and said on stderr).
  std::vector<std::string> settingsProblems;
  const ServiceSettings services = loadServiceSettings(folder, [&settingsProblems](const std::string& problem) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    settingsProblems.push_back(problem);
  });
  app::prepareBrowserEngine(services.network);
  HttpClient client(services.network);
  // Tripped when the program ends, so a page being read does not hold up the exit.
  CancelToken quitting;
  HttpPageSource pages(client, &quitting);
  SystemClock clock;
  ItemList list;
  std::unique_ptr<app::SettingsStore> settings = app::makeFileSettingsStore(folder);
  app::HttpClientCookieSink cookies(client);
  ui::SplashWindow splash;
  splash.show();
  splash.setStep(ui::u8(ui::texts::kSplashConnecting));
  settings->ensure();
  splash.setStep(ui::u8(ui::texts::kSplashLoading));
  splash.setProgress(65);

  // The credential source may be an address: it is read on a thread of its
  // own while the splash window stays live.
  CredentialLoad credentials;
  {
    QEventLoop waiting;
    std::thread loader([&] {
      credentials = loadCredentialPool(services, folder, client, &quitting);
      QMetaObject::invokeMethod(&waiting, [&waiting] { waiting.quit(); }, Qt::QueuedConnection);
    });
    waiting.exec();
    loader.join();
  }
  // Without credentials the program still starts: listing works, and the
  // log and the refused run say what to set.
  app::CredentialKeeper keeper(folder, client, &quitting, credentials);
  app::BrowserSession browser(folder, services.network, cookies);

  const QString desktopPath = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // Windows reads a narrow path in its ANSI code page, which cannot hold
  // every folder name: the wide form there, with Windows' own separators
  // (Qt gives "/"), so that the package names its files in one form.
#ifdef _WIN32
  const std::filesystem::path desktopFolder(QDir::toNativeSeparators(desktopPath).toStdWString());
#else
  const std::filesystem::path desktopFolder(desktopPath.toStdString());
#endif
  app::ControllerBackend run(
      app::ControllerParts{client, services, keeper.pool(), clock, list, folder / "options", desktopFolder});

  app::MainWindowParts parts{list, pages, clock, services, *settings, run, cookies, folder, desktopFolder, nullptr};
  parts.credentials = &keeper;
  parts.browser = &browser;
  app::MainWindow window(std::move(parts));
  QObject::connect(&instance, &app::SingleInstance::activationRequested, &window, [&window] {
    window.showNormal();
    window.raise();
    window.activateWindow();
  });
  {
    LogSink& log = window.logSink();
    for (const std::string& problem : settingsProblems) {
      logLine(log, clock,
              ui::fromQ(ui::u8(ui::texts::kLogSettingsProblem).arg(QString::fromStdString(problem))) + "\r\n");
    }
    const QString problem = keeper.problem();
    if (!problem.isEmpty()) {
      std::fprintf(stderr, "%s\n", problem.toUtf8().constData());
      QString line = ui::u8(ui::texts::kLogCredentials).arg(problem);
      line.replace(QLatin1Char('\n'), QLatin1Char(' '));
      logLine(log, clock, ui::fromQ(line) + "\r\n");
    }
  }
  browser.forwardStoredCookies();
  run.attach(window.logSink(), window.liveSettings(), [&window] { return window.settingsPage().held(); },
             [&window](const Text& message, const Text& title) {
               QMetaObject::invokeMethod(&window, [&window, message, title] {
                 auto* box = new QMessageBox(QMessageBox::Information, ui::toQ(title), ui::toQ(message),
                                             QMessageBox::Ok, &window);
                 box->setAttribute(Qt::WA_DeleteOnClose);
                 box->open();
               }, Qt::QueuedConnection);
             });
  splash.setProgress(85);
  window.settingsPage().loadOptions();
  QObject::connect(&window, &app::MainWindow::quitRequested, &application, [] { QApplication::exit(0); });

  splash.setProgress(100);
  const bool newerVersion = credentials.newestVersion && *credentials.newestVersion > kProgramVersion;
  QTimer::singleShot(300, &window, [&splash, &window, newerVersion] {
    splash.close();
    window.show();
    window.offerRecovery();
    if (newerVersion) window.showVersionNotice();
  });
  const int status = QApplication::exec();
  quitting.cancel();
  // The run's workers use the window's log and settings: they are ended and
  // joined while the window is still there.
  run.shutdown();
  return status;
}
