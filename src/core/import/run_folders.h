// The folders of an import run: the locks on the source and the destination, the run folder's
// name and its making, and the clean-up of the source folders that a move has emptied.
#pragma once

#include "common/local_time.h"
#include "common/run_lock.h"
#include "import/import_scan.h"

#include <optional>
#include <string>

namespace lumora {

// "2011-03-09-14-05-07" for a run started on 9 March 2011 at 14:05:07.
std::string RunFolderName(const LocalDateTime &start);

// Whether an import from `source` into `destination` (an existing folder) may start, checked
// before anything is scanned or copied; returns why not, as a message for the user, or nullopt.
// A destination that really lies inside the source (links resolved: a link into the card) is
// refused, as the pictures would stay on the source. Then the locks are taken into `lock`: the
// source for this run alone, as a move deletes from it, and the destination shared with other
// imports, which each write a run folder of their own there; a folder another run holds refuses
// the import.
std::optional<std::string> PrepareImport(const std::string &source, const std::string &destination,
                                         RunLock &lock);

// Makes the run folder under the first name that no folder or file has: "<name>", then
// "<name> (2)", "<name> (3)" ... A name counts as taken only when the folder's creation finds
// something there, so two runs started in the same second, even in two processes, never share a
// folder. Returns the folder's path with a separator, or nullopt when no folder can be made there.
std::optional<std::string> MakeRunFolder(const std::string &destination, const std::string &name);

// After a move: every folder that held a picture directly loses its "Thumbs.db" and is removed
// when nothing else is left in it. Last entry first, so that emptied sub-folders go before the
// folders above them. The folder the user chose stays, empty or not: it is theirs (an inbox, a
// card's root), not one the pictures came in.
void CleanSourceFolders(const ImportList &list, const std::string &chosenFolder);

} // namespace lumora
