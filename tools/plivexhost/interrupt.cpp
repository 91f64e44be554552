#include "tools/plivexhost/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace plivexhost {
namespace {

volatile std::sig_atomic_t g_signal = 0;
struct sigaction g_old_int, g_old_term;

// Only async-signal-safe calls: the first signal is noted for the run loop, a second one ends the
// program.
void on_signal(int signal) {
  if (g_signal != 0) {
    static const char kLine[] = "plivexhost: stopped at once by a second signal; the files are left as they are\n";
    if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
    }
    _exit(128 + signal);
  }
  g_signal = signal;
}

}  // namespace

InterruptScope::InterruptScope() {
  g_signal = 0;
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // A system call the signal comes in is taken up again: only the run loop answers it.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &g_old_int);
  sigaction(SIGTERM, &action, &g_old_term);
}

InterruptScope::~InterruptScope() {
  sigaction(SIGINT, &g_old_int, nullptr);
  sigaction(SIGTERM, &g_old_term, nullptr);
}

int interrupt_signal() { return g_signal; }

const char* interrupt_name() { return g_signal == SIGTERM ? "SIGTERM" : "SIGINT"; }

int interrupted_exit_code() { return 128 + g_signal; }

}  // namespace plivexhost
