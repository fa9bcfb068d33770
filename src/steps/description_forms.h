#pragma once
// The description texts as the package wants them: cut out of the
// services' answers and put into the form Taobao Assistant accepts inside
// a quoted CSV field (double quotes doubled, picture addresses with an
// explicit "http://").
//
// Pure functions over GBK text and the (immutable) rules that read the
// pages and answers; any thread. The description step calls them in this
// order on one item's answers.
#include <string_view>

#include "rules/extraction_rules.h"
#include "text/regex.h"
#include "text/text.h"

namespace lanshan {

// The selling point of a Tmall page by the "tmall_subtitle" rule, trimmed,
// every TAB removed, trimmed again.
Text tmallSubtitle(std::string_view pageText, const ExtractionRules& rules = *builtInRules());
// The selling point of a Taobao page by the "taobao_subtitle" rule, trimmed.
Text taobaoSubtitle(std::string_view pageText, const ExtractionRules& rules = *builtInRules());

// The address of a Tmall description from the page: "http:" and the
// scheme-less address the "tmall_description_address" rule finds ("http:"
// alone when it finds none).
Text tmallDescriptionAddress(std::string_view pageText, const ExtractionRules& rules = *builtInRules());

// The description HTML of a service answer ("tmall_description",
// "taobao_description" rules).
Text tmallDescriptionOf(std::string_view answer, const ExtractionRules& rules = *builtInRules());
Text taobaoDescriptionOf(std::string_view answer, const ExtractionRules& rules = *builtInRules());

// The mobile form from the mobile description answer: the entries the
// "wireless_description" rule finds run together, picture entries
// ("wireless_picture" rule) as "<img>http://...", double quotes doubled,
// wrapped in "<wapDesc>" and "</wapDesc>".
Text wirelessDescriptionOf(std::string_view answer, RegexTrouble& trouble,
                           const ExtractionRules& rules = *builtInRules());

// The description as cut out, made field-ready: double quotes doubled,
// scheme-less attribute addresses and "https://" made "http://",
// backslashes and the WebP suffix "_.webp" removed.
Text normaliseDescription(std::string_view description);

// The mobile form made field-ready: "<img>//" and "https://" made "http://".
Text normaliseWirelessDescription(std::string_view wirelessDesc);

}  // namespace lanshan
