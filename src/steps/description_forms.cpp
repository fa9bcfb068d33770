#include "steps/description_forms.h"

#include <algorithm>

#include "text/markers.h"
#include "text/regex.h"

namespace lanshan {

Text tmallSubtitle(std::string_view pageText) {
  Text subtitle = trim(textBetween(pageText, "<p>", "</p>"));
  subtitle.erase(std::remove(subtitle.begin(), subtitle.end(), '\t'), subtitle.end());
  return trim(subtitle);
}

Text taobaoSubtitle(std::string_view pageText) { return trim(textBetween(pageText, "subtitle\">", "</p>")); }

Text tmallDescriptionAddress(std::string_view pageText) {
  // The page gives the address without its scheme, starting with "//".
  return "http:" + trim(textBetween(pageText, "descUrl\":\"", "\""));
}

Text tmallDescriptionOf(std::string_view answer) { return textBetween(answer, "var desc='", "';"); }

Text taobaoDescriptionOf(std::string_view answer) { return textBetween(answer, "tfsContent : '", "',"); }

Text wirelessDescriptionOf(std::string_view answer, RegexTrouble& trouble) {
  Text pages = textBetween(answer, "pages\":[\"", "\"]");
  // A picture entry is an img element with a size attribute followed by a
  // scheme-less address.
  if (findText(pages, "img size", 1, false) != -1) {
    RegexReplacement replaced = regexReplaceAll("<img size=.*?>//", pages, "<img>http://");
    trouble.note(replaced.status);
    pages = std::move(replaced.text);
  }
  // The entries' separators go, so the entries run together.
  pages = replaceAll(pages, "\",\"", "");
  pages = replaceAll(pages, "\"", "\"\"");
  return "<wapDesc>" + pages + "</wapDesc>";
}

Text normaliseDescription(std::string_view description) {
  Text text = replaceAll(description, "\"", "\"\"");
  // An attribute value, its quote already doubled, that starts with a
  // scheme-less address.
  text = replaceAll(text, "=\"\"//", "=\"\"http://");
  text = replaceAll(text, "https://", "http://");
  text = replaceAll(text, "\\", "");
  return replaceAll(text, "_.webp", "");
}

Text normaliseWirelessDescription(std::string_view wirelessDesc) {
  Text text = replaceAll(wirelessDesc, "<img>//", "<img>http://");
  return replaceAll(text, "https://", "http://");
}

}  // namespace lanshan
