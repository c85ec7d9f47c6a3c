// The sub-commands of lumora-cli. Each takes the arguments after its name and returns the
// process exit status.
#pragma once

#include <string>
#include <vector>

namespace lumora::cli {

// Exit statuses shared by the sub-commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitPictureErrors = 1;
inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitNotRun = 3;
inline constexpr int kExitCancelled = 130; // as Ctrl-C; other stop signals give 128 + N

int ConvertCommand(const std::vector<std::string> &args);
int ImportCommand(const std::vector<std::string> &args);

// Shared by the sub-commands: the terminal log (cli/terminal_log.h), the console and the stop
// requests (cli/console.h) and the option parser (cli/options.h).

// Usage text of the whole program.
const char *UsageText();

// Reports a wrong command line on standard error: "<prefix>: <message>" on one line, then where
// to find the usage. Returns kExitBadArguments.
int ReportBadArguments(const char *prefix, const std::string &message);

} // namespace lumora::cli
