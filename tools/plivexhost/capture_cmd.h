// plivexhost capture: runs the capture pin of "VUZI_VIDEO" on a simulated card, as a capture
// application would, and writes what it delivers to files.
#pragma once

#include <memory>

#include "tools/plivexhost/command.h"

namespace plivexhost {

// Adds one device, starts it, captures as its options ask (see its usage text) and removes the
// device again.
std::unique_ptr<Command> capture_command();

}  // namespace plivexhost
