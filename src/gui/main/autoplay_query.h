// The Windows shell's AutoPlay query: before it starts AutoPlay for newly inserted media, the
// shell sends the registered window message "QueryCancelAutoPlay" to the foreground window, and
// a window that answers 1 cancels AutoPlay. Other systems have no such message.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace lumora {

// The identifier that the system assigns to "QueryCancelAutoPlay"; 0 where there is none.
std::uint16_t RegisterAutoPlayMessage();

// Whether a native event, as QWidget::nativeEvent receives it, is that message.
bool IsAutoPlayQuery(const QByteArray &eventType, const void *message, std::uint16_t id);

} // namespace lumora
