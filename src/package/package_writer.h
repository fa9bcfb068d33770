#pragma once
// The data package: where it lies, how one ItemRecord becomes one row, and
// how the run's rows become the CSV file.
//
// A row is made in its marked form, in which each quoted field is wrapped in
// the marker "|*|" instead of a double quote; the run keeps its rows in that
// form (in its journal), the package-wide clean-up passes work on it, and
// writePackageRows turns the rows into the file, marker into quote. Pure
// functions and whole-or-nothing writes: any thread (packageRow on the
// workers, the rest on whichever thread ends a run or recovers one).
#include <filesystem>
#include <functional>
#include <string>

#include "core/file_writer.h"
#include "package/item_record.h"
#include "text/clock.h"
#include "text/text.h"

namespace lanshan {

inline constexpr std::string_view kQuoteMarker = "|*|";

struct DataPackage {
  std::filesystem::path csvPath;
  std::filesystem::path rootFolder;     // the folder of csvPath
  Text packageName;                     // file name without its extension (file-system bytes)
  std::filesystem::path pictureFolder;  // rootFolder / packageName
};

// The user's desktop folder as the platform names it (XDG on Linux, the
// home folder when there is none; the Desktop known folder on Windows, the
// current folder when there is none).
std::filesystem::path desktopFolder();

// desktop/蓝杉生成数据包/csv<Unix seconds>.csv; creates the folder.
std::filesystem::path defaultCsvPath(const Clock& clock, const std::filesystem::path& desktop);

// rootFolder, packageName and pictureFolder of a CSV path.
DataPackage derivePackagePaths(const std::filesystem::path& csvPath);

// The row of one record in its marked form (quoted fields wrapped in
// "|*|"), ended by CR LF. tmallItemHost is the host of the last 4.x field.
Text packageRow(const ItemRecord& record, PackageFormat format, const Text& tmallItemHost);

// The header block of a layout, CR LF after each line.
Text packageHeader(PackageFormat format);

// Writes the package file whole or not at all: the header, then the rows
// handed over one piece at a time (whole rows each, quoted fields wrapped in
// the marker), so that the package is never held whole: `rows` calls
// its visitor with each piece in order and gives false, with `error` set,
// when it cannot.
using PackageRowSource =
    std::function<bool(const std::function<bool(const Text& rows)>& each, std::string& error)>;
FileWriteResult writePackageRows(const std::filesystem::path& csvPath, PackageFormat format,
                                 const PackageRowSource& rows);

}  // namespace lanshan
