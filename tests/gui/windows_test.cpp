// The windows' Windows side: the answer to the shell's AutoPlay query (needs the Windows platform,
// run by scripts/windows-gui-test.sh on a display; skipped offscreen) and the preferences in the
// registry, read and written through the registry functions themselves. Linux has neither.
#ifdef _WIN32

#include "gui_support.h"
#include "wizard/directory_edit.h"

#include <QGuiApplication>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

namespace lumora::testing {
namespace {

// Sends the shell's AutoPlay question to real native windows. Other Qt platforms have no window
// handle that could receive it, so the tests are skipped there.
class AutoPlayQuery : public ::testing::Test {
protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("windows")) {
      GTEST_SKIP() << "needs the Windows platform on a display (scripts/windows-gui-test.sh)";
    }
  }
  // SendMessageW waits until the window has handled the message and returns its answer: 1 cancels
  // AutoPlay, 0 lets it go on.
  static LRESULT Query(const QWidget &window) {
    const UINT id = RegisterWindowMessageW(L"QueryCancelAutoPlay");
    return SendMessageW(reinterpret_cast<HWND>(window.winId()), id, 0, 0);
  }
};

TEST_F(AutoPlayQuery, TheMainWindowAnswersOneAndArmsOneCheck) {
  Windows windows;
  MainWindow &form = *windows.main;
  form.show();
  QCoreApplication::processEvents();
  // The identifier is the one any other program gets for the name, as the shell does.
  EXPECT_EQ(form.DriveChecks().AutoPlayMessageId(), RegisterWindowMessageW(L"QueryCancelAutoPlay"));
  auto *armTimer = form.findChild<QTimer *>(QStringLiteral("driveCheckArmTimer"));
  ASSERT_NE(armTimer, nullptr);
  // Checked before the query, so that the active timer afterwards can only come from answering it.
  EXPECT_FALSE(armTimer->isActive());
  EXPECT_EQ(Query(form), 1);
  EXPECT_TRUE(armTimer->isActive());
  // Other messages still reach the window.
  EXPECT_NE(SendMessageW(reinterpret_cast<HWND>(form.winId()), WM_GETDLGCODE, 0, 0), 1);
  // Keeps the armed drive check from firing after the test.
  armTimer->stop();
}

TEST_F(AutoPlayQuery, OtherWindowsOfLumoraLeaveAutoPlayAlone) {
  Windows windows;
  windows.main->show();
  ImportWizard &wizard = *windows.wizard;
  TempFolder card;
  wizard.Prepare(card.Path());
  wizard.show();
  // The scan reads the card's folder, and `card` is destroyed before `windows`, so the scan has to
  // be over before the test ends.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !wizard.Scanning(); }));
  EXPECT_EQ(Query(wizard), 0);
  // The query to the wizard must not reach the main window's drive check either.
  EXPECT_FALSE(windows.main->findChild<QTimer *>(QStringLiteral("driveCheckArmTimer"))->isActive());
  wizard.hide();
}

// The store's key below HKEY_CURRENT_USER as a wide string.
std::wstring KeyName(const QString &subKey = TestPreferences().Key()) {
  return subKey.toStdWString();
}

// Opens the key for reading and never creates it, so the check cannot bring about what it tests
// for. Any failure to open counts as absent.
bool KeyExists(const QString &subKey = TestPreferences().Key()) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyName(subKey).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// The data as stored, without conversion; for a string that means UTF-16 bytes including the final
// zero.
struct RegistryValue {
  DWORD type = REG_NONE;
  std::string bytes;
};

