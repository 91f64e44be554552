// plivexhost side: starts one card and talks to its side control device the way a register tool
// does: opens "\\.\zEv6000_v100-N" and sends it the device's control requests.
//
//   side [--index N] version           the driver's version of the side device
//   side [--index N] read OFFSET       a register (or pseudo-register) value
//   side [--index N] write OFFSET VALUE
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Ks/ks.h"
#include "tools/plivexhost/command.h"

namespace plivexhost {

extern const char kSideSummary[];

// Adds a device for the card the host was asked for; the caller removes it.
using AddCard = std::function<NTSTATUS(PDRIVER_OBJECT driver, PKSDEVICE* device)>;

// 0 on success, 2 for bad arguments, 1 when the card or the request failed.
int run_side(PDRIVER_OBJECT driver, const AddCard& add, const std::vector<std::string>& args, FILE* out = stdout);

// The command on the simulated card of the run (--card, --fault).
std::unique_ptr<Command> side_command();

}  // namespace plivexhost
