// lumora-cli as a child process that a test acts on while it runs: it reads the log as it grows,
// sends a signal or closes the reading end of standard output at a chosen line, resizes the
// child's terminal, and then sees how the child ended.
#pragma once

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumora::testing {

struct ChildSetup {
  std::string folder;  // its current folder
  int errFd = -1;      // its standard error; /dev/null when -1
  int terminalFd = -1; // a pseudo-terminal's slave to make its controlling terminal
};

class Child {
public:
  Child(const std::string &program, const std::vector<std::string> &args, const ChildSetup &setup) {
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args) {
      argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
      throw std::runtime_error("pipe failed");
    }
    pid_ = fork();
    if (pid_ < 0) {
      throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      if (setup.terminalFd >= 0) {
        setsid();
        ioctl(setup.terminalFd, TIOCSCTTY, 0);
      }
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(out[1], 1);
      dup2(setup.errFd >= 0 ? setup.errFd : null, 2);
      close(out[0]);
      // The signals in their default state, whatever the test runner set for itself.
      struct sigaction byDefault {};
      byDefault.sa_handler = SIG_DFL;
      for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH}) {
        sigaction(s, &byDefault, nullptr);
      }
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (chdir(setup.folder.c_str()) == 0) {
        execv(program.c_str(), argv.data());
      }
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~Child() {
    CloseOutput();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  pid_t Pid() const { return pid_; }
  // Everything read from its standard output so far.
  const std::string &Output() const { return output_; }

  // Reads standard output until it holds `lines` lines or ends; false if it ended first.
  bool ReadLines(std::size_t lines) {
    while (LineCount() < lines) {
      if (!ReadSome()) {
        return false;
      }
    }
    return true;
  }
  void ReadToEnd() {
    while (ReadSome()) {
    }
  }
  // Closes the reading end: the child's next write to standard output fails.
  void CloseOutput() {
    if (out_ >= 0) {
      close(out_);
      out_ = -1;
    }
  }

  // Waits for the end. The exit status when it exited; -1 when a signal ended it.
  int ExitStatus() {
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return reaped > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  std::size_t LineCount() const {
    std::size_t n = 0;
    for (const char c : output_) {
      n += c == '\n' ? 1 : 0;
    }
    return n;
  }
  bool ReadSome() {
    if (out_ < 0) {
      return false;
    }
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(out_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (n <= 0) {
      return false;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

} // namespace lumora::testing
