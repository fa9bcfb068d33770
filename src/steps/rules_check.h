#pragma once
// What each rule finds on one saved page or detail-skip answer, and which
// alternative found it: for trying a rules file against pages saved from
// the marketplace before it is put into use.
//
// Pure functions over text; any thread. The caller reads the file and
// prints the report.
#include <string>
#include <vector>

#include "rules/extraction_rules.h"
#include "text/text.h"

namespace lanshan {

enum class SavedPageForm { TaobaoPage, TmallPage, DetailSkipAnswer };

// One rule's finding: the value (for a combination rule, the combination
// list as the package writes it), its alternative (0: nothing found) and
// whether the package needs the value.
struct RuleCheckLine {
  std::string rule;
  Text value;
  int alternative = 0;
  bool required = false;
};

struct PageCheck {
  SavedPageForm form = SavedPageForm::TaobaoPage;
  std::vector<RuleCheckLine> lines;
  // The Chinese names of the required values that came out empty.
  std::vector<Text> missing;
  bool limitHit = false;  // a search gave up: its rule's finding is not to be trusted
};

// The saved bytes as page text: a file that declares GBK, or is not
// well-formed UTF-8, is taken as GBK; anything else is read as UTF-8.
Text savedPageText(std::string_view bytes);

// Which of the three forms a saved text is.
SavedPageForm savedPageForm(const Text& text, const ExtractionRules& rules);

// Every rule that reads that form, run over the text.
PageCheck checkSavedPage(const Text& text, const ExtractionRules& rules);

}  // namespace lanshan
