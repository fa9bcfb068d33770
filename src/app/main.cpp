// lanshan [--home DIR]: the desktop program. Start-up in its fixed order: splash window,
// options file, collect mode, toolbar and settings, tray icon, main window.
#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/cookie_bridge.h"
#include "app/main_window.h"
#include "app/run_backend.h"
#include "app/settings_page.h"
#include "app/settings_store.h"
#include "itemlist/page_source.h"
#include "net/http.h"
#include "net/services.h"
#include "text/clock.h"
#include "ui/qt_text.h"
#include "ui/small_windows.h"
#include "ui/ui_texts.h"

namespace {

using namespace lanshan;

// Until the download engine is part of the build, a run prepares the list
// and ends at once without writing anything.
class NoDownloadBackend final : public app::RunBackend {
 public:
  explicit NoDownloadBackend(ItemList& list) : list_(list) {}
  void setEvents(app::RunEvents events) override { events_ = std::move(events); }
  int prepare(const Text&) override { return list_.rowCount(); }
  void launch() override {}
  void togglePause() override {}
  void stop(app::StopChoice) override {}
  app::RunState state() const override { return app::RunState::Idle; }

 private:
  ItemList& list_;
  app::RunEvents events_;
};

}  // namespace

int main(int argc, char** argv) {
  // The embedded browser's process sandbox cannot run for root; only then
  // is it left off.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("lanshan"));
  QApplication::setQuitOnLastWindowClosed(false);  // closing the window leaves the tray

  // lanshan [--home DIR]: the program folder, as for the command line.
  std::string home;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--home") home = argv[i + 1];
  }
  const std::filesystem::path folder = programFolder(home, argv[0]);
  const ServiceSettings services =
      loadServiceSettings(folder, [](const std::string& problem) { std::fprintf(stderr, "%s\n", problem.c_str()); });
  HttpClient client(services.network);
  // Tripped when the program ends, so a page being read does not hold up the exit.
  CancelToken quitting;
  HttpPageSource pages(client, &quitting);
  SystemClock clock;
  ItemList list;
  std::unique_ptr<app::SettingsStore> settings = app::makeFileSettingsStore(folder);
  app::HttpClientCookieSink cookies(client);
  NoDownloadBackend run(list);

  ui::SplashWindow splash;
  splash.show();
  splash.setStep(ui::u8(ui::texts::kSplashConnecting));
  settings->ensure();
  splash.setStep(ui::u8(ui::texts::kSplashLoading));
  splash.setProgress(65);

  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  app::MainWindow window(app::MainWindowParts{list, pages, clock, services, *settings, run, cookies, folder,
                                              std::filesystem::path(desktop.toStdString()), nullptr});
  splash.setProgress(85);
  window.settingsPage().loadOptions();
  QObject::connect(&window, &app::MainWindow::quitRequested, &application, [] { QApplication::exit(0); });

  splash.setProgress(100);
  QTimer::singleShot(300, &window, [&splash, &window] {
    splash.close();
    window.show();
  });
  const int status = QApplication::exec();
  quitting.cancel();
  return status;
}
