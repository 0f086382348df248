#include "platform/interrupt.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace vmap {
namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void WaitForSignals() {
  const sigset_t set = StopSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    // Signals sent one right after the other are all pending by the time
    // this thread runs, and the system hands out the lowest number first
    // whatever the order they were sent in; of those, a termination counts
    // before a hang-up, and both before an interrupt from the terminal.
    sigset_t pending;
    if (sigpending(&pending) == 0) {
      for (const int preferred : {SIGTERM, SIGHUP, SIGINT}) {
        if (preferred == signal || sigismember(&pending, preferred) == 1) {
          signal = preferred;
          break;
        }
      }
    }
    RecordStop(signal);
  }
}

}  // namespace

void StartSignalThread() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // It lives as long as the process; nothing waits for it to end.
  std::thread(WaitForSignals).detach();
}

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "a signal";
}

}  // namespace vmap
