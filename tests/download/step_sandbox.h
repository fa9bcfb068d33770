#pragma once
// One worker of a run against the in-process marketplace, for calling a
// pipeline step directly: the client made from the sandbox's services.ini,
// a clock standing at the machine's present moment, and an options folder
// of its own inside a program folder of its own, so a test can see every
// file the step wrote.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "run/worker_context.h"
#include "net/http.h"
#include "net/services.h"
#include "sandbox.h"
#include "support/scratch_folder.h"

namespace lanshan::testing {

struct StepWorker {
  explicit StepWorker(const std::filesystem::path& sandboxHome)
      : services(loadServiceSettings(sandboxHome)),
        client(services.network),
        clock(SystemClock().now()),
        run{client, services, live, clock, log, {}, program / "options", program / "pictures", 1, {}, {}},
        worker(run, 1) {
    std::filesystem::create_directories(run.optionsFolder);
  }

  // Every file under the program folder that is not inside the options folder.
  std::vector<std::filesystem::path> filesOutsideOptions() const {
    std::vector<std::filesystem::path> outside;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(program.path())) {
      const auto relative = entry.path().lexically_relative(run.optionsFolder);
      if (!relative.empty() && relative.begin()->string() == "..") outside.push_back(entry.path());
    }
    return outside;
  }

  ScratchFolder program{"step-program"};
  ServiceSettings services;
  HttpClient client;
  FixedLiveSettings live;
  FixedClock clock;
  RecordingLog log;
  RunShared run;
  WorkerContext worker;
};

// Ends the run after `millis` on a thread of its own, as the stop button
// does while a step waits.
class EndLater {
 public:
  EndLater(RunGate& gate, int millis)
      : thread_([&gate, millis] {
          std::this_thread::sleep_for(std::chrono::milliseconds(millis));
          gate.end();
        }) {}
  ~EndLater() { thread_.join(); }
  EndLater(const EndLater&) = delete;
  EndLater& operator=(const EndLater&) = delete;

 private:
  std::thread thread_;
};

// Requests of the sandbox's log whose text holds `part`.
inline std::vector<std::string> requestsWith(const sandbox::Sandbox& box, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : box.requestLog()) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

}  // namespace lanshan::testing
