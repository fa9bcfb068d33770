#include "steps/required_values.h"

#include "rules/rule_catalogue.h"
#include "steps/item_texts.h"

namespace lanshan {

std::vector<Text> missingRequiredValues(const ItemRecord& record, const ExtractionRules& rules) {
  std::vector<Text> missing;
  if (record.title.empty()) missing.emplace_back(kValueTitle);
  if (record.price.empty()) missing.emplace_back(kValuePrice);
  if (record.cid.empty()) missing.emplace_back(kValueCategory);
  // Combinations the seller's setting removed are not missing: the row is meant to go without them.
  if (!record.salesPropList.empty() && record.skuProps.empty() && !record.skuPropsRemoved) {
    missing.emplace_back(kValueSkus);
  }
  // A search the engine gave up on is the picture step's failure to report,
  // not a missing value; a gallery that could not be searched at all is.
  const RulePieces gallery =
      rules.betweenAll(record.isTmall ? rule::kTmallGallery : rule::kTaobaoGallery, record.pageText);
  if (gallery.pieces.empty() && gallery.status != RegexStatus::LimitHit) missing.emplace_back(kValueMainPictures);
  return missing;
}

StepResult checkRequiredValues(const ItemRecord& record, StepContext& worker) {
  const std::vector<Text> missing = missingRequiredValues(record, worker.rules());
  if (missing.empty()) return StepResult::done();
  Text cause = kMissingValues;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) cause += kValueSeparator;
    cause += missing[i];
  }
  cause += record.isTmall ? Text(kTmallPageForm) : Text(kTaobaoPageForm);
  return StepResult::failed(std::move(cause));
}

}  // namespace lanshan
