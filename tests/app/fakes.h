/*
 * Lets tests drive the window's code without files, a real run or a person at the screen. The
 * classes implement the app and ui interfaces with public fields: a test sets the answers first,
 * lets the code act, then reads what was recorded. Callbacks given to the prompter run before the
 * call returns, so no event loop is needed for them. Nothing is locked, so a fake belongs to one
 * thread.
 */
#pragma once
// Stand-ins for the window's parts in tests: a settings store in memory, a
// run backend that records calls and lets the test send its events, a
// prompter with scripted answers, and a cookie sink that keeps cookies.
#include <QApplication>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/cookie_bridge.h"
#include "app/main_window.h"
#include "app/run_backend.h"
#include "app/settings_store.h"
#include "ui/prompter.h"

namespace lanshan::testing {

// save() and saveWordLists() only record: load() and wordListTexts() go on giving what the test
// set. The credential source and seller options are replaced by a successful save and read back
// new.
class MemorySettingsStore : public app::SettingsStore {
 public:
  bool ensure() override { return true; }
  LoadedOptions load() override { return loaded; }
  SaveResult save(const SettingsModel& page, DownloadOptions& held) override {
    saved.push_back(page);
    // Set whatever `answer` says, so a refused save changes the held format as well.
    held.packageFormat = page.ta4Checked ? PackageFormat::TA4 : PackageFormat::TA5;
    return answer;
  }
  LiveOptions live(const SettingsModel& page) override {
    // Only two settings are carried over from the page; the rest keep their defaults.
    LiveOptions live;
    live.hyperlinkMode = page.hyperlinkMode;
    live.useLatestPropertyMatching = page.sssx;
    return live;
  }

  Text credentialSource() override { return source; }
  std::string saveCredentialSource(const Text& text) override {
    // An empty string means written. A refusal returns before the assignment, so the old source
    // stays.
    if (!sourceRefusal.empty()) return sourceRefusal;
    source = text;
    return {};
  }

  SellerOptions sellerOptions() override { return seller; }
  std::string saveSellerOptions(const SellerOptions& options) override {
    if (!sellerRefusal.empty()) return sellerRefusal;
    seller = options;
    return {};
  }
  WordListTexts wordListTexts() override { return words; }
  std::string saveWordLists(const WordLists& lists) override {
    savedLists.push_back(lists);
    return {};
  }

  LoadedOptions loaded;
  SaveResult answer;
  SellerOptions seller;
  std::string sellerRefusal;
  WordListTexts words;
  std::vector<WordLists> savedLists;
  Text source;
  std::string sourceRefusal;
  std::vector<SettingsModel> saved;
};

// The state moves only through launch, togglePause and stop. None of them sends an event; the test
// calls `events` itself.
class FakeRunBackend final : public app::RunBackend {
 public:
  void setEvents(app::RunEvents e) override { events = std::move(e); }
  int prepare(const Text& csvPath) override {
    preparedPaths.push_back(csvPath);
    return prepareTotal;
  }
  bool launch() override {
    // Counted before the refusal, so `launches` is the number of attempts, not of runs.
    ++launches;
    if (refuseLaunch) return false;
    runState = lanshan::RunState::Running;
    return true;
  }
  void togglePause() override {
    runState = runState == lanshan::RunState::Running ? lanshan::RunState::Paused : lanshan::RunState::Running;
  }
  void stop(lanshan::StopAnswer choice) override {
    stops.push_back(choice);
    runState = lanshan::RunState::Idle;
  }
  lanshan::RunState state() const override { return runState; }

  app::RunEvents events;
  lanshan::RunState runState = lanshan::RunState::Idle;
  int prepareTotal = 0;
  int launches = 0;
  bool refuseLaunch = false;  // the run says why and does not start
  std::vector<Text> preparedPaths;
  std::vector<lanshan::StopAnswer> stops;
};

// Questions are answered at once from the preset fields: yes to ask(), Cancel to askStop() and no
// file, unless the test changes them.
class ScriptedPrompter final : public ui::Prompter {
 public:
  struct Message {
    QString title;
    QString text;
  };
  void message(const QString& title, const QString& text) override { messages.push_back({title, text}); }
  void ask(const QString& title, const QString& text, std::function<void(bool)> answered) override {
    // Recorded before the answer is given, so a question asked from within the callback comes
    // after this one.
    questions.push_back({title, text});
    answered(askAnswer);
  }
  void askStop(std::function<void(lanshan::StopAnswer)> answered) override {
    ++stopQuestions;
    answered(stopAnswer);
  }
  // The suggested name is ignored; both file choices share `filters` and `nextFile`.
  void chooseSaveFile(const QString& filter, const QString&, std::function<void(std::optional<QString>)> chosen) override {
    filters.push_back(filter);
    chosen(nextFile);
  }
  void chooseOpenFile(const QString& filter, std::function<void(std::optional<QString>)> chosen) override {
    filters.push_back(filter);
    chosen(nextFile);
  }

  std::vector<Message> messages;
  std::vector<Message> questions;
  bool askAnswer = true;
  std::vector<QString> filters;
  std::optional<QString> nextFile;
  lanshan::StopAnswer stopAnswer = lanshan::StopAnswer::Cancel;
  int stopQuestions = 0;
};

// A removal is noted in its own list and takes nothing out of `cookies`, so both lists are full
// histories in order of arrival.
class KeptCookies final : public app::CookieSink {
 public:
  void cookieArrived(const app::BrowserCookie& cookie) override { cookies.push_back(cookie); }
  void cookieRemoved(const app::BrowserCookie& cookie) override { removed.push_back(cookie); }
  std::vector<app::BrowserCookie> cookies;
  std::vector<app::BrowserCookie> removed;
};

}  // namespace lanshan::testing
