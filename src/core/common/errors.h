// The one exception type of the engine: a failure with a message a user can read.
#pragma once

#include <stdexcept>
#include <string>

namespace lumora {

class LumoraError : public std::runtime_error {
public:
  explicit LumoraError(const std::string &message) : std::runtime_error(message) {}
  // `reason` is the short cause alone ("Permission denied"), for a report that names the file
  // itself; the message keeps the whole sentence with the path.
  LumoraError(const std::string &message, std::string reason)
      : std::runtime_error(message), reason_(std::move(reason)) {}

  // The short cause, or the whole message when none was given.
  std::string Reason() const { return reason_.empty() ? std::string(what()) : reason_; }

private:
  std::string reason_;
};

// A run that cannot begin (its output folder cannot exist): it stops before its first step,
// having logged, written and asked nothing. The window shows the message in an error box, the
// command line exits with "the run did not happen".
class RunNotStarted : public LumoraError {
public:
  using LumoraError::LumoraError;
};

} // namespace lumora
