// The option parser both sub-commands share: a table of long options, each a flag or an option
// with a value ("--quality 80" or "--quality=80"); "--" ends the options, and every other word
// (a lone "-" included) is an operand.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::cli {

// A wrong command line; the message is shown before the usage text.
struct BadArguments {
  std::string message;
};

struct Option {
  std::string_view name; // "--quality"
  bool takesValue = false;
  // Called with the value ("" for a flag) in command-line order; throws BadArguments.
  std::function<void(const std::string &value)> apply;
  // What a missing value is reported as: "<name> needs <valueNeeded>".
  std::string_view valueNeeded = "a value";
};

// Applies the options of `args` in order and returns the operands. Throws BadArguments for an
// unknown option, a missing value, or a value given to a flag.
std::vector<std::string> ParseOptions(const std::vector<std::string> &args,
                                      const std::vector<Option> &table);

// The absolute, normal form of a folder given on the command line, a relative one taken from the
// current folder. Empty when there is nothing to take: an empty argument, or a relative one while
// the current folder cannot be read (it was removed).
std::string FolderFromArgument(const std::string &argument);

} // namespace lumora::cli
