#pragma once
// The program's CredentialGate over the core's credential pool: the pool
// the run backend reads, loaded at start and again when the seller saved a
// new source or a run was refused. The source is read from services.ini
// afresh each time, on a thread of its own.
//
// Owned by main(); window thread. The pool is replaced only on the window
// thread and only between runs (a reload happens when no run is going).
#include <QObject>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "app/credential_gate.h"
#include "steps/credentials.h"

namespace lanshan {
class CancelToken;
class HttpClient;
}  // namespace lanshan

namespace lanshan::app {

// The seller's message for a failed load; empty for a loaded pool.
QString credentialProblem(const CredentialLoad& load);

class CredentialKeeper final : public QObject, public CredentialGate {
 public:
  CredentialKeeper(std::filesystem::path programFolder, HttpClient& http, const CancelToken* cancel,
                   CredentialLoad initial);
  ~CredentialKeeper() override;

  // What the run backend reads; the object stays, its entries change.
  const CredentialPool& pool() const { return pool_; }
  const CredentialLoad& lastLoad() const { return load_; }

  QString problem() const override { return credentialProblem(load_); }
  QString place() const override { return QString::fromStdString(load_.place); }
  void reload(std::function<void()> done) override;

 private:
  std::filesystem::path folder_;
  HttpClient& http_;
  const CancelToken* cancel_;
  CredentialLoad load_;
  CredentialPool pool_;
  std::thread loader_;
  bool loading_ = false;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace lanshan::app
