#pragma once
// Runs the built lanshan-cli and collects what it printed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lanshan::testing {

struct CliRun {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string out;
  std::string err;
};

// The program built beside this test program, unless LANSHAN_BIN_DIR says otherwise.
inline std::filesystem::path cliProgram() {
  const char* dir = std::getenv("LANSHAN_BIN_DIR");
  if (dir != nullptr) {
    return std::filesystem::path(dir) / "lanshan-cli";
  }
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "lanshan-cli";
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `scratch` is a folder for the captured streams. `stdoutTarget`, when
// given, receives standard output instead (e.g. "/dev/full"); `out` is then empty.
// `workingFolder`, when given, is the folder the program starts in.
inline CliRun runCli(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                     const char* stdoutTarget = nullptr, const std::filesystem::path& workingFolder = {}) {
  const std::filesystem::path outFile = scratch / "stdout.txt";
  const std::filesystem::path errFile = scratch / "stderr.txt";
  const std::string program = cliProgram().string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, stdoutTarget != nullptr ? stdoutTarget : outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  CliRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
      run.status = WEXITSTATUS(wstatus);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = stdoutTarget != nullptr ? std::string() : slurp(outFile);
  run.err = slurp(errFile);
  return run;
}

inline int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The program started in the background, to be interrupted.
struct Background {
  pid_t pid = 0;
  std::filesystem::path err;
  std::string errText() const { return slurp(err); }
};

inline Background start(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
  Background b;
  b.err = scratch / "stderr.txt";
  const std::string program = cliProgram().string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (scratch / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, b.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn(&b.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return b;
}

inline int waitExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

template <typename Ready>
bool waitFor(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace lanshan::testing
