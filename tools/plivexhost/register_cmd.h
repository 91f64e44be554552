// plivexhost register [--unregister]: runs the plug-in's registration (and removal) on the host's
// hive and prints each entry point's HRESULT and the hive as a .reg file after it.
#pragma once

#include <memory>

#include "tools/plivexhost/command.h"

namespace plivexhost {

std::unique_ptr<Command> register_command();

}  // namespace plivexhost
