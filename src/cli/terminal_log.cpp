// Terminal face of a run (see the header).
#include "cli/terminal_log.h"

#include "cli/commands.h"
#include "common/display_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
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

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 80;
}

// The bar line for `columns`: "[####    ] done/total", two columns short of the width so that
// neither the cursor nor the terminal's echo of "^C" wraps to a line that the next redraw would
// not clear; on a terminal too narrow for a bar, only as much of "done/total" as fits.
std::string BarText(int columns, int done, int total) {
  const int usable = std::max(columns - 2, 1);
  const std::string count = std::to_string(std::max(done, 0)) + "/" + std::to_string(total);
  const int barWidth = usable - 3 - static_cast<int>(count.size()); // "[", "] ", the count
  if (barWidth < 4) {
    return count.substr(0, static_cast<std::size_t>(usable));
  }
  int filled = total > 0 ? done * barWidth / total : barWidth;
  filled = std::clamp(filled, 0, barWidth);
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(barWidth - filled), ' ') + "] " + count;
}

} // namespace

TerminalLog::TerminalLog() : barOnTerminal_(isatty(STDERR_FILENO) == 1) {
  if (barOnTerminal_) {
    const struct sigaction action = Handler(OnResize, SA_RESTART);
    sigaction(SIGWINCH, &action, &savedResizeAction);
  }
}

TerminalLog::~TerminalLog() {
  Flush();
  if (barOnTerminal_) {
    sigaction(SIGWINCH, &savedResizeAction, nullptr);
  }
}

bool TerminalLog::CancelRequested() {
  if (StopSignals::Caught() != 0 || outputBroken_) {
    RequestCancel();
  }
  return TextProgressLog::CancelRequested();
}

void TerminalLog::PictureProblem(const std::string &name, const std::string &reason) {
  problems_.push_back("lumora-cli: " + DisplayText(name) + ": " + DisplayText(reason) + "\n");
  if (!hasPending_) {
    PrintProblems(); // the picture's line is out already
  }
}

void TerminalLog::Flush() {
  PrintPending();
  PrintProblems();
  if (Finished()) {
    ClearBar();
  } else {
    DrawBar();
  }
}

void TerminalLog::PrintPending() {
  if (!hasPending_) {
    return;
  }
  hasPending_ = false;
  if (outputBroken_) {
    return;
  }
  ClearBar();
  if (std::fputs(pending_.c_str(), stdout) == EOF || std::fputc('\n', stdout) == EOF ||
      std::fflush(stdout) == EOF) {
    outputBroken_ = true; // noticed by CancelRequested at the run's next test
  }
}

void TerminalLog::PrintProblems() {
  if (problems_.empty()) {
    return;
  }
  ClearBar();
  for (const std::string &problem : problems_) {
    std::fputs(problem.c_str(), stderr);
  }
  std::fflush(stderr);
  problems_.clear();
}

void TerminalLog::LineAdded(const std::string &line) {
  Flush();
  pending_ = line;
  hasPending_ = true;
}

void TerminalLog::LastLineChanged(const std::string &line) {
  pending_ = line;
  hasPending_ = true;
}

void TerminalLog::ProgressChanged() {
  DrawBar();
}

void TerminalLog::Pumped() {
  if (resized.load()) {
    DrawBar(); // a resize is shown while a long picture is still being worked on
  }
}

void TerminalLog::ClearBar() {
  if (barDrawn_) {
    std::fputs("\r\033[K", stderr);
    barDrawn_ = false;
  }
}

void TerminalLog::DrawBar() {
  if (!barOnTerminal_ || !ProgressShown() || Finished()) {
    return;
  }
  if (resized.exchange(false) || columns_ == 0) {
    columns_ = TerminalColumns();
  }
  const int total = std::max(Maximum() - Minimum() + 1, 0);
  const std::string text = BarText(columns_, Position() - Minimum(), total);
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
  barDrawn_ = true;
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

void IgnoreBrokenPipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

int CancelledExitStatus() {
  const int signal = StopSignals::Caught();
  return signal != 0 ? 128 + signal : kExitCancelled;
}

} // namespace lumora::cli
