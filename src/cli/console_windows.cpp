// The console on Windows (see console.h): the arguments come from the UTF-16 command line, the
// console is switched to UTF-8 for the run, and the stop requests are console control events.
#include "cli/console.h"

#include "common/utf16_windows.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

namespace lumora::cli {

namespace {

// The first stop request, as the Linux signal it stands for. Set by the control handler, which
// the system runs on a thread of its own.
std::atomic<int> caughtSignal{0};
constexpr int kConsoleClosed = 1; // SIGHUP on Linux: the terminal went away

// What StartConsole changed on the console, put back at the end.
UINT savedOutputCodePage = 0;
DWORD savedErrorMode = 0;
bool errorModeChanged = false;
bool escapesShown = false; // the console of standard error interprets "\033[K"

bool IsConsole(DWORD stream, DWORD *mode = nullptr) {
  DWORD ignored = 0;
  return GetConsoleMode(GetStdHandle(stream), mode != nullptr ? mode : &ignored) != 0;
}

void RestoreConsole() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (savedOutputCodePage != 0) {
    SetConsoleOutputCP(savedOutputCodePage);
  }
  if (errorModeChanged) {
    SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), savedErrorMode);
  }
}

// A stream on the console writes its bytes unchanged (binary mode: in text mode the C runtime
// may convert them from the ANSI code page itself) and whole lines at a time (full buffering,
// flushed at the end of every line), so that the console never gets a character split across
// two writes. The console itself ends a line at "\n".
void WriteBytesToConsole(FILE *stream) {
  _setmode(_fileno(stream), _O_BINARY);
  std::setvbuf(stream, nullptr, _IOFBF, 1 << 14);
}

// The console shows the UTF-8 bytes of the log as text. Where standard output or error is
// redirected, the same UTF-8 bytes go there, with Windows line ends.
void UseUtf8Console() {
  const bool outConsole = IsConsole(STD_OUTPUT_HANDLE);
  DWORD errorMode = 0;
  const bool errConsole = IsConsole(STD_ERROR_HANDLE, &errorMode);
  if (!outConsole && !errConsole) {
    return;
  }
  savedOutputCodePage = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  if (outConsole) {
    WriteBytesToConsole(stdout);
  }
  if (errConsole) {
    WriteBytesToConsole(stderr);
    escapesShown = (errorMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (!escapesShown && SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE),
                                        errorMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
      savedErrorMode = errorMode;
      errorModeChanged = escapesShown = true;
    }
  }
  std::atexit(RestoreConsole);
}

int WindowColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0) {
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width > 0) {
      return width;
    }
  }
  return 80;
}

// Ctrl-C and Ctrl-Break request the stop and are handled; a second one is left to the system's
// handler, which ends the process at once. When the console closes (or the user logs off), the
// system ends the process as soon as the handler returns, so the handler waits instead: the run
// stops and the process exits on its own, ending this thread with it, within the few seconds
// that the system allows.
BOOL WINAPI OnControlEvent(DWORD event) {
  int none = 0;
  switch (event) {
  case CTRL_C_EVENT:
  case CTRL_BREAK_EVENT:
    return caughtSignal.compare_exchange_strong(none, SIGINT) ? TRUE : FALSE;
  case CTRL_CLOSE_EVENT:
  case CTRL_LOGOFF_EVENT:
  case CTRL_SHUTDOWN_EVENT:
    caughtSignal.compare_exchange_strong(none, kConsoleClosed);
    Sleep(INFINITE);
    return TRUE;
  default:
    return FALSE;
  }
}

} // namespace

std::vector<std::string> StartConsole(int, char **) {
  UseUtf8Console();
  // main's argv holds the arguments in the ANSI code page, which loses every character outside
  // it; the UTF-16 command line holds them all.
  std::vector<std::string> args;
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return args;
  }
  for (int i = 1; i < count; ++i) {
    args.push_back(Utf8(wide[i], wcslen(wide[i])));
  }
  LocalFree(wide);
  return args;
}

// Not _isatty, which is also true for the null device.
bool InputIsConsole() {
  return IsConsole(STD_INPUT_HANDLE);
}

bool ErrorIsConsole() {
  return IsConsole(STD_ERROR_HANDLE);
}

// The console input handle is signalled by any input event (a key, a click, the focus); after
// one the read waits for the line, and Ctrl-C ends that read.
bool WaitForInput() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  while (StopSignals::Caught() == 0) {
    const DWORD ready = WaitForSingleObject(input, 200);
    if (ready == WAIT_OBJECT_0 || ready == WAIT_FAILED) {
      return true; // a failure is left to the read to report
    }
  }
  return false;
}

// An older console without escape sequences gets the line blanked with spaces.
std::string ClearLineText(int columns) {
  if (escapesShown) {
    return "\r\033[K";
  }
  return "\r" + std::string(static_cast<std::size_t>(columns > 1 ? columns - 1 : 0), ' ') + "\r";
}

ConsoleWidth::ConsoleWidth() = default;

ConsoleWidth::~ConsoleWidth() = default;

// The console sends no signal on a resize; its window is asked instead.
bool ConsoleWidth::MayHaveChanged() const {
  return WindowColumns() != last_;
}

int ConsoleWidth::Columns() {
  last_ = WindowColumns();
  return last_;
}

StopSignals::StopSignals() {
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(OnControlEvent, FALSE);
}

int StopSignals::Caught() {
  return caughtSignal.load();
}

} // namespace lumora::cli
