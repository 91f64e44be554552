// plivexhost jtag: plays an action of a Jam STAPL byte-code file on a simulated JTAG chain through
// the JTAG programmer's line calls and prints the player's outcome.
#pragma once

#include <memory>

#include "tools/plivexhost/command.h"

namespace plivexhost {

std::unique_ptr<Command> jtag_command();

}  // namespace plivexhost
