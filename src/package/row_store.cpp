/*
 * Sends each finished row to the run's journal or, once that fails, to one growing text in memory,
 * and replays the rows in the order they were added.
 */
#include "package/row_store.h"

namespace lanshan {

FileWriteResult RowStore::open(const std::filesystem::path& csvPath, PackageFormat format) {
  journalPath_ = RunJournal::pathFor(csvPath);
  FileWriteResult opened = journal_.open(csvPath, format);
  onDisk_ = opened.ok;
  return opened;
}

void RowStore::add(const Text& row) {
  if (onDisk_ && !journal_.append(row)) moveToMemory();
  // Tested afresh, not with an else: the row whose append failed has just switched the store to
  // memory and must land there itself.
  if (!onDisk_) memory_ += row;
  ++rows_;
}

void RowStore::moveToMemory() {
  onDisk_ = false;
  // rows_ does not yet count the row that failed, so only the records before it are read back.
  lost_ = !forEachJournalRow(
      journalPath_, rows_,
      [this](const Text& row) {
        memory_ += row;
        return true;
      },
      lostBecause_);
}

bool RowStore::forEachRow(const RowVisitor& each, std::string& error) const {
  if (lost_) {
    error = lostBecause_;
    return false;
  }
  if (!onDisk_) return each(memory_);
  return forEachJournalRow(journalPath_, rows_, each, error);
}

void RowStore::discard() {
  journal_.discard();
  memory_.clear();
  memory_.shrink_to_fit();
  onDisk_ = false;
}

}  // namespace lanshan
