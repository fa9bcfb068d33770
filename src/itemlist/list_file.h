#pragma once
// The list file: a plain GBK text form of the item list, one row per line,
// fields title||itemId||price||itemUrl, lines ended by CR LF. There is no
// header, quoting or escaping; a field holding "||" would break its line,
// so fields are written through listFieldText ("|" becomes "｜", control
// characters blanks) and addresses with "|" as "%7C".
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings_file.h"
#include "itemlist/item_list.h"
#include "text/text.h"

namespace lanshan {

inline constexpr std::string_view kListFieldSeparator = "||";

// The file's text for these rows, with blanks trimmed at both ends of the
// whole text (the final CR LF is not a blank and stays).
Text listFileText(const std::vector<ItemListRow>& rows);

// Writes the list file text of `rows` to `path` whole or not at all
// (core/file_writer.h): a failed write leaves an existing file as it was.
// False when the file could not be written; `error`, when given, then
// receives the system's reason.
bool writeListFile(const std::filesystem::path& path, const std::vector<ItemListRow>& rows,
                   std::string* error = nullptr);

// How the bytes of a list file were read.
enum class ListFileEncoding { Gbk, Utf8, Utf16 };

struct ParsedListFile {
  std::vector<ItemListRow> rows;
  std::vector<int> rowLines;            // the 1-based line number of each row
  int skippedLines = 0;                 // non-empty lines without exactly four fields
  std::vector<int> skippedLineNumbers;  // their 1-based line numbers, in order
  ListFileEncoding encoding = ListFileEncoding::Gbk;
};

// Reads list file bytes. A line ends at LF (a CR just before it is dropped),
// at NUL or at the byte 26. A line split at "||" into exactly four fields
// becomes a row; others are skipped. Files saved as UTF-8 (with or without a
// byte-order mark) or as UTF-16 with a byte-order mark are converted to GBK
// first; anything else is taken as GBK.
ParsedListFile parseListFile(const Bytes& bytes);

// A list file of a thousand rows is well under a megabyte; a desktop list of
// many shops stays far below this. Anything larger is no list this program
// wrote, and reading it whole would only tie up memory.
inline constexpr std::size_t kLargestListFile = 64 * 1024 * 1024;

struct ListImport {
  bool opened = false;  // false: the file could not be read and the list is unchanged
  // Why it could not be read (Missing, NotAFile, TooLarge, Unreadable), and
  // the system's reason when there is one.
  SettingsFileStatus readStatus = SettingsFileStatus::Missing;
  std::string readError;
  int rows = 0;
  std::vector<int> rowLines;  // as in ParsedListFile
  int skippedLines = 0;
  std::vector<int> skippedLineNumbers;
  ListFileEncoding encoding = ListFileEncoding::Gbk;
};

// Replaces the list by the rows of the file at `path` and refreshes the
// count. A file that cannot be read leaves the list as it was: one that is
// no regular file (a folder, FIFO or device is never waited on) or that is
// larger than kLargestListFile is not read at all.
ListImport importListFile(const std::filesystem::path& path, ItemList& list);

}  // namespace lanshan
