// Shell command lines for reading outputs back through installed tools: quoting a word, and
// running a line with its output captured.
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

namespace lumora::testing {

// A word the shell takes as it stands, whatever characters it holds.
inline std::string ShellQuote(const std::string &text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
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

// Runs a command line through /bin/sh (the caller quotes its words). The redirection applies to
// the whole line, not only its last command. Throws when no shell can be started.
inline ShellResult CaptureShell(const std::string &command, StandardError standardError) {
  const char *redirect = standardError == StandardError::Merged ? " 2>&1" : " 2>/dev/null";
  const std::string line = "{ " + command + "\n}" + redirect;
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(line.c_str(), "r"), pclose);
  if (!pipe) {
    throw std::runtime_error("cannot run: " + command);
  }
  ShellResult result;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
    result.output.append(buffer, n);
  }
  const int status = pclose(pipe.release());
  result.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

} // namespace lumora::testing
