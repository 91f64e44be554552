// plivexhost ts: a transport stream played out of an ASI card's output into its cabled input,
// through the card SDK's facade in the tool.
#pragma once

#include <memory>

#include "tools/plivexhost/command.h"

namespace plivexhost {

std::unique_ptr<Command> ts_command();

}  // namespace plivexhost
