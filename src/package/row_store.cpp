#include "package/row_store.h"

namespace lanshan {
namespace {

constexpr const char* kNotReadBack = "the finished rows could not be read back from the run's journal";

}  // namespace

bool RowStore::open(const std::filesystem::path& csvPath, PackageFormat format) {
  journalPath_ = RunJournal::pathFor(csvPath);
  onDisk_ = journal_.open(csvPath, format);
  return onDisk_;
}

void RowStore::add(const Text& row) {
  if (onDisk_ && !journal_.append(row)) moveToMemory();
  if (!onDisk_) memory_ += row;
  ++rows_;
}

void RowStore::moveToMemory() {
  onDisk_ = false;
  JournalReader reader(journalPath_);
  Text row;
  for (int i = 0; i < rows_; ++i) {
    if (!reader.next(row)) {
      lost_ = true;
      return;
    }
    memory_ += row;
  }
}

bool RowStore::forEachRow(const RowVisitor& each, std::string& error) const {
  if (lost_) {
    error = kNotReadBack;
    return false;
  }
  if (!onDisk_) return each(memory_);
  JournalReader reader(journalPath_);
  Text row;
  for (int i = 0; i < rows_; ++i) {
    if (!reader.next(row)) {
      error = kNotReadBack;
      return false;
    }
    if (!each(row)) return false;
  }
  return true;
}

void RowStore::discard() {
  journal_.discard();
  memory_.clear();
  memory_.shrink_to_fit();
  onDisk_ = false;
}

}  // namespace lanshan
