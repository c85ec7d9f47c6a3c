// The error box behind the guarded handlers.
#include "app/guarded.h"

#include "app/lumora_application.h"
#include "app/user_prompts.h"

#include <QApplication>

namespace lumora {

void ReportFailure(const QString &message) {
  if (auto *app = qobject_cast<LumoraApplication *>(QCoreApplication::instance())) {
    app->ReportFailure(message);
  } else {
    ShowErrorBox(QApplication::activeWindow(), message);
  }
}

} // namespace lumora
