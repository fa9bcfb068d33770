// lanshan-cli: the engine of the desktop program without its windows, for
// scripts, batch work and end-to-end tests.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>

#include "cli/cli.h"

namespace {

constexpr const char* kExitStatuses =
    "Exit statuses:\n"
    "  0  everything asked for was done\n"
    "  3  part was done: some pages failed, or addresses after an unrecognised one were not read;\n"
    "     some rows got no package row, or list lines gave no row; part of a journal was damaged;\n"
    "     the last lines on standard error say which and how to try them again;\n"
    "     rules check: a required value is missing on a page\n"
    "  1  nothing was done, or something failed outright\n"
    "  2  the command line was wrong";

}  // namespace

int main(int argc, char** argv) {
  using namespace lanshan::cli;
  // A closed standard output and a write past the file size limit become
  // errors the program reports, not signals that end it silently.
  // Windows has neither signal: there a failed write is an error already.
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#endif

  Environment env{"", argc > 0 ? argv[0] : "", &std::cout, &std::cerr};
  int exitStatus = kExitOk;

  CLI::App app("Lanshan without its windows: list items of shops and item pages, download them into a data package.", "lanshan-cli");
  app.add_option("--home", env.home, "the program folder (default: LANSHAN_HOME, else beside the program)")
      ->option_text("DIR");
  app.require_subcommand(1);
  app.footer(kExitStatuses);
  addListCommand(app, env, exitStatus);
  addDownloadCommand(app, env, exitStatus);
  addRecoverCommand(app, env, exitStatus);
  addHistoryCommand(app, env, exitStatus);
  addRulesCommand(app, env, exitStatus);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help is asked for, not an error; every other parse error is bad usage.
    const int code = app.exit(error, std::cout, std::cerr);
    return code == static_cast<int>(CLI::ExitCodes::Success) ? kExitOk : kExitUsage;
  }
  return exitStatus;
}
