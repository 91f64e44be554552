// SIGINT and SIGTERM during a command that stops on them (capture, play). The handler only notes
// the signal; the command's run loop looks at it, stops its pins as an early stop does, finishes
// its files, says what they hold and returns exit_code_after(). A second signal ends the program
// at once, its files as they are.
#pragma once

namespace plivexhost {

// Installs the handlers of SIGINT and SIGTERM for its lifetime (the signal noted so far is
// cleared); the program's own handlers come back after it.
class InterruptScope {
 public:
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;
};

// The signal caught in the scope (0: none).
int interrupt_signal();
// "SIGINT" or "SIGTERM" for the signal caught.
const char* interrupt_name();
// The exit code of a run the signal stopped, as shells give a program the signal ended: 128 + its
// number (130 for SIGINT, 143 for SIGTERM).
int interrupted_exit_code();

}  // namespace plivexhost
