// What a run reports to the window it runs in: its log lines, its status and progress, and the
// cancel request it reads. How the run ended is its return value (RunOutcome), not a call here.
// The progress window implements it by posting to its own thread (the run has a thread of its
// own), the command line on the terminal, the tests in memory.
#pragma once

#include <string>

namespace lumora {

class ProgressLog {
public:
  virtual ~ProgressLog() = default;

  // Appends the text as a new last line of the log.
  virtual void AddLine(const std::string &text) = 0;
  // Replaces the last line by that line followed by the text.
  virtual void AppendToLastLine(const std::string &text) = 0;
  // Replaces the status line.
  virtual void SetStatus(const std::string &text) = 0;
  // Sets maximum, then minimum, then position; then shows the bar and the "Cancel" button.
  virtual void SetProgress(int minimum, int maximum, int position) = 0;
  // Position + 1; a position beyond the maximum shows a full bar.
  virtual void StepProgress() = 0;
  // Read by the run between its steps and while it waits for its workers, at least every 25 ms.
  virtual bool CancelRequested() = 0;
  // Why a picture failed, or that it converted only in part ("damaged, decoded in part"), by
  // its file name (the import: by its path; also a source folder that could not be listed),
  // after the picture's own log line with its fixed suffix. The window shows it under that line,
  // the command line on standard error.
  virtual void PictureProblem(const std::string &name, const std::string &reason) {
    (void)name;
    (void)reason;
  }
};

// The closing lines of a run: "---", then the summary and the status "All done.", or after a
// cancel "PROCESS CANCELED !" and "Process canceled.". The faces may put a truer status in place
// once they have the run's outcome.
inline void WriteClosingLines(ProgressLog &log, const std::string &summary) {
  log.AddLine("---");
  if (log.CancelRequested()) {
    log.AddLine("PROCESS CANCELED !");
    log.SetStatus("Process canceled.");
  } else {
    log.AddLine(summary);
    log.SetStatus("All done.");
  }
}

// The confirmation a run may need (the overwrite question): true only for "Yes".
class Confirmation {
public:
  virtual ~Confirmation() = default;
  virtual bool AskYesNo(const std::string &question) = 0;
};

} // namespace lumora
