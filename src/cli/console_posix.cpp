// The terminal on Linux (see console.h): the arguments are UTF-8 bytes already, the stop
// requests are signals.
#include "cli/console.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace lumora::cli {

namespace {

// Written by the signal handlers, which do nothing else: they may run on any thread, at any
// moment, so only lock-free atomics are touched there.
std::atomic<int> caughtSignal{0};
std::atomic<bool> resized{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr std::array kStopSignals{SIGINT, SIGTERM, SIGHUP};

// Keeps the first signal only; later ones leave it as it is.
void OnStopSignal(int signal) {
  int none = 0;
  caughtSignal.compare_exchange_strong(none, signal);
}

void OnResize(int) {
  resized.store(true);
}

struct sigaction Handler(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  return action;
}

std::array<struct sigaction, kStopSignals.size()> savedStopActions;
struct sigaction savedResizeAction;

} // namespace

std::vector<std::string> StartConsole(int argc, char **argv) {
  // A write to a closed pipe fails with an error instead of ending the process, so that the run
  // can notice it and clean up.
  std::signal(SIGPIPE, SIG_IGN);
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool InputIsConsole() {
  return isatty(STDIN_FILENO) == 1;
}

bool ErrorIsConsole() {
  return isatty(STDERR_FILENO) == 1;
}

// poll is never restarted after a signal, and its timeout covers a signal that was taken by
// another thread.
bool WaitForInput() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  while (StopSignals::Caught() == 0) {
    const int ready = poll(&input, 1, 200);
    if (ready > 0) {
      return true;
    }
    if (ready < 0 && errno != EINTR) {
      return true; // let the read report it
    }
  }
  return false;
}

std::string ClearLineText(int) {
  return "\r\033[K";
}

ConsoleWidth::ConsoleWidth() {
  const struct sigaction action = Handler(OnResize, SA_RESTART);
  sigaction(SIGWINCH, &action, &savedResizeAction);
}

ConsoleWidth::~ConsoleWidth() {
  sigaction(SIGWINCH, &savedResizeAction, nullptr);
}

bool ConsoleWidth::MayHaveChanged() const {
  return resized.load();
}

int ConsoleWidth::Columns() {
  resized.store(false);
  winsize size{};
  last_ = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  return last_;
}

StopSignals::StopSignals() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], nullptr, &savedStopActions[i]);
    if (savedStopActions[i].sa_handler == SIG_IGN) {
      continue; // ignored by whoever started us (nohup, a background job): stays ignored
    }
    // SA_RESETHAND gives a second Ctrl-C the default action; a repeated SIGTERM or SIGHUP (a
    // closing terminal may send more than one) only repeats the request. SA_RESTART keeps the
    // run's own system calls from failing with EINTR.
    const int once = kStopSignals[i] == SIGINT ? SA_RESETHAND : 0;
    const struct sigaction action = Handler(OnStopSignal, SA_RESTART | once);
    sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], &savedStopActions[i], nullptr);
  }
}

int StopSignals::Caught() {
  return caughtSignal.load();
}

} // namespace lumora::cli
