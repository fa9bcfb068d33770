#include "package/copy_history.h"

#include <sqlite3.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "package/package_writer.h"
#include "text/markers.h"
#include "text/path_text.h"

namespace lanshan {

namespace fs = std::filesystem;

namespace {

// How long a call waits for another writer before it gives up.
constexpr int kBusyWaitMillis = 500;
// The longest text a record keeps of a field read back from the database.
constexpr std::size_t kLongestField = 4096;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS copies ("
    " item_id TEXT NOT NULL, shop BLOB, title BLOB, price TEXT, package BLOB, copied_at INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS copies_item ON copies(item_id, copied_at);";

// What lies at the database's path, a link followed.
enum class Spot { Missing, File, LinkToFile, Other };
struct SpotLook {
  Spot spot = Spot::Missing;
  std::string problem;  // for Other: what is there instead, as a sentence's end (UTF-8)
};

SpotLook lookAt(const fs::path& file) {
  SpotLook look;
#ifdef _WIN32
  std::error_code error;
  const fs::file_status link = fs::symlink_status(file, error);
  if (link.type() == fs::file_type::not_found) return look;
  const fs::file_status target = fs::status(file, error);
  if (fs::is_regular_file(target)) {
    look.spot = fs::is_symlink(link) ? Spot::LinkToFile : Spot::File;
    return look;
  }
  look.spot = Spot::Other;
  look.problem = fs::is_directory(target)                    ? "is a folder, not a database file"
                 : target.type() == fs::file_type::not_found ? "is a link to nothing, not a database file"
                                                             : "is a special file, not a database file";
  return look;
#else
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return look;
    look.spot = Spot::Other;
    look.problem = std::string("cannot be looked at (") + std::strerror(errno) + ")";
    return look;
  }
  const bool link = S_ISLNK(st.st_mode);
  if (link && ::stat(file.c_str(), &st) != 0) {
    look.spot = Spot::Other;
    look.problem = errno == ENOENT ? "is a link to nothing, not a database file"
                                   : std::string("is a link that cannot be followed (") + std::strerror(errno) + ")";
    return look;
  }
  if (S_ISREG(st.st_mode)) {
    look.spot = link ? Spot::LinkToFile : Spot::File;
    return look;
  }
  look.spot = Spot::Other;
  look.problem = S_ISDIR(st.st_mode)    ? "is a folder, not a database file"
                 : S_ISFIFO(st.st_mode) ? "is a FIFO, not a database file"
                 : S_ISSOCK(st.st_mode) ? "is a socket, not a database file"
                                        : "is a device, not a database file";
  return look;
#endif
}

// One open database, closed when it goes.
class Database {
 public:
  Database(const fs::path& file, bool create) {
    // Opened only when a regular file (or a link to one) is there, or, to
    // create it, nothing: SQLite would wait forever on a FIFO, and a folder
    // gives only "disk I/O error".
    const SpotLook look = lookAt(file);
    if (look.spot == Spot::Other) {
      result_ = {false, utf8OfPath(file) + " " + look.problem};
      return;
    }
    if (look.spot == Spot::Missing && !create) {
      result_ = {false, utf8OfPath(file) + " does not exist"};
      return;
    }
    int flags = create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    // A new file is never made through a link; a link to a file is opened
    // by the file's own path, so SQLite keeps its journal beside it.
    fs::path opened = file;
    if (look.spot == Spot::LinkToFile) {
      std::error_code error;
      opened = fs::canonical(file, error);
      if (error) {
        result_ = {false, utf8OfPath(file) + " is a link that cannot be followed (" + error.message() + ")"};
        return;
      }
    } else {
      flags |= SQLITE_OPEN_NOFOLLOW;
    }
    // SQLite takes its file names as UTF-8 on every system.
    if (sqlite3_open_v2(utf8OfPath(opened).c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      fail();
      return;
    }
    sqlite3_busy_timeout(db_, kBusyWaitMillis);
    // A damaged file opens; its first read says so.
    if (create) exec(kSchema);
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }
  bool ok() const { return result_.ok; }
  const HistoryResult& result() const { return result_; }

  bool exec(const char* sql) {
    if (!result_.ok) return false;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    return result_.ok;
  }
  void fail() {
    if (!result_.ok) return;
    result_.ok = false;
    result_.error = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
  }

 private:
  sqlite3* db_ = nullptr;
  HistoryResult result_;
};

// One prepared statement, finalized when it goes.
class Statement {
 public:
  Statement(Database& db, const char* sql) : db_(db) {
    if (db.ok() && sqlite3_prepare_v2(db.handle(), sql, -1, &statement_, nullptr) != SQLITE_OK) db.fail();
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void bindBytes(int index, std::string_view bytes) {
    if (statement_ != nullptr &&
        sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK) {
      db_.fail();
    }
  }
  void bindText(int index, std::string_view text) {
    if (statement_ != nullptr &&
        sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
      db_.fail();
    }
  }
  void bindInteger(int index, std::int64_t value) {
    if (statement_ != nullptr && sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) db_.fail();
  }
  // True while a row is there; a failure ends the walk and is noted.
  bool step() {
    if (statement_ == nullptr || !db_.ok()) return false;
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) return true;
    if (status != SQLITE_DONE) db_.fail();
    return false;
  }
  void reset() {
    if (statement_ == nullptr) return;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Text column(int index) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, index));
    const auto size = static_cast<std::size_t>(std::max(0, sqlite3_column_bytes(statement_, index)));
    return bytes == nullptr ? Text() : Text(bytes, std::min(size, kLongestField));
  }
  std::int64_t integer(int index) const { return sqlite3_column_int64(statement_, index); }

