// lanshan-cli list: what "添加到列表" does in the desktop program, with the
// address given on the command line and the list written out at the end.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include <CLI/CLI.hpp>

#include "cli/cli.h"
#include "run/program_files.h"
#include "rules/rules_file.h"
#include "core/file_writer.h"
#include "itemlist/collect.h"
#include "itemlist/list_file.h"
#include "net/http.h"
#include "net/services.h"
#include "text/charset.h"
#include "text/clock.h"
#include "text/path_text.h"

namespace lanshan::cli {
namespace {

namespace fs = std::filesystem;

// The command line of "list" as CLI11 leaves it (UTF-8).
struct ListOptions {
  std::vector<std::string> items;
  std::string category;
  std::string shop;
  std::string pages;
  std::string output;
};

// What runList works with: one mode, its addresses in GBK.
struct ListArguments {
  std::optional<CollectMode> mode;
  std::vector<Text> addresses;  // GBK
  std::optional<PageRangeEntry> pages;
  std::optional<fs::path> output;
};

ListArguments argumentsOf(const ListOptions& options) {
  ListArguments parsed;
  if (!options.items.empty()) {
    parsed.mode = CollectMode::SingleItem;
    for (const std::string& item : options.items) parsed.addresses.push_back(utf8ToGbk(item));
  } else if (!options.category.empty()) {
    parsed.mode = CollectMode::ListMode;
    parsed.addresses.push_back(utf8ToGbk(options.category));
  } else {
    parsed.mode = CollectMode::ShopMode;
    parsed.addresses.push_back(utf8ToGbk(options.shop));
  }
  if (!options.pages.empty()) {
    const std::size_t dash = options.pages.find('-', 1);
    parsed.pages = PageRangeEntry{options.pages.substr(0, dash), options.pages.substr(dash + 1)};
  }
  if (!options.output.empty()) parsed.output = pathFromUtf8(options.output);
  return parsed;
}

// Answers the page-range question once with --pages; a refused or missing
// range ends the command instead of asking again.
class CommandLineRange final : public PageRangeAsker {
 public:
  explicit CommandLineRange(std::optional<PageRangeEntry> pages) : pages_(std::move(pages)) {}

  std::optional<PageRangeEntry> askPageRange(int lastPage, const Text& refusal) override {
    lastPage_ = lastPage;
    if (!refusal.empty()) {
      refusal_ = refusal;
      return std::nullopt;
    }
    return pages_;
  }
  const Text& refusal() const { return refusal_; }
  int lastPage() const { return lastPage_; }

