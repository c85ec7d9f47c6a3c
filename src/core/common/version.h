// Program name and version, shared by the window, the command line and the documents.
#pragma once

namespace lumora {
inline constexpr const char *kVersion = "3.0";
inline constexpr const char *kAppTitle = "Lumora 3.0 by Quillan";
const char *CoreVersion();
} // namespace lumora
