#pragma once
// The window's run backend over the core's RunController.
//
// Owned by main() and used on the window thread. The controller calls the
// RunObserver side from worker threads too; every such call only forwards
// to the RunEvents, which the window turns into queued calls. Progress is
// read from the controller's counters on a short timer while a run lasts.
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "app/run_backend.h"
#include "steps/credentials.h"
#include "run/run_controller.h"

namespace lanshan::app {

struct ControllerParts {
  HttpClient& http;
  const ServiceSettings& services;
  const CredentialPool& credentials;
  const Clock& clock;
  ItemList& list;
  std::filesystem::path optionsFolder;
  std::filesystem::path desktop;
};

class ControllerBackend final : public QObject, public RunBackend, private RunObserver {
 public:
  explicit ControllerBackend(ControllerParts parts);
  ~ControllerBackend() override;

  // The window's pieces, once it exists: its log, its live settings, the
  // held options of its settings page, and how it shows a message.
  void attach(LogSink& log, const LiveSettings& live, std::function<DownloadOptions()> held,
              std::function<void(const Text& message, const Text& title)> message);

  // The program quits: a run under way ends without writing (its finished
  // rows stay in its journal, offered at the next start) and its workers
  // are joined, before the window whose log and settings they use goes.
  // Stop never waits on the network, so this returns at once.
  void shutdown();

  void setEvents(RunEvents events) override;
  int prepare(const Text& csvPath) override;
  bool launch() override;
  void togglePause() override;
  void stop(StopAnswer answer) override;
  RunState state() const override;

 private:
  // RunObserver
  void stateChanged(RunState state, const Text& pauseCaption) override;
  std::filesystem::path savePath() override;
  void showSavePath(const std::filesystem::path& csvPath) override;
  void resetSavePath() override {}
  void showMessage(const Text& message, const Text& title) override;
  void openLoginWindow() override {}  // the window shows it before launch()
  void clearMultiAddressBuffer() override {}  // the window clears it on completion
  void runEnded(const RunSummary& summary) override;

  void reportProgress();

  ControllerParts parts_;
  std::unique_ptr<RunController> controller_;
  std::function<DownloadOptions()> held_;
  std::function<void(const Text&, const Text&)> message_;
  mutable std::mutex mutex_;  // events_ and csvPath_ are read from worker threads
  RunEvents events_;
  std::filesystem::path csvPath_;
  QTimer progressTimer_;
};

}  // namespace lanshan::app
