// lanshan-cli: the engine of the desktop program without its windows, for
// scripts, batch work and end-to-end tests.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>
#endif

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

// The command line as UTF-8, the one form every command reads its words
// and paths in. Windows hands narrow programs their arguments in the ANSI
// code page, which cannot hold every name: there they are taken from the
// wide command line instead.
std::vector<std::string> utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
      const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
      std::string argument(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
      if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), size, nullptr, nullptr);
      argument.resize(argument.size() - 1);  // the terminator
      arguments.push_back(std::move(argument));
    }
    LocalFree(wide);
    return arguments;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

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

#ifdef _WIN32
  // What the program writes is UTF-8; the console shows it as such.
  SetConsoleOutputCP(CP_UTF8);
#endif
  std::vector<std::string> arguments = utf8Arguments(argc, argv);
  std::vector<char*> argumentPointers;
  for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
  argc = static_cast<int>(argumentPointers.size());
  argv = argumentPointers.data();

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
