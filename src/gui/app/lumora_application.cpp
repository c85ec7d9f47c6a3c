// The application object and its general error box.
#include "app/lumora_application.h"

#include "app/resources.h"
#include "app/user_prompts.h"

#include <QIcon>

#include <exception>

namespace lumora {

LumoraApplication::LumoraApplication(int &argc, char **argv) : QApplication(argc, argv) {
  // The organisation and application names place the per-user settings and caches; the title
  // kAppTitle ("Lumora <version> by Quillan") is carried by the window captions (a display name
  // would be appended to every caption by the window system).
  setOrganizationName(QStringLiteral("Lumora"));
  setApplicationName(QStringLiteral("Lumora"));
  InitResources();
  setWindowIcon(QIcon(QStringLiteral(":/lumora/icon.png")));
  errorBox = [](const QString &message) { ShowErrorBox(activeWindow(), message); };
}

bool LumoraApplication::notify(QObject *receiver, QEvent *event) {
  // The last resort: Lumora's handlers catch their own failures (guarded.h), so only a failure
  // from a place without a guard still arrives here.
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception &error) {
    ReportFailure(QString::fromUtf8(error.what()));
  } catch (...) {
    ReportFailure(QStringLiteral("An unexpected error occurred."));
  }
  return false;
}

void LumoraApplication::ReportFailure(const QString &message) {
  // A failure while the box itself is up would stack boxes without end; it is dropped.
  if (reporting_ || !errorBox) {
    return;
  }
  reporting_ = true;
  try {
    errorBox(message);
  } catch (...) {
    // The box is the last resort: nothing is left to report a failure of the box to.
  }
  reporting_ = false;
}

} // namespace lumora
