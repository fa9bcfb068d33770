/*
 * Writes the item list as an .xlsx workbook through libxlsxwriter, or refuses when built without
 * it. Both branches define the same two functions, so callers need no conditional code. Cells are
 * converted from GBK to UTF-8 on the way, and the first failed write ends the loops, after which
 * the partial file is removed.
 */
#include "app/sheet_export.h"

#include <system_error>

#include "text/charset.h"
#include "ui/ui_texts.h"

#ifdef LANSHAN_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace lanshan::app {

#ifdef LANSHAN_HAVE_XLSXWRITER
bool canWriteSheet() { return true; }

bool writeListSheet(const std::filesystem::path& path, const std::vector<ItemListRow>& rows, std::string* why) {
  const auto fail = [why](const std::string& reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  // Written beside the target first and renamed over it, so an open or
  // failed export never leaves half a workbook under the name.
  std::filesystem::path partial = path;
  // Appended to the whole name, so list.xlsx becomes list.xlsx.part in the same folder and the
  // rename need not cross file systems.
  partial += ".part";
  lxw_workbook* book = workbook_new(partial.string().c_str());
  if (book == nullptr) return fail("cannot create " + partial.string());
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* text = workbook_add_format(book);
  format_set_num_format(text, "@");
  bool ok = sheet != nullptr;
  for (int column = 0; ok && column < 3; ++column) {
    ok = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column), ui::texts::kSheetHeaders[column], text) ==
         LXW_NO_ERROR;
  }
  const ItemColumn columns[3] = {kTitleColumn, kPriceColumn, kItemUrlColumn};
  // Row 0 holds the headers, so rows[0] lands on sheet row 1.
  for (std::size_t r = 0; ok && r < rows.size(); ++r) {
    for (int column = 0; ok && column < 3; ++column) {
      const Text utf8 = gbkToUtf8(rows[r].cell(columns[column]));
      ok = worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(column),
                                  utf8.c_str(), text) == LXW_NO_ERROR;
    }
  }
  if (ok) worksheet_set_column(sheet, 0, 0, 60, nullptr);
  // Closing is what writes the file and frees the book, so it must run even after a failed cell.
  const bool closed = workbook_close(book) == LXW_NO_ERROR;
  std::error_code error;
  if (!ok || !closed) {
    std::filesystem::remove(partial, error);
    return fail("cannot write " + partial.string());
  }
  std::filesystem::rename(partial, path, error);
  if (!error) return true;
  // Taken before the clean-up, since remove() overwrites error.
  const std::string reason = error.message();
  std::filesystem::remove(partial, error);
  return fail(reason);
}
#else
bool canWriteSheet() { return false; }
bool writeListSheet(const std::filesystem::path&, const std::vector<ItemListRow>&, std::string* why) {
  if (why != nullptr) *why = "built without spreadsheet support";
  return false;
}
#endif

}  // namespace lanshan::app