 private:
  Database& db_;
  sqlite3_stmt* statement_ = nullptr;
};

bool somethingAt(const fs::path& file) {
  std::error_code error;
  return fs::exists(fs::symlink_status(file, error));
}

// The fields of one CSV row as the package writer makes it: a quoted field
// holds a quote doubled, and may hold commas and line ends.
std::vector<Text> csvFields(std::string_view row) {
  std::vector<Text> fields;
  Text field;
  bool quoted = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    if (quoted) {
      if (c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
    } else if (c != '\r' && c != '\n') {
      field += c;
    }
  }
  fields.push_back(std::move(field));
  return fields;
}

}  // namespace

fs::path copyHistoryPath(const fs::path& programFolder) { return programFolder / "copy_history.db"; }

HistoryResult recordCopies(const fs::path& database, const std::vector<CopyRecord>& records) {
  if (records.empty()) return {};
  Database db(database, true);
  db.exec("BEGIN IMMEDIATE");
  {
    Statement insert(db,
                     "INSERT INTO copies (item_id, shop, title, price, package, copied_at) VALUES (?, ?, ?, ?, ?, ?)");
    for (const CopyRecord& record : records) {
      if (!db.ok()) break;
      insert.bindText(1, record.itemId);
      insert.bindBytes(2, record.shop);
      insert.bindBytes(3, record.title);
      insert.bindText(4, record.price);
      insert.bindBytes(5, utf8OfPath(record.packagePath));
      insert.bindInteger(6, record.copiedAt);
      insert.step();
      insert.reset();
    }
  }
  if (db.ok()) {
    db.exec("COMMIT");
  } else {
    sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return db.result();
}

CopiedItems findCopied(const fs::path& database, const std::vector<Text>& itemIds, std::int64_t since) {
  CopiedItems found;
  if (itemIds.empty() || !somethingAt(database)) return found;
  Database db(database, false);
  {
    Statement query(db, "SELECT 1 FROM copies WHERE item_id = ? AND copied_at >= ? LIMIT 1");
    for (const Text& id : itemIds) {
      if (!db.ok()) break;
      query.bindText(1, id);
      query.bindInteger(2, since);
      if (query.step()) found.ids.insert(id);
      query.reset();
    }
  }
  found.result = db.result();
  if (!found.result.ok) found.ids.clear();
  return found;
}

CopyListing listCopies(const fs::path& database, std::int64_t since) {
  CopyListing listing;
  if (!somethingAt(database)) return listing;
  Database db(database, false);
  {
    // The newest first, so that a limit keeps the latest; turned round below.
    Statement query(db,
                    "SELECT item_id, shop, title, price, package, copied_at FROM copies WHERE copied_at >= ? "
                    "ORDER BY copied_at DESC, rowid DESC LIMIT ?");
    query.bindInteger(1, since);
    query.bindInteger(2, static_cast<std::int64_t>(kMostListedCopies));
    while (query.step()) {
      CopyRecord record;
      record.itemId = query.column(0);
      record.shop = query.column(1);
      record.title = query.column(2);
      record.price = query.column(3);
      record.packagePath = pathFromUtf8(query.column(4));
      record.copiedAt = query.integer(5);
      listing.records.push_back(std::move(record));
    }
  }
  listing.result = db.result();
  if (!listing.result.ok) listing.records.clear();
  std::reverse(listing.records.begin(), listing.records.end());
  return listing;
}

bool copyRecordOfRow(const Text& row, PackageFormat format, CopyRecord& record) {
  // The row as it stands in the package file.
  const std::vector<Text> fields = csvFields(replaceAll(row, kQuoteMarker, "\""));
  // Title, price and the numeric item id of each layout.
  const std::size_t idColumn = format == PackageFormat::TA4 ? 44 : 36;
  if (fields.size() <= idColumn || fields[idColumn].empty()) return false;
  record.itemId = fields[idColumn];
  record.title = fields[0];
  record.price = fields[7];
  return true;
}

}  // namespace lanshan
