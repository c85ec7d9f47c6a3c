// What lumora-cli needs of the terminal or console it runs in, one file per system
// (console_posix.cpp, console_windows.cpp): the arguments as UTF-8, the standard streams, the
// width of the terminal the progress bar is drawn on, the wait for an answer on standard input,
// and the stop requests (signals on Linux, console control events on Windows).
#pragma once

#include <string>
#include <vector>

namespace lumora::cli {

// Readies the standard streams for the run (a write to a closed pipe fails instead of ending the
// process; on Windows the console shows UTF-8) and returns the arguments after the program's
// name, as UTF-8 whatever the system passed them as.
std::vector<std::string> StartConsole(int argc, char **argv);

// Standard input is a terminal (a console on Windows) that a question can be asked on; not a
// file, a pipe or the null device.
bool InputIsConsole();

// Standard error is a terminal (a console on Windows) that a progress bar can be drawn on.
bool ErrorIsConsole();

// Waits until standard input has something to read (or its end); false when a stop request came
// first.
bool WaitForInput();

// The text that moves to the start of the bar's line and blanks it, for a terminal `columns`
// wide.
std::string ClearLineText(int columns);

// The width of the terminal standard error is on, watched while this lives.
class ConsoleWidth {
public:
  ConsoleWidth();
  ~ConsoleWidth();
  ConsoleWidth(const ConsoleWidth &) = delete;
  ConsoleWidth &operator=(const ConsoleWidth &) = delete;

  // The terminal may have been resized since Columns() was last called.
  bool MayHaveChanged() const;
  // The width in columns; 80 when it cannot be read.
  int Columns();

private:
  int last_ = 0;
};

// While it lives, a stop request ends the run the way the "Cancel" button does: the picture at
// hand is completed, its outputs are cleaned up and the PDF is closed, and no ZIP is written.
// On Linux the requests are SIGINT, SIGTERM and SIGHUP; on Windows Ctrl-C and Ctrl-Break (taken
// as SIGINT) and the console's closing, logoff and shutdown (taken as SIGHUP). A second Ctrl-C
// ends the process at once; that is safe because every output file is written under a hidden
// temporary name and renamed into place. A request that whoever started us ignores stays
// ignored.
class StopSignals {
public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

  // The signal number of the first stop request (as above on Windows); 0 if none came.
  static int Caught();
};

// The exit status of a cancelled run: 128 + the stop signal, or 130 as for Ctrl-C when the run
// was cancelled because standard output went away.
int CancelledExitStatus();

} // namespace lumora::cli
