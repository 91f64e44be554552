// The capture ring model against a card clock that has moved past a period end whose hardware
// event has not run yet, as on a loaded machine.
#include "CardSim/Fpga/RingModel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "CardSim/Bus/CardMemory.h"
#include "CardSim/Fpga/RegisterFile.h"
#include "CardSim/Signal/SignalSource.h"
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

// A buffer's first frame (and the first after a change of size) paints the whole background: the
// hardware event paints it without the card's lock, so that a register access meanwhile waits for
// nothing, and only the picture over it is drawn under the lock. The buffer ends as drawing it in
// place leaves it, and the bytes around it stay.
TEST(RingModel, AFrameBackgroundIsPaintedWithTheCardLockFree) {
  constexpr uint32_t k1080p60 = 44;
  constexpr int64_t kFramePeriod = 10000000 / 60;
  constexpr uint32_t kSize = 0x5008;  // capture size: width << 16 | height, 0: the source's
  struct Case {
    const char* name;
    uint32_t bits;
    uint64_t base;  // card address of buffer 0
    uint32_t width, height;  // capture size (0: the source's)
  } cases[] = {
      {"32 bits, buffers on page boundaries", 32, 0, 0, 0},
      {"16 bits, buffers across page boundaries", 16, 1000, 0, 0},
      {"NV12, a programmed size", 12, 4104, 1280, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cardsim::SignalSource reference_source;
    ASSERT_TRUE(reference_source.SetMode(k1080p60));
    reference_source.SetBits(c.bits);
    const uint64_t frame_bytes = reference_source.Layout(c.width, c.height).Bytes();
    const uint64_t stride = frame_bytes + 3 * cardsim::CardMemory::kPage / 2;
    const uint64_t size = c.base + RingModel::kBuffers * stride;
    cardsim::RegisterFile regs;
    cardsim::CardMemory memory(size);
    std::mutex lock;
    const int64_t epoch = kernelsim::now();
    RingModel rings(regs, memory, lock, [&] { return kernelsim::now() - epoch; }, RingModel::Layout::A7);
    ASSERT_TRUE(rings.SetMode(0, k1080p60));
    rings.SetBits(0, c.bits);
    rings.SetInput(0, true);
    // What lies around buffer 0 stays.
    const uint64_t span = c.base + stride;
    ASSERT_TRUE(memory.Fill(0, 0x5A, span));
    auto write = [&](uint32_t reg, uint32_t value) {
      std::lock_guard<std::mutex> g(lock);
      regs.Write(reg, value, kernelsim::now());
    };
    for (uint32_t n = 0; n < RingModel::kBuffers; n++) write(kAddresses + 4 * n, uint32_t(c.base + n * stride));
    write(kSize, c.width << 16 | c.height);
    write(kControl, kLoad);
    write(kControl, kEnable);
    kernelsim::advance(kFramePeriod + kFramePeriod / 2);
    ASSERT_EQ(rings.Taken(0, true), 1u);
    EXPECT_LT(rings.PaintedUnderLock(), frame_bytes / 4) << "of a frame of " << frame_bytes << " bytes";
    // The same frame drawn in place.
    cardsim::CardMemory reference(size);
    ASSERT_TRUE(reference.Fill(0, 0x5A, span));
    reference_source.RenderVideo(reference, c.base, 1, c.width, c.height);
    std::vector<uint8_t> got(span), want(span);
    ASSERT_TRUE(memory.Read(0, got.data(), span));
    ASSERT_TRUE(reference.Read(0, want.data(), span));
    EXPECT_TRUE(got == want) << "buffer 0 differs from the frame drawn in place";
    // The next frame, into the next buffer, likewise.
    const uint64_t painted = rings.PaintedUnderLock();
    kernelsim::advance(kFramePeriod);
    ASSERT_EQ(rings.Taken(0, true), 2u);
    EXPECT_LT(rings.PaintedUnderLock() - painted, frame_bytes / 4);
  }
}

}  // namespace
