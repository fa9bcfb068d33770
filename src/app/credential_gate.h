#pragma once
// Whether a download may start as far as the open-platform credentials go,
// and the message that says what is missing and where the seller sets it.
// The program starts without credentials; only a run needs them.
//
// Window thread. reload() reads the source again off the window thread
// (it may be an address) and calls `done` back on the window thread.
#include <QString>
#include <functional>

namespace lanshan::app {

class CredentialGate {
 public:
  virtual ~CredentialGate() = default;
  // Empty when a run may start; else the refusal, for a message box.
  virtual QString problem() const = 0;
  // Where the source was looked for: the file's full path, or the address.
  virtual QString place() const = 0;
  virtual void reload(std::function<void()> done) = 0;
};

}  // namespace lanshan::app
