// What went wrong with one file of an import, as a value: the log turns it into the reason it
// shows beside the file, and a record of the run can keep it as it is.
#pragma once

#include <string>

namespace lumora {

struct FileProblem {
  enum class Kind {
    // Nothing was written under any name.
    SourceUnreadable, // the source cannot be opened
    NotPlainFile,     // the source is a pipe, a device or a folder (also behind a link)
    FolderNotMade,    // the group folder (`subject`) cannot be created
    CopyNotCreated,   // no file for the copy can be created
    CopyFailed,       // reading the source or writing the copy broke off
    CopyNotWritten,   // the copy cannot be flushed to the disk or closed
    PlaceFailed,      // the copy cannot be renamed into place
    EveryNameTaken,   // every numbered name up to `subject` holds other content
    // A copy was made, but the source must stay.
    VerifyMismatch, // the copy read back differs from the source
    NotReadBack,    // the copy cannot be read back
    CopyIsSource,   // the copy found is the source itself
    NotFlushed,     // the copy's folder entry cannot be flushed to the disk
    // The copy holds the file, but not everything went as asked.
    TimeNotSet,       // the copy did not take the source's time
    SourceNotDeleted, // a move cannot delete the source
    // A sidecar left on the source so that it is not parted from its picture.
    StaysWithPicture,   // its picture (`subject`, a file name) was not imported
    DiffersFromEarlier, // its picture was imported before; the sidecar beside it (`subject`)
                        // differs
    MissingFromEarlier, // its picture was imported before as `subject`, without the sidecar
  };
  Kind kind = Kind::CopyFailed;
  // The system's words ("Permission denied", "No space left on device"); empty where the system
  // was not asked.
  std::string reason = {};
  // The system's failure was a full disk (or a used-up quota).
  bool diskFull = false;
  // The folder, file or name that the text names, for the kinds that name one.
  std::string subject = {};
};

// The problem of `kind` with the system's reason for the last failed call of this thread, taken
// at once, before another call can change it.
FileProblem SystemProblem(FileProblem::Kind kind, std::string subject = {});

// The reason as the log gives it: "cannot open it: Permission denied", "not a plain file".
std::string ProblemText(const FileProblem &problem);

} // namespace lumora
