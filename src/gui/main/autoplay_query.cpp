// The registered AutoPlay message on Windows; elsewhere it never arrives.
#include "main/autoplay_query.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace lumora {

#ifdef Q_OS_WIN

std::uint16_t RegisterAutoPlayMessage() {
  // Registered message identifiers lie in 0xC000..0xFFFF, so they fit 16 bits.
  return static_cast<std::uint16_t>(RegisterWindowMessageA("QueryCancelAutoPlay"));
}

bool IsAutoPlayQuery(const QByteArray &eventType, const void *message, std::uint16_t id) {
  return id != 0 && eventType == "windows_generic_MSG" &&
         static_cast<const MSG *>(message)->message == id;
}

#else

std::uint16_t RegisterAutoPlayMessage() {
  return 0;
}

bool IsAutoPlayQuery(const QByteArray &eventType, const void *message, std::uint16_t id) {
  (void)eventType;
  (void)message;
  (void)id;
  return false;
}

#endif

} // namespace lumora
