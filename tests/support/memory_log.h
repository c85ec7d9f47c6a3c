// The ProgressLog of the tests: lines in memory, with a hook that can press "Cancel" at a chosen
// point, the way a user's click arrives during PumpEvents.
#pragma once

#include "common/text_progress_log.h"

#include <functional>

namespace lumora::testing {

class MemoryLog : public TextProgressLog {
public:
  std::function<void(MemoryLog &)> onPump; // called at every PumpEvents

protected:
  void Pumped() override {
    if (onPump) {
      onPump(*this);
    }
  }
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
