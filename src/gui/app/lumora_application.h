// The application object: title, icon, and the one error box for failures of event handlers,
// after which the application goes on. Handlers report their own failures through it (see
// guarded.h); notify catches only what would otherwise still escape.
#pragma once

#include <QApplication>
#include <QString>

#include <functional>

namespace lumora {

class LumoraApplication : public QApplication {
  Q_OBJECT
public:
  LumoraApplication(int &argc, char **argv);

  bool notify(QObject *receiver, QEvent *event) override;

  // Shows the message of a failed handler; the application-wide error box by default.
  std::function<void(const QString &message)> errorBox;

  // Shows `message` through errorBox, unless a box is up already.
  void ReportFailure(const QString &message);

private:
  bool reporting_ = false;
};

} // namespace lumora
