// Gaps in a camera's numbering: cameras name their files with four characters and a four-digit
// number ("IMG_0011.JPG", "DSC_0042.NEF", "P1010007.JPG") in numbered folders ("100CANON",
// "101_FUJI"), counting up across pictures and videos alike. A number missing between the lowest
// and the highest of such a folder is a file that was deleted or never reached the card.
#pragma once

#include <string>
#include <vector>

namespace lumora {

struct NumberingGap {
  std::string folder; // as in the paths given, "/" between folders; empty for the top
  std::string name;   // the missing file's name without extension, after its lower neighbour's
                      // four characters ("IMG_0012")
  int number = 0;
};

// The gaps among `paths` (relative, "/" between folders): every file seen on the card counts,
// also one the run left there, so that only numbers no file has are gaps. Folders and names of
// another form are not looked at. In the order of the folders as given, numbers rising.
std::vector<NumberingGap> NumberingGaps(const std::vector<std::string> &paths);

} // namespace lumora
