#pragma once
// Pieces shared by the subcommands of lanshan-cli.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/log.h"
#include "text/text.h"

namespace CLI {
class App;
}

namespace lanshan::cli {

// Exit statuses: the command ran; it ran but was refused or could not
// deliver its result; the command line itself was wrong.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Environment {
  std::string home;          // --home, empty when not given
  const char* argv0 = "";    // for the program folder beside the executable
  std::ostream* out;         // results (UTF-8)
  std::ostream* err;         // log lines and messages (UTF-8)
};

// Log lines on the terminal: UTF-8, one line each, stamp included.
class TerminalLog final : public LogSink {
 public:
  explicit TerminalLog(std::ostream& stream) : stream_(stream) {}
  void appendLog(const Text& line) override;

 private:
  std::ostream& stream_;
};

// GBK text as one terminal line (UTF-8, the CR LF of log texts dropped).
std::string terminalText(const Text& text);

// Writes "lanshan-cli: " + message + newline to the error stream.
void complain(const Environment& env, const std::string& message);

int runList(const std::vector<std::string>& args, const Environment& env);

// Registers "download LISTFILE [--csv PATH] [--format 4|5] [--remaining FILE]";
// its callback runs the download and sets exitStatus.
void addDownloadCommand(CLI::App& app, const Environment& env, int& exitStatus);

}  // namespace lanshan::cli
