#include "options/package_path.h"

#include <algorithm>

#include "options/options_texts.h"
#include "text/markers.h"

namespace lanshan {

namespace {

// 0-based position after the last folder separator, 0 when there is none.
std::size_t fileNameStart(std::string_view path) {
  const long backslash = findLast(path, "\\", false);
  const long slash = findLast(path, "/", false);
  const long last = std::max(backslash, slash);  // 1-based, -1 when absent
  return last < 0 ? 0 : static_cast<std::size_t>(last);
}

}  // namespace

ChosenPackagePath choosePackagePath(const Text& chosenPath) {
  ChosenPackagePath chosen;
  chosen.boxText = chosenPath;
  // "." is never the second byte of a two-byte character, so a byte search will do.
  if (chosen.boxText.find('.') == Text::npos) chosen.boxText += ".csv";

  const std::size_t nameStart = fileNameStart(chosen.boxText);
  chosen.rootFolder = chosen.boxText.substr(0, nameStart);
  const std::string_view name = std::string_view(chosen.boxText).substr(nameStart);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) chosen.packageName = Text(name.substr(0, dot));

  if (chosen.packageName.empty()) {
    chosen.refused = true;
    chosen.message = options_texts::kCheckFileName;
    chosen.title = options_texts::kNoticeTitle;
    chosen.boxText.clear();
  }
  return chosen;
}

}  // namespace lanshan
