// plivexhost pages: opens the capture filter's property pages the way a capture application does
// (through the KS proxy, in a property frame) and prints what each page shows; acts on controls
// as a user would, applies and waits on the sheet's message loop.
#pragma once

#include <memory>

#include "tools/plivexhost/command.h"

namespace plivexhost {

std::unique_ptr<Command> pages_command();

}  // namespace plivexhost
