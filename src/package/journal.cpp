/*
 * Keeps the finished rows of a run in a file beside its package and reads them back, passing over
 * damaged parts. RunJournal creates the file with a two-line head and appends one synced record
 * per row; JournalReader checks that head, then walks the records by number and check. A separate
 * marker file names the journal of a started run, and leftOverJournal follows it to a journal
 * still on disk. Writer and reader must agree byte for byte on the record head, the check and the
 * path escaping, so a change to one side needs the other.
 */
#include "package/journal.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "core/file_writer.h"
#include "core/settings_file.h"
#include "text/path_text.h"

namespace lanshan {
namespace fs = std::filesystem;

namespace {

// The writer and the reader share these tags, trailing blank included: what follows starts right
// after it. Changing one makes files already on disk unreadable.
constexpr std::string_view kMagic = "lanshan-journal 2 ";
constexpr std::string_view kMarkerMagic = "lanshan-run 2 ";
constexpr std::string_view kRecordTag = "R ";
// The head of a journal is two lines; a path line takes at most three
// bytes for each byte of the path.
constexpr std::size_t kMaxHead = 64 * 1024;
// "R " + 20 digits + " " + 20 digits + " " + 8 hex digits + "\n".
constexpr std::size_t kMaxRecordHead = 53;
constexpr std::size_t kSearchChunk = 64 * 1024;
// A row is one item's fields, descriptions included: far below this. A
// head that claims more is damage, and nothing that large is held.
constexpr std::uint64_t kMaxRowBytes = 256ULL * 1024 * 1024;

// The marker is read as settings are: a folder, FIFO or device in its place
// is no marker, and the read never waits.
bool readMarker(const fs::path& path, std::string& bytes, std::size_t limit) {
  SettingsFileRead read = readSettingsFile(path, limit);
  if (!read.ok()) return false;
  bytes = std::move(read.bytes);
  return true;
}

// Takes both cases, since path lines are written in upper case and record checks in lower; -1
// means no hex digit.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte table of the reflected CRC-32. For n = 128, seven shifts leave 1 and the eighth gives
// 0xEDB88320.
std::array<std::uint32_t, 256> crcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

}  // namespace

// Escapes control bytes, blanks, DEL and '%', so that a path holding a line end still takes one
// line: "/a b%" becomes "/a%20b%25". Bytes from 0x80 up stay as they are.
std::string pathLineText(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line;
  for (const char c : utf8OfPath(path)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte == 0x7F || c == '%') {
      line += '%';
      line += kHex[byte >> 4];
      line += kHex[byte & 0x0F];
    } else {
      line += c;
    }
  }
  return line;
}

