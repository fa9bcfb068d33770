#include "package/package_writer.h"

#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
// after windows.h, which they need
#include <knownfolders.h>
#include <shlobj.h>
#endif

#include "core/settings_file.h"
#include "package/package_texts.h"
#include "text/markers.h"
#include "text/path_text.h"

namespace lanshan {
namespace fs = std::filesystem;

namespace {

// How a producer hands over a value's double quotes.
enum class Quotes {
  Doubled,  // already doubled (title, description, mobile description): a pair stands for one quote
  Plain,    // as the page held them: every quote is one quote
};

struct Field {
  std::string_view value;
  bool quoted;
  Quotes quotes = Quotes::Plain;
};

bool isGbkTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// The value as a row can carry it: whole GBK characters only. A lead byte
// without a proper trail byte (a cut or undecodable character from a page)
// becomes "?", as the converter writes what GBK cannot hold; left alone it
// would take the next byte, a quote or a marker's first byte, as its own.
// A quote marker inside the value becomes "|＊|", and so does a "|*" at its
// very end, which the closing marker would complete.
Text fileSafeValue(std::string_view value) {
  Text out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto b = static_cast<unsigned char>(value[i]);
    if (!isLeadByte(value[i]) || b == 0x80 || b == 0xFF) {
      out.push_back(isLeadByte(value[i]) ? '?' : value[i]);
    } else if (i + 1 < value.size() && isGbkTrailByte(static_cast<unsigned char>(value[i + 1]))) {
      out.append(value.substr(i, 2));
      ++i;
    } else {
      out.push_back('?');
    }
  }
  // Marker searches step over whole characters, as the file's conversion does.
  while (findText(out, kQuoteMarker, 1, false) > 0) out = replaceAll(out, kQuoteMarker, "|＊|"_gbk);
  if (out.ends_with("|*") && findLast(out, "|*", false) == static_cast<long>(out.size()) - 1) {
    out.replace(out.size() - 1, 1, "＊"_gbk);
  }
  return out;
}

bool needsFixing(std::string_view value) {
  for (const char c : value) {
    if (isLeadByte(c) || c == '|') return true;
  }
  return false;
}

// A value inside a quoted field. With Quotes::Doubled a pair stays a pair
// and a lone quote is doubled, so it cannot end the field early; with
// Quotes::Plain every quote is doubled.
void appendQuotedValue(Text& out, std::string_view value, Quotes quotes) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Neither a quote nor a comma can be the trail byte of a GBK character,
    // so a byte-wise scan is exact here.
    if (value[i] != '"') {
      out.push_back(value[i]);
    } else if (quotes == Quotes::Doubled && i + 1 < value.size() && value[i + 1] == '"') {
      out.append("\"\"");
      ++i;
    } else {
      out.append("\"\"");
    }
  }
}

// An unquoted value that would break the row (a separator, a quote, a line
// break or a quote marker from a page) is written as a quoted field instead.
bool needsQuoting(std::string_view value) {
  return value.find_first_of(",\"\r\n") != std::string_view::npos || findText(value, kQuoteMarker, 1, false) > 0;
}

void appendFields(Text& out, std::initializer_list<Field> fields) {
  bool first = true;
  for (const Field& field : fields) {
    if (!first) out.push_back(',');
    first = false;
    Text fixed;
    std::string_view value = field.value;
    if (needsFixing(value)) {
      fixed = fileSafeValue(value);
      value = fixed;
    }
    if (field.quoted || needsQuoting(value)) {
      out.append(kQuoteMarker);
      appendQuotedValue(out, value, field.quotes);
      out.append(kQuoteMarker);
    } else {
      out.append(value);
    }
  }
  out.append("\r\n");
}

