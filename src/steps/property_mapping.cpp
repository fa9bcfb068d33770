#include "steps/property_mapping.h"

#include "rules/rule_catalogue.h"
#include "steps/mapping_patterns.h"
#include "steps/mapping_texts.h"
#include "steps/name_shortening.h"
#include "text/markers.h"

namespace lanshan::mapping {
namespace {

// What a dictionary lookup found: the pid, and ":" + vid when a standard
// value was found.
struct Found {
  Text pid;
  Text vidPart;
  std::size_t matches = 0;
};

bool isSalesPropertyName(const Text& name) { return name == kSizeName || name == kColourName || name == kColourClassName; }

bool isModelName(const Text& name) { return name == kModelName || name == kSeriesName || name == kProductName; }

// True when `item` is one of the "," ended items of the list.
bool hasItem(std::string_view list, std::string_view item) {
  for (const Text& each : splitText(list, ",")) {
    if (each == item) {
      return true;
    }
  }
  return false;
}

// The brand as the package shows it; "\.", "\[" and "\]" stay escaped.
Text brandText(const Text& value) {
  Text brand = replaceAll(value, R"(\\\/)", "/");
  brand = replaceAll(brand, R"(\()", "(");
  brand = replaceAll(brand, R"(\))", ")");
  brand = replaceAll(brand, R"(\+)", "+");
  return replaceAll(brand, R"(\*)", "*");
}

// The value as it stands in the page's markup.
Text pageForm(const Text& value) {
  Text v = replaceAll(value, "\"", "&quot;");
  v = replaceAll(v, R"(\\\/)", R"(\/)");
  v = replaceAll(v, "<", "&lt;");
  return replaceAll(v, ">", "&gt;");
}

// The page form back as plain text.
Text plainForm(const Text& pageValue) {
  static constexpr std::pair<std::string_view, std::string_view> kSteps[] = {
      {R"(\()", "("}, {R"(\))", ")"}, {R"(\/)", "/"},  {R"(\+)", "+"},   {R"(\*)", "*"},     {R"(\.)", "."},
      {R"(\[)", "["}, {R"(\])", "]"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
  };
  Text v = pageValue;
  for (const auto& [from, to] : kSteps) {
    v = replaceAll(v, from, to);
  }
  return v;
}

// Standard value of `value` under the property called `name`.
Found standardLookup(const ItemRecord& record, const Text& name, const Text& value, RegexTrouble& trouble,
                     const ExtractionRules& rules) {
  const auto m = searchFilled(rules.rule(rule::kDictionaryValueOfName), {{kValuePlace, value}, {kNamePlace, name}},
                              record.PropsDictionary, trouble);
  return {groupOf(m, 0, 1), groupOf(m, 0, 2), m.size()};
}

// Looks the property up by its name, and the value under that property;
// `standard` is what the standard lookup found, kept when the name is
// not known at all.
Found propertyLookup(const ItemRecord& record, const Text& name, const Text& value, Found standard,
                     RegexTrouble& trouble, const ExtractionRules& rules) {
  const Text& dict = record.PropsDictionary;
  const Rule& property = rules.rule(rule::kDictionaryProperty);
  std::vector<RegexMatch> byName = searchFilled(property, {{kNamePlace, name}}, dict, trouble);
  if (groupOf(byName, 0, 1).empty() && name == kEscapedWeightName) {
    byName = searchFilled(property, {{kNamePlace, kNetContentName.text()}}, dict, trouble);
  }
  const bool bookTitle = name == kBookTitleName;
  if (byName.size() > 1 && !bookTitle) {
    // The property exists under several parents: take the one whose
    // parent's value the item already has.
    const Text parentPid =
        groupOf(searchFilled(rules.rule(rule::kDictionaryParent), {{kNamePlace, name}}, dict, trouble), 0, 1);
    const Text parentVid = textBetween(record.propertyPairs, parentPid + ":", ";");
    const Text pid = groupOf(
        searchFilled(rules.rule(rule::kDictionaryChildProperty),
                     {{kNamePlace, name}, {kParentPidPlace, parentPid}, {kParentVidPlace, parentVid}}, dict, trouble),
        0, 1);
    const auto m = searchFilled(rules.rule(rule::kDictionaryValueOfPid), {{kValuePlace, value}, {kPidPlace, pid}},
                                dict, trouble);
    return {groupOf(m, 0, 1), groupOf(m, 0, 2)};
  }
  if (byName.size() == 1 || bookTitle) {
    const Text pid = groupOf(byName, 0, 1);
    const auto m = searchFilled(rules.rule(rule::kDictionaryValueOfFoundPid), {{kValuePlace, value}, {kPidPlace, pid}},
                                dict, trouble);
    return {pid, groupOf(m, 0, 1)};
  }
  return standard;
}

Text madeUpPid(std::mt19937& random) {
  std::uniform_int_distribution<long> range(kMadeUpPidLowest, kMadeUpPidHighest);
  return numberText(range(random));
}

}  // namespace

Text replaceWholePiece(std::string_view pieces, std::string_view piece, std::string_view replacement) {
  const Text target = Text(piece) + ";";
  Text out;
  out.reserve(pieces.size());
  std::size_t at = 0;
  while (at < pieces.size()) {
    if (pieces.substr(at, target.size()) == target) {
      out.append(replacement);
      at += target.size();
      continue;
    }
    // Copy this piece up to and with its ";" (never a GBK trail byte).
    const std::size_t end = pieces.find(';', at);
    const std::size_t next = end == std::string_view::npos ? pieces.size() : end + 1;
    out.append(pieces.substr(at, next - at));
    at = next;
  }
  return out;
}

Text escapeForPatterns(std::string_view propertyPairs) {
  static constexpr std::pair<std::string_view, std::string_view> kSteps[] = {
      {"(", R"(\()"}, {")", R"(\))"}, {"/", R"(\\\/)"}, {"+", R"(\+)"},
      {"*", R"(\*)"}, {".", R"(\.)"}, {"[", R"(\[)"},   {"]", R"(\])"},
  };
  Text pairs(propertyPairs);
  for (const auto& [from, to] : kSteps) {
    pairs = replaceAll(pairs, from, to);
  }
  return pairs;
}

void mapItemProperty(ItemRecord& record, const Text& piece, const LiveSettings& live, std::mt19937& random,
                     RegexTrouble& trouble, const ExtractionRules& rules) {
  if (piece.empty()) {
    return;  // would stand for every ";" of the list
  }
  const std::vector<Text> parts = splitText(piece, ":");
  const Text name = parts.empty() ? Text() : parts[0];
  Text value = parts.size() > 1 ? parts[1] : Text();
  if (parts.size() > 2) {
    value += ":" + parts[2];
  }

  // Sizes and colours come from the page's sales-property values.
  if (isSalesPropertyName(name)) {
    record.propertyPairs = replaceWholePiece(record.propertyPairs, piece, "");
    return;
  }

  Found found = standardLookup(record, name, value, trouble, rules);
  if (found.pid.empty() || found.matches > 1) {
    found = propertyLookup(record, name, value, found, trouble, rules);
  }
  if (found.pid == kBrandPid) {
    record.brandValue = brandText(value);
  }
  if (!found.vidPart.empty()) {
    record.propertyPairs = replaceWholePiece(record.propertyPairs, piece, found.pid + found.vidPart + ";");
    return;
  }

  // No standard value: perhaps one of the page's own sales-property values.
  const Text inPage = pageForm(value);
  value = plainForm(inPage);
  const std::vector<RegexMatch> onPage = customValueOnPage(record.pageText, record.isTmall, inPage, rules, trouble);
  const Text pv = groupOf(onPage, 0, 1);
  if (!pv.empty()) {
    record.propertyPairs = replaceWholePiece(record.propertyPairs, piece, pv + ";");
    const Text alias = shortenCustomName(groupOf(onPage, 0, 3), live.current().dropLongCustomPropNames);
    record.propAlias += pv + ":" + alias + ";";
    return;
  }

  // Model, series and product name go with the brand as one free-text item.
  if (isModelName(name)) {
    record.propertyPairs = replaceWholePiece(record.propertyPairs, piece, "");
    if (!hasItem(record.inputPids, kBrandPid)) {
      record.inputPids = Text(kBrandPid) + "," + record.inputPids;
      record.inputValues = record.brandValue + ";" + name + ";" + value + "," + record.inputValues;
    } else {
      record.inputValues =
          replaceAll(record.inputValues, record.brandValue, record.brandValue + ";" + name + ";" + value);
    }
    return;
  }

  // Free text under the known pid, or under a made-up one.
  const Text pid = found.pid.empty() ? madeUpPid(random) : found.pid;
  record.propertyPairs = replaceWholePiece(record.propertyPairs, piece, pid + Text(kFreeTextVid));
  record.inputPids = pid + "," + record.inputPids;
  record.inputValues = value + "," + record.inputValues;
}

void mapItemProperties(ItemRecord& record, const LiveSettings& live, std::mt19937& random, RegexTrouble& trouble,
                       const ExtractionRules& rules) {
  record.propertyPairs = escapeForPatterns(record.propertyPairs);
  // Each piece is looked up in the list as the earlier pieces left it.
  for (const Text& piece : splitText(record.propertyPairs, ";")) {
    mapItemProperty(record, piece, live, random, trouble, rules);
  }
}

void finishMapping(ItemRecord& record, const LiveSettings& live) {
  record.cateProps = record.salesPropList + record.propertyPairs;
  record.propAlias = replaceAll(record.propAlias, "&mdash;", kEmDash.text());
  if (live.current().removeSalesProps) {
    record.skuProps.clear();
    record.skuPropsRemoved = true;
  }
  if (live.current().removeSalesPropAliases) {
    record.propAlias.clear();
  }
}

}  // namespace lanshan::mapping
