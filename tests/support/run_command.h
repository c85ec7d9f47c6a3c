// Runs a program with arguments (no shell), standard input from the null device, and returns its
// exit status, what it wrote to standard output and standard error, and its peak memory. POSIX
// spawns and reaps the child; Windows starts it with CreateProcessW, the arguments quoted by the
// C runtime's rules.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// <windows.h> renames these to their W forms; the engine's functions of the same name stay.
#undef DeleteFile
#include <psapi.h>
#include <thread>
#else
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

extern char **environ;
#endif

namespace lumora::testing {

struct CommandResult {
  int status = -1; // exit status, or 128 + signal
  std::string out;
  std::string err;
  long peakKiB = 0; // the program's peak resident memory (ru_maxrss; peak working set)
};

#ifdef _WIN32

namespace windows_command {

inline std::wstring Wide(const std::string &utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it holds a blank
// or a quote (or is empty), with the backslashes before a quote doubled.
inline void AppendArgument(std::wstring &line, const std::wstring &argument) {
  if (!line.empty()) {
    line += L' ';
  }
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// Reads a pipe to its end on a thread of its own, so that neither pipe fills up and blocks the
// program.
inline std::thread Drain(HANDLE pipe, std::string &text) {
  return std::thread([pipe, &text] {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      text.append(buffer, got);
    }
  });
}

} // namespace windows_command

inline CommandResult RunCommand(const std::string &program, const std::vector<std::string> &args,
                                const std::string &folder = {}) {
  using namespace windows_command;
  CommandResult result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr;
  HANDLE outWrite = nullptr;
  HANDLE errRead = nullptr;
  HANDLE errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
    return result;
  }
  if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    CloseHandle(outRead);
    CloseHandle(outWrite);
    return result;
  }
  // Only the child's ends are inherited.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  std::wstring line;
  AppendArgument(line, Wide(program));
  for (const std::string &a : args) {
    AppendArgument(line, Wide(a));
  }
  const std::wstring programW = Wide(program);
  const std::wstring folderW = Wide(folder);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(
      programW.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, nullptr,
      folder.empty() ? nullptr : folderW.c_str(), &startup, &process);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (input != INVALID_HANDLE_VALUE) {
    CloseHandle(input);
  }
  if (!started) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    return result;
  }
  std::thread outReader = Drain(outRead, result.out);
  std::thread errReader = Drain(errRead, result.err);
  WaitForSingleObject(process.hProcess, INFINITE);
  outReader.join();
  errReader.join();
  CloseHandle(outRead);
  CloseHandle(errRead);
  DWORD code = 0;
  if (GetExitCodeProcess(process.hProcess, &code)) {
    result.status = static_cast<int>(code);
  }
  PROCESS_MEMORY_COUNTERS memory{};
  if (K32GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory)) {
    result.peakKiB = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

#else

// Runs `program` in `folder` (the current folder when empty). The child is reaped with wait4, whose
// resource usage is that child's own, not that of every child the tests ran before. Interrupted
// system calls are retried, so a signal to the test process does not cut the output short.
inline CommandResult RunCommand(const std::string &program, const std::vector<std::string> &args,
                                const std::string &folder = {}) {
  CommandResult result;
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0) {
    return result;
  }
  if (pipe(errPipe) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  for (const std::string &a : args) {
    argv.push_back(const_cast<char *>(a.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
  }
  // Read both pipes alternately so that neither fills up and blocks the program.
  bool outOpen = true;
  bool errOpen = true;
  char buffer[4096];
  while (outOpen || errOpen) {
    fd_set set;
    FD_ZERO(&set);
    if (outOpen)
      FD_SET(outPipe[0], &set);
    if (errOpen)
      FD_SET(errPipe[0], &set);
    if (select(std::max(outPipe[0], errPipe[0]) + 1, &set, nullptr, nullptr, nullptr) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    for (auto [fd, open, text] : {std::tuple{outPipe[0], &outOpen, &result.out},
                                  std::tuple{errPipe[0], &errOpen, &result.err}}) {
      if (*open && FD_ISSET(fd, &set)) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
          text->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          *open = false;
        }
      }
    }
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  struct rusage usage {};
  pid_t reaped = 0;
  while ((reaped = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  if (reaped != pid) {
    return result; // status stays -1: the program's end is unknown
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peakKiB = usage.ru_maxrss;
  return result;
}

#endif

} // namespace lumora::testing
