// lanshan-shots OUT_DIR: shows each window of the desktop program on the
// local marketplace and photographs the screen with ImageMagick's import,
// for the README and docs/. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1366x768x24" build/bin/lanshan-shots docs
// The run's progress is played by a stand-in backend until the download
// engine drives the window.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app/browser_session.h"
#include "app/collect_runner.h"
#include "app/controller_backend.h"
#include "app/login_window.h"
#include "app/main_window.h"
#include "app/settings_page.h"
#include "core/log.h"
#include "steps/credentials.h"
#include "fakes.h"
#include "itemlist/page_source.h"
#include "sandbox.h"
#include "support/scratch_folder.h"
#include "text/gbk_literal.h"
#include "ui/address_box.h"
#include "ui/multi_address_window.h"
#include "package/copy_history.h"
#include "ui/page_range_dialog.h"
#include "ui/small_windows.h"
#include "ui/translations.h"
#include "ui/word_lists_window.h"

using namespace lanshan;
using namespace lanshan::testing;

namespace {

void snap(QWidget* window, const QString& path) {
  const QRect r = window->frameGeometry();
  QProcess::execute(QStringLiteral("import"),
                    {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                     QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()), path});
}

// Steps run one after another, each after the window had time to paint.
class Script {
 public:
  void then(std::function<void()> step, int delayMs = 600) { steps_.push_back({std::move(step), delayMs}); }
  void start() { next(); }

 private:
  void next() {
    if (index_ >= steps_.size()) {
      QApplication::exit(0);
      return;
    }
    auto& step = steps_[index_++];
    QTimer::singleShot(step.second, [this, &step] {
      step.first();
      next();
    });
  }
  std::vector<std::pair<std::function<void()>, int>> steps_;
  std::size_t index_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lanshan-shots OUT_DIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  ScratchFolder home("shots");
  sandbox::Sandbox market(sandbox::SandboxOptions{home.path(), 7, 3, 40, 60});
  if (!market.start()) return 1;
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  app::prepareBrowserEngine(market.networkSettings());
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  int count = 1;  // the browser engine reads switches from the arguments
  QApplication app(count, argv);
  ui::installChineseTranslations(app);

  HttpClient client(market.networkSettings());
  HttpPageSource pages(client);
  SystemClock clock;
  ItemList list;
  ServiceSettings services = loadServiceSettings(home.path());
  services.help_page.clear();
  services.side_page.clear();
  services.login_page = "https://login.taobao.com/";
  // Some items of the shop were copied before: the list marks them.
  std::vector<CopyRecord> copies;
  for (const int index : {1, 2, 5, 8}) {
    CopyRecord copy;
    copy.itemId = market.corpus().item(0, index).id;
    copy.copiedAt = 1'700'000'000;
    copies.push_back(copy);
  }
  if (!recordCopies(copyHistoryPath(home.path()), copies).ok) return 1;
  MemorySettingsStore settings;
  settings.source = services.credential_source;
  // The seller's rules as a seller might set them.
  settings.seller.price = PriceRules{true, 1500, 0, PriceRounding::Ninety, 990};
  settings.seller.title = TitleRules{true, BannedWordAction::Remove, true};
  settings.seller.history = HistoryRules{CopiedItemSkip::WithinDays, 30};
  settings.loaded.held.pictureFailureMode = PictureFailureMode::RetryThenDelete;
  const CredentialLoad credentials = loadCredentialPool(services, home.path(), client, nullptr);
  app::ControllerBackend run(
      app::ControllerParts{client, services, credentials.pool, clock, list, home.path() / "options", home.path()});
  app::HttpClientCookieSink cookies(client);
  app::BrowserSession browser(home.path(), market.networkSettings(), cookies);
  ScriptedPrompter prompter;
  app::MainWindowParts parts{list, pages, clock, services, settings, run, cookies, home.path(), home.path(), &prompter};
  parts.browser = &browser;
  app::MainWindow window(std::move(parts));
  run.attach(window.logSink(), window.liveSettings(), [&window] { return window.settingsPage().held(); },
             [](const Text&, const Text&) {});
  window.settingsPage().loadOptions();
  window.move(0, 0);
  window.show();
  const auto& w = window.widgets();

  Script script;
  // List a shop, then play a run over the list.
  script.then([&] {
    window.runToolbarCommand(3);
    w.addressBox->setText(QString::fromStdString(market.corpus().shops()[0].address));
    window.addToList();
  });
  script.then([] {}, 2500);
  // A real run against the sandbox, caught half-way.
  script.then([&] {
    window.settle();
    window.startRun();
  });
  script.then([&] { snap(&window, out + QStringLiteral("/main-window.png")); }, 2500);
  // The same run paused: the bar says so and holds its estimate.
  script.then([&] { window.togglePause(); });
  script.then([&] { snap(&window, out + QStringLiteral("/paused-run.png")); }, 1500);
  // The brightness slider at its end: live and greyed captions still apart.
  script.then([&] {
    w.brightness->setValue(w.brightness->maximum());
    emit w.brightness->sliderReleased();
  });
  script.then([&] {
    snap(&window, out + QStringLiteral("/bright-colours.png"));
    window.resetColours();
  });
  script.then([&] { window.togglePause(); });

