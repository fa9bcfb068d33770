// lanshan-cli history: lists the items copied into packages, or exports
// them as a CSV file.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "core/file_writer.h"
#include "net/services.h"
#include "package/copy_history.h"
#include "run/program_files.h"
#include "text/charset.h"
#include "text/clock.h"
#include "text/gbk_literal.h"
#include "text/path_text.h"

namespace lanshan::cli {
namespace fs = std::filesystem;

namespace {

// Turns the stored copy history into tab-separated lines on standard output or into one GBK CSV
// file. addHistoryCommand ties the options to a shared HistoryArguments, and its callback passes
// them to runHistory, whose result goes out through exitStatus. runHistory settles the date and
// the CSV path before it reads the history, so a wrong command line costs no reading. One UTC
// offset, read at the start, serves both dayStart and stampText, so the filter and the printed
// times agree on where a day begins.
struct HistoryArguments {
  std::string since;
  std::string csv;
};

// "2026-03-31", exactly so (no blank, sign or single-digit month): the
// start of that local day, in Unix seconds.
std::optional<std::int64_t> dayStart(const std::string& date, int utcOffsetSeconds) {
  // The length is tested first, which keeps the fixed positions read here and below inside the
  // string.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (date[at] < '0' || date[at] > '9') return std::nullopt;
  }
  // Relies on the digit check above, as it subtracts '0' unchecked: for "2026-03-31", number(5, 2)
  // goes 0, then 0 * 10 + 3 = 3.
  const auto number = [&date](std::size_t at, std::size_t digits) {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (date[i] - '0');
    return value;
  };
  const int year = number(0, 4);
  const int month = number(5, 2);
  const int day = number(8, 2);
  // Lets day 31 through for every month; the comparison after the round trip catches the days a
  // month lacks, such as 2026-04-31.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const Instant start = instantOf(year, month, day, 0, 0, 0, 0, utcOffsetSeconds);
  const LocalTime back = localTimeOf(start);
  if (back.year != year || back.month != month || back.day != day) return std::nullopt;  // 2026-02-30
  // The start has no fraction of a second, so the division is exact. 2026-03-31 at an offset of
  // 28800 is 2026-03-30 16:00 UTC, which gives 1774886400.
  return start.unixMillis / 1000;
}

std::string stampText(std::int64_t seconds, int utcOffsetSeconds) {
  const LocalTime t = localTimeOf(Instant{seconds * 1000, utcOffsetSeconds});
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

// One CSV field: quoted, a quote doubled; a text that a spreadsheet would
// take for a formula (one starting with "=", "+", "-" or "@", or with a tab
// or CR before them, which spreadsheets pass over) gets a leading apostrophe.
void appendField(Text& out, std::string_view value) {
  out += '"';
  // Only the first character decides: "-5" becomes "'-5" inside the quotes. The empty test must
  // come first, since front() needs a character.
  if (!value.empty() && std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos) out += '\'';
  for (const char c : value) {
    // Going byte by byte does not split GBK text wrongly: the second byte of a GBK character is
    // 0x40 or higher, so it cannot equal a quote (0x22).
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

int runHistory(const HistoryArguments& args, const Environment& env) {
  const fs::path home = programFolder(env.home, env.argv0);
  const int offset = SystemClock().now().utcOffsetSeconds;
  // The lowest value stands for no lower bound when --since is not given.
  std::int64_t since = std::numeric_limits<std::int64_t>::min();
  if (!args.since.empty()) {
    const std::optional<std::int64_t> start = dayStart(args.since, offset);
    if (!start) {
      complain(env, "--since takes a date as YYYY-MM-DD, not " + escapeControls(args.since));
      return kExitUsage;
    }
    since = *start;
  }
  if (!args.csv.empty()) {
    // Refuses a CSV path that lands on one of the program's own files, before anything could be
    // written over it.
    if (const std::optional<std::string> own = programFileAt(home, pathFromUtf8(args.csv))) {
      complain(env, programFileRefusal("--csv", *own));
      return kExitUsage;
    }
  }
  const fs::path database = copyHistoryPath(home);
  const CopyListing listing = listCopies(database, since);
  if (!listing.result.ok) {
    // A cause that names the file already (what lies there instead) is not prefixed with it again.
    const std::string& cause = listing.result.error;
    complain(env, cause.starts_with(database.string())
                      ? "the copy history cannot be read: " + cause
                      : "the copy history " + database.string() + " cannot be read: " + cause);
    return kExitFailed;
  }

  if (!args.csv.empty()) {
    // The appends in the loop must keep this column order. It differs from the terminal listing,
    // which puts the price before the shop and the title.
    Text out = "时间,宝贝ID,店铺,标题,价格,数据包\r\n"_gbk;
    for (const CopyRecord& record : listing.records) {
      appendField(out, stampText(record.copiedAt, offset));
      out += ',';
      appendField(out, record.itemId);
      out += ',';
      appendField(out, record.shop);
      out += ',';
      appendField(out, record.title);
      out += ',';
      appendField(out, record.price);
      out += ',';
      appendField(out, utf8ToGbk(record.packagePath.string()));
      out += "\r\n";
    }
    // The text is built whole in memory and written by one call, so there is a single result to
    // check. A history without records still gives a file with the header line and counts as
    // success.
    const FileWriteResult written = writeFileWhole(pathFromUtf8(args.csv), out);
    if (!written.ok) {
      complain(env, "cannot write " + args.csv + ": " + written.error);
      return kExitFailed;
    }
    *env.out << listing.records.size() << " copies written to " << args.csv << '\n' << std::flush;
    return kExitOk;
  }

  for (const CopyRecord& record : listing.records) {
    *env.out << stampText(record.copiedAt, offset) << '\t' << escapeControls(record.itemId) << '\t'
             << escapeControls(record.price) << '\t' << escapeControls(record.shop) << '\t'
             << terminalText(record.title) << '\t' << escapeControls(record.packagePath.string()) << '\n';
  }
  *env.out << listing.records.size() << " copies\n" << std::flush;
  return kExitOk;
}

}  // namespace

void addHistoryCommand(CLI::App& app, const Environment& env, int& exitStatus) {
  // Shared ownership keeps the option targets alive: CLI11 fills them while parsing, after this
  // function has returned. env and exitStatus are held by reference and must outlive the parse
  // too.
  auto args = std::make_shared<HistoryArguments>();
  CLI::App* command = app.add_subcommand(
      "history", "List the items copied into packages (time, item id, price, shop, title, package), oldest first.");
  command->add_option("--since", args->since, "only copies made on or after this local date (YYYY-MM-DD)");
  command->add_option("--csv", args->csv, "write the list to this CSV file (GBK) instead of standard output");
  command->callback([args, &env, &exitStatus] { exitStatus = runHistory(*args, env); });
}

}  // namespace lanshan::cli
