// The cookie text rules of the second engine's cookie bridge.
#include "net/http.h"
#include "text/markers.h"

namespace lanshan {

namespace {

Text cookieName(std::string_view segment) { return lowerAscii(trim(segment.substr(0, segment.find('=')))); }

Text withClosingSemicolon(const Text& text) {
  Text out = trim(text);
  if (!out.empty() && out.back() != ';') out += ';';
  return out;
}

}  // namespace

Text mergeCookies(const Text& oldCookies, const Text& newCookies) {
  std::vector<Text> merged = splitText(withClosingSemicolon(oldCookies), ";");
  for (const Text& segment : splitText(withClosingSemicolon(newCookies), ";")) {
    if (segment.find('=') == Text::npos) continue;
    // Names are compared trimmed on both sides: "a=1; b=2" splits into
    // "a=1" and " b=2", and the blank must not make b a different cookie.
    const Text name = cookieName(segment);
    bool replaced = false;
    for (Text& old : merged) {
      if (cookieName(old) == name) {
        old = segment;
        replaced = true;
      }
    }
    if (!replaced) merged.push_back(segment);
  }
  Text result;
  for (const Text& segment : merged) {
    Text piece = trim(segment);
    // A cookie without a value is a deletion; empty pieces come from ";;".
    if (piece.empty() || piece.back() == '=') continue;
    result += piece + "; ";
  }
  return trim(result);
}

}  // namespace lanshan
