// The run's log on the terminal: each log line goes to standard output as the progress window
// would show it (a line is printed once it is complete, so an appended suffix stays on its
// line); a progress bar is drawn on standard error when that is a terminal.
#pragma once

#include "common/text_progress_log.h"

#include <string>

namespace lumora::cli {

class TerminalLog : public TextProgressLog {
public:
  TerminalLog();
  ~TerminalLog() override;
  // Prints the line still held back (the end of the run).
  void Flush();

protected:
  void LineAdded(const std::string &line) override;
  void LastLineChanged(const std::string &line) override;
  void ProgressChanged() override;

private:
  void ClearBar();
  void DrawBar();
  std::string pending_;
  bool hasPending_ = false;
  bool barOnTerminal_ = false;
  bool barDrawn_ = false;
};

// Makes the first Ctrl-C request cancellation of `log`'s run (a second one ends the process).
void CancelOnInterrupt(TextProgressLog &log);

} // namespace lumora::cli
