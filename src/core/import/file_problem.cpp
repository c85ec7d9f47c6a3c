// The words of a file's problem (see the header).
#include "import/file_problem.h"

#include "common/file_system.h"
#include "common/write_check.h"

namespace lumora {
namespace {

using Kind = FileProblem::Kind;

// What the text says before the system's reason, for the kinds that give one.
const char *Lead(Kind kind) {
  switch (kind) {
  case Kind::SourceUnreadable:
    return "cannot open it: ";
  case Kind::CopyNotCreated:
    return "cannot create the copy: ";
  case Kind::CopyFailed:
    return "cannot copy it: ";
  case Kind::CopyNotWritten:
    return "cannot write the copy: ";
  case Kind::PlaceFailed:
    return "cannot name the copy: ";
  case Kind::NotReadBack:
    return "the copy cannot be read back: ";
  case Kind::NotFlushed:
    return "the copy cannot be flushed to the disk: ";
  case Kind::TimeNotSet:
    return "the time cannot be set: ";
  case Kind::SourceNotDeleted:
    return "cannot delete the picture: ";
  // Null sends ProblemText on to its own switch. FolderNotMade ends up here although it has a
  // reason, because the folder's name must come before that reason.
  default:
    return nullptr;
  }
}

} // namespace

// Call this straight after the failed system call: the reason is the last error the system holds,
// and another call in between may replace it.
FileProblem SystemProblem(FileProblem::Kind kind, std::string subject) {
  const bool diskFull = LastErrorIsDiskFull(); // before anything else can touch the error
  return FileProblem{kind, LastErrorText(), diskFull, std::move(subject)};
}

// The leads are tried first, so a kind listed in Lead never reaches the switch and its subject is
// not shown. CopyFailed with the reason "disk full" gives "cannot copy it: disk full".
std::string ProblemText(const FileProblem &problem) {
  if (const char *lead = Lead(problem.kind)) {
    return lead + problem.reason;
  }
  switch (problem.kind) {
  case Kind::NotPlainFile:
    return "not a plain file";
  case Kind::FolderNotMade:
    return "cannot create the folder " + problem.subject + ": " + problem.reason;
  case Kind::EveryNameTaken:
    return "every name up to \"" + problem.subject + "\" is taken";
  case Kind::VerifyMismatch:
    return "the copy read back differs from the picture";
  case Kind::CopyIsSource:
    return "the copy is the picture itself";
  case Kind::StaysWithPicture:
    return "its picture " + problem.subject + " was not imported";
  // The subject here is the sidecar's earlier copy; for MissingFromEarlier it is the imported
  // picture.
  case Kind::DiffersFromEarlier:
    return "its picture was imported earlier and this sidecar differs from the copy " +
           problem.subject;
  case Kind::MissingFromEarlier:
    return "its picture was imported earlier as " + problem.subject + ", without this sidecar";
  // A kind without wording of its own shows its reason alone, so an empty reason gives an empty
  // text.
  default:
    return problem.reason;
  }
}

} // namespace lumora
