#include "rules/rule_catalogue.h"
#include "steps/mapping_patterns.h"
#include "steps/mapping_texts.h"
#include "steps/name_shortening.h"
#include "steps/property_mapping.h"
#include "text/markers.h"

namespace lanshan::mapping {

void mapSalesProperty(ItemRecord& record, const Text& pv, const Text& shownName, const LiveSettings& live,
                      RegexTrouble& trouble, const ExtractionRules& rules) {
  const Text pid = textBefore(pv, ":");
  const Text vid = textAfterLast(pv, ":");
  // The page value is inserted as it is: a name that breaks the pattern
  // finds nothing and is kept as the seller's own.
  const Rule& standard = rules.rule(rule::kDictionarySalesValue);
  if (searchFilled(standard, {{kNamePlace, shownName}, {kPidPlace, pid}, {kVidPlace, vid}}, record.PropsDictionary,
                   trouble)
          .empty()) {
    Text name = replaceAll(shownName, "&quot;", "''");
    name = replaceAll(name, "&lt;", "<");
    name = replaceAll(name, "&gt;", ">");
    name = shortenCustomName(name, live.current().dropLongCustomPropNames);
    const Text piece = pv + ":" + name + ";";
    // A pid the dictionary hardly knows has no standard values to alias.
    if (countOccurrences(record.PropsDictionary, pid) < 2) {
      record.input_custom_cpv += piece;
    } else {
      record.propAlias += piece;
    }
  }
  record.salesPropList += pv + ";";
}

void mapSalesProperties(ItemRecord& record, const LiveSettings& live, RegexTrouble& trouble,
                        const ExtractionRules& rules) {
  for (const PageValue& value : pageValuesOf(record.pageText, record.isTmall, rules, trouble)) {
    mapSalesProperty(record, value.pv, value.name, live, trouble, rules);
  }
}

}  // namespace lanshan::mapping
