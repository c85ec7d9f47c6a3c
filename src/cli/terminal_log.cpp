// Terminal face of a run (see the header).
#include "cli/terminal_log.h"

#include "cli/commands.h"
#include "common/display_text.h"

#include <algorithm>
#include <cstdio>

namespace lumora::cli {

namespace {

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

TerminalLog::TerminalLog() : barOnTerminal_(ErrorIsConsole()) {
  if (barOnTerminal_) {
    width_ = std::make_unique<ConsoleWidth>();
  }
}

TerminalLog::~TerminalLog() {
  End();
}

bool TerminalLog::CancelRequested() {
  if (StopSignals::Caught() != 0 || outputBroken_) {
    RequestCancel();
  }
  if (width_ && width_->MayHaveChanged()) {
    DrawBar(); // a resize is shown while a long picture is still being worked on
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
  DrawBar();
}

void TerminalLog::End() {
  ended_ = true;
  PrintPending();
  PrintProblems();
  ClearBar();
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

void TerminalLog::ClearBar() {
  if (barDrawn_) {
    std::fputs(ClearLineText(columns_).c_str(), stderr);
    barDrawn_ = false;
  }
}

void TerminalLog::DrawBar() {
  if (!barOnTerminal_ || !ProgressShown() || ended_) {
    return;
  }
  if (columns_ == 0 || width_->MayHaveChanged()) {
    columns_ = width_->Columns();
  }
  const int total = std::max(Maximum() - Minimum() + 1, 0);
  const std::string text = BarText(columns_, Position() - Minimum(), total);
  std::fprintf(stderr, "%s%s", ClearLineText(columns_).c_str(), text.c_str());
  std::fflush(stderr);
  barDrawn_ = true;
}

int CancelledExitStatus() {
  const int signal = StopSignals::Caught();
  return signal != 0 ? 128 + signal : kExitCancelled;
}

} // namespace lumora::cli
