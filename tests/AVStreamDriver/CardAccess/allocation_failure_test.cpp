// A card's life through the driver (add, start with the card's open, video and audio pins run,
// pins closed, remove) with one failed pool allocation at each k of that life, on a bridge card
// behind the simulated bridge driver, on a Xilinx card and on an A7 card, each with its own card class: no life
// crashes, and none leaves a pool block, a mapping, an interrupt or a system thread behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "CardSim/Families/Plx/PlxBridgeDriver.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/capture_pins.h"
#include "tests/support/sim_card.h"

namespace {

constexpr int64_t kSecond = 10000000;

struct LifeRow {
  const char* row;
  bool bridge;  // behind the simulated bridge driver
  uint32_t width, height;
  int64_t period;
  int first_allocations;  // only the life's first allocations fail, one at a time (0: every one)
};

const LifeRow kRows[] = {
    {"px5000", true, 720, 576, 400000, 0},
    {"px6100", false, 1920, 1080, 400000, 0},
    // The card's open: its chips' set-up, the SDI receiver among them.
    {"0x7000", false, 1920, 1080, 400000, 80},
};

class AllocationFailure : public simcard::CardTest {
 protected:
  void TearDown() override {
    kernelsim::fail_allocations(0, 0);
    bridge_.reset();
    simcard::CardTest::TearDown();
  }

  // One life of a card of `row`; true when its open succeeded. Every step may fail.
  bool life(const LifeRow& row) {
    cardsim::Card& card = make_card(row.row);
    if (row.bridge) {
      if (!bridge_) {
        bridge_ = std::make_unique<cardsim::PlxBridgeDriver>();
        bridge_->Install();
      }
      bridge_->Add(card.BridgeChip());
    }
    PKSDEVICE d = nullptr;
    if (!NT_SUCCESS(kssim::add_device(driver_, &d, &card.Pci())) || !d) {
      if (row.bridge) bridge_->Remove(card.BridgeChip());
      cards_.pop_back();
      return false;
    }
    bool opened = false;
    if (NT_SUCCESS(kssim::start_device(d))) {
      CTolvaneAPI* t = card_access(d);
      uint32_t open = 0;
      opened = t && t->io_api && t->io_api->Io_CardIsOpened(&open) == 0 && open == 1;
      run_pins(d, row);
      kssim::stop_device(d);
    }
    kssim::remove_device(d);
    if (row.bridge) bridge_->Remove(card.BridgeChip());
    cards_.pop_back();
    return opened;
  }
  // Video and audio pins of the device's first channel, run for a few frames and closed.
  static void run_pins(PKSDEVICE d, const LifeRow& row) {
    ksgraph::Filter vf, af;
    PKSFILTERFACTORY video_factory = ksgraph::find_channel_factory(d, "VUZI_VIDEO", 0);
    PKSFILTERFACTORY audio_factory = ksgraph::find_channel_factory(d, "VUZI_AUDIO", 0);
    if (!video_factory || !audio_factory) return;
    if (!NT_SUCCESS(vf.open(video_factory)) || !NT_SUCCESS(af.open(audio_factory))) return;
    ksgraph::Pin video, audio;
    const std::vector<uint8_t> vfmt =
        capturepins::video_format(vf, 0, LONG(row.width), LONG(row.height), FOURCC_YUY2, 16, row.period);
    const std::vector<uint8_t> afmt = capturepins::audio_format(af);
    if (vfmt.empty() || afmt.empty()) return;
    const bool video_open = NT_SUCCESS(video.open(vf, 0, vfmt.data(), (ULONG)vfmt.size()));
    const bool audio_open = NT_SUCCESS(audio.open(af, 0, afmt.data(), (ULONG)afmt.size()));
    if (video_open) {
      for (int i = 0; i < 4; i++) video.queue_frame(row.width * row.height * 2);
      video.set_state(KSSTATE_RUN);
    }
    if (audio_open) {
      for (int i = 0; i < 8; i++) audio.queue_frame(1920);
      audio.set_state(KSSTATE_RUN);
    }
    if (video_open) video.wait_frames(2, kSecond);
    kernelsim::advance(2 * row.period);
    if (video_open) video.set_state(KSSTATE_STOP);
    if (audio_open) audio.set_state(KSSTATE_STOP);
  }

  std::unique_ptr<cardsim::PlxBridgeDriver> bridge_;
};

TEST_F(AllocationFailure, EveryFailedAllocationOfACardsLifeLeavesNothingBehind) {
  for (const LifeRow& row : kRows) {
    SCOPED_TRACE(row.row);
    // A whole life first: it counts the allocations and takes what the driver keeps once loaded.
    const size_t counted = kernelsim::total_allocations();
    ASSERT_TRUE(life(row)) << "the card opens without failures";
    int total = int(kernelsim::total_allocations() - counted);
    ASSERT_GT(total, 0);
    if (row.first_allocations && row.first_allocations < total) total = row.first_allocations;
    const size_t blocks = kernelsim::live_blocks();
    for (int k = 0; k < total; k++) {
      SCOPED_TRACE("allocation " + std::to_string(k));
      kernelsim::fail_allocations(0, 1, k);
      life(row);
      const bool failed = kernelsim::pending_allocation_failures() == 0;
      kernelsim::fail_allocations(0, 0);
      EXPECT_TRUE(failed) << "the life made fewer allocations";
      EXPECT_EQ(kernelsim::live_blocks(), blocks);
      EXPECT_EQ(kernelsim::live_io_mappings(), 0u);
      EXPECT_EQ(kernelsim::live_common_buffers(), 0u);
      EXPECT_EQ(kernelsim::connected_interrupts(), 0u);
      EXPECT_TRUE(kernelsim::wait_system_threads_idle_exit(5 * kSecond));
      if (HasFailure()) return;
    }
  }
}

}  // namespace
