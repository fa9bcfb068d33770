// lanshan-cli: the engine of the desktop program without its windows, for
// scripts, batch work and end-to-end tests.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

#ifdef LANSHAN_HAS_DOWNLOAD_COMMAND
#include <CLI/CLI.hpp>
#endif

namespace {

constexpr const char* kUsage =
    "usage: lanshan-cli [--home DIR] list (--item ADDRESS... | --list ADDRESS | --shop ADDRESS)\n"
    "                   [--pages FIRST-LAST] [-o LISTFILE]\n"
    "       lanshan-cli [--home DIR] download LISTFILE [--csv PATH] [--format 4|5] [--remaining FILE]\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace lanshan::cli;
  Environment env{"", argc > 0 ? argv[0] : "", &std::cout, &std::cerr};
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

  std::size_t i = 0;
  while (i < args.size() && args[i].starts_with("-")) {
    if (args[i] == "--home" && i + 1 < args.size()) {
      env.home = args[i + 1];
      i += 2;
    } else if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kUsage;
      return kExitOk;
    } else {
      complain(env, "unknown option " + args[i]);
      std::cerr << kUsage;
      return kExitUsage;
    }
  }
  if (i >= args.size()) {
    std::cerr << kUsage;
    return kExitUsage;
  }
  const std::string command = args[i];
  const std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
  if (command == "list") {
    const int status = runList(rest, env);
    if (status == kExitUsage) {
      std::cerr << kUsage;
    }
    return status;
  }
#ifdef LANSHAN_HAS_DOWNLOAD_COMMAND
  if (command == "download") {
    CLI::App app{"lanshan-cli"};
    app.require_subcommand(1);
    int status = kExitOk;
    addDownloadCommand(app, env, status);
    std::vector<std::string> reversed(rest.rbegin(), rest.rend());
    reversed.push_back(command);
    try {
      app.parse(reversed);
    } catch (const CLI::ParseError& error) {
      const int code = app.exit(error, std::cout, std::cerr);
      return code == 0 ? kExitOk : kExitUsage;
    }
    return status;
  }
#endif
  complain(env, "unknown command " + command);
  std::cerr << kUsage;
  return kExitUsage;
}