// Undoes pathLineText. A raw blank or control byte is refused, because the writer would have
// escaped it; so are a cut or non-hex escape and an empty path.
std::optional<fs::path> readPathLine(std::string_view line) {
  std::string path;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x21 || byte == 0x7F) return std::nullopt;
    if (line[i] != '%') {
      path += line[i];
      continue;
    }
    // Both digits must be there: "%4" has i + 2 == size and is refused, "%41" passes.
    if (i + 2 >= line.size()) return std::nullopt;
    const int high = hexValue(line[i + 1]);
    const int low = hexValue(line[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (path.empty()) return std::nullopt;
  return pathFromUtf8(path);
}

// The usual CRC-32: starts with all ones and is inverted at the end, so no bytes give 0 and
// "123456789" gives 0xCBF43926.
std::uint32_t journalCrc(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = crcTable();
  std::uint32_t c = 0xFFFFFFFFU;
  for (const char b : bytes) c = table[(c ^ static_cast<unsigned char>(b)) & 0xFFU] ^ (c >> 8);
  return c ^ 0xFFFFFFFFU;
}

// For row 1 holding "abc" the head is "R 1 3 ", eight hex digits and a line end. The check covers
// "R 1 3 abc", so a damaged number or length is caught as well as a damaged row.
std::string journalRecordHead(std::uint64_t number, std::string_view row) {
  std::string head(kRecordTag);
  head += std::to_string(number);
  head += ' ';
  head += std::to_string(row.size());
  head += ' ';
  char check[9];
  // Zero-padded to eight digits, because the reader finds the check by counting eight back from
  // the line end.
  std::snprintf(check, sizeof check, "%08x", static_cast<unsigned>(journalCrc(head + std::string(row))));
  head += check;
  head += '\n';
  return head;
}

std::string journalHead(const fs::path& csvPath, PackageFormat format) {
  std::string head(kMagic);
  head += format == PackageFormat::TA4 ? "4\n" : "5\n";
  head += pathLineText(csvPath);
  head += "\n";
  return head;
}

// Closes the file but leaves it on disk, so that the rows outlive a run that never called
// discard().
RunJournal::~RunJournal() {
  if (file_ != nullptr) std::fclose(file_);
}

// Appended, not put in place of the extension: "a.csv" gives "a.csv.journal".
fs::path RunJournal::pathFor(const fs::path& csvPath) {
  fs::path journal = csvPath;
  journal += ".journal";
  return journal;
}

// A journal this object still has open is closed and deleted first. The head stores the absolute
// package path, so it holds whatever folder a later reader runs in.
FileWriteResult RunJournal::open(const fs::path& csvPath, PackageFormat format) {
  discard();
  std::error_code ignored;
  const fs::path package = fs::absolute(csvPath, ignored);
  const fs::path path = pathFor(package);
  // Created here and now: a file or a link already at the path is neither
  // followed nor truncated.
#ifdef _WIN32
  // CREATE_NEW makes the file only where nothing is, a link included.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      return {false, "something is already at " + path.string()};
    }
    return {false, "cannot create " + path.string() + ": " + std::system_category().message(static_cast<int>(error))};
  }
  // From here the descriptor owns the handle, and later the stream owns the descriptor, so each
  // failure below closes just the outermost one.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    DeleteFileW(path.c_str());
    return {false, "cannot create " + path.string()};
  }
  file_ = _fdopen(fd, "wb");
  if (file_ == nullptr) {
    _close(fd);
    DeleteFileW(path.c_str());
    return {false, "cannot create " + path.string()};
  }
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST) return {false, "something is already at " + path.string()};
    return {false, "cannot create " + path.string() + ": " + std::strerror(error)};
  }
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    ::unlink(path.c_str());
    return {false, "cannot create " + path.string()};
  }
#endif
  // Set before the head is written, because discard() removes path_ when that write fails.
  path_ = path;
  rows_ = 0;
  const std::string head = journalHead(package, format);
  if (std::fwrite(head.data(), 1, head.size(), file_) != head.size() || std::fflush(file_) != 0) {
    // Saved first, since closing and removing the file in discard() may change errno.
    const int error = errno;
    discard();
    return {false, "cannot write " + path.string() + ": " + std::strerror(error)};
  }
  return {true, {}};
}

// True only once the record is flushed and synced to disk. When only the sync fails, the row still
// keeps its number, as its record has already gone to the system.
bool RunJournal::append(const Text& row) {
  if (file_ == nullptr) return false;
  std::string record = journalRecordHead(rows_ + 1, row);
  record += row;
  if (std::fwrite(record.data(), 1, record.size(), file_) != record.size() || std::fflush(file_) != 0) return false;
  ++rows_;
#ifdef _WIN32
  return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)))) != FALSE;
#else
  return ::fsync(::fileno(file_)) == 0;
#endif
}

// Without an open file this does nothing, so a second call is harmless. A failed removal is not
// reported.
void RunJournal::discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  std::error_code error;
  fs::remove(path_, error);
}

JournalReader::JournalReader(const fs::path& journalPath) {
  // Only a regular file is opened: a FIFO would wait for a writer.
  std::error_code error;
  if (!fs::is_regular_file(journalPath, error)) return;
  size_ = fs::file_size(journalPath, error);
  if (error) return;
  in_.open(journalPath, std::ios::binary);
  if (!in_) return;
  std::string head(std::min<std::uint64_t>(size_, kMaxHead), '\0');
  if (!in_.read(head.data(), static_cast<std::streamsize>(head.size()))) return;
  const std::size_t first = head.find('\n');
  // The magic holds no line end, so once it matches, the first line end lies at or after its end
  // and the subtraction below cannot wrap.
  if (first == std::string::npos || head.rfind(kMagic, 0) != 0) return;
  const std::string_view format = std::string_view(head).substr(kMagic.size(), first - kMagic.size());
  if (format != "4" && format != "5") return;
  const std::size_t second = head.find('\n', first + 1);
  if (second == std::string::npos) return;
  const std::optional<fs::path> path = readPathLine(std::string_view(head).substr(first + 1, second - first - 1));
  if (!path) return;
  format_ = format == "4" ? PackageFormat::TA4 : PackageFormat::TA5;
  csvPath_ = *path;
  at_ = second + 1;
  // Set last, once the whole head has proved readable; next() gives no row without it.
  isJournal_ = true;
}

