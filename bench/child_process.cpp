// Child processes started with fork/exec and reaped with wait4, whose resource usage gives the
// CPU time and the peak memory of exactly that child.
#include "child_process.h"

#include "common/errors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace lumora::bench {
namespace {

// Runs commands as child processes, one after another, and gathers their time and memory figures;
// a separate lookup tells whether a program can be found at all. RunProcesses reads the machine's
// CPU counters before and after the whole sequence, so that what its own children used can be
// subtracted from what the machine spent. The children's usage comes from wait4 as each one is
// reaped. A child that cannot be started or waited for, or that fails, ends the sequence with an
// exception, so the caller gets no partial figures.
double Ms(const timeval &t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

// Busy and total CPU time of the whole machine so far, in ms.
std::pair<double, double> MachineCpuMs() {
  std::FILE *stat = std::fopen("/proc/stat", "r");
  if (stat == nullptr) {
    return {0, 0};
  }
  unsigned long long v[8] = {};
  const int n = std::fscanf(stat, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1],
                            &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
  std::fclose(stat);
  // When both readings fail this way the totals do not differ, and RunProcesses leaves othersShare
  // at 0.
  if (n != 8) {
    return {0, 0};
  }
  // The counters are in clock ticks: at 100 ticks per second one tick is 10 ms.
  const double tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  // Idle and iowait time both count as not busy.
  const double idle = static_cast<double>(v[3] + v[4]);
  double total = 0;
  for (const unsigned long long x : v) {
    total += static_cast<double>(x);
  }
  return {(total - idle) * tick, total * tick};
}

std::string Describe(const Command &command) {
  std::string text;
  for (const std::string &arg : command) {
    text += (text.empty() ? "" : " ") + arg;
  }
  return text;
}

} // namespace

ProcessFigures RunProcesses(const std::vector<Command> &commands, const std::string &logPath) {
  // Close-on-exec drops this descriptor in the child, while the copies made by dup2 do not carry
  // the flag and stay open.
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) {
    throw LumoraError("Cannot open the log " + logPath + ": " + std::strerror(errno));
  }
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ProcessFigures figures;
  const auto [busyBefore, totalBefore] = MachineCpuMs();
  const auto start = std::chrono::steady_clock::now();
  for (const Command &command : commands) {
    // Built before the fork because allocating memory in the child is not async-signal-safe. The
    // pointers refer to the strings of `command`, which must stay unchanged until exec.
    std::vector<char *> argv;
    for (const std::string &arg : command) {
      argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      dup2(null, STDIN_FILENO);
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
      // Returns only on failure; the exit code 127 then reaches the parent as a failed command.
      // _exit avoids flushing stdio buffers inherited from the parent a second time.
      execvp(argv[0], argv.data());
      _exit(127);
    }
    if (pid < 0) {
      close(log);
      close(null);
      throw LumoraError("Cannot start " + Describe(command) + ": " + std::strerror(errno));
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
      if (errno != EINTR) {
        close(log);
        close(null);
        throw LumoraError("Cannot wait for " + Describe(command));
      }
    }
    figures.cpuMs += Ms(usage.ru_utime) + Ms(usage.ru_stime);
    figures.peakKb = std::max(figures.peakKb, usage.ru_maxrss);
    // The message shows the raw wait status, so exit code 127 appears as 32512 (127 * 256).
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      close(log);
      close(null);
      throw LumoraError(Describe(command) + " failed (status " + std::to_string(status) +
                        "); see " + logPath);
    }
  }
  figures.wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const auto [busyAfter, totalAfter] = MachineCpuMs();
  // The total covers all cores. With 4000 ms in total, 1500 ms busy and 1000 ms used by the
  // children, the share is 500 / 4000 = 0.125. Tick rounding can push the difference below zero,
  // hence the clamp.
  if (totalAfter > totalBefore) {
    figures.othersShare =
        std::clamp((busyAfter - busyBefore - figures.cpuMs) / (totalAfter - totalBefore), 0.0, 1.0);
  }
  close(log);
  close(null);
  return figures;
}

bool ProgramFound(const std::string &program) {
  if (program.find('/') != std::string::npos) {
    return access(program.c_str(), X_OK) == 0;
  }
  const char *path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t begin = 0;
  // The last folder ends at size(), so `begin` becomes size() + 1 and the loop stops: "/a:/b"
  // gives the ranges 0-2 and 3-5, then begin is 6.
  while (begin <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', begin), folders.size());
    const std::string folder = folders.substr(begin, end - begin);
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
    begin = end + 1;
  }
  return false;
}

} // namespace lumora::bench
