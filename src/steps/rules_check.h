#pragma once
// What each rule finds on one saved page or answer (an item page, a
// detail-skip answer, a shop or category listing page, a description
// answer, a mobile description answer), and which alternative found it:
// for trying a rules file against pages saved from the marketplace before
// it is put into use.
//
// Pure functions over text; any thread. The caller reads the file and
// prints the report.
#include <functional>
#include <string>
#include <vector>

#include "rules/extraction_rules.h"
#include "text/text.h"

namespace lanshan {

enum class SavedPageForm {
  TaobaoPage,
  TmallPage,
  DetailSkipAnswer,
  ListingPage,
  DescriptionAnswer,
  MobileDescriptionAnswer,
  MobileDetailData,
};

// One rule's finding: the value (for a combination rule, the combination
// list as the package writes it; for a rule that finds many, their count
// and the first), its alternative (0: nothing found) and whether the
// package needs the value.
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

// Which form a saved text is: a description answer when a description rule
// finds its text, a mobile description answer when the mobile rule does,
// another answer (bare JSON or a call around it) the mobile detail data when
// it gives a title and no stock, else a detail-skip answer, a
// page with a listing's item count or page information a listing page,
// else an item page of the kind its mark says.
SavedPageForm savedPageForm(const Text& text, const ExtractionRules& rules);

// The items of a listing page as the listing reads them ("id title" each),
// their prices, and the alternatives that found them. The listing's own
// layer makes them; the check is handed a reader.
struct ListedItems {
  std::vector<Text> items;
  std::vector<Text> prices;
  int itemAlternative = 0;
  int priceAlternative = 0;
  bool limitHit = false;
};
using ListingReader = std::function<ListedItems(const Text& page)>;

// Every rule that reads that form, run over the text; a listing page's
// items only when `listing` is given.
PageCheck checkSavedPage(const Text& text, const ExtractionRules& rules, const ListingReader& listing = {});

}  // namespace lanshan
