// plivexhost capture: runs the capture pin of "VUZI_VIDEO" on a simulated card, as a capture
// application would, and writes what it delivers to files.
#pragma once

#include <string>
#include <vector>

#include "Platform/Ks/ks.h"

namespace plivexhost {

// One line for the command list.
extern const char kCaptureSummary[];

// Adds one device to `driver`, starts it, captures as `args` ask (see the usage text) and
// removes the device again. 0 on success, 2 for a bad option, 1 when the capture fails.
int run_capture(PDRIVER_OBJECT driver, const std::vector<std::string>& args);

}  // namespace plivexhost
