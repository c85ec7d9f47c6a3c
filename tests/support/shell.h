// Shell command lines for reading outputs back through installed tools: quoting a word, and
// running a line with its output captured. On Windows the line goes to cmd.exe; the readers the
// tests use (python3, unzip, zipinfo, qpdf, pdfinfo, exiftool ...) are Linux programs, which a
// Windows program under Wine cannot start, so the tests that need them skip there
// (LUMORA_SKIP_WITHOUT_LINUX_READERS).
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#ifndef _WIN32
#include <sys/wait.h>
#endif

// The first statement of a test that reads its output back with a Linux program.
#ifdef _WIN32
#define LUMORA_SKIP_WITHOUT_LINUX_READERS()                                                        \
  GTEST_SKIP() << "reads its output with Linux programs, which a Windows program cannot start"
#else
#define LUMORA_SKIP_WITHOUT_LINUX_READERS() static_cast<void>(0)
#endif

namespace lumora::testing {

// Whether the Linux readers (exiftool, poppler, qpdf ...) can be started, for a check in the
// middle of a test that has more to check without them.
#ifdef _WIN32
inline constexpr bool kLinuxReadersRun = false;
#else
inline constexpr bool kLinuxReadersRun = true;
#endif

// A word the shell takes as it stands, whatever characters it holds.
inline std::string ShellQuote(const std::string &text) {
#ifdef _WIN32
  // cmd.exe and the C runtime's argument rules: inside quotes a quote is escaped with "\".
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
  }
  return quoted + "\"";
#else
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
#endif
}

// What happens to the command's standard error.
enum class StandardError {
  Dropped, // sent to /dev/null
  Merged,  // captured along with standard output
};

struct ShellResult {
  int exitCode = -1; // -1 when the command did not exit normally
  std::string output;
};

// Runs a command line through /bin/sh (cmd.exe on Windows; the caller quotes its words). The
// redirection applies to the whole line, not only its last command. Throws when no shell can be
// started.
inline ShellResult CaptureShell(const std::string &command, StandardError standardError) {
#ifdef _WIN32
  const char *redirect = standardError == StandardError::Merged ? " 2>&1" : " 2>NUL";
  const std::string line = command + redirect;
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(_popen(line.c_str(), "rb"), _pclose);
#else
  const char *redirect = standardError == StandardError::Merged ? " 2>&1" : " 2>/dev/null";
  const std::string line = "{ " + command + "\n}" + redirect;
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(line.c_str(), "r"), pclose);
#endif
  if (!pipe) {
    throw std::runtime_error("cannot run: " + command);
  }
  ShellResult result;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
    result.output.append(buffer, n);
  }
#ifdef _WIN32
  result.exitCode = _pclose(pipe.release()); // the command's exit code, -1 on failure
#else
  const int status = pclose(pipe.release());
  result.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return result;
}

} // namespace lumora::testing