 private:
  std::optional<PageRangeEntry> pages_;
  Text refusal_;
  int lastPage_ = 0;
};

// Tab-separated so scripts can cut it; tabs and line breaks inside a cell
// would break the layout and become blanks, other control characters are
// shown escaped. False when standard output did not take it all.
bool printTable(std::ostream& out, const std::vector<ItemListRow>& rows) {
  const auto cell = [](const Text& text) {
    Text flat = text;
    for (char& c : flat) {
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return escapeControls(gbkToUtf8(flat));
  };
  // The list view's headers, written to the terminal as UTF-8.
  out << "名称\t价格\t宝贝地址\tID\n";
  for (const ItemListRow& r : rows) {
    out << cell(r.title) << '\t' << cell(r.price) << '\t' << cell(r.itemUrl) << '\t' << cell(r.itemId) << '\n';
  }
  out.flush();
  return static_cast<bool>(out);
}

std::string joined(const std::vector<int>& pages) {
  std::string text;
  for (int page : pages) {
    text += (text.empty() ? "" : ", ") + std::to_string(page);
  }
  return text;
}

// A --pages range that covers the failed pages and that the page-range
// rules accept (the first page below the page count); empty when none can.
std::string retryRange(const std::vector<int>& failed, int pageCount) {
  int first = *std::min_element(failed.begin(), failed.end());
  const int last = *std::max_element(failed.begin(), failed.end());
  if (first >= pageCount) first = pageCount - 1;
  if (first < 1) return {};
  return std::to_string(first) + "-" + std::to_string(last);
}

struct Verdict {
  int status = kExitOk;
  std::string message;  // the last line on standard error; empty when all was done
};

Verdict shopVerdict(const AddReport& report, CollectMode mode, const std::string& address) {
  const std::string what = mode == CollectMode::ShopMode ? "shop" : "category";
  if (!report.analysed) {
    if (!report.cause.empty()) {
      return {kExitFailed, "nothing listed: the first page of the " + what + " could not be read (" +
                               terminalText(report.cause) + "); try the same command again"};
    }
    return {kExitFailed, "nothing listed: no " + what + " with items was recognised at " + address};
  }
  if (!report.failedPages.empty()) {
    const std::string range = retryRange(report.failedPages, report.pageCount);
    const std::string again =
        range.empty() ? "try the same command again" : "list them again with --pages " + range;
    const std::string pages = "page" + std::string(report.failedPages.size() > 1 ? "s " : " ") +
                              joined(report.failedPages) + " of " + std::to_string(report.firstPage) + "-" +
                              std::to_string(report.lastPage) + " could not be read; " + again;
    if (report.rowsAdded == 0) return {kExitFailed, "nothing listed: " + pages};
    return {kExitPartly, pages};
  }
  if (report.rowsAdded == 0) {
    return {kExitFailed, "nothing listed: the " + what + "'s pages held no items"};
  }
  return {};
}

Verdict itemVerdict(const AddReport& report) {
  if (report.stoppedAt.empty()) {
    return report.rowsAdded > 0 ? Verdict{} : Verdict{kExitFailed, "nothing listed"};
  }
  std::string message = "stopped at " + terminalText(report.stoppedAt) + ": " +
                        (report.cause.empty() ? std::string("not an item page") : terminalText(report.cause));
  if (report.unreadCount > 0) {
    message += "; " + std::to_string(report.unreadCount) + " address" + (report.unreadCount > 1 ? "es" : "") +
               " after it not read, the first being " + terminalText(report.firstUnread) +
               "; list them again with --item";
  }
  if (report.rowsAdded == 0) return {kExitFailed, "nothing listed: " + message};
  return {kExitPartly, message};
}

int runList(const ListArguments& parsed, const Environment& env) {
  // Find out before a long listing that its result would have nowhere to go.
  const fs::path home = programFolder(env.home, env.argv0);
  if (parsed.output) {
    if (const std::optional<std::string> own = programFileAt(home, *parsed.output)) {
      complain(env, programFileRefusal("-o", *own));
      return kExitUsage;
    }
    const FileWriteResult writable = checkWritableTarget(*parsed.output);
    if (!writable.ok) {
      complain(env, "cannot write the list file " + parsed.output->string() + ": " + writable.error);
      return kExitFailed;
    }
  }

  const ServiceSettings services =
      loadServiceSettings(home, [&](const std::string& message) { complain(env, message); });
  HttpClient client(services.network);
  HttpPageSource pages(client);
  ItemList list;
  TerminalLog log(*env.err);
  SystemClock clock;
  // A rules file of the program folder that is refused leaves the built-in rules in force.
  const RulesChoice rules = chooseRules(home);
  if (!rules.refusal.empty()) logLine(log, clock, rules.refusal);
  CollectContext context{list, pages, log, clock, services, nullptr, rules.rules};

  Collector collector;
  collector.setMode(*parsed.mode);
  Text box;
  if (*parsed.mode == CollectMode::SingleItem) {
    Text buffer;
    for (const Text& address : parsed.addresses) {
      buffer += (buffer.empty() ? "" : "\r\n") + address;
    }
    collector.setMultiAddressBuffer(buffer);
    box = kMultiAddressMarker;
  } else {
    box = parsed.addresses.front();
  }

  CommandLineRange range(parsed.pages);
  // A range given on the command line applies to any shop, not only to one
  // of more than 35 pages.
  collector.setAlwaysAskPageRange(parsed.pages.has_value());
  if (collector.addToList(box, context, range) == AddOutcome::PageRangeDeclined) {
    if (!range.refusal().empty()) {
      complain(env, terminalText(range.refusal()));
    } else {
      *env.err << terminalText(kPageRangeQuestion) << '\n';
      complain(env, "the shop has " + std::to_string(range.lastPage()) + " pages; choose some with --pages FIRST-LAST");
    }
    return kExitFailed;
  }

  const AddReport& report = collector.lastReport();
  const Verdict verdict = *parsed.mode == CollectMode::SingleItem
                              ? itemVerdict(report)
                              : shopVerdict(report, *parsed.mode, terminalText(parsed.addresses.front()));
  const std::vector<ItemListRow> rows = list.rows();
  if (!parsed.output) {
    if (!printTable(*env.out, rows)) {
      complain(env, "the list could not be written to standard output");
      return kExitFailed;
    }
  } else if (verdict.status != kExitFailed) {
    // Nothing listed or a failed run leaves an existing file as it was.
    std::string error;
    if (!writeListFile(*parsed.output, rows, &error)) {
      complain(env, "cannot write the list file " + parsed.output->string() + ": " + error +
                        "; the file is left as it was");
      return kExitFailed;
    }
  }
  if (!verdict.message.empty()) {
    complain(env, verdict.message + (parsed.output && verdict.status == kExitFailed
                                         ? "; " + parsed.output->string() + " is left as it was"
                                         : ""));
  }
  return verdict.status;
}

}  // namespace

void addListCommand(CLI::App& app, const Environment& env, int& exitStatus) {
  auto options = std::make_shared<ListOptions>();
  CLI::App* list = app.add_subcommand(
      "list", "List the items of item pages, of a shop category or of a whole shop, as \"添加到列表\" does.");
  const CLI::Validator address(
      [](std::string& value) { return trim(value).empty() ? std::string("an address is empty") : std::string(); },
      "ADDRESS");
  CLI::Option_group* what = list->add_option_group("what to list");
  CLI::Option* items =
      what->add_option("--item", options->items, "item page addresses, one after the other")->check(address);
  what->add_option("--list", options->category, "the address of one category page of a shop")->check(address);
  what->add_option("--shop", options->shop, "the address of a shop")->check(address);
  what->require_option(1);
  list->add_option("--pages", options->pages,
                   "the pages of a shop or category to read, e.g. 1-35 (at most 36 pages, the first below the "
                   "page count)")
      ->check(CLI::Validator(
          [](std::string& value) {
            const std::size_t dash = value.find('-', 1);
            return dash == std::string::npos ? std::string("--pages wants FIRST-LAST, e.g. 1-35") : std::string();
          },
          "FIRST-LAST"))
      ->excludes(items);
  list->add_option("-o", options->output, "write the list to LISTFILE (GBK) instead of a table on standard output")
      ->option_text("LISTFILE");
  list->callback([options, &env, &exitStatus] { exitStatus = runList(argumentsOf(*options), env); });
}

}  // namespace lanshan::cli