void appendTa4Row(Text& out, const ItemRecord& r, const Text& tmallItemHost) {
  const Text alias = r.propAlias + ";";
  Text link = "http://" + tmallItemHost;
  link += "/item.htm?id=";
  link += r.num_id;
  link += "&";
  appendFields(out, {
                        {r.title, true, Quotes::Doubled},  // 宝贝名称
                        {r.cid, false},             // 宝贝类目
                        {"", true},                 // 店铺类目
                        {"0", false},               // 新旧程度
                        {r.location_state, true},   // 省
                        {r.location_city, true},    // 城市
                        {"1", true},                // 出售方式
                        {r.price, false},           // 宝贝价格
                        {"0", false},               // 加价幅度
                        {r.num, false},             // 宝贝数量
                        {r.valid_thru, false},      // 有效期
                        {r.freight_payer, false},   // 运费承担
                        {r.post_fee, false},        // 平邮
                        {r.ems_fee, false},         // EMS
                        {r.express_fee, false},     // 快递
                        {"", false},                // 付款方式
                        {"", false},                // 支付宝
                        {"0", false},               // 发票
                        {"0", false},               // 保修
                        {"1", false},               // 自动重发
                        {"0", false},               // 放入仓库
                        {"1", false},               // 橱窗推荐
                        {r.list_time, true},        // 开始时间
                        {"", false},                // 心情故事
                        {r.description, true, Quotes::Doubled},  // 宝贝描述
                        {"", false},                // 宝贝图片
                        {r.cateProps, true},        // 宝贝属性
                        {"", false},                // 团购价
                        {"", false},                // 最小团购件数
                        {"0", false},               // 邮费模版ID
                        {"0", false},               // 会员打折
                        {r.modified, true},         // 修改时间
                        {r.upload_fail_msg, false}, // 上传状态
                        {"", false},                // 图片状态
                        {"0", false},               // 返点比例
                        {r.picture, true},          // 新图片
                        {"", true},                 // 视频
                        {r.skuProps, true},         // 销售属性组合
                        {r.inputPids, true},        // 用户输入ID串
                        {r.inputValues, true},      // 用户输入名-值对
                        {r.outer_id, true},         // 商家编码
                        {alias, true},              // 销售属性别名
                        {"0", false},               // 代充类型
                        {r.num_id, true},           // 宝贝编号
                        {r.num_id, false},          // 数字ID
                        {link, true},               // 宝贝链接
                    });
}

void appendTa5Row(Text& out, const ItemRecord& r) {
  appendFields(out, {
                        {r.title, true, Quotes::Doubled},  // title
                        {r.cid, false},              // cid
                        {"", true},                  // seller_cids
                        {"1", false},                // stuff_status
                        {r.location_state, true},    // location_state
                        {r.location_city, true},     // location_city
                        {"1", false},                // item_type
                        {r.price, false},            // price
                        {"0", false},                // auction_increment
                        {r.num, false},              // num
                        {r.valid_thru, false},       // valid_thru
                        {r.freight_payer, false},    // freight_payer
                        {r.post_fee, false},         // post_fee
                        {r.ems_fee, false},          // ems_fee
                        {r.express_fee, false},      // express_fee
                        {"0", false},                // has_invoice
                        {"0", false},                // has_warranty
                        {"1", false},                // approve_status
                        {"0", false},                // has_showcase
                        {r.list_time, true},         // list_time
                        {r.description, true, Quotes::Doubled},  // description
                        {r.cateProps, true},         // cateProps
                        {"0", false},                // postage_id
                        {"0", false},                // has_discount
                        {r.modified, true},          // modified
                        {r.upload_fail_msg, false},  // upload_fail_msg
                        {"", false},                 // picture_status
                        {"0", false},                // auction_point
                        {r.picture, true},           // picture
                        {"", true},                  // video
                        {r.skuProps, true},          // skuProps
                        {r.inputPids, true},         // inputPids
                        {r.inputValues, true},       // inputValues
                        {r.outer_id, true},          // outer_id
                        {r.propAlias, true},         // propAlias
                        {"0", false},                // auto_fill
                        {r.num_id, false},           // num_id
                        {"0", false},                // local_cid
                        {"2", false},                // navigation_type
                        {"", false},                 // user_name
                        {"1", false},                // syncStatus
                        {"0", false},                // is_lighting_consigment
                        {"0", false},                // is_xinpin
                        {r.foodparame, false},       // foodparame
                        {r.features, true},          // features
                        {r.item_size, false},        // item_size
                        {r.item_weight, false},      // item_weight
                        {r.wireless_desc, true, Quotes::Doubled},  // wireless_desc
                        {r.subtitle, true},          // subtitle
                        {r.input_custom_cpv, true},  // input_custom_cpv
                    });
}

