#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CardSim/Jtag/JtagChain.h"
#include "CardSim/Jtag/JtagLineDecoder.h"

using cardsim::JtagChain;

namespace {

// Test-Logic-Reset, then to Shift-IR or Shift-DR from Run-Test/Idle.
void to_shift(JtagChain& chain, bool ir) {
  for (int i = 0; i < 5; i++) chain.clock(true, false);
  chain.clock(false, false);
  chain.clock(true, false);
  if (ir) chain.clock(true, false);
  chain.clock(false, false);
  chain.clock(false, false);
}

uint64_t shift(JtagChain& chain, uint64_t in, int bits) {
  uint64_t out = 0;
  for (int i = 0; i < bits; i++)
    if (chain.clock(i == bits - 1, (in >> i) & 1)) out |= 1ull << i;
  return out;
}

}  // namespace

TEST(JtagChain, ResetSelectsIdcodeAndIrCapturesOneZero) {
  JtagChain chain({{0x12345679, 4, 8}, {0x0ABCDEF1, 6, 8}});
  to_shift(chain, false);
  EXPECT_EQ(chain.state(), 4);
  EXPECT_EQ(shift(chain, 0, 64), 0x12345679ull << 32 | 0x0ABCDEF1);
  to_shift(chain, true);
  EXPECT_EQ(chain.state(), 11);
  // Captured ...01 of each IR (device 1 nearest TDO comes out first), then all ones to BYPASS.
  EXPECT_EQ(shift(chain, 0x3FF, 10), 0x1ull | 0x1ull << 6);
  chain.clock(true, false);   // Update-IR
  chain.clock(true, false);   // Select-DR
  chain.clock(false, false);  // Capture-DR
  chain.clock(false, false);  // Shift-DR
  EXPECT_EQ(chain.instruction(0), 0xFu);
  // BYPASS on both: two bits of delay, the first two captured as 0.
  EXPECT_EQ(shift(chain, 0b1011, 6), 0b101100u);
}

TEST(JtagChain, FaultsAndTheLineDecoder) {
  JtagChain chain({{0x11111111, 4, 8}});
  cardsim::JtagLineDecoder decoder(&chain);
  // TMS high, TCK rising five times: Test-Logic-Reset.
  for (int i = 0; i < 5; i++) {
    decoder.mmio_write(4 * (0x13AC | cardsim::JtagLineDecoder::kTck), 0);
    decoder.mmio_write(4 * 0x13AC, 0);
  }
  EXPECT_EQ(chain.rising_edges(), 5u);
  EXPECT_EQ(chain.state(), 0);
  chain.set_stuck_tdo(1);
  EXPECT_EQ(decoder.bridge_register(0x6C), 1u << 17);
  EXPECT_EQ(decoder.bridge_register(0x68), 0u);
  chain.set_stuck_tdo(-1);
  chain.flip_config_bit(0, 3);
  EXPECT_EQ(chain.config(0), std::vector<uint8_t>{0x08});
  chain.set_absent(0, true);
  to_shift(chain, false);
  EXPECT_EQ(shift(chain, 0xA5, 8), 0u);  // nothing drives TDO
}
