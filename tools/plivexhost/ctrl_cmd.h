// plivexhost ctrl: lists, reads and writes the controls of a card's capture filters (picture
// controls, card configuration, user configuration) the way `v4l2-ctl` does for a video device.
#pragma once

#include <memory>

#include "tools/plivexhost/command.h"

namespace plivexhost {

std::unique_ptr<Command> ctrl_command();

}  // namespace plivexhost
