// What a run did, as one value: the conversion and the import return it, and each face (the
// progress window, lumora-cli) turns it into words, colour and exit status in one place, so that
// both tell the same story about a run.
#pragma once

#include <string>
#include <vector>

namespace lumora {

struct RunOutcome {
  enum class End {
    Finished,    // the run went through its whole list
    Stopped,     // the output folder or destination could take no more: `message` says why
    Cancelled,   // the user cancelled; `handled` of `total` pictures had their turn
    Declined,    // the overwrite question was answered "No": nothing was done
    NotStarted,  // the run could not begin: `message` says why; nothing was done
    NothingToDo, // no pictures were found in `folder`
  };
  End end = End::Finished;
  std::string folder; // the run's source folder, as the log names it
  // Why the run stopped or did not start, in a sentence that names the folder.
  std::string message;

  int total = 0;   // pictures of the run (entries of an import list)
  int handled = 0; // pictures whose turn came: done or failed
  int done = 0;    // pictures (files of an import) done, the marked ones included
  int marked = 0;  // done with a remark on their line: damaged, colour profile ignored
  int damaged = 0; // marked pictures that were decoded in part only
  int failed = 0;  // pictures (files of an import) that failed, each with its reason
  // Errors that belong to no one picture: a folder that could not be read, a step that broke off.
  int otherErrors = 0;
  // Files that were asked for and not written: the paths of the book, the archive, the checksum
  // list.
  std::vector<std::string> missingOutputs;

  int Errors() const { return failed + otherErrors + static_cast<int>(missingOutputs.size()); }
  // Everything asked for was done, without a remark.
  bool AllDone() const { return end == End::Finished && Errors() == 0 && marked == 0; }
};

// The sentence that sums a run up, the same in the window and on the terminal:
// "Process is completed.", "Finished with 2 errors.", "Finished with 1 warning.",
// "Cancelled after 3 of 10 pictures.", "No pictures found in <folder>.", or the message of a run
// that stopped or did not start.
std::string OutcomeHeadline(const RunOutcome &outcome);

// "1 error", "2 errors"; "1 warning", "3 warnings" ...
std::string CountOf(int count, const char *singular);

} // namespace lumora
