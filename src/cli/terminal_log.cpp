// Terminal face of a run (see the header).
#include "cli/terminal_log.h"

#include "cli/commands.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace lumora::cli {

namespace {
TextProgressLog *interruptTarget = nullptr;
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
  if (interrupted != 0 || interruptTarget == nullptr) {
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    return;
  }
  interrupted = 1;
  interruptTarget->RequestCancel(); // an atomic store: safe here
}
} // namespace

TerminalLog::TerminalLog() : barOnTerminal_(isatty(STDERR_FILENO) == 1) {}

TerminalLog::~TerminalLog() {
  if (interruptTarget == this) {
    interruptTarget = nullptr; // a later Ctrl-C ends the process as usual
  }
  Flush();
}

void TerminalLog::Flush() {
  if (hasPending_) {
    ClearBar();
    std::fputs(pending_.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    hasPending_ = false;
  }
  if (Finished()) {
    ClearBar();
  } else {
    DrawBar();
  }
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
  const int span = Maximum() - Minimum() + 1;
  const int done = Position() - Minimum();
  constexpr int kWidth = 30;
  int filled = span > 0 ? done * kWidth / span : kWidth;
  filled = filled < 0 ? 0 : (filled > kWidth ? kWidth : filled);
  std::fprintf(stderr, "\r\033[K[%.*s%*s] %d/%d", filled, "##############################",
               kWidth - filled, "", done < 0 ? 0 : done, span < 0 ? 0 : span);
  std::fflush(stderr);
  barDrawn_ = true;
}

void CancelOnInterrupt(TextProgressLog &log) {
  interruptTarget = &log;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

} // namespace lumora::cli
