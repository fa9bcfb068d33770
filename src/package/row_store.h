#pragma once
// Where a run keeps its finished rows until the package is written: in the
// run's journal on disk, so that a long run holds no more memory for its
// thousandth row than for its first; in memory when no journal can be kept
// (it cannot be made, or a write to it fails part-way), so that no finished
// row is lost either way.
//
// Owned by one run. add and forEachRow are called under the run's lock, or
// once its workers are done; discard at the run's end.
#include <filesystem>
#include <functional>
#include <string>

#include "package/item_record.h"
#include "package/journal.h"
#include "text/text.h"

namespace lanshan {

class RowStore {
 public:
  // Starts the journal beside the package; when it cannot be made (the
  // cause is given), the rows are kept in memory.
  FileWriteResult open(const std::filesystem::path& csvPath, PackageFormat format);

  // Adds a finished row. When the journal fails, the rows it holds are read
  // back into memory and every later row stays there; the journal is not
  // written again, so that a recovery never reads past the failed record.
  void add(const Text& row);

  int rows() const { return rows_; }
  // The rows are all on disk (none held in memory).
  bool onDisk() const { return onDisk_; }

  using RowVisitor = std::function<bool(const Text& row)>;
  // Hands every row to `each` in order and gives true. Gives false when
  // `each` does (it could not take the row), or with `error` set when the
  // rows cannot all be read back.
  bool forEachRow(const RowVisitor& each, std::string& error) const;

  // The package is written or its rows dropped on purpose: the journal and
  // the rows in memory go.
  void discard();

 private:
  void moveToMemory();

  RunJournal journal_;
  std::filesystem::path journalPath_;
  bool onDisk_ = false;
  bool lost_ = false;  // rows could not be read back from the failed journal
  std::string lostBecause_;
  Text memory_;
  int rows_ = 0;
};

}  // namespace lanshan
