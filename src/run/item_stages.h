#pragma once
// The stages of an item's life that are the run's own rather than a
// pipeline step's: the seller's rules and the copy history around the
// steps, the closing check of the basic steps, and the item's row. Named in
// standardPipeline() (run/pipeline.cpp), in an item's order.
//
// Each runs on the item's worker thread over that item's ItemJob. Their
// inputs from the seller's files and the copy history are read once, on
// the thread that starts the run, before the workers start.
#include <filesystem>
#include <unordered_set>
#include <vector>

#include "core/log.h"
#include "run/item_job.h"
#include "text/clock.h"

namespace lanshan {

// What the title rules and the copy-history skip read.
struct SellerInputs {
  WordLists words;
  std::unordered_set<Text> copiedBefore;
  std::filesystem::path historyFile;
  Text historyError;  // the history failed at the start: the run goes on without it (GBK)
};

// The word lists (when the title rules are on) and which of `rows` were
// copied before (when the rules leave such items out); every problem is
// logged once, and a history that cannot be read is left alone.
SellerInputs prepareSellerInputs(const SellerOptions& seller, const std::vector<ItemListRow>& rows,
                                 const std::filesystem::path& programFolder, LogSink& log, const Clock& clock);

// Leaves out an item the copy history says was copied before.
void skipCopiedBefore(ItemJob& job);

// The item's basic data with the worker's next credential; an item whose
// data could not be read is given up with the cause: every later step
// works from it, and could only wait out its own time-outs.
void readItemDataStage(ItemJob& job);

// The title is settled before anything else is fetched for the item: a
// left-out item costs no more requests, and its pictures' folder is named
// after the title the package will hold.
void applyTitleRulesStage(ItemJob& job);

// Closes the basic steps: an item with a title whose required values the
// page did not give is given up (reported, not packaged); else the
// "基本信息" line.
void checkRequiredValuesStage(ItemJob& job);

// The seller's price rules over an item with a title.
void applyPriceRulesStage(ItemJob& job);

// The item's last check point (waits while the run is paused), then the
// package row and the copy-history record of an item with a title.
void makeRowStage(ItemJob& job);

}  // namespace lanshan
