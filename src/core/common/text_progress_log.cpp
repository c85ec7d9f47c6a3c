// Plain-text ProgressLog (see the header).
#include "common/text_progress_log.h"

namespace lumora {

void TextProgressLog::AddLine(const std::string &text) {
  lines_.push_back(text);
  LineAdded(lines_.back());
}

void TextProgressLog::AppendToLastLine(const std::string &text) {
  // Calling back() on an empty vector is undefined, so text appended before any line starts the
  // first one; even then only LastLineChanged is called.
  if (lines_.empty()) {
    lines_.emplace_back();
  }
  lines_.back() += text;
  LastLineChanged(lines_.back());
}

void TextProgressLog::SetStatus(const std::string &text) {
  status_ = text;
}

void TextProgressLog::SetProgress(int minimum, int maximum, int position) {
  maximum_ = maximum;
  minimum_ = minimum;
  position_ = position;
  progressShown_ = true;
  // Called last, so that an override reading the getters sees the whole new range.
  ProgressChanged();
}

void TextProgressLog::StepProgress() {
  ++position_;
  ProgressChanged();
}

} // namespace lumora
