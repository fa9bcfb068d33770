#include "itemlist/list_file.h"

#include <algorithm>

#include "core/file_writer.h"
#include "itemlist/page_fields.h"
#include "text/charset.h"

namespace lanshan {
namespace {

// Valid UTF-8 with at least one multi-byte character. GBK text with
// Chinese in it practically never passes, because its trail bytes are
// rarely the continuation bytes UTF-8 demands in a row.
bool looksLikeUtf8(std::string_view s) {
  const bool multiByte = std::any_of(s.begin(), s.end(), [](char c) { return isLeadByte(c); });
  return multiByte && isWellFormedUtf8(s);
}

void addLine(std::string_view line, int number, ParsedListFile& parsed) {
  const std::vector<Text> fields = splitText(line, kListFieldSeparator);
  if (fields.size() == 4) {
    parsed.rows.push_back(ItemListRow{fields[0], fields[2], fields[3], fields[1]});
    parsed.rowLines.push_back(number);
  } else if (!line.empty()) {
    ++parsed.skippedLines;
    parsed.skippedLineNumbers.push_back(number);
  }
}

// An address stays an address: "|" and control bytes go out percent-encoded
// instead of being replaced by characters an address cannot hold.
Text addressField(const Text& address) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Text out;
  for (std::size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    const auto byte = static_cast<unsigned char>(c);
    if (isLeadByte(c) && i + 1 < address.size()) {
      out += c;
      out += address[++i];
    } else if (c == '|' || byte < 0x20 || byte == 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

Text listFileText(const std::vector<ItemListRow>& rows) {
  Text text;
  for (const ItemListRow& r : rows) {
    text += listFieldText(r.title);
    text += kListFieldSeparator;
    text += listFieldText(r.itemId);
    text += kListFieldSeparator;
    text += listFieldText(r.price);
    text += kListFieldSeparator;
    text += addressField(r.itemUrl);
    text += "\r\n";
  }
  return trim(text);
}

bool writeListFile(const std::filesystem::path& path, const std::vector<ItemListRow>& rows, std::string* error) {
  const FileWriteResult written = writeFileWhole(path, listFileText(rows));
  if (!written.ok && error != nullptr) {
    *error = written.error;
  }
  return written.ok;
}

ParsedListFile parseListFile(const Bytes& bytes) {
  ParsedListFile parsed;
  std::string_view view(bytes);
  Text converted;
  if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
    converted = utf16BytesToText(view.substr(2), view[0] == '\xFE');
    parsed.encoding = ListFileEncoding::Utf16;
  } else {
    std::string utf8;
    if (view.starts_with("\xEF\xBB\xBF")) {
      utf8 = view.substr(3);
      parsed.encoding = ListFileEncoding::Utf8;
    } else if (looksLikeUtf8(view)) {
      utf8 = view;
      parsed.encoding = ListFileEncoding::Utf8;
    }
    if (parsed.encoding == ListFileEncoding::Utf8) {
      // The converter stops at a NUL; a NUL ends a line anyway, so it is
      // turned into a line end first and the lines after it survive.
      std::replace(utf8.begin(), utf8.end(), '\0', '\n');
      converted = utf8ToGbk(utf8);
    }
  }
  if (parsed.encoding != ListFileEncoding::Gbk) {
    view = converted;
  }
  std::size_t start = 0;
  int number = 0;
  for (std::size_t i = 0; i < view.size(); ++i) {
    const char c = view[i];
    if (c != '\n' && c != '\0' && c != '\x1A') {
      continue;
    }
    std::size_t end = i;
    if (c == '\n' && end > start && view[end - 1] == '\r') {
      --end;
    }
    addLine(view.substr(start, end - start), ++number, parsed);
    start = i + 1;
  }
  if (start < view.size()) {
    addLine(view.substr(start), ++number, parsed);
  }
  return parsed;
}

ListImport importListFile(const std::filesystem::path& path, ItemList& list) {
  ListImport result;
  SettingsFileRead read = readSettingsFile(path, kLargestListFile);
  result.readStatus = read.status;
  if (!read.ok()) {
    result.readError = describeSettingsRead(read, kLargestListFile);
    return result;
  }
  ParsedListFile parsed = parseListFile(read.bytes);
  read.bytes.clear();
  read.bytes.shrink_to_fit();
  result.opened = true;
  result.rows = static_cast<int>(parsed.rows.size());
  result.rowLines = std::move(parsed.rowLines);
  result.skippedLines = parsed.skippedLines;
  result.skippedLineNumbers = std::move(parsed.skippedLineNumbers);
  result.encoding = parsed.encoding;
  list.replaceRows(std::move(parsed.rows));
  list.refreshCount();
  return result;
}

}  // namespace lanshan
