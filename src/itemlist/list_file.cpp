#include "itemlist/list_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "text/charset.h"

namespace lanshan {
namespace {

// Length of the UTF-8 sequence starting at `i`, 0 when it is not a valid
// one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8SequenceAt(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    return 1;
  }
  std::size_t len = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > s.size()) {
    return 0;
  }
  if (b(i + 1) < lo || b(i + 1) > hi) {
    return 0;
  }
  for (std::size_t k = 2; k < len; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) {
      return 0;
    }
  }
  return len;
}

// True when the bytes are valid UTF-8 holding at least one multi-byte
// character. GBK text with Chinese in it practically never passes, because
// its trail bytes are rarely the continuation bytes UTF-8 demands in a row.
bool looksLikeUtf8(std::string_view s) {
  bool multiByte = false;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t len = utf8SequenceAt(s, i);
    if (len == 0) {
      return false;
    }
    multiByte = multiByte || len > 1;
    i += len;
  }
  return multiByte;
}

void appendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 (after its byte-order mark) to UTF-8; broken surrogates become "?".
std::string utf16ToUtf8(std::string_view s, bool bigEndian) {
  std::string out;
  const auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(s[i]);
    const auto b = static_cast<unsigned char>(s[i + 1]);
    return bigEndian ? static_cast<unsigned>((a << 8) | b) : static_cast<unsigned>((b << 8) | a);
  };
  std::size_t i = 0;
  while (i + 1 < s.size()) {
    unsigned u = unit(i);
    i += 2;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size()) {
      const unsigned v = unit(i);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        i += 2;
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      u = '?';
    }
    appendUtf8(out, u);
  }
  return out;
}

void addLine(std::string_view line, ParsedListFile& parsed) {
  const std::vector<Text> fields = splitText(line, kListFieldSeparator);
  if (fields.size() == 4) {
    parsed.rows.push_back(ItemListRow{fields[0], fields[2], fields[3], fields[1]});
  } else if (!line.empty()) {
    ++parsed.skippedLines;
  }
}

}  // namespace

Text listFileText(const std::vector<ItemListRow>& rows) {
  Text text;
  for (const ItemListRow& r : rows) {
    text += r.title;
    text += kListFieldSeparator;
    text += r.itemId;
    text += kListFieldSeparator;
    text += r.price;
    text += kListFieldSeparator;
    text += r.itemUrl;
    text += "\r\n";
  }
  return trim(text);
}

bool writeListFile(const std::filesystem::path& path, const std::vector<ItemListRow>& rows) {
  const Text text = listFileText(rows);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    return false;
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  return static_cast<bool>(out);
}

ParsedListFile parseListFile(const Bytes& bytes) {
  ParsedListFile parsed;
  std::string_view view(bytes);
  std::string utf8;
  if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
    utf8 = utf16ToUtf8(view.substr(2), view[0] == '\xFE');
    parsed.encoding = ListFileEncoding::Utf16;
  } else if (view.starts_with("\xEF\xBB\xBF")) {
    utf8 = view.substr(3);
    parsed.encoding = ListFileEncoding::Utf8;
  } else if (looksLikeUtf8(view)) {
    utf8 = view;
    parsed.encoding = ListFileEncoding::Utf8;
  }
  Text converted;
  if (parsed.encoding != ListFileEncoding::Gbk) {
    // The converter stops at a NUL; a NUL ends a line anyway, so it is
    // turned into a line end first and the lines after it survive.
    std::replace(utf8.begin(), utf8.end(), '\0', '\n');
    converted = utf8ToGbk(utf8);
    view = converted;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < view.size(); ++i) {
    const char c = view[i];
    if (c != '\n' && c != '\0' && c != '\x1A') {
      continue;
    }
    std::size_t end = i;
    if (c == '\n' && end > start && view[end - 1] == '\r') {
      --end;
    }
    addLine(view.substr(start, end - start), parsed);
    start = i + 1;
  }
  if (start < view.size()) {
    addLine(view.substr(start), parsed);
  }
  return parsed;
}

ListImport importListFile(const std::filesystem::path& path, ItemList& list) {
  ListImport result;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return result;
  }
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    return result;
  }
  ParsedListFile parsed = parseListFile(bytes);
  result.opened = true;
  result.rows = static_cast<int>(parsed.rows.size());
  result.skippedLines = parsed.skippedLines;
  result.encoding = parsed.encoding;
  list.replaceRows(std::move(parsed.rows));
  list.refreshCount();
  return result;
}

}  // namespace lanshan
