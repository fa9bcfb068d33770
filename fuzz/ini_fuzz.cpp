// The INI reader and writer on any file bytes: reading never fails, a key
// written is read back as written, and every other key keeps its value.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "options/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lanshan;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  IniFile file(bytes);
  const Text before = file.read("Other", "kept", "<none>");

  // A value as the settings page writes one: no line break, no blank at
  // either end, no double quote (a value wholly in quotes loses them when
  // read, as with the system's profile functions), made from the input's
  // first bytes.
  std::string value;
  for (const char c : bytes.substr(0, 16)) {
    if (c != '\r' && c != '\n' && c != '\0' && c != '"') value += c;
  }
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(value.begin());
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();

  file.write("Options", "path", value);
  CHECK(file.read("Options", "path") == value);
  CHECK(file.read("Other", "kept", "<none>") == before);

  // What is written reads back the same from its bytes.
  const IniFile again(file.bytes());
  CHECK(again.read("Options", "path") == value);
  CHECK(again.read("Other", "kept", "<none>") == before);
  return 0;
}
