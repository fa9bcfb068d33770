#pragma once
// The data package: where it lies, how one ItemRecord becomes one row, and
// how the run's rows become the CSV file.
//
// Rows are collected in the run's packageText, in which each quoted field
// is wrapped in the marker "|*|" instead of a double quote; the package-wide
// clean-up passes work on that text, and packageFileBytes turns it into the
// file. appendRow is called by the workers with the run's lock held; the
// rest by whichever thread ends the run.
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
// home folder when there is none).
std::filesystem::path desktopFolder();

// desktop/蓝杉生成数据包/csv<Unix seconds>.csv; creates the folder.
std::filesystem::path defaultCsvPath(const Clock& clock, const std::filesystem::path& desktop);

// rootFolder, packageName and pictureFolder of a CSV path.
DataPackage derivePackagePaths(const std::filesystem::path& csvPath);

// The row of one record in packageText form (quoted fields wrapped in
// "|*|"), ended by CR LF. tmallItemHost is the host of the last 4.x field.
Text packageRow(const ItemRecord& record, PackageFormat format, const Text& tmallItemHost);

// Appends the record's row to packageText in place and returns true; a
// record without title adds nothing and gives false. The caller holds the
// run's lock.
bool appendRow(Text& packageText, const ItemRecord& record, PackageFormat format, const Text& tmallItemHost);

// The header block of a layout, CR LF after each line.
Text packageHeader(PackageFormat format);

// The file's bytes: markers turned into double quotes, the header in front,
// GBK, no byte-order mark.
Bytes packageFileBytes(const Text& packageText, PackageFormat format);

// Writes the package file whole or not at all.
FileWriteResult writePackageFile(const std::filesystem::path& csvPath, const Text& packageText, PackageFormat format);

// The same with the rows handed over one piece of packageText at a time
// (whole rows each), so that the package is never held whole: `rows` calls
// its visitor with each piece in order and gives false, with `error` set,
// when it cannot.
using PackageRowSource =
    std::function<bool(const std::function<bool(const Text& rows)>& each, std::string& error)>;
FileWriteResult writePackageRows(const std::filesystem::path& csvPath, PackageFormat format,
                                 const PackageRowSource& rows);

}  // namespace lanshan