  // The other windows.
  script.then([&] {
    run.stop(lanshan::StopAnswer::No);
    window.runToolbarCommand(4);
  });
  script.then([&] { snap(&window, out + QStringLiteral("/settings-page.png")); });
  // The seller's rules, at the foot of the page, and under them whether the
  // credentials serve and where they were read.
  script.then([&] {
    window.settingsPage().showCredentialState({}, QString::fromStdString(services.credential_source));
    auto* scroll = window.settingsPage().findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  });
  script.then([&] { snap(&window, out + QStringLiteral("/seller-rules.png")); });
  auto* words = new ui::WordListsWindow("原单=正品\r\n高仿=\r\n包邮=\r\n"_gbk, "假货\r\nA货\r\n"_gbk,
                                        [](const WordLists&) { return std::string(); }, prompter, &window);
  script.then([words] {
    words->open();
    words->move(120, 120);
  });
  script.then([&, words] {
    snap(words, out + QStringLiteral("/word-lists-window.png"));
    words->close();
  });
  // The list after the stop, the items copied before marked.
  script.then([&] {
    w.tabs->setCurrentIndex(0);
    w.listView->scrollToTop();
  });
  script.then([&] { snap(&window, out + QStringLiteral("/copied-marks.png")); });
  script.then([&] { window.runToolbarCommand(5); });
  script.then([&] { snap(&window, out + QStringLiteral("/help-page.png")); });
  auto* range = new ui::PageRangeDialog(40, &window);
  script.then([&, range] {
    range->firstBox()->setText(QStringLiteral("1"));
    range->lastBox()->setText(QStringLiteral("40"));
    range->open();
    range->confirm();
    range->move(200, 200);
  });
  script.then([&, range] {
    snap(range, out + QStringLiteral("/page-range-dialog.png"));
    range->firstBox()->setText(QStringLiteral("1"));
    range->lastBox()->setText(QStringLiteral("2"));
    range->confirm();
  });
  auto* multi = new ui::MultiAddressWindow(
      QString::fromStdString(market.corpus().item(0, 0).address + "\r\n" + market.corpus().item(0, 1).address),
      &window);
  script.then([multi] {
    multi->open();
    multi->move(150, 100);
  });
  script.then([&, multi] {
    snap(multi, out + QStringLiteral("/multi-address-window.png"));
    multi->close();
  });
  // A run stopped with "是": one item failed with its step and cause, one
  // was cut off by the stop, two were skipped by the seller's rules and five
  // were never started.
  const QStringList failures = {
      QStringLiteral("547999000107 白云 秋冬宽松毛衣 男装：宝贝数据：连接被对方重置"),
      QStringLiteral("547999000112 青山 夏季修身衬衫 女装：宝贝描述：采集被中止时尚未完成")};
  ui::CompletionCounts counts{40, 31, 1, 5, failures, 2, {}};
  counts.stopped = true;
  counts.cutOff = 1;
  auto* done = new ui::CompletionWindow(counts, QStringLiteral("/tmp/"), QStringLiteral("http://x/"),
                                        QStringLiteral("http://x/"), &window);
  script.then([done] {
    done->show();
    done->move(300, 200);
    done->whyButton()->click();
  });
  script.then([&, done] {
    snap(done, out + QStringLiteral("/completion-window.png"));
    done->close();
  });
  auto* quit = new ui::QuitDialog(&window);
  script.then([quit] {
    quit->open();
    quit->move(300, 250);
  });
  script.then([&, quit] {
    snap(quit, out + QStringLiteral("/quit-dialog.png"));
    quit->close();
  });
  ui::SplashWindow splash;
  script.then([&] {
    splash.setStep(QString::fromUtf8("正在加载预定信息--"));
    splash.setProgress(65);
    splash.move(300, 250);
    splash.show();
  });
  script.then([&] {
    snap(&splash, out + QStringLiteral("/splash-window.png"));
    splash.close();
  });
  auto* login = new app::LoginWindow(QStringLiteral("https://login.taobao.com/"), cookies, &browser, &window);
  script.then([login] {
    login->move(100, 50);
    login->open();
  });
  script.then([&, login] {
    snap(login, out + QStringLiteral("/login-window.png"));
    login->close();
  }, 5000);
  script.then([&] {
    window.runToolbarCommand(1);
    w.tabs->setCurrentIndex(0);
    w.listView->selectRow(2);
    w.listMenu->popup(w.listView->viewport()->mapToGlobal(QPoint(120, 60)));
  });
  script.then([&] {
    snap(&window, out + QStringLiteral("/list-menu.png"));
    w.listMenu->close();
  });
  script.start();
  const int status = QApplication::exec();
  return status;
}
