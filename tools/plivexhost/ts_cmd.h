// plivexhost ts: a transport stream played out of an ASI card's output into its cabled input,
// through the card SDK's facade in the tool.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tools/plivexhost/command.h"

namespace plivexhost {

std::unique_ptr<Command> ts_command();

// Offers `write` `count` packets of `size` bytes from packet `next` of `stream` on, null packets
// after its end; the packets it took: all of them, or none when `write` refused them (the caller
// offers them again).
uint32_t offer_packets(const std::vector<uint8_t>& stream, uint32_t size, uint32_t next, uint32_t count,
                       const std::function<bool(const uint8_t*, uint32_t)>& write);

// The index of the first of `played`'s packets of `size` bytes that `captured` does not hold, as
// played, in its place; -1 when every one came back. What was captured after them does not count.
int64_t first_differing_packet(const std::vector<uint8_t>& played, const std::vector<uint8_t>& captured,
                               uint32_t size);

}  // namespace plivexhost
