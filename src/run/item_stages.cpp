/*
 * Settles whether an item goes on, is left out or is given up, and at the end turns its record
 * into a package row. The inputs are gathered first and reach the stages through the job; the item
 * data stage fills the record, and the title and price stages then change it in place. An empty
 * record title is the shared sign that no row will come, and the price and row stages make nothing
 * from such an item.
 */
#include "run/item_stages.h"

#include "package/package_writer.h"
#include "run/run_texts.h"
#include "steps/item_data.h"
#include "steps/required_values.h"
#include "steps/seller_rules.h"
#include "text/charset.h"
#include "text/markers.h"

namespace lanshan {

SellerInputs prepareSellerInputs(const SellerOptions& seller, const std::vector<ItemListRow>& rows,
                                 const std::filesystem::path& programFolder, LogSink& log, const Clock& clock) {
  SellerInputs inputs;
  inputs.historyFile = copyHistoryPath(programFolder);
  if (seller.title.enabled) {
    inputs.words = loadWordLists(programFolder);
    for (const std::string& refusal : inputs.words.refusedFiles) {
      logLine(log, clock, kWordListRefused + utf8ToGbk(refusal) + "\r\n");
    }
    for (const std::string& problem : inputs.words.problems) {
      logLine(log, clock, kWordListProblem + utf8ToGbk(problem) + "\r\n");
    }
  }
  const HistoryRules& history = seller.history;
  // With Never the history is not queried: copiedBefore stays empty, so skipCopiedBefore lets each
  // item through.
  if (history.skip == CopiedItemSkip::Never) return inputs;
  // The clock counts milliseconds and the cutoff works in seconds: 1700000000999 becomes
  // 1700000000.
  const std::int64_t since = copiedSinceCutoff(history, clock.now().unixMillis / 1000);
  std::vector<Text> ids;
  ids.reserve(rows.size());
  for (const ItemListRow& row : rows) ids.push_back(row.itemId);
  CopiedItems copied = findCopied(inputs.historyFile, ids, since);
  // A failed lookup also leaves copiedBefore empty, so no item is skipped as copied.
  if (!copied.result.ok) {
    inputs.historyError = utf8ToGbk(copied.result.error);
    logLine(log, clock, kHistoryUnusable + inputs.historyError + "\r\n");
    return inputs;
  }
  inputs.copiedBefore = std::move(copied.ids);
  return inputs;
}

void skipCopiedBefore(ItemJob& job) {
  if (job.inputs().copiedBefore.count(job.row().itemId) != 0) job.leaveOut(kSkippedCopied);
}

void readItemDataStage(ItemJob& job) {
  const ApiCredential& credential = job.nextCredential();
  job.enterStep(kStepItemData);
  const StepResult head = readItemData(job.record, job.worker(), job.row().itemId, job.row().title, credential);
  job.note(kStepItemData, head);
  if (head.isEnded()) {
    job.end();
  } else if (head.status == StepStatus::Failed) {
    job.giveUp(head.cause);
  }
}

void applyTitleRulesStage(ItemJob& job) {
  const TitleVerdict verdict = applyTitleRules(job.record.title, job.inputs().seller.title, job.inputs().words);
  if (verdict.skip) {
    // A skip without a banned word means the title came out empty; otherwise the word is appended
    // to the reason.
    job.leaveOut(verdict.bannedWord.empty() ? Text(kSkippedEmptyTitle) : kSkippedBanned + verdict.bannedWord);
    return;
  }
  job.record.title = verdict.title;
}

void checkRequiredValuesStage(ItemJob& job) {
  // An item without a title passes over the check but still reaches basicInfoDone.
  if (!job.record.title.empty()) {
    const StepResult check = checkRequiredValues(job.record, job.worker());
    job.note(kStepRequiredValues, check);
    if (check.status == StepStatus::Failed) {
      job.giveUp(check.cause);
      return;
    }
  }
  job.basicInfoDone();
}

void applyPriceRulesStage(ItemJob& job) {
  if (!job.record.title.empty()) applyPriceRules(job.record, job.inputs().seller.price);
}

void makeRowStage(ItemJob& job) {
  // Asked before the title is looked at, so that an item without a title also stops here when the
  // run has ended.
  if (!job.worker().pass()) {
    job.end();
    return;
  }
  if (job.record.title.empty()) return;
  const ItemRecord& record = job.record;
  const ItemInputs& inputs = job.inputs();
  // Doubled quotes in the title are halved for the history: 5"" becomes 5". The price is the one
  // left by the price stage, which runs earlier.
  CopyRecord copy{record.num_id,
                  shopIdOf(record.pageText),
                  replaceAll(record.title, "\"\"", "\""),
                  record.price,
                  inputs.csvPath,
                  job.worker().clock().now().unixMillis / 1000};
  job.setRow(packageRow(record, inputs.format, inputs.tmallItemHost), std::move(copy));
}

}  // namespace lanshan
