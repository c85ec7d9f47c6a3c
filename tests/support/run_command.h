// Runs a program with arguments (no shell), standard input from /dev/null, and returns its exit
// status, what it wrote to standard output and standard error, and its peak memory.
#pragma once

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace lumora::testing {

struct CommandResult {
  int status = -1; // exit status, or 128 + signal
  std::string out;
  std::string err;
  long peakKiB = 0; // the program's peak resident memory (ru_maxrss)
};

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

} // namespace lumora::testing
