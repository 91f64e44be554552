// plivexhost flash: a user-mode firmware tool. It programs, verifies or reads the configuration
// flash of a simulated card with the card SDK's flash programmer, whose register accesses go to
// the loaded driver as side-device register requests (commands 1 and 2), on the virtual clock.
#pragma once

#include <memory>

#include "tools/plivexhost/command.h"

namespace plivexhost {

std::unique_ptr<Command> flash_command();

}  // namespace plivexhost