// Reads and checks one record at `at`. On false, `row` and `number` may hold leftovers, so the
// caller must test the result first.
bool JournalReader::readRecordAt(std::uint64_t at, Text& row, std::uint64_t& number, std::uint64_t& end) {
  if (at >= size_) return false;
  std::array<char, kMaxRecordHead> head{};
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kMaxRecordHead, size_ - at));
  // A read that hit the end leaves the stream failed, and seekg would then do nothing.
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(at));
  if (!in_.read(head.data(), static_cast<std::streamsize>(wanted))) return false;
  const std::string_view text(head.data(), wanted);
  const std::size_t lineEnd = text.find('\n');
  // The shortest head is "R 1 0 " and the check's eight digits.
  constexpr std::size_t kShortestHead = 14;
  if (lineEnd == std::string_view::npos || lineEnd < kShortestHead || !text.starts_with(kRecordTag)) return false;
  // "R <number> <length> " and the check.
  const std::string_view checked = text.substr(0, lineEnd - 8);
  const std::string_view fields = checked.substr(kRecordTag.size());
  const std::size_t blank = fields.find(' ');
  if (blank == std::string_view::npos || fields.empty() || fields.back() != ' ') return false;
  // The whole text must be digits: from_chars takes no sign or blank for an unsigned value, and
  // reports overflow.
  const auto decimal = [](std::string_view digits, std::uint64_t& value) {
    const auto [stop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return !digits.empty() && ec == std::errc() && stop == digits.data() + digits.size();
  };
  std::uint64_t length = 0;
  // "1 3 " splits into "1" and "3". With a single blank, as in "12 ", the count wraps, substr
  // gives an empty text and decimal refuses it.
  if (!decimal(fields.substr(0, blank), number) ||
      !decimal(fields.substr(blank + 1, fields.size() - blank - 2), length)) {
    return false;
  }
  std::uint32_t check = 0;
  for (const char c : text.substr(lineEnd - 8, 8)) {
    const int digit = hexValue(c);
    // Upper case is refused because the writer never makes it: 'a' and 'A' differ in one bit, and
    // such damage would otherwise pass with the same value.
    if (digit < 0 || (c >= 'A' && c <= 'F')) return false;
    check = check * 16 + static_cast<std::uint32_t>(digit);
  }
  // At most size_, since the line end was read from the file. The length is thus compared with
  // size_ - body, which cannot wrap as body + length could.
  const std::uint64_t body = at + lineEnd + 1;
  // Whole records only: the kill may have cut the last one short.
  if (length > size_ - body || length > kMaxRowBytes) return false;
  // The head's checked part and the row are put together in `row`, as the check was made over
  // both; the head is cut off again afterwards.
  row.assign(checked);
  row.resize(checked.size() + static_cast<std::size_t>(length));
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(body));
  if (length > 0 && !in_.read(row.data() + checked.size(), static_cast<std::streamsize>(length))) return false;
  if (journalCrc(row) != check) return false;
  row.erase(0, checked.size());
  end = body + length;
  return true;
}

// Gives the place of the next possible record, or size_ when there is none or the read fails.
std::uint64_t JournalReader::nextRecordStart(std::uint64_t after) {
  // Any "R " may begin a record: the line end before a record's head may be
  // the very byte that was damaged. The check sorts out the rest.
  std::uint64_t from = after;
  std::string chunk;
  while (from + kRecordTag.size() <= size_) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kSearchChunk, size_ - from));
    chunk.resize(length);
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(from));
    if (!in_.read(chunk.data(), static_cast<std::streamsize>(length))) return size_;
    const std::size_t found = chunk.find(kRecordTag);
    if (found != std::string::npos) return from + found;
    if (from + length >= size_) break;
    // Steps 65535 bytes for a full chunk, so an 'R' at its end is seen again with the blank after
    // it.
    from += length - (kRecordTag.size() - 1);  // a start may straddle two chunks
  }
  return size_;
}

