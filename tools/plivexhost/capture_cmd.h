// plivexhost capture: runs the capture pins of a simulated card's channel 0 (or, with --channels
// all, of every channel the driver shows) as a capture application would, and writes what they
// deliver to files.
#pragma once

#include <memory>

#include "tools/plivexhost/command.h"

namespace plivexhost {

// Adds one device, starts it, captures as its options ask (see its usage text) and removes the
// device again.
std::unique_ptr<Command> capture_command();

}  // namespace plivexhost
