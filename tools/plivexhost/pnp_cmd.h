// plivexhost pnp: adds one device, starts it, stops it and removes it.
#pragma once

#include <memory>

#include "tools/plivexhost/command.h"

namespace plivexhost {

std::unique_ptr<Command> pnp_command();

}  // namespace plivexhost
