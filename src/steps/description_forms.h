#pragma once
// The description texts as the package wants them: cut out of the
// services' answers and put into the form Taobao Assistant accepts inside
// a quoted CSV field (double quotes doubled, picture addresses with an
// explicit "http://").
//
// Pure functions over GBK text; any thread. The description step calls
// them in this order on one item's answers.
#include <string_view>

#include "text/regex.h"
#include "text/text.h"

namespace lanshan {

// The selling point of a Tmall page: between "<p>" and "</p>", trimmed,
// every TAB removed, trimmed again.
Text tmallSubtitle(std::string_view pageText);
// The selling point of a Taobao page: after `subtitle">` up to "</p>", trimmed.
Text taobaoSubtitle(std::string_view pageText);

// The address of a Tmall description from the page: "http:" and the
// scheme-less descUrl value ("http:" alone when the page has none).
Text tmallDescriptionAddress(std::string_view pageText);

// The description HTML of a service answer.
Text tmallDescriptionOf(std::string_view answer);   // after "var desc='" up to "';"
Text taobaoDescriptionOf(std::string_view answer);  // after "tfsContent : '" up to "',"

// The mobile form from the mobile description answer: the "pages" list's
// entries run together, picture entries as "<img>http://...", double quotes
// doubled, wrapped in "<wapDesc>" and "</wapDesc>".
Text wirelessDescriptionOf(std::string_view answer, RegexTrouble& trouble);

// The description as cut out, made field-ready: double quotes doubled,
// scheme-less attribute addresses and "https://" made "http://",
// backslashes and the WebP suffix "_.webp" removed.
Text normaliseDescription(std::string_view description);

// The mobile form made field-ready: "<img>//" and "https://" made "http://".
Text normaliseWirelessDescription(std::string_view wirelessDesc);

}  // namespace lanshan
