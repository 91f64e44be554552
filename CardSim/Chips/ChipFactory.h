// The chip factory: one table from a chip row to its model, built and attached to what the card
// offers (`ChipWiring`).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "CardSim/Bus/I2cBus.h"
#include "CardSim/Bus/SpiRegisterChip.h"
#include "CardSim/Chips/ChipRow.h"
#include "CardSim/Signal/InputKind.h"
#include "CardSim/Signal/SignalSource.h"

namespace cardsim {

// What a card offers the chips of its rows; an empty member: the card has none.
struct ChipWiring {
  I2cBus* i2c[2] = {};
  std::function<void(SpiRegisterChip*)> attach_spi;
  std::function<const SignalSource*(uint32_t source)> source;
  // The source of the board's input of a kind; null for none.
  std::function<const SignalSource*(InputKind kind)> input;
  std::function<int64_t()> clock;
};

// The row's model, attached to its bus and pointed at its input's source; null when the card has
// no such bus or the model does not answer at the row's address.
std::shared_ptr<void> BuildChip(const ChipRow& row, const ChipWiring& wiring);

}  // namespace cardsim