// Asks for the size first, then reads into a buffer of that size. A missing value gives nullopt,
// which keeps it apart from an empty one.
std::optional<RegistryValue> ReadValue(const wchar_t *name) {
  DWORD type = 0;
  DWORD size = 0;
  // Every type is accepted and environment strings stay unexpanded, so the tests see the type and
  // the text that were really written.
  if (RegGetValueW(HKEY_CURRENT_USER, KeyName().c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type,
                   nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::string bytes(size, '\0');
  if (RegGetValueW(HKEY_CURRENT_USER, KeyName().c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type,
                   bytes.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The first call may report more room than the data needs; the second sets the true byte count.
  bytes.resize(size);
  return RegistryValue{type, bytes};
}

// Returns void because ASSERT_EQ leaves the function with a plain return. The size is in bytes
// and, for a string, includes the final zero.
void WriteValue(const wchar_t *name, DWORD type, const void *data, DWORD size) {
  HKEY key = nullptr;
  // Opens the key or creates it, so this also works right after a test has deleted the key.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, KeyName().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), size),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

using RegistryPreferences = WizardTest;

TEST_F(RegistryPreferences, StartWritesADwordAndAStringDirectlyUnderTheKey) {
  TempFolder source;
  TempFolder target;
  OpenAndScan(source.Path());
  Control<QSpinBox>("intervalBox")->setValue(25);
  const std::string destination = target / "Pictures";
  // The blank in front and the tab behind must be gone from the stored value, which is compared
  // with the bare destination below.
  Control<DirectoryEdit>("destinationField")
      ->setText(QStringLiteral(" ") + QString::fromStdString(destination) + QStringLiteral("\t"));
  wizard().StorePreferences();

  const std::optional<RegistryValue> interval = ReadValue(L"SDInterval");
  ASSERT_TRUE(interval);
  EXPECT_EQ(interval->type, static_cast<DWORD>(REG_DWORD));
  ASSERT_EQ(interval->bytes.size(), sizeof(DWORD));
  DWORD minutes = 0;
  // Copied because a character buffer cannot simply be read as a DWORD.
  std::memcpy(&minutes, interval->bytes.data(), sizeof minutes);
  EXPECT_EQ(minutes, 25u);

  const std::optional<RegistryValue> folder = ReadValue(L"SDDefault");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->type, static_cast<DWORD>(REG_SZ));
  // Bytes to characters: a path of 4 characters is stored as 10 bytes, and 10 / 2 - 1 gives 4
  // again.
  const std::wstring text(reinterpret_cast<const wchar_t *>(folder->bytes.data()),
                          folder->bytes.size() / sizeof(wchar_t) - 1); // without the final zero
  EXPECT_EQ(QString::fromStdWString(text).toStdString(), destination);
  // No sub-key of the application's name below the key.
  EXPECT_FALSE(KeyExists(TestPreferences().Key() + QStringLiteral("\\Lumora")));
}

TEST_F(RegistryPreferences, OpeningTheWizardCreatesNoKey) {
  // The result is not checked, since the key may be absent already; the next line makes sure that
  // it is gone.
  RegDeleteTreeW(HKEY_CURRENT_USER, KeyName().c_str());
  ASSERT_FALSE(KeyExists());
  TempFolder source;
  OpenAndScan(source.Path());
  // With nothing stored, the wizard falls back to 60 minutes and an empty destination.
  EXPECT_EQ(Control<QSpinBox>("intervalBox")->value(), 60);
  EXPECT_TRUE(Control<DirectoryEdit>("destinationField")->text().isEmpty());
  EXPECT_FALSE(KeyExists());
}

TEST_F(RegistryPreferences, ValuesWrittenByOtherProgramsAreReadByTheirType) {
  struct Case {
    const char *what;
    DWORD type;
    std::wstring text; // for REG_SZ
    DWORD number;      // for REG_DWORD
    int interval;
  };
  // A DWORD of 45 is taken as it is, 999 is cut to the maximum of 360, the text "12" is read as a
  // number, and "soon" falls back to the default of 60.
  const Case cases[] = {
      {"a DWORD", REG_DWORD, L"", 45, 45},
      {"a DWORD above the range", REG_DWORD, L"", 999, 360},
      {"a number as text", REG_SZ, L"12", 0, 12},
      {"other text", REG_SZ, L"soon", 0, 60},
  };
  for (const Case &c : cases) {
    // Each case starts without a key, so no value of the case before remains.
    RegDeleteTreeW(HKEY_CURRENT_USER, KeyName().c_str());
    if (c.type == REG_DWORD) {
      WriteValue(L"SDInterval", REG_DWORD, &c.number, sizeof c.number);
    } else {
      // The length counts the final zero: "12" is 3 characters, or 6 bytes.
      WriteValue(L"SDInterval", REG_SZ, c.text.c_str(),
                 static_cast<DWORD>((c.text.size() + 1) * sizeof(wchar_t)));
    }
    // The accented letters show that the text passes through as UTF-16 and not through a narrower
    // code page.
    const std::wstring folder = L"D:\\Fotos \u00e9t\u00e9";
    WriteValue(L"SDDefault", REG_SZ, folder.c_str(),
               static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    // None of the cases expects 100, so the box must really be set by RestorePreferences(), even
    // where the stored text is unusable and the default applies.
    Control<QSpinBox>("intervalBox")->setValue(100);
    wizard().RestorePreferences();
    EXPECT_EQ(Control<QSpinBox>("intervalBox")->value(), c.interval) << c.what;
    EXPECT_EQ(Control<DirectoryEdit>("destinationField")->text(), QString::fromStdWString(folder))
        << c.what;
  }
}

} // namespace
} // namespace lumora::testing

#endif
