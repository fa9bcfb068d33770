#pragma once
// The fixture of the window tests that run against the sandbox marketplace:
// the marketplace in a scratch folder of its own, started by a test
// object's initTestCase and stopped by its cleanupTestCase, and a desk: the
// main window on a real run controller, with the marketplace's services,
// its credentials and a program folder of the test's choosing.
//
// Everything here lives on the test's (the window's) thread.
#include <filesystem>
#include <memory>
#include <string>

#include "app/controller_backend.h"
#include "app/main_window.h"
#include "app/settings_page.h"
#include "fakes.h"
#include "itemlist/item_list.h"
#include "itemlist/page_source.h"
#include "net/http.h"
#include "net/services.h"
#include "sandbox.h"
#include "steps/credentials.h"
#include "support/scratch_folder.h"
#include "text/clock.h"

namespace lanshan::testing {

class WindowMarket {
 public:
  // A fresh folder for `purpose` is the marketplace's program folder.
  bool start(const std::string& purpose, sandbox::SandboxOptions shape) {
    home_ = std::make_unique<ScratchFolder>(purpose);
    shape.home = home_->path();
    sandbox_ = std::make_unique<sandbox::Sandbox>(shape);
    return sandbox_->start();
  }
  void stop() {
    sandbox_.reset();
    home_.reset();
  }
  const std::filesystem::path& home() const { return home_->path(); }
  sandbox::Sandbox& market() { return *sandbox_; }

 private:
  std::unique_ptr<ScratchFolder> home_;
  std::unique_ptr<sandbox::Sandbox> sandbox_;
};

// The services of the marketplace's program folder, without the browser
// panels, which no test here looks at.
inline ServiceSettings windowServices(const std::filesystem::path& marketHome) {
  ServiceSettings services = loadServiceSettings(marketHome);
  services.help_page.clear();
  services.side_page.clear();
  return services;
}

// The parts of a main window on a real run against the marketplace; the
// run's package goes to `programFolder`/desktop. A test checks
// `credentials.ok()` before it starts a run.
struct WindowDesk {
  WindowDesk(const std::filesystem::path& marketHome, const std::filesystem::path& programFolder)
      : services(windowServices(marketHome)),
        client(services.network),
        pages(client),
        credentials(loadCredentialPool(services, marketHome, client)),
        folder(programFolder),
        desktop(makeDesktop(programFolder)),
        run(app::ControllerParts{client, services, credentials.pool, clock, list, programFolder / "options", desktop}) {
  }

  // The window on these parts, attached to the run. `cookieSink` takes the
  // login window's cookies (the desk's own KeptCookies when null).
  std::unique_ptr<app::MainWindow> openWindow(app::CookieSink* cookieSink = nullptr,
                                              app::BrowserSession* browser = nullptr) {
    app::MainWindowParts parts{list,   pages,   clock,    services, settings, run, cookieSink ? *cookieSink : cookies,
                               folder, desktop, &prompter};
    parts.browser = browser;
    auto window = std::make_unique<app::MainWindow>(std::move(parts));
    app::MainWindow* shown = window.get();
    run.attach(
        window->logSink(), window->liveSettings(), [shown] { return shown->settingsPage().held(); },
        [](const Text&, const Text&) {});
    return window;
  }

  ServiceSettings services;
  HttpClient client;
  HttpPageSource pages;
  CredentialLoad credentials;
  ItemList list;
  SystemClock clock;
  MemorySettingsStore settings;
  KeptCookies cookies;
  ScriptedPrompter prompter;
  std::filesystem::path folder;
  std::filesystem::path desktop;
  app::ControllerBackend run;

 private:
  static std::filesystem::path makeDesktop(const std::filesystem::path& programFolder) {
    const std::filesystem::path desktop = programFolder / "desktop";
    std::filesystem::create_directories(desktop);
    return desktop;
  }
};

}  // namespace lanshan::testing
