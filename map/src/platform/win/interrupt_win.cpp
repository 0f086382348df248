#include <windows.h>

#include <csignal>

#include "platform/interrupt.h"

namespace vmap {
namespace {

// Windows calls the console handler on a thread of its own, so it may do
// what the signal thread does on Linux. Ctrl+C counts as SIGINT, Ctrl+Break
// as SIGBREAK; closing the console window, logging off or shutting down as
// SIGTERM.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      RecordStop(SIGINT);
      return TRUE;
    case CTRL_BREAK_EVENT:
      RecordStop(SIGBREAK);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RecordStop(SIGTERM);
      // Returning would end the process at once, before the build has
      // removed its temporary folder: this thread waits instead, and the
      // process ends when the build's cleanup returns from main (or when
      // Windows' own grace period runs out).
      Sleep(INFINITE);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

void StartSignalThread() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "Ctrl+C";
    case SIGBREAK:
      return "Ctrl+Break";
    case SIGTERM:
      return "closing the console";
  }
  return "a signal";
}

}  // namespace vmap
