/*
 * Fetches an item's property list, rewrites it as name:value; pieces and moves the food labels of
 * a food item into a text of their own. fetchItemProperties drives the chain: serviceAddress and
 * queryValue form the request, propertyPairsOf reads the answer, isFoodItem decides, and
 * takeFoodFields shortens the pairs in place. Dates in the food text pass through readDate and
 * addDays, which count in whole days so that month and year ends need no special case.
 */
#include "steps/item_properties.h"

#include <cctype>
#include <vector>

#include "net/outcome.h"
#include "rules/rule_catalogue.h"
#include "steps/dictionary_texts.h"
#include "steps/item_texts.h"
#include "steps/price_and_skus.h"  // firstMatchingAlternative
#include "steps/steps.h"
#include "text/charset.h"
#include "text/markers.h"
#include "text/regex.h"

namespace lanshan {

using namespace dictionary_texts;

namespace {

// 2000 is a leap year by the last test; 1900 is not.
bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table, so it must already lie in 1 to 12.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date, and back (Howard Hinnant's algorithms).
long long daysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2 ? 1 : 0;
  // Subtracting 399 makes the division round down for negative years instead of toward zero.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153LL * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4, yoe 369 and doy 306, so doe is 135080 and the sum 584388 + 135080
  // - 719468 is 0.
  return era * 146097 + doe - 719468;
}

LocalTime civilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // The divisions take out the leap days passed so far. The last day of an era, doe 146096, gives
  // 145999 / 365 = 399, not 400.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  LocalTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Here mp 0 is March and 9 December; 10 and 11 are January and February, for which the next line
  // adds a year back.
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  return t;
}

// The production date text of a label's piece rendered as year-month-day,
// or empty when it is no date.
Text dateOrEmpty(const Text& text, int currentYear, int plusDays) {
  const auto date = readDate(text, currentYear);
  return date ? dateText(addDays(*date, plusDays)) : Text();
}

}  // namespace

Text serviceAddress(const Text& host, const Text& pathAndQuery) {
  Text base = startsWithNoCase(host, "http://") || startsWithNoCase(host, "https://") ? host : "http://" + host;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Final slashes are gone from the base, so the slash that starts the path is the only one at the
  // join.
  return base + pathAndQuery;
}

Text queryValue(const Text& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Text encoded;
  for (char c : value) {
    // The unsigned value is needed because isalnum is undefined for negative arguments and the
    // shift below must give 0 to 15. A blank, 0x20, becomes %20.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4U];
      encoded += kHex[byte & 0x0FU];
    }
  }
  return encoded;
}

std::optional<LocalTime> readDate(const Text& text, int currentYear) {
  std::vector<std::string> runs;
  std::string run;
  for (char c : trim(text)) {
    // Any byte that is no digit ends a run, so the kind of separator does not matter.
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
      run += c;
    } else if (!run.empty()) {
      runs.push_back(run);
      run.clear();
    }
  }
  if (!run.empty()) runs.push_back(run);
  // Eight digits without separators are cut 4-2-2: 20160301 gives 2016, 03 and 01.
  if (runs.size() == 1 && runs[0].size() == 8) runs = {runs[0].substr(0, 4), runs[0].substr(4, 2), runs[0].substr(6)};
  if (runs.size() == 2) runs.insert(runs.begin(), std::to_string(currentYear));
  // The year must come first with four digits, so 01/03/2016 is refused. Runs after the third,
  // such as a time of day, are ignored. The length limits also keep stoi within range.
  if (runs.size() < 3 || runs[0].size() != 4 || runs[1].size() > 2 || runs[2].size() > 2) return std::nullopt;
  LocalTime date;
  date.year = std::stoi(runs[0]);
  date.month = std::stoi(runs[1]);
  date.day = std::stoi(runs[2]);
  // The month is tested before daysInMonth is called, which relies on it.
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > daysInMonth(date.year, date.month)) {
    return std::nullopt;
  }
  return date;
}

LocalTime addDays(const LocalTime& date, int days) {
  return civilFromDays(daysFromCivil(date.year, date.month, date.day) + days);
}

