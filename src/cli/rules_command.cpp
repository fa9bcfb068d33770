// lanshan-cli rules check: what each extraction rule finds on saved item
// pages, detail-skip answers, listing pages and description answers, and
// which alternative found it.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/settings_file.h"
#include "itemlist/listing.h"
#include "net/services.h"
#include "rules/rules_file.h"
#include "steps/rules_check.h"
#include "text/charset.h"
#include "text/path_text.h"

namespace lanshan::cli {
namespace fs = std::filesystem;

namespace {

// Saved pages larger than this are not read.
constexpr std::uintmax_t kMaxSavedPageBytes = 64U << 20;
// Findings longer than this are shown cut, with their length.
constexpr std::size_t kShownBytes = 160;

// Filled by CLI11 during parsing and read once by runRulesCheck. An empty rulesFile means the
// rules in force for the program folder.
struct RulesCheckArguments {
  std::vector<std::string> pages;
  std::string rulesFile;
  bool full = false;
};

// The switch has no default, so a compiler can warn when a new form lacks a name here; the empty
// text after it serves only values outside the enumeration.
const char* formName(SavedPageForm form) {
  switch (form) {
    case SavedPageForm::TaobaoPage:
      return "Taobao item page";
    case SavedPageForm::TmallPage:
      return "Tmall item page";
    case SavedPageForm::DetailSkipAnswer:
      return "detail-skip answer";
    case SavedPageForm::ListingPage:
      return "listing page";
    case SavedPageForm::DescriptionAnswer:
      return "description answer";
    case SavedPageForm::MobileDescriptionAnswer:
      return "mobile description answer";
    case SavedPageForm::MobileDetailData:
      return "mobile detail data";
  }
  return "";
}

// A finding on one line: cut at a character boundary when long, unless the whole is asked for.
std::string shown(const Text& value, bool full) {
  if (full || value.size() <= kShownBytes) return terminalText(value);
  // Walks from the start because a GBK second byte can look like a lead byte, so a boundary cannot
  // be told from the middle. A two-byte character starting at offset 159 is kept whole, which
  // makes the cut 161 instead of 160.
  std::size_t cut = 0;
  while (cut < kShownBytes) cut += isLeadByte(value[cut]) && cut + 1 < value.size() ? 2 : 1;
  // The length given is that of the whole finding in its stored bytes, not of the cut or converted
  // text.
  return terminalText(value.substr(0, cut)) + "... (" + std::to_string(value.size()) + " bytes)";
}

// On failure bytes is left untouched and why holds words that callers put straight after the file
// name; on success why is left untouched.
bool readBounded(const fs::path& path, std::uintmax_t largest, std::string& bytes, std::string& why) {
  SettingsFileRead read = readSettingsFile(path, largest);
  if (!read.ok()) return why = describeSettingsRead(read, largest), false;
  bytes = std::move(read.bytes);
  return true;
}

// Trouble with a named rules file ends the run at once, while trouble with one page only marks the
// status and lets the remaining pages be checked.
int runRulesCheck(const RulesCheckArguments& args, const Environment& env) {
  std::shared_ptr<const ExtractionRules> rules;
  if (!args.rulesFile.empty()) {
    // A file given by name is tried whatever its version.
    std::string text;
    std::string why;
    if (!readBounded(pathFromUtf8(args.rulesFile), kMaxRulesFileBytes, text, why)) {
      complain(env, "the rules file " + args.rulesFile + " " + why);
      return kExitFailed;
    }
    const RulesParse parse = parseRules(text, utf8ToGbk(args.rulesFile));
    // A named file with a fault is not replaced by other rules, since the findings would then say
    // nothing about the file being tried.
    if (!parse.ok()) {
      complain(env, terminalText(parse.fault));
      return kExitFailed;
    }
    rules = parse.rules;
  } else {
    const RulesChoice choice = chooseRules(programFolder(env.home, env.argv0));
    // Here a refusal is only shown: the choice still carries rules to go on with.
    if (!choice.refusal.empty()) *env.err << terminalText(choice.refusal) << '\n';
    rules = choice.rules;
  }
  *env.out << "rules version " << rules->version() << " (" << terminalText(rules->origin()) << ")\n";
  // A listing page's items are read the way the listing reads them.
  const ListingPatterns listingPatterns(rules);
  // Adapts the listing's own reader to the shape checkSavedPage takes. It holds listingPatterns by
  // reference, so that object must stay alive as long as the reader is used.
  const ListingReader listing = [&listingPatterns](const Text& page) {
    const ListingPatterns::PageItems found = listingPatterns.itemsOf(page);
    ListedItems listed;
    listed.itemAlternative = found.itemAlternative;
    listed.priceAlternative = found.priceAlternative;
    listed.limitHit = found.status != RegexStatus::Complete;
    for (const ListingPatterns::Item& item : found.items) {
      listed.items.push_back(item.id + " " + item.title);
      // Items without a price add nothing, so the two lists need not line up: three items, one of
      // them unpriced, give three entries and two prices.
      if (!item.price.empty()) listed.prices.push_back(item.price);
    }
    return listed;
  };

  // Moves only towards the worse result: an unreadable page sets failed whatever came before, and
  // a missing value sets partly only while all is well. A missing value followed by an unreadable
  // page therefore ends as failed.
  int status = kExitOk;
  for (const std::string& page : args.pages) {
    std::string bytes;
    std::string why;
    if (!readBounded(page, kMaxSavedPageBytes, bytes, why)) {
      complain(env, "the page " + page + " " + why);
      status = kExitFailed;
      continue;
    }
    const PageCheck check = checkSavedPage(savedPageText(bytes), *rules, listing);
    *env.out << escapeControls(page) << ": " << formName(check.form) << '\n';
    for (const RuleCheckLine& line : check.lines) {
      *env.out << "  " << line.rule << (line.required ? " (required)" : "") << ": ";
      // Alternative 0 means that none matched; the value is shown only for other numbers.
      if (line.alternative == 0) {
        *env.out << "nothing found\n";
      } else {
        *env.out << "alternative " << line.alternative << ": " << shown(line.value, args.full) << '\n';
      }
    }
    // Passing the limits is a remark for the reader and does not change the exit status.
    if (check.limitHit) *env.out << "  a search went past the engine's limits: findings may be incomplete\n";
    if (!check.missing.empty()) {
      std::string names;
      for (const Text& name : check.missing) names += (names.empty() ? "" : ", ") + terminalText(name);
      *env.out << "  missing: " << names << '\n';
      if (status == kExitOk) status = kExitPartly;
    }
  }
  // Flushed before the closing message, which refers to the "missing:" lines as being above it.
  env.out->flush();
  if (status == kExitPartly) complain(env, "a required value is missing on some pages (see \"missing:\" above)");
  return status;
}

}  // namespace

void addRulesCommand(CLI::App& app, const Environment& env, int& exitStatus) {
  CLI::App* rulesCommand = app.add_subcommand("rules", "Extraction rules: try them on saved pages.");
  // Makes "rules" alone a usage error, as it does nothing without a subcommand.
  rulesCommand->require_subcommand(1);
  auto options = std::make_shared<RulesCheckArguments>();
  CLI::App* check = rulesCommand->add_subcommand(
      "check",
      "Show what each rule finds on saved item pages, detail-skip answers, listing pages and description "
      "answers (GBK or UTF-8), and which alternative found it. Exit status 3 when a required value is missing.");
  // ExistingFile turns a missing page into a parse error, which main reports as wrong usage before
  // any page is read. --rules has no such check, so a missing rules file is found by readBounded
  // and ends as failed.
  check->add_option("PAGEFILE", options->pages, "saved pages and answers")->required()->check(CLI::ExistingFile);
  check->add_option("--rules", options->rulesFile, "a rules file to try instead of the rules in force (any version)")
      ->option_text("FILE");
  check->add_flag("--full", options->full, "print every finding whole (long findings are cut otherwise)");
  check->callback([options, &env, &exitStatus] { exitStatus = runRulesCheck(*options, env); });
}

}  // namespace lanshan::cli
