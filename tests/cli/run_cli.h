#pragma once
// Runs the built lanshan-cli and collects what it printed. On Windows only
// runCli exists: the programs started in the background are there to be
// sent signals, which is POSIX by nature.
#ifdef _WIN32
// Before windows.h, which would otherwise bring the older winsock.h.
#include <windows.h>
#include <winsock2.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/file_bytes.h"
#include "support/process_environment.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace lanshan::testing {

struct CliRun {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string out;
  std::string err;
};

// The program built beside this test program, unless LANSHAN_BIN_DIR says otherwise.
inline std::filesystem::path cliProgram() {
#ifdef _WIN32
  const char* name = "lanshan-cli.exe";
#else
  const char* name = "lanshan-cli";
#endif
  const char* dir = std::getenv("LANSHAN_BIN_DIR");
  if (dir != nullptr) {
    return std::filesystem::path(dir) / name;
  }
  return runningProgram().parent_path() / name;
}

inline std::string slurp(const std::filesystem::path& p) { return fileBytes(p); }

// `scratch` is a folder for the captured streams. `stdoutTarget`, when
// given, receives standard output instead (e.g. "/dev/full"); `out` is then empty.
// `workingFolder`, when given, is the folder the program starts in.
#ifdef _WIN32
// One argument as the C runtime of the started program splits it again:
// quoted, with backslashes doubled only before a quote.
inline void appendArgument(std::string& line, const std::string& arg) {
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

inline std::string posixLines(std::string text) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[kept++] = text[i];
  }
  text.resize(kept);
  return text;
}

inline HANDLE inheritableFile(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline CliRun runCli(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                     const char* stdoutTarget = nullptr, const std::filesystem::path& workingFolder = {}) {
  const std::filesystem::path outFile = scratch / "stdout.txt";
  const std::filesystem::path errFile = scratch / "stderr.txt";
  const std::string program = cliProgram().string();
  std::string line;
  appendArgument(line, program);
  for (const std::string& a : args) {
    line += ' ';
    appendArgument(line, a);
  }
  const bool toNowhere = stdoutTarget != nullptr && std::string(stdoutTarget) == "/dev/null";
  const HANDLE out = inheritableFile(toNowhere ? std::filesystem::path("NUL") : outFile);
  const HANDLE err = inheritableFile(errFile);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::string folder = workingFolder.string();
  CliRun run;
  if (::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       workingFolder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) run.status = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(out);
  ::CloseHandle(err);
  // The program's standard streams are in text mode there: each line ends
  // in CR LF. The tests read lines as they would on POSIX.
  run.out = stdoutTarget != nullptr ? std::string() : posixLines(slurp(outFile));
  run.err = posixLines(slurp(errFile));
  return run;
}
#else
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

#endif

// Writes a test's input file, its folders made first.
inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

#ifndef _WIN32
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
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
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

// As waitExit, but a program still running after `limit` is killed and
// gives kStillWaiting: a hang fails the case instead of blocking it.
inline constexpr int kStillWaiting = -2;
inline int waitExitWithin(pid_t pid, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return kStillWaiting;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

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
