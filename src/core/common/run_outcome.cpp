// The words of a run's outcome (see the header).
#include "common/run_outcome.h"

#include "common/display_text.h"

namespace lumora {

// Every count but 1 takes the "s", so 0 gives "0 errors"; the noun must form its plural that way.
std::string CountOf(int count, const char *singular) {
  return std::to_string(count) + " " + singular + (count == 1 ? "" : "s");
}

std::string OutcomeHeadline(const RunOutcome &outcome) {
  using End = RunOutcome::End;
  switch (outcome.end) {
  case End::Stopped:
  case End::NotStarted:
    return outcome.message;
  case End::Declined:
    return "Nothing was done: the earlier outputs were kept.";
  case End::Cancelled:
    return "Cancelled after " + std::to_string(outcome.handled) + " of " +
           std::to_string(outcome.total) + " pictures.";
  case End::NothingToDo:
    return "No pictures found in " + DisplayText(outcome.folder) + ".";
  // Only a finished run goes on to the counts below; a stopped or cancelled one returns above,
  // whatever errors it had.
  case End::Finished:
    break;
  }
  // One failed picture and one missing archive make 2 errors here.
  const int errors = outcome.Errors();
  // Tested first, because either single test below would also match and drop the other count.
  if (errors > 0 && outcome.marked > 0) {
    return "Finished with " + CountOf(errors, "error") + " and " +
           CountOf(outcome.marked, "warning") + ".";
  }
  if (errors > 0) {
    return "Finished with " + CountOf(errors, "error") + ".";
  }
  if (outcome.marked > 0) {
    return "Finished with " + CountOf(outcome.marked, "warning") + ".";
  }
  return "Process is completed.";
}

} // namespace lumora
