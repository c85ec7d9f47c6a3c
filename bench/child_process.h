// Whole-process measurement of other programs: wall time of a sequence of child processes, their
// CPU time and the largest peak resident memory among them.
#pragma once

#include <string>
#include <vector>

namespace lumora::bench {

struct ProcessFigures {
  double wallMs = 0; // from the first start to the last exit
  double cpuMs = 0;  // user + system time of all the children
  long peakKb = 0;   // largest VmHWM of one child (ru_maxrss)
  // Share of the machine's CPU time during the run that went to other programs (0 to 1, from
  // /proc/stat; 10 ms resolution): above a few percent the wall time is inflated.
  double othersShare = 0;
};

using Command = std::vector<std::string>; // argv; argv[0] is looked up in PATH

// Runs the commands one after another with standard input from /dev/null and standard output
// and error appended to `logPath`. Throws LumoraError when one cannot be started or does not
// exit with status 0 (the log then holds what it said).
ProcessFigures RunProcesses(const std::vector<Command> &commands, const std::string &logPath);

// True when `program` is an executable file in one of PATH's folders (or a path to one).
bool ProgramFound(const std::string &program);

} // namespace lumora::bench