#ifndef _WIN32
// The value of a "KEY=value" line of user-dirs.dirs, with $HOME expanded.
fs::path xdgDesktopFolder(const fs::path& home) {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const fs::path config = configHome != nullptr && *configHome != '\0' ? fs::path(configHome) : home / ".config";
  // Read as settings are: a FIFO or a device in its place is not waited on.
  const SettingsFileRead read = readSettingsFile(config / "user-dirs.dirs");
  std::istringstream file(read.bytes);
  std::string line;
  while (std::getline(file, line)) {
    constexpr std::string_view key = "XDG_DESKTOP_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) return home / fs::path(value.substr(5)).relative_path();
    if (!value.empty() && value.front() == '/') return value;
  }
  return {};
}
#endif

}  // namespace

fs::path desktopFolder() {
#ifdef _WIN32
  // The known folder, wherever the user or a policy moved it.
  PWSTR known = nullptr;
  fs::path desktop;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_DEFAULT, nullptr, &known)) && known != nullptr) {
    desktop = fs::path(known);
  }
  CoTaskMemFree(known);
  std::error_code error;
  if (!desktop.empty() && fs::is_directory(desktop, error)) return desktop;
  return fs::current_path(error);
#else
  const char* homeText = std::getenv("HOME");
  const fs::path home = homeText != nullptr && *homeText != '\0' ? fs::path(homeText) : fs::current_path();
  std::error_code error;
  const fs::path xdg = xdgDesktopFolder(home);
  if (!xdg.empty() && fs::is_directory(xdg, error)) return xdg;
  if (fs::is_directory(home / "Desktop", error)) return home / "Desktop";
  return home;
#endif
}

fs::path defaultCsvPath(const Clock& clock, const fs::path& desktop) {
  const fs::path folder = desktop / pathFromUtf8(kDefaultPackageFolder);
  std::error_code error;
  fs::create_directories(folder, error);
  return folder / ("csv" + unixTimeText(clock, true) + ".csv");
}

DataPackage derivePackagePaths(const fs::path& csvPath) {
  DataPackage package;
  package.csvPath = csvPath;
  package.rootFolder = csvPath.parent_path();
  const std::string name = utf8OfPath(csvPath.filename());
  const std::size_t dot = name.rfind('.');
  package.packageName = dot == std::string::npos ? std::string() : name.substr(0, dot);
  package.pictureFolder = package.rootFolder / pathFromUtf8(package.packageName);
  return package;
}

Text packageRow(const ItemRecord& record, PackageFormat format, const Text& tmallItemHost) {
  Text row;
  if (format == PackageFormat::TA4) {
    appendTa4Row(row, record, tmallItemHost);
  } else {
    appendTa5Row(row, record);
  }
  return row;
}

Text packageHeader(PackageFormat format) { return format == PackageFormat::TA4 ? kTa4Header.text() : kTa5Header.text(); }

FileWriteResult writePackageRows(const fs::path& csvPath, PackageFormat format, const PackageRowSource& rows) {
  return writeFileInPieces(csvPath, [&](const PieceSink& sink, std::string& error) {
    if (!sink(packageHeader(format))) return false;
    // A marker never spans two rows, so each piece is turned on its own. The
    // text is GBK already; descriptions that entered without conversion go
    // into the file byte for byte.
    return rows([&sink](const Text& piece) { return sink(replaceAll(piece, kQuoteMarker, "\"")); }, error);
  });
}

}  // namespace lanshan
