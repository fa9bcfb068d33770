#include "itemlist/multi_address.h"

#include "itemlist/itemlist_texts.h"
#include "text/regex.h"

namespace lanshan {

Text cleanMultiAddressText(const Text& text) {
  Text cleaned = trim(text);
  if (cleaned.starts_with("\r\n")) {
    cleaned.erase(0, 2);
  }
  if (cleaned.ends_with("\r\n")) {
    cleaned.resize(cleaned.size() - 2);
  }
  // A line feed, any run of blanks and line breaks, then a carriage return:
  // that is an empty or blank-only line between two lines.
  // The pattern cannot backtrack, so the replacement is always whole.
  return regexReplaceAll(R"(\n\s*\r)", cleaned, "").text;
}

int multiAddressLineCount(const Text& text) { return static_cast<int>(splitText(text, "\r\n").size()); }

Text multiAddressCountLabel(const Text& text) {
  return kMultiAddressCountStart + numberText(multiAddressLineCount(text)) + kMultiAddressCountEnd;
}

}  // namespace lanshan