// Gives the next row with a rising number. With nextNumber_ at 3, a record numbered 5 adds 2 to
// missingRows_ and makes 6 the next. Rows lost after the last good record show no such gap and are
// not counted there.
bool JournalReader::next(Text& row) {
  if (!isJournal_) return false;
  while (at_ < size_) {
    std::uint64_t end = 0;
    std::uint64_t number = 0;
    // A whole record numbered below the next row is not the run's next row
    // (a copy of an earlier one, say), and one numbered past the most rows a
    // run can hold was never written by a run (a number made up, or one that
    // would wrap): both are passed over like damage. A jump within that
    // bound stands for records lost whole, and the record after it is kept.
    if (readRecordAt(at_, row, number, end) && number >= nextNumber_ && number <= kMostJournalRecords) {
      missingRows_ += number - nextNumber_;
      nextNumber_ = number + 1;
      at_ = end;
      inDamage_ = false;
      return true;
    }
    // One stretch of damage counts once, however many false starts lie in it; only a good record
    // ends it.
    if (!inDamage_) ++damagedPlaces_;
    inDamage_ = true;
    // Searching from one byte further on makes every turn advance, so the loop ends.
    const std::uint64_t start = nextRecordStart(at_ + 1);
    skippedBytes_ += start - at_;
    at_ = start;
  }
  return false;
}

// Hands over exactly `rows` rows and leaves later ones unread. When `each` returns false the walk
// stops and `error` is left as it was.
bool forEachJournalRow(const fs::path& journalPath, int rows, const std::function<bool(const Text& row)>& each,
                       std::string& error, bool pastDamage) {
  JournalReader reader(journalPath);
  Text row;
  for (int i = 0; i < rows; ++i) {
    // Damage is asked about after next(), which is what finds it, and before the row is handed on.
    if (!reader.next(row) || (!pastDamage && reader.damaged())) {
      error = "the run's journal holds fewer finished rows than were written to it: " + journalPath.string();
      return false;
    }
    if (!each(row)) return false;
  }
  return true;
}

std::optional<JournalContents> readJournal(const fs::path& journalPath) {
  JournalReader reader(journalPath);
  if (!reader.isJournal()) return std::nullopt;
  JournalContents contents;
  contents.csvPath = reader.csvPath();
  contents.format = reader.format();
  Text row;
  while (reader.next(row)) ++contents.rows;
  // These counts are complete only now that next() has walked to the end of the file.
  contents.skippedBytes = reader.skippedBytes();
  contents.damagedPlaces = reader.damagedPlaces();
  contents.missingRows = reader.missingRows();
  return contents;
}

fs::path journalMarkerPath(const fs::path& programFolder) { return programFolder / "options" / "unfinished-run.txt"; }

// The path is stored absolute, so a later start from another folder finds it. A failure to make
// the folder is not reported itself; the write's result decides.
bool markRunStarted(const fs::path& programFolder, const fs::path& journalPath) {
  std::error_code error;
  fs::create_directories(programFolder / "options", error);
  const fs::path journal = fs::absolute(journalPath, error);
  return writeFileWhole(journalMarkerPath(programFolder), std::string(kMarkerMagic) + pathLineText(journal) + "\n").ok;
}

void markRunEnded(const fs::path& programFolder) {
  std::error_code error;
  fs::remove(journalMarkerPath(programFolder), error);
}

// Gives a path only when the marker reads well and names a regular file with a valid journal head.
// It changes nothing: a stale marker stays until markRunEnded or the next markRunStarted.
std::optional<fs::path> leftOverJournal(const fs::path& programFolder) {
  std::string text;
  if (!readMarker(journalMarkerPath(programFolder), text, kMaxHead)) return std::nullopt;
  const std::size_t end = text.find('\n');
  if (!text.starts_with(kMarkerMagic) || end == std::string::npos) return std::nullopt;
  const std::optional<fs::path> journal =
      readPathLine(std::string_view(text).substr(kMarkerMagic.size(), end - kMarkerMagic.size()));
  if (!journal) return std::nullopt;
  std::error_code error;
  if (!fs::is_regular_file(*journal, error) || !JournalReader(*journal).isJournal()) return std::nullopt;
  return journal;
}

}  // namespace lanshan
