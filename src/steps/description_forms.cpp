#include "steps/description_forms.h"

#include <algorithm>

#include "rules/rule_catalogue.h"
#include "text/markers.h"
#include "text/regex.h"

namespace lanshan {

Text tmallSubtitle(std::string_view pageText, const ExtractionRules& rules) {
  Text subtitle = trim(rules.between(rule::kTmallSubtitle, pageText).value);
  subtitle.erase(std::remove(subtitle.begin(), subtitle.end(), '\t'), subtitle.end());
  return trim(subtitle);
}

Text taobaoSubtitle(std::string_view pageText, const ExtractionRules& rules) {
  return trim(rules.between(rule::kTaobaoSubtitle, pageText).value);
}

Text tmallDescriptionAddress(std::string_view pageText, const ExtractionRules& rules) {
  // The page gives the address without its scheme, starting with "//".
  return "http:" + trim(rules.between(rule::kTmallDescriptionAddress, pageText).value);
}

Text tmallDescriptionOf(std::string_view answer, const ExtractionRules& rules) {
  return rules.between(rule::kTmallDescription, answer).value;
}

Text taobaoDescriptionOf(std::string_view answer, const ExtractionRules& rules) {
  return rules.between(rule::kTaobaoDescription, answer).value;
}

Text wirelessDescriptionOf(std::string_view answer, RegexTrouble& trouble, const ExtractionRules& rules) {
  Text pages = rules.between(rule::kWirelessDescription, answer).value;
  // A picture entry is an img element with a size attribute followed by a
  // scheme-less address. Every alternative rewrites in turn.
  if (rules.contains(rule::kWirelessPictureMark, pages).found()) {
    for (const RuleAlternative& picture : rules.rule(rule::kWirelessPicture).alternatives) {
      RegexReplacement replaced = regexReplaceAll(picture.left, pages, "<img>http://");
      trouble.note(replaced.status);
      pages = std::move(replaced.text);
    }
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
