// lanshan-cli recover: writes the finished rows that a killed run left in
// its journal as the package the run would have written.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "core/settings_file.h"
#include "run/recovery.h"
#include "net/services.h"
#include "options/options_file.h"
#include "package/journal.h"
#include "package/package_target.h"
#include "text/path_text.h"

namespace lanshan::cli {
namespace fs = std::filesystem;

namespace {

// Chooses a journal, lets recoverJournal turn it into a package, and translates the outcome into
// messages and an exit status. The outcomes are tested in order: a refused target, a package that
// could not be written, then a written or kept package, and last any damage to the journal.
// noticeLeftOverJournal stands apart from that path: it only reports a journal left behind and
// points to the command, without recovering anything.
struct RecoverArguments {
  std::string journal;
  std::string csv;
};

int runRecover(const RecoverArguments& args, const Environment& env) {
  const fs::path home = programFolder(env.home, env.argv0);
  std::optional<fs::path> journalPath;
  // A journal named on the command line takes precedence; the left-over one is looked up only
  // without a name, and that lookup may find nothing.
  if (!args.journal.empty()) {
    journalPath = pathFromUtf8(args.journal);
  } else {
    journalPath = leftOverJournal(home);
  }
  if (!journalPath) {
    complain(env, "no unfinished run to recover");
    return kExitFailed;
  }
  // An empty path stays empty and tells recoverJournal that no target was chosen; only a given
  // name goes through chosenCsvPath.
  const fs::path csv = args.csv.empty() ? fs::path() : chosenCsvPath(args.csv);
  // Writing the package over the journal would destroy the rows being recovered, so this must be
  // settled before recoverJournal runs.
  if (!csv.empty() && sameFile(csv, *journalPath)) {
    complain(env, "the package " + csv.string() + " and the journal must be different files");
    return kExitUsage;
  }
  const Recovery recovery = recoverJournal(home, *journalPath, csv, liveOptionsOf(loadOptions(home).page));
  // A refused target counts as wrong usage because another --csv can cure it; the hint naming that
  // option is added only when it was not used.
  if (recovery.targetRefused) {
    complain(env, recovery.error + (csv.empty() ? " (--csv PATH)" : ""));
    return kExitUsage;
  }
  // packageKept is excluded because not writing is then the intended outcome, reported further
  // down with its own message.
  if (!recovery.written && !recovery.packageKept) {
    complain(env, recovery.csvPath.empty() ? recovery.error
                                           : "cannot write the package " + recovery.csvPath.string() + ": " +
                                                 recovery.error);
    return kExitFailed;
  }
  int status = kExitOk;
  if (recovery.packageKept) {
    *env.out << "recovered 0 rows, " << recovery.csvPath.string() << " left as it was\n";
    complain(env, "the journal holds no whole row; the package " + recovery.csvPath.string() + " was left as it was");
    // Keeping the old package still counts as failure, so a script does not take it for a
    // recovered one.
    status = kExitFailed;
  } else {
    *env.out << "recovered " << recovery.rows << " rows package " << recovery.csvPath.string() << '\n';
  }
  // Leaves the status alone: the outcome for the package is already settled, and only the record
  // of its copies is lacking.
  if (!recovery.historyError.empty()) {
    complain(env, "the copy history could not be used, the rows are not recorded: " + recovery.historyError);
  }
  env.out->flush();
  // Builds the cause from whichever counts are not zero: 120 bytes in 1 place and 2 rows give "120
  // bytes in 1 place could not be read and 2 rows are missing".
  if (recovery.journalKept) {
    std::string what;
    if (recovery.skippedBytes != 0) {
      what = std::to_string(recovery.skippedBytes) + " bytes in " + std::to_string(recovery.damagedPlaces) +
             (recovery.damagedPlaces == 1 ? " place" : " places") + " could not be read";
    }
    if (recovery.missingRows != 0) {
      if (!what.empty()) what += " and ";
      what += std::to_string(recovery.missingRows) + " rows are missing";
    }
    complain(env, "part of the journal " + journalPath->string() + " is damaged (" + what +
                      "); every whole row around it was recovered, and the journal is kept");
    // Only a full success is lowered to partly done; a failure set above must not be softened.
    if (status == kExitOk) status = kExitPartly;
  }
  return status;
}

}  // namespace

void noticeLeftOverJournal(const fs::path& programFolder, const Environment& env) {
  // A marker that is no regular file, or too large to be one, is said once
  // and otherwise ignored (leftOverJournal reads it the same bounded way).
  const fs::path marker = journalMarkerPath(programFolder);
  const SettingsFileRead read = readSettingsFile(marker);
  // A missing marker is the ordinary case and passes without a message.
  if (read.status != SettingsFileStatus::Read && read.status != SettingsFileStatus::Missing) {
    complain(env,
             "the unfinished-run marker " + marker.string() + " " + describeSettingsRead(read) + "; it is ignored");
    return;
  }
  const std::optional<fs::path> journal = leftOverJournal(programFolder);
  if (!journal) return;
  // A journal that cannot be read is passed over silently, as this is a notice and returns no
  // status.
  const std::optional<JournalContents> contents = readJournal(*journal);
  if (!contents) return;
  complain(env, "a run that did not end left " + std::to_string(contents->rows) +
                    " finished rows in " + journal->string() + "; lanshan-cli recover writes them as a package");
}

void addRecoverCommand(CLI::App& app, const Environment& env, int& exitStatus) {
  // Held by the callback as well, since parsing fills and reads it after this function has
  // returned.
  auto args = std::make_shared<RecoverArguments>();
  CLI::App* command = app.add_subcommand("recover", "Write the finished rows of a run that did not end as a package.");
  command->add_option("JOURNAL", args->journal, "the run's journal (default: the one the last run left)");
  command->add_option("--csv", args->csv,
                      "package file (default: the path the run was writing; \".csv\" is added to a name without "
                      "one); a journal with no whole row leaves an existing package as it was");
  command->callback([args, &env, &exitStatus] { exitStatus = runRecover(*args, env); });
}

}  // namespace lanshan::cli
