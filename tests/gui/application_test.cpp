// The application object: a failure that escapes an event handler reaches the error box once and
// the application goes on.
#include "common/errors.h"
#include "gui_support.h"

#include <QEvent>
#include <gtest/gtest.h>

namespace lumora::testing {
namespace {

class FailingObject : public QObject {
public:
  bool event(QEvent *e) override {
    if (e->type() == QEvent::User) {
      throw LumoraError("Not a valid drive ID");
    }
    return QObject::event(e);
  }
};

TEST(Application, EscapedFailureReachesTheErrorBoxAndEventsGoOn) {
  LumoraApplication &app = App();
  QStringList shown;
  const auto previous = app.errorBox;
  app.errorBox = [&shown](const QString &message) { shown << message; };

  FailingObject object;
  QEvent failing(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&object, &failing));
  EXPECT_EQ(shown, QStringList({"Not a valid drive ID"}));

  QEvent ordinary(QEvent::Type(QEvent::User + 1));
  QCoreApplication::sendEvent(&object, &ordinary);
  EXPECT_EQ(shown.size(), 1);
  app.errorBox = previous;
}

} // namespace
} // namespace lumora::testing
