// plivexhost list: starts one card and prints every filter factory of it, each filter's pins and
// each pin's data ranges (format, frame size, frame interval range, bit rate), the way
// `v4l2-ctl --list-formats-ext` lists a video device.
#pragma once

#include <memory>

#include "tools/plivexhost/command.h"

namespace plivexhost {

std::unique_ptr<Command> list_command();

}  // namespace plivexhost
