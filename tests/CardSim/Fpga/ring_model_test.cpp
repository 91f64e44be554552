// The capture ring model against a card clock that has moved past a period end whose hardware
// event has not run yet, as on a loaded machine.
#include "CardSim/Fpga/RingModel.h"

#include <gtest/gtest.h>

#include <mutex>

#include "CardSim/Bus/CardMemory.h"
#include "CardSim/Fpga/RegisterFile.h"
#include "Platform/Kernel/kernel_sim.h"

namespace {

using cardsim::RingModel;

constexpr int64_t kPeriod = 200000;  // 720p50
constexpr uint32_t kControl = 0x5000, kStatus = 0x5004, kStampLow = 0x5010, kAddresses = 0x5050;
constexpr uint32_t kEnable = 1u << 0, kAdvance = 1u << 7, kLoad = 1u << 28;
constexpr uint32_t kEmpty = 1u << 30, kFull = 1u << 31;
constexpr uint32_t kFrameBytes = 1280 * 720 * 2;

TEST(RingModel, AnEnableWriteTakesThePeriodsThatEndedBeforeIt) {
  struct Case {
    const char* name;
    bool drained;  // the driver emptied the ring before the late period
    uint32_t dropped;  // by the ring, the late period's frame included
    uint32_t held;     // frames in the ring after the stop
  } cases[] = {
      {"full ring: the late period's frame is dropped and counted", false, 3, 8},
      {"ring with room: the late period's frame is in the ring", true, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cardsim::RegisterFile regs;
    cardsim::CardMemory memory(uint64_t(RingModel::kBuffers) * kFrameBytes);
    std::mutex lock;
    int64_t ahead = 0;  // how far the card clock runs ahead of the model's events
    const int64_t epoch = kernelsim::now();
    RingModel rings(regs, memory, lock, [&] { return kernelsim::now() - epoch + ahead; }, RingModel::Layout::A7);
    ASSERT_TRUE(rings.SetMode(0, 14));
    rings.SetInput(0, true);
    auto write = [&](uint32_t reg, uint32_t value) {
      std::lock_guard<std::mutex> g(lock);
      regs.Write(reg, value, kernelsim::now());
    };
    auto read = [&](uint32_t reg) {
      std::lock_guard<std::mutex> g(lock);
      return regs.Read(reg, kernelsim::now());
    };
    for (uint32_t n = 0; n < RingModel::kBuffers; n++) write(kAddresses + 4 * n, n * kFrameBytes);
    write(kControl, kLoad);
    write(kControl, kEnable);
    // Ten periods: eight frames fill the ring, two are dropped.
    kernelsim::advance(10 * kPeriod + kPeriod / 2);
    ASSERT_EQ(rings.Taken(0, true), 10u);
    ASSERT_EQ(rings.Dropped(0, true), 2u);
    if (c.drained)
      for (uint32_t n = 0; n < RingModel::kBuffers; n++) {
        write(kControl, kEnable | kAdvance);
        write(kControl, kEnable);
      }
    // The eleventh period has ended on the card's clock; its event has not run.
    ahead = kPeriod;
    write(kControl, 0);
    EXPECT_EQ(rings.Taken(0, true), 11u) << "the frame of the period that ended before the stop";
    EXPECT_EQ(rings.Dropped(0, true), c.dropped);
    const uint32_t status = read(kStatus);
    const uint32_t held = status & kFull ? 8 : status & kEmpty ? 0 : ((status & 7) - (status >> 8 & 7)) & 7;
    EXPECT_EQ(held, c.held) << std::hex << status;
    if (c.drained) {
      const uint32_t w = (status & 7) == 0 ? 7 : (status & 7) - 1;
      EXPECT_EQ(int64_t(read(kStampLow + 4 * w)) * 100, 11 * kPeriod) << "stamped at the period's end";
    }
  }
}

}  // namespace
