// The application object of the window tests, created before any widget. Settings go to Qt's
// test location under a home folder of this process's own (on Windows to a registry key of the
// process's own), so that the user's preferences stay untouched and test processes running side
// by side do not share a settings store.
#include "gui_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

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

const PreferenceStore &TestPreferences() {
#ifdef _WIN32
  // The registry is not redirected by Qt's test mode: the preferences go to a key of this
  // process's own, removed at exit.
  static const PreferenceStore store = [] {
    static const QString key =
        QStringLiteral("Software\\Lumora Tests\\%1").arg(GetCurrentProcessId());
    std::atexit(
        [] { RegDeleteTreeW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t *>(key.utf16())); });
    return PreferenceStore(key);
  }();
#else
  static const PreferenceStore store{};
#endif
  return store;
}

LumoraApplication &App() {
  static LumoraApplication *app = [] {
#ifndef _WIN32
    static std::string home =
        (std::filesystem::temp_directory_path() / "lumora-gui-home-XXXXXX").string();
    if (mkdtemp(home.data()) != nullptr) {
      setenv("HOME", home.c_str(), 1);
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
      });
    }
#endif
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
