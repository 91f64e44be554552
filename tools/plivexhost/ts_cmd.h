// plivexhost ts: a transport stream played out of an ASI card's output into its cabled input,
// through the card SDK's facade in the tool.
#pragma once

#include <memory>

#include "tools/plivexhost/command.h"

namespace plivexhost {

std::unique_ptr<Command> ts_command();

// The index of the first of `played`'s packets of `size` bytes that `captured` does not hold, as
// played, in its place; -1 when every one came back. What was captured after them does not count.
int64_t first_differing_packet(const std::vector<uint8_t>& played, const std::vector<uint8_t>& captured,
                               uint32_t size);

}  // namespace plivexhost
