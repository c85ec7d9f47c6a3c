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
inline constexpr int kExitCancelled = 130;

int ConvertCommand(const std::vector<std::string> &args);
int ImportCommand(const std::vector<std::string> &args);

// The terminal log and Ctrl-C handling shared by the sub-commands: cli/terminal_log.h
// (TerminalLog, CancelOnInterrupt).

// Usage text of the whole program.
const char *UsageText();

} // namespace lumora::cli
