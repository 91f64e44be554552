// plivexhost cg: plays numbered graphics-overlay (CG) frames out of a CG card through the card SDK
// opened in the tool, and reports which frames the card's overlay output showed.
#pragma once

#include <memory>

#include "tools/plivexhost/command.h"

namespace plivexhost {

std::unique_ptr<Command> cg_command();

}  // namespace plivexhost
