// plivexhost cards: the catalogue of simulated cards and their faults.
#pragma once

#include <memory>

#include "tools/plivexhost/command.h"

namespace plivexhost {
std::unique_ptr<Command> cards_command();
}
