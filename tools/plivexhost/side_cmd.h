// plivexhost side: starts one card and talks to its side control device the way a register tool
// does: opens "\\.\zEv6000_v100-N" and sends it the device's control requests.
//
//   side [--index N] version           the driver's version of the side device
//   side [--index N] read OFFSET       a register (or pseudo-register) value
//   side [--index N] write OFFSET VALUE
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/plivexhost/command.h"

namespace plivexhost {

struct SideRequest {
  uint32_t index = 0;  // N of "\\.\zEv6000_v100-N"
  uint32_t command = 0;
  uint32_t address = 0;
  uint32_t value = 0;
};

// Reads the command's arguments into *request.
Parse parse_side_request(const std::vector<std::string>& args, SideRequest* request, std::string* error);
// Opens the side device, sends the request and prints the answer of a read or version request
// to `out`: 0, or 1 with the reason on stderr.
int send_side_request(const SideRequest& request, FILE* out);

std::unique_ptr<Command> side_command();

}  // namespace plivexhost
