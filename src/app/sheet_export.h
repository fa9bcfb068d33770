#pragma once
// "用EXCEL打开宝贝列表": the list as a spreadsheet file, every cell text, a
// header row "宝贝名称", "宝贝价格", "宝贝地址", then per row its title, price
// and address (ids never reach the sheet). Any thread; the file is written
// whole or not at all.
#include <filesystem>
#include <string>
#include <vector>

#include "itemlist/item_list.h"

namespace lanshan::app {

// True when this build can write spreadsheets.
bool canWriteSheet();

// Writes `rows` to `path` (an .xlsx workbook). False when it could not;
// `error`, when given, then says why (UTF-8).
bool writeListSheet(const std::filesystem::path& path, const std::vector<ItemListRow>& rows,
                    std::string* error = nullptr);

}  // namespace lanshan::app