Text propertyPairsOf(const Text& mobileDetailText, RegexTrouble& trouble, const ExtractionRules& rules) {
  // A semicolon ends each piece built below, so one inside a name or value would split it.
  const Text props = replaceAll(rules.between(rule::kItemProperties, mobileDetailText).value, ";", "//");
  Text pairs;
  for (const RegexMatch& match : firstMatchingAlternative(rules.rule(rule::kItemProperty), props, trouble)) {
    if (match.groups.size() < 2) continue;
    const Text& name = match.groups.at(0);
    // A doubled comma is a comma inside a value: it stays with the part before it.
    const Text value = replaceAll(match.groups.at(1), ",,", "AbCd,");
    // The value A,B,,C gives three pieces, with the values A, then B with a comma, then C.
    for (const Text& part : splitText(value, ",")) {
      pairs += name + ":" + replaceAll(part, "AbCd", ",") + ";";
    }
  }
  return replaceAll(pairs, "\\\"", "\"");
}

bool isFoodItem(const Text& propertyPairs) {
  // One label is enough, so takeFoodFields may meet an item that has only a fruit kind.
  for (const Text& label : {kFoodAdditive.text(), kIngredients.text(), kFruitKind.text(), kLicenceNumber.text()}) {
    if (findText(propertyPairs, label, 1, false) != -1) return true;
  }
  return false;
}

Text takeFoodFields(Text& propertyPairs, const Clock& clock) {
  // Reads the pairs as they are at the time of the call, so the food text must be complete before
  // the loop below removes pieces.
  const auto valueOf = [&](const Text& label) { return textBetween(propertyPairs, label, ";"); };
  const Text factory = valueOf(kFactory);

  Text dates;
  const Text rangeEnd = textBetween(propertyPairs, kDateRange, ";");
  if (!rangeEnd.empty()) {
    const int year = localTimeOf(clock.now()).year;
    const Text start = textBetween(propertyPairs, kProductionDate, kDateRange);
    // The first date has no name because it follows product_date_end: below. A range ending
    // 2016-02-28 gives 2016-03-07 as stock end and 2016-02-29 as stock start.
    dates = dateOrEmpty(rangeEnd, year, 0) + ";product_date_start:" + dateOrEmpty(start, year, 0) +
            ";stock_date_end:" + dateOrEmpty(rangeEnd, year, 8) + ";stock_date_start:" + dateOrEmpty(rangeEnd, year, 1);
  } else {
    // Without a range the four date fields stay in the text with empty values.
    dates = ";product_date_start:;stock_date_end:;stock_date_start:;";
  }

  Text food = "contact:" + valueOf(kContact) + ";design_code:" + valueOf(kStandardNumber) + ";factory:" + factory +
              ";factory_site:" + valueOf(kFactorySite) + ";food_additive:" + valueOf(kFoodAdditive) +
              ";mix:" + valueOf(kIngredients) + ";period:" + valueOf(kShelfLife) +
              ";plan_storage:" + valueOf(kStorage) + ";prd_license_no:" + valueOf(kLicenceNumber) +
              ";product_date_end:" + dates + ";supplier:" + factory + ";";
  food = replaceAll(food, ",", kFullWidthComma);

  // The fruit kind piece stays: it is an ordinary property as well.
  for (const Text& label :
       {kContact.text(), kStandardNumber.text(), kFactory.text(), kFactorySite.text(), kFoodAdditive.text(),
        kIngredients.text(), kShelfLife.text(), kStorage.text(), kLicenceNumber.text(), kProductionDate.text()}) {
    // The value is read again for each label and the whole piece removed. The production date's
    // value runs to the semicolon, so its range end goes with it.
    propertyPairs = replaceAll(propertyPairs, label + valueOf(label) + ";", "");
  }
  return food;
}

StepResult fetchItemProperties(ItemRecord& record, StepContext& worker) {
  // Both texts are cleared first, so a skipped or failed request leaves nothing from before.
  record.propertyPairs.clear();
  record.foodparame.clear();
  const Text& host = worker.services().mobile_detail_host;
  if (host.empty()) return StepResult::skipped();

  HttpRequest request;
  request.address = serviceAddress(host, "/cache/wdetail/5.0/?id=" + queryValue(record.num_id));
  const Answer answer = worker.downloadUrl(request);
  if (worker.ended()) return StepResult::ended();
  if (!answer.outcome.succeeded()) return StepResult::failed(describeOutcome(answer.outcome));

  RegexTrouble trouble;
  record.propertyPairs = propertyPairsOf(utf8BytesToText(answer.body), trouble, worker.rules());
  // The limit is tested before the food fields are taken, so an incomplete list is not split up.
  if (trouble.limitHit()) return searchLimitFailure(worker, kStepItemProperties);
  if (isFoodItem(record.propertyPairs)) record.foodparame = takeFoodFields(record.propertyPairs, worker.clock());
  return StepResult::done();
}

}  // namespace lanshan
