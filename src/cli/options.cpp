// Command-line options of the sub-commands (see the header).
#include "cli/options.h"

#include "common/display_text.h"
#include "common/file_system.h"
#include "common/paths.h"

#include <algorithm>

namespace lumora::cli {

namespace {

// The empty test guards arg[0]. A word such as "-5" counts as an option, so a folder of that name
// has to follow "--".
bool IsOperand(const std::string &arg) {
  return arg.empty() || arg[0] != '-' || arg == "-";
}

// Matches whole names only, without abbreviations. The result points into `table` and is valid as
// long as the table is.
const Option &Find(const std::vector<Option> &table, std::string_view name) {
  const auto it =
      std::find_if(table.begin(), table.end(), [&](const Option &o) { return o.name == name; });
  if (it == table.end()) {
    throw BadArguments{"unknown option " + DisplayText(name)};
  }
  return *it;
}

} // namespace

std::vector<std::string> ParseOptions(const std::vector<std::string> &args,
                                      const std::vector<Option> &table) {
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (optionsEnded || IsOperand(arg)) {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" only for long options: "-h=1" stays one unknown word.
    const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    // Without an equals sign the length is npos, which takes the whole word.
    const std::string_view name = std::string_view(arg).substr(0, equals);
    const Option &option = Find(table, name);
    if (!option.takesValue) {
      if (equals != std::string::npos) {
        throw BadArguments{std::string(name) + " takes no value"};
      }
      option.apply({});
    } else if (equals != std::string::npos) {
      // Splits at the first equals sign only: "--rename=a=b" passes "a=b", and "--rename=" passes
      // an empty value instead of reporting a missing one.
      option.apply(arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      // The next word is taken whatever it looks like, so "--rename --zip" uses "--zip" as the
      // name. The increment keeps the loop from reading it again.
      option.apply(args[++i]);
    } else {
      throw BadArguments{std::string(name) + " needs " + std::string(option.valueNeeded)};
    }
  }
  return operands;
}

std::string FolderFromArgument(const std::string &argument) {
  if (argument.empty()) {
    return {};
  }
  std::string current = CurrentFolder();
  if (current.empty()) {
    if (!IsAbsolutePath(argument)) {
      return {}; // relative to a folder that is gone
    }
    current = std::string(1, kPathSeparator); // unused for an absolute path
  }
  return NormalizePath(argument, current);
}

} // namespace lumora::cli
