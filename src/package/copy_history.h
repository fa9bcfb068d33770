#pragma once
// The copy history: every item written to a package, kept in an SQLite
// database in the program folder, so that a seller can see what was copied
// and a run can leave out items copied before.
//
// Each call opens the database, does its work and closes it again. It is
// opened only when a regular file, or a link to one, is at its path (or,
// to record, nothing is); anything else there (a folder, a FIFO, a link to
// nothing) fails the call at once with what is there, so no call ever
// waits on a FIFO. Calls
// from several threads or processes at once are SQLite's to order (a
// locked database waits a short while, then the call fails). Nothing here
// throws or stops the caller: every call says in its result whether it
// worked and why not (a locked, damaged or unwritable database), and the
// caller goes on without the history. Texts are kept as the bytes they are
// (GBK), never converted.
//
// The run records its rows at its end, from the thread that ends it;
// recovery records the rows it writes; the front ends ask whether items
// were copied (the desktop's "已复制" mark, the run's skipping) and list the
// history. Any thread.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "package/item_record.h"
#include "text/text.h"

namespace lanshan {

// The database file of a program folder.
std::filesystem::path copyHistoryPath(const std::filesystem::path& programFolder);

struct CopyRecord {
  Text itemId;
  Text shop;   // the shop id the item page named, empty when it named none
  Text title;  // as the marketplace shows it (a quote single)
  Text price;
  std::filesystem::path packagePath;
  std::int64_t copiedAt = 0;  // Unix seconds
};

struct HistoryResult {
  bool ok = true;
  std::string error;  // why the history could not be used (UTF-8)
};

// Adds the records in one transaction: all of them or none.
HistoryResult recordCopies(const std::filesystem::path& database, const std::vector<CopyRecord>& records);

// The ids among `itemIds` copied at or after `since` (Unix seconds). A
// missing database has copied nothing and is no failure.
struct CopiedItems {
  HistoryResult result;
  std::unordered_set<Text> ids;
};
CopiedItems findCopied(const std::filesystem::path& database, const std::vector<Text>& itemIds, std::int64_t since);

// Every record copied at or after `since`, oldest first, at most
// kMostListedCopies of them (the newest when there are more).
inline constexpr std::size_t kMostListedCopies = 100'000;
struct CopyListing {
  HistoryResult result;
  std::vector<CopyRecord> records;
};
CopyListing listCopies(const std::filesystem::path& database, std::int64_t since);

// A record from a package row in the form the journal keeps it (quoted
// fields wrapped in the writer's marker);
// the shop is not in the row and stays empty. False when the row is not
// one of the layout's rows.
bool copyRecordOfRow(const Text& row, PackageFormat format, CopyRecord& record);

}  // namespace lanshan
