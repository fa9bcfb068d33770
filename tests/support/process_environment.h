#pragma once
// The test program's own surroundings on either system: setting and
// clearing environment variables, the path of the running program, and
// whether Windows is Wine.
// Called from test bodies on the main thread; owns nothing.
#ifdef _WIN32
// Before windows.h, which would otherwise bring the older winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <cstdlib>
#else
#include <stdlib.h>
#endif

#include <filesystem>
#include <string>

namespace lanshan::testing {

inline void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  ::_putenv_s(name, value);
#else
  ::setenv(name, value, 1);
#endif
}

// A path as the program will read it back, whatever characters it holds:
// the wide environment on Windows, the bytes on POSIX.
inline void setEnvironment(const char* name, const std::filesystem::path& value) {
#ifdef _WIN32
  const std::wstring wide(name, name + std::char_traits<char>::length(name));  // names are ASCII
  ::_wputenv_s(wide.c_str(), value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

inline void unsetEnvironment(const char* name) {
#ifdef _WIN32
  // An empty value removes the variable.
  ::_putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

inline std::filesystem::path runningProgram() {
#ifdef _WIN32
  std::wstring buffer(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(length);
  return std::filesystem::path(buffer);
#else
  return std::filesystem::read_symlink("/proc/self/exe");
#endif
}

// True for a Windows program that runs under Wine, whose emulation of a
// few Windows services differs from Windows itself.
inline bool underWine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace lanshan::testing
