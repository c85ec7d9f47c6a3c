// The order in which the runs take names: the order a file manager shows them in.
#pragma once

#include <string_view>

namespace lumora {

// True when `a` comes before `b`: letters compared without regard to case (ASCII), each run of
// digits by its value (IMG_9 before IMG_10), and names that are still equal (IMG_01 and img_1)
// ordered by their bytes, so that the order is total and does not depend on the listing.
bool NaturalLess(std::string_view a, std::string_view b);

} // namespace lumora
