// The closing sentence of a run, which the window shows in its notice and lumora-cli on standard
// error: each end in its own words, and the counts in the singular where they are one.
#include "common/run_outcome.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(RunOutcome, EachEndHasItsOwnSentence) {
  using End = RunOutcome::End;
  struct Case {
    End end;
    int failed, otherErrors, missing, marked;
    const char *expected;
  };
  const Case cases[] = {
      {End::Finished, 0, 0, 0, 0, "Process is completed."},
      {End::Finished, 1, 0, 0, 0, "Finished with 1 error."},
      {End::Finished, 1, 1, 1, 0, "Finished with 3 errors."},
      {End::Finished, 0, 0, 0, 1, "Finished with 1 warning."},
      {End::Finished, 2, 0, 0, 3, "Finished with 2 errors and 3 warnings."},
      {End::Cancelled, 1, 0, 0, 0, "Cancelled after 4 of 10 pictures."},
      {End::NothingToDo, 0, 0, 0, 0, "No pictures found in /media/card/DCIM."},
      {End::Stopped, 1, 0, 0, 0, "The disk of /media/stick is full: 3 pictures were not copied."},
      {End::NotStarted, 0, 0, 0, 0, "\"/media/card\" is in use by another Lumora run"},
      {End::Declined, 0, 0, 0, 0, "Nothing was done: the earlier outputs were kept."},
  };
  for (const Case &c : cases) {
    RunOutcome outcome;
    outcome.end = c.end;
    outcome.folder = "/media/card/DCIM";
    outcome.total = 10;
    outcome.handled = 4;
    outcome.failed = c.failed;
    outcome.otherErrors = c.otherErrors;
    outcome.missingOutputs.assign(static_cast<std::size_t>(c.missing), "/x/Lumora.pdf");
    outcome.marked = c.marked;
    if (c.end == End::Stopped || c.end == End::NotStarted) {
      outcome.message = c.expected;
    }
    EXPECT_EQ(OutcomeHeadline(outcome), c.expected);
    EXPECT_EQ(outcome.AllDone(), std::string(c.expected) == "Process is completed.");
  }
}

} // namespace
} // namespace lumora
