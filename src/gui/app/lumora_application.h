// The application object: title, icon, and the one error box for any failure that escapes an
// event handler, after which the application goes on.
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

  // Shows the message of an escaped failure; the application-wide error box by default.
  std::function<void(const QString &message)> errorBox;

private:
  void Report(const QString &message);
  bool reporting_ = false;
};

} // namespace lumora
