#pragma once
// A strict CSV reader for tests: rows end at CR LF outside quotes, fields
// are separated by commas, a quoted field runs to its closing quote and a
// doubled quote inside it is one quote. Used to check that every row of a
// data package reads back into its layout's fields.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace lanshan::testing {

using CsvRow = std::vector<std::string>;

// The rows of `text`, or nothing when the text is not well-formed (a quote
// inside an unquoted field, text after a closing quote, an unclosed quote,
// a line end that is not CR LF, a last row without its CR LF).
inline std::optional<std::vector<CsvRow>> readCsv(std::string_view text) {
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string field;
  bool started = false;  // the current field has begun (quoted or not)
  std::size_t i = 0;
  auto endField = [&] {
    row.push_back(field);
    field.clear();
    started = false;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' && !started) {
      started = true;
      ++i;
      while (true) {
        if (i >= text.size()) return std::nullopt;
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.push_back(text[i++]);
      }
      if (i < text.size() && text[i] != ',' && text[i] != '\r') return std::nullopt;
    } else if (c == ',') {
      endField();
      ++i;
    } else if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return std::nullopt;
      endField();
      rows.push_back(row);
      row.clear();
      i += 2;
    } else if (c == '"' || c == '\n') {
      return std::nullopt;
    } else {
      started = true;
      field.push_back(c);
      ++i;
    }
  }
  if (!row.empty() || started) return std::nullopt;
  return rows;
}

// The picture file names of a row's picture field, entry by entry (entries
// "NAME:..." separated by "|;").
inline std::vector<std::string> pictureNamesOf(std::string_view field) {
  std::vector<std::string> names;
  for (const Text& entry : splitText(field, "|;")) names.push_back(entry.substr(0, entry.find(':')));
  return names;
}

}  // namespace lanshan::testing
