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

namespace lanshan::cli {
namespace fs = std::filesystem;

namespace {

struct RecoverArguments {
  std::string journal;
  std::string csv;
};

int runRecover(const RecoverArguments& args, const Environment& env) {
  const fs::path home = programFolder(env.home, env.argv0);
  std::optional<fs::path> journalPath;
  if (!args.journal.empty()) {
    journalPath = fs::path(args.journal);
  } else {
    journalPath = leftOverJournal(home);
  }
  if (!journalPath) {
    complain(env, "no unfinished run to recover");
    return kExitFailed;
  }
  const Recovery recovery = recoverJournal(home, *journalPath, args.csv, liveOptionsOf(loadOptions(home).page));
  if (!recovery.written) {
    complain(env, recovery.csvPath.empty() ? recovery.error
                                           : "cannot write the package " + recovery.csvPath.string() + ": " +
                                                 recovery.error);
    return kExitFailed;
  }
  *env.out << "recovered " << recovery.rows << " rows package " << recovery.csvPath.string() << '\n';
  env.out->flush();
  return kExitOk;
}

}  // namespace

void noticeLeftOverJournal(const fs::path& programFolder, const Environment& env) {
  // A marker that is no regular file, or too large to be one, is said once
  // and otherwise ignored (leftOverJournal reads it the same bounded way).
  const fs::path marker = journalMarkerPath(programFolder);
  const SettingsFileRead read = readSettingsFile(marker);
  if (read.status != SettingsFileStatus::Read && read.status != SettingsFileStatus::Missing) {
    complain(env,
             "the unfinished-run marker " + marker.string() + " " + describeSettingsRead(read) + "; it is ignored");
    return;
  }
  const std::optional<fs::path> journal = leftOverJournal(programFolder);
  if (!journal) return;
  const std::optional<JournalContents> contents = readJournal(*journal);
  if (!contents) return;
  complain(env, "a run that did not end left " + std::to_string(contents->rows) +
                    " finished rows in " + journal->string() + "; lanshan-cli recover writes them as a package");
}

void addRecoverCommand(CLI::App& app, const Environment& env, int& exitStatus) {
  auto args = std::make_shared<RecoverArguments>();
  CLI::App* command = app.add_subcommand("recover", "Write the finished rows of a run that did not end as a package.");
  command->add_option("JOURNAL", args->journal, "the run's journal (default: the one the last run left)");
  command->add_option("--csv", args->csv, "package file (default: the path the run was writing)");
  command->callback([args, &env, &exitStatus] { exitStatus = runRecover(*args, env); });
}

}  // namespace lanshan::cli
