#include <ostream>

#include "cli/cli.h"
#include "text/charset.h"

namespace lanshan::cli {

std::string terminalText(const Text& text) {
  Text line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  return gbkToUtf8(line);
}

void TerminalLog::appendLog(const Text& line) { stream_ << terminalText(line) << '\n' << std::flush; }

void complain(const Environment& env, const std::string& message) {
  *env.err << "lanshan-cli: " << message << '\n' << std::flush;
}

}  // namespace lanshan::cli
