#pragma once
// Turning the names of an item's properties and sales-property values into
// the category's pid:vid pieces (first stage of the property mapping).
//
// Called by mapProperties (steps.h) on a worker's thread, over that
// worker's own ItemRecord; every lookup is a pattern search in the item's
// PropsDictionary or pageText. The settings are read from `live` each time
// one is needed, so a change shows in the next use. What is not found ends
// as a value of the seller's own or as free text; a search the engine gave
// up on is noted in `trouble`, and the step then reports a failure.
#include <random>

#include "options/download_options.h"
#include "package/item_record.h"
#include "rules/extraction_rules.h"
#include "text/regex.h"

namespace lanshan::mapping {

// One sales-property value shown on the page: `pv` its pid:vid text,
// `shownName` the name the page shows for it. Appends its piece to
// salesPropList, and to propAlias or input_custom_cpv when the name is not
// the dictionary's own (the dictionary read by `rules`).
void mapSalesProperty(ItemRecord& record, const Text& pv, const Text& shownName, const LiveSettings& live,
                      RegexTrouble& trouble, const ExtractionRules& rules = *builtInRules());

// Every sales-property value of the page (pageValuesOf), in page order.
void mapSalesProperties(ItemRecord& record, const LiveSettings& live, RegexTrouble& trouble,
                        const ExtractionRules& rules = *builtInRules());

// propertyPairs made ready for insertion into patterns: the characters
// ( ) / + * . [ ] escaped, the slash as the dictionary's JSON writes it.
Text escapeForPatterns(std::string_view propertyPairs);

// One name:value piece of the (escaped) propertyPairs: replaced there by
// its pid:vid form or by a free-text piece, or removed; fills brandValue,
// propAlias, inputPids and inputValues as it goes. Made-up pids are drawn
// from `random`.
// A value of the seller's own is looked for on the page by `rules`.
void mapItemProperty(ItemRecord& record, const Text& piece, const LiveSettings& live, std::mt19937& random,
                     RegexTrouble& trouble, const ExtractionRules& rules = *builtInRules());

// Every piece of propertyPairs in turn (after escaping it).
void mapItemProperties(ItemRecord& record, const LiveSettings& live, std::mt19937& random, RegexTrouble& trouble,
                       const ExtractionRules& rules = *builtInRules());

// cateProps, the dash entity of propAlias, and the two removal settings;
// combinations removed by the setting are marked as such (skuPropsRemoved).
void finishMapping(ItemRecord& record, const LiveSettings& live);

// Replaces every whole piece `piece` + ";" of a piece list (at its start or
// right after a ";") by `replacement`; a piece that merely ends another
// one is left alone.
Text replaceWholePiece(std::string_view pieces, std::string_view piece, std::string_view replacement);

}  // namespace lanshan::mapping
