#pragma once
// The entry points of the per-item pipeline steps, in an item's order
// (standardPipeline). Each runs on one worker's thread over that worker's
// ItemRecord and returns what happened; log lines are made from results, never parsed back.
#include "steps/step_context.h"
#include "options/download_options.h"
#include "package/item_record.h"

namespace lanshan {

// Price, stock, location and SKU combinations (Tmall and Taobao items).
StepResult extractPriceAndSkus(ItemRecord& record, StepContext& worker);

// The item's property list from the mobile detail service, and the
// food-safety fields.
StepResult fetchItemProperties(ItemRecord& record, StepContext& worker);

// The category's property dictionary, from the cache or downloaded under
// the run's lock.
StepResult loadPropsDictionary(ItemRecord& record, StepContext& worker);

// Property and sales-property mapping, first stage.
StepResult mapProperties(ItemRecord& record, StepContext& worker);

// The description and its mobile form.
StepResult fetchDescription(ItemRecord& record, StepContext& worker);

// Main, sales-property and description pictures into the picture folder.
StepResult downloadPictures(ItemRecord& record, StepContext& worker);

// Property mapping, second stage: Tmall custom colour and size conversion.
StepResult convertCustomColourAndSize(ItemRecord& record, StepContext& worker);

// Package-wide passes over marked rows, field by field.
Text removePromoTables(const Text& packageText);
Text applyHyperlinkMode(const Text& packageText, const LiveOptions& live);

}  // namespace lanshan
