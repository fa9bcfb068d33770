/*
 * Holds the credential load and pool for the program and replaces both on request. A worker thread
 * reads the settings and the source, then queues the result to this object's thread, where the
 * members change and the waiting callbacks run.
 */
#include "app/credential_keeper.h"

#include <QMetaObject>

#include "net/services.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace lanshan::app {

QString credentialProblem(const CredentialLoad& load) {
  switch (load.status) {
    case CredentialLoadStatus::Loaded:
      return {};
    case CredentialLoadStatus::NoSource:
      return ui::u8(ui::texts::kCredentialNoSource);
    case CredentialLoadStatus::Unreadable:
      return ui::u8(ui::texts::kCredentialUnreadable).arg(ui::toQ(load.cause), QString::fromStdString(load.place));
    case CredentialLoadStatus::TooFew:
      return ui::u8(ui::texts::kCredentialTooFew).arg(QString::fromStdString(load.place));
  }
  return ui::u8(ui::texts::kCredentialNoSource);
}

CredentialKeeper::CredentialKeeper(std::filesystem::path programFolder, HttpClient& http, const CancelToken* cancel,
                                   CredentialLoad initial)
    : folder_(std::move(programFolder)), http_(http), cancel_(cancel), load_(std::move(initial)), pool_(load_.pool) {}

// Waits for a load still going, since its thread uses folder_, http_ and this object.
CredentialKeeper::~CredentialKeeper() {
  if (loader_.joinable()) loader_.join();
}

void CredentialKeeper::reload(std::function<void()> done) {
  // A reload asked for while one is going is answered by that one.
  if (done) waiting_.push_back(std::move(done));
  if (loading_) return;
  // The last thread has queued its result but may still be joinable, and assigning over a joinable
  // std::thread ends the program.
  if (loader_.joinable()) loader_.join();
  loading_ = true;
  loader_ = std::thread([this] {
    // The source may have been changed on the settings page since start.
    const ServiceSettings services = loadServiceSettings(folder_);
    CredentialLoad load = loadCredentialPool(services, folder_, http_, cancel_);
    QMetaObject::invokeMethod(
        this,
        [this, load = std::move(load)] {
          load_ = load;
          pool_ = load_.pool;
          loading_ = false;
          std::vector<std::function<void()>> answered;
          // Emptied before the calls: a callback may call reload() again, which then adds to the
          // fresh list and starts a new load instead of changing the vector being walked.
          answered.swap(waiting_);
          for (const auto& done : answered) done();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace lanshan::app
