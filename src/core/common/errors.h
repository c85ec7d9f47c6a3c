// The one exception type of the engine: a failure with a message a user can read.
#pragma once

#include <stdexcept>
#include <string>

namespace lumora {

class LumoraError : public std::runtime_error {
public:
  explicit LumoraError(const std::string &message) : std::runtime_error(message) {}
};

} // namespace lumora
