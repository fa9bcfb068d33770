// lanshan-cli: the engine of the desktop program without its windows, for
// scripts, batch work and end-to-end tests.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace {

constexpr const char* kUsage =
    "usage: lanshan-cli [--home DIR] list (--item ADDRESS... | --list ADDRESS | --shop ADDRESS)\n"
    "                   [--pages FIRST-LAST] [-o LISTFILE]\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace lanshan::cli;
  // A closed standard output and a write past the file size limit become
  // errors the program reports, not signals that end it silently.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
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
  complain(env, "unknown command " + command);
  std::cerr << kUsage;
  return kExitUsage;
}
