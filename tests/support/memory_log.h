// The ProgressLog of the tests: lines in memory, with hooks that can press "Cancel" (or change the
// disk) at a chosen point of the run: at a line or progress step it reports, or at a reading of
// the cancel flag, the way a user's click arrives while the run goes on.
#pragma once

#include "common/text_progress_log.h"

#include <functional>

namespace lumora::testing {

class MemoryLog : public TextProgressLog {
public:
  std::function<void(MemoryLog &)> onReport;      // after every line added and progress change
  std::function<void(MemoryLog &)> onCancelCheck; // at every reading of the cancel flag

  bool CancelRequested() override {
    ++cancelChecks_;
    if (onCancelCheck) {
      onCancelCheck(*this);
    }
    return TextProgressLog::CancelRequested();
  }
  int CancelChecks() const { return cancelChecks_; }

protected:
  void LineAdded(const std::string & /*line*/) override { Report(); }
  void ProgressChanged() override { Report(); }

private:
  void Report() {
    if (onReport) {
      onReport(*this);
    }
  }
  int cancelChecks_ = 0;
};

class FixedAnswer : public Confirmation {
public:
  explicit FixedAnswer(bool yes) : yes_(yes) {}
  bool AskYesNo(const std::string &question) override {
    ++asked;
    lastQuestion = question;
    return yes_;
  }
  int asked = 0;
  std::string lastQuestion;

private:
  bool yes_;
};

} // namespace lumora::testing
