// Address splitting of the request runners and the cookie text rules.
//
// These rules are deliberately plain text surgery rather than URL parsing:
// the listing and download code hand over whatever they cut out of pages,
// and the runners must treat such text the same way every time.
#include <string_view>

#include "net/http.h"
#include "text/markers.h"

namespace lanshan {

Text hostOf(const Text& address) {
  Text rest = replaceAll(replaceAll(address, "https://", ""), "http://", "");
  rest = rest.substr(0, rest.find('/'));
  rest = rest.substr(0, rest.find(':'));
  return lowerAscii(rest);
}

Text pathOf(const Text& address) {
  long hostAt = findText(address, hostOf(address), 1, true);
  long slash = findText(address, "/", hostAt, false);
  if (slash == -1) return "/";
  return address.substr(static_cast<std::size_t>(slash - 1));
}

int portOf(const Text& address) {
  std::string_view view(address);
  std::string_view hostPart;
  if (startsWithNoCase(view, "http://")) {
    hostPart = view.substr(7);
  } else {
    hostPart = view;
  }
  hostPart = hostPart.substr(0, hostPart.find('/'));
  std::size_t colon = hostPart.find(':');
  if (colon == std::string_view::npos) return 80;
  long long port = readInteger(hostPart.substr(colon + 1));
  // A number no TCP port can have counts as none given: the client's default applies.
  return port > 0 && port <= 65535 ? static_cast<int>(port) : 0;
}

Text cookieDomainOf(const Text& address) {
  std::string_view view(address);
  long at = findText(view, "http://", 1, true);
  if (at != -1) {
    view = view.substr(static_cast<std::size_t>(at - 1) + 7);
  } else if ((at = findText(view, "https://", 1, true)) != -1) {
    view = view.substr(static_cast<std::size_t>(at - 1) + 8);
  }
  view = view.substr(0, view.find('/'));
  view = view.substr(0, view.find(':'));
  std::vector<Text> labels = splitText(lowerAscii(view), ".");
  if (labels.size() < 2) return lowerAscii(view);
  return labels[labels.size() - 2] + "." + labels.back();
}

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
