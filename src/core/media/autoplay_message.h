// The window message with which the Windows shell asks the foreground window whether AutoPlay
// may start for newly inserted media (answer 1 to cancel it).
#pragma once

#ifdef _WIN32

namespace lumora {

// The identifier the system assigns to "QueryCancelAutoPlay" (0xC000..0xFFFF), or 0 when the
// system refused to register it; 0 must then match no message (it is WM_NULL).
unsigned RegisterAutoPlayMessage();

} // namespace lumora

#endif
