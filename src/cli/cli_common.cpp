/*
 * Text and path helpers shared by the commands: GBK log text becomes UTF-8 with its control
 * characters spelled out before it reaches the stream, and package paths are completed and made
 * absolute.
 */
#include <ostream>
#include <system_error>

#include "cli/cli.h"
#include "text/charset.h"
#include "text/path_text.h"

namespace lanshan::cli {

std::string terminalText(const Text& text) {
  Text line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  return escapeControls(gbkToUtf8(line));
}

std::string escapeControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Unsigned, because a signed char would make UTF-8 bytes from 0x80 up negative and so less
    // than 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      // High half first: 0x1B gives 1, then B.
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

void TerminalLog::appendLog(const Text& line) { stream_ << terminalText(line) << '\n' << std::flush; }

std::filesystem::path chosenCsvPath(const std::string& given) {
  std::filesystem::path path = pathFromUtf8(given);
  // Any dot counts: list becomes list.csv, while list.txt stays.
  if (path.filename().string().find('.') == std::string::npos) path += ".csv";
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  // On failure absolute is empty, and the path is used as given.
  return absolute.empty() ? path : absolute;
}

std::string programFileRefusal(const std::string& option, const std::string& file) {
  return option + " names " + file + ", which the program keeps for itself; name another file";
}

void complain(const Environment& env, const std::string& message) {
  *env.err << "lanshan-cli: " << message << '\n' << std::flush;
}

}  // namespace lanshan::cli
