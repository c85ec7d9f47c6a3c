// The application object of the window tests, created before any widget; settings go to Qt's
// test location so that the user's own preferences stay untouched.
#include "gui_support.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

namespace lumora::testing {

namespace {

int argc = 1;
char programName[] = "test_gui";
char *argv[] = {programName, nullptr};

class GuiEnvironment : public ::testing::Environment {
public:
  void SetUp() override { App(); }
};

[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace

LumoraApplication &App() {
  static LumoraApplication *app = [] {
    QStandardPaths::setTestModeEnabled(true);
    auto *created = new LumoraApplication(argc, argv);
    // An escaped failure must not block a test on a modal box.
    created->errorBox = [](const QString &message) {
      ADD_FAILURE() << "error box: " << message.toStdString();
    };
    return created;
  }();
  return *app;
}

} // namespace lumora::testing
