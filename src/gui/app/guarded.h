// Event and signal handlers that cannot let an exception into Qt's dispatch, where it would be
// undefined behaviour: a failure is shown in the application's error box and the application
// goes on.
#pragma once

#include <QString>

#include <exception>
#include <utility>

namespace lumora {

// Shows `message` in the application's error box (LumoraApplication's, else a plain box).
void ReportFailure(const QString &message);

// Runs `handler` now; an exception it throws is reported instead of passed on.
template <typename Handler> void CallGuarded(Handler &&handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception &error) {
    ReportFailure(QString::fromUtf8(error.what()));
  } catch (...) {
    ReportFailure(QStringLiteral("An unexpected error occurred."));
  }
}

// A slot for QObject::connect that runs `handler` under CallGuarded.
template <typename Handler> auto Guarded(Handler handler) {
  return [handler = std::move(handler)]() { CallGuarded(handler); };
}

} // namespace lumora
