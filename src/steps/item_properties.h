#pragma once
// The item's property list from the mobile detail service, and the
// food-safety fields taken out of it (the step fetchItemProperties of
// steps.h). The text rules are free functions so they can be checked on
// their own; all run on the worker's thread over its own texts.
#include <optional>

#include "rules/extraction_rules.h"
#include "text/clock.h"
#include "text/regex.h"
#include "text/text.h"

namespace lanshan {

// The name:value; pieces of a mobile detail answer (already GBK text): one
// piece per value, ";" inside names and values turned into "//", a doubled
// comma keeping one comma at the end of the part before it. A search the
// engine gave up on is noted in `trouble`. The "item_properties" rule cuts
// the list, the "item_property" rule reads its names and values.
Text propertyPairsOf(const Text& mobileDetailText, RegexTrouble& trouble,
                     const ExtractionRules& rules = *builtInRules());

// True when the pieces hold one of the labels that make an item food.
bool isFoodItem(const Text& propertyPairs);

// The foodparame text of a food item, with the food pieces taken out of
// `propertyPairs`. Production dates without a year take the clock's year.
Text takeFoodFields(Text& propertyPairs, const Clock& clock);

// The address of a data service: `host` may be a bare host name (then
// plain "http://" is used, the runner of these services speaks no other)
// or an address with its scheme; `pathAndQuery` starts with "/".
Text serviceAddress(const Text& host, const Text& pathAndQuery);

// A value taken from a page or a list, made safe for a query: every byte
// but letters, digits and "-._~" is percent-encoded, so it can neither end
// its parameter nor add one. A plain number passes unchanged.
Text queryValue(const Text& value);

// A calendar date read from text ("2016-03-01", "2016/3/1", "2016年3月1日",
// "20160301"; month and day alone take `currentYear`); nullopt when the
// text is no valid date.
std::optional<LocalTime> readDate(const Text& text, int currentYear);

// The date `days` days after `date`.
LocalTime addDays(const LocalTime& date, int days);

}  // namespace lanshan
