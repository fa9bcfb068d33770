#pragma once
// Pieces shared by the subcommands of lanshan-cli.
//
// main() builds the CLI::App with the global --home option; each command
// registers itself through its add...Command function and, when it runs,
// stores its exit status in `exitStatus`. Everything runs on the main thread.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "text/text.h"

namespace CLI {
class App;
}  // namespace CLI

namespace lanshan::cli {

// Exit statuses: everything asked for was done; nothing was done or
// something failed outright; the command line itself was wrong; part was
// done and part was not (the last line on standard error says which part
// and how to try it again).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPartly = 3;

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
// Control characters are shown escaped ("\x1B"), so page text cannot
// drive the terminal.
std::string terminalText(const Text& text);

// UTF-8 text with its control characters escaped the same way.
std::string escapeControls(std::string_view text);

// Writes "lanshan-cli: " + message + newline to the error stream.
void complain(const Environment& env, const std::string& message);

// A package path from the command line: ".csv" added to a file name
// without any ".", made absolute (the journal and the marker name it from
// anywhere).
std::filesystem::path chosenCsvPath(const std::string& given);

// The usage error for an output option that names one of the program
// folder's own files (run/program_files.h).
std::string programFileRefusal(const std::string& option, const std::string& file);

// Registers the "list" subcommand and its options (list_command.cpp).
void addListCommand(CLI::App& app, const Environment& env, int& exitStatus);

// Registers the "download" subcommand (download_command.cpp).
void addDownloadCommand(CLI::App& app, const Environment& env, int& exitStatus);

// Registers "recover [JOURNAL] [--csv PATH]": writes the rows a killed run
// left in its journal as a package (recover_command.cpp).
void addRecoverCommand(CLI::App& app, const Environment& env, int& exitStatus);

// Registers "history [--since DATE] [--csv FILE]": lists or exports the
// copy history (history_command.cpp).
void addHistoryCommand(CLI::App& app, const Environment& env, int& exitStatus);

// Registers "rules check PAGEFILE... [--rules FILE]": what each extraction
// rule finds on saved pages (rules_command.cpp).
void addRulesCommand(CLI::App& app, const Environment& env, int& exitStatus);

// Tells on the error stream that a killed run left finished rows behind.
void noticeLeftOverJournal(const std::filesystem::path& programFolder, const Environment& env);

}  // namespace lanshan::cli
