// Capture on the first card generation (Xilinx I/O, card type 0x6000): the simulated card's rings
// in the Xilinx layout and its single raw DMA engine, the first-generation DMA threads, delivery
// and the pins' pumps into KS frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/signal_check.h"
#include "tests/support/sim_card.h"

namespace {

constexpr int64_t kSecond = 10000000;
constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr ULONG kFrameBytes = kWidth * kHeight * 2;
constexpr int64_t kPeriod = 200000;  // 720p50

class FirstGenerationCapture : public simcard::StreamingTest {
 protected:
  // A 0x6000 card with a locked 720p50 input and a YUY2 pin of it at the input rate, paused.
  ksgraph::Pin& open_pin() {
    device_ = add_card(0x6000);
    card_ = card_of(device_);
    EXPECT_NE(card_->Rings(), nullptr);
    card_->Rings()->SetInput(0, true);
    EXPECT_TRUE(card_->Rings()->SetMode(0, 14));
    filter_ = &open_filter(device_, "VUZI_VIDEO");
    return open_more(0);
  }
  // Another pin (`id` 1: the preview pin) of the open filter, paused.
  ksgraph::Pin& open_more(ULONG id) {
    ksgraph::Filter& f = *filter_;
    std::vector<ksgraph::DataRange> list;
    EXPECT_EQ(f.pin_data_ranges(id, &list), STATUS_SUCCESS);
    KS_DATAFORMAT_VIDEOINFOHEADER fmt{};
    bool found = false;
    for (auto& r : list) {
      const KS_DATARANGE_VIDEO* v = r.video();
      if (!v) continue;
      const auto& b = v->VideoInfoHeader.bmiHeader;
      if (b.biWidth != (LONG)kWidth || b.biHeight != (LONG)kHeight || b.biCompression != FOURCC_YUY2) continue;
      fmt = ksgraph::video_format(*v);
      fmt.VideoInfoHeader.AvgTimePerFrame = kPeriod;
      found = true;
      break;
    }
    EXPECT_TRUE(found) << "no 1280 x 720 YUY2 range";
    ksgraph::Pin& pin = new_pin();
    EXPECT_EQ(pin.open(f, id, &fmt, sizeof fmt), STATUS_SUCCESS);
    EXPECT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    return pin;
  }
  static std::vector<ksgraph::Frame> run(ksgraph::Pin& pin, size_t count) {
    for (size_t i = 0; i < count; i++) EXPECT_EQ(pin.queue_frame(kFrameBytes), STATUS_SUCCESS);
    EXPECT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    EXPECT_TRUE(pin.wait_frames(count, 30 * kSecond));
    return pin.take_frames();
  }
  static int64_t number(const ksgraph::Frame& f) {
    return signalcheck::frame_number(signalcheck::yuy2(f.data.data(), kWidth, kHeight));
  }
  static int64_t stamp(const ksgraph::Frame& f) { return f.header().PresentationTime.Time; }
  // Every frame is a source frame, one after the other, a frame period apart, equal to the card's.
  static void expect_every_frame(const std::vector<ksgraph::Frame>& frames) {
    for (size_t i = 0; i < frames.size(); i++) {
      SCOPED_TRACE(i);
      const ksgraph::Frame& fr = frames[i];
      ASSERT_EQ(fr.header().DataUsed, kFrameBytes);
      const int64_t n = number(fr);
      ASSERT_GT(n, 0) << "a card frame, not the no-signal picture";
      if (i > 0) {
        EXPECT_EQ(n, number(frames[i - 1]) + 1);
        EXPECT_NEAR(stamp(fr) - stamp(frames[i - 1]), kPeriod, 100);
      }
      const std::vector<uint8_t> card = signalcheck::reference(14, 16, (uint32_t)n);
      EXPECT_TRUE(std::equal(card.begin(), card.end(), fr.data.begin()));
    }
  }
  static bool logged(const char* text) {
    for (const std::string& l : kernelsim::dbg_lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  PKSDEVICE device_ = nullptr;
  cardsim::Card* card_ = nullptr;
  ksgraph::Filter* filter_ = nullptr;
};

TEST_F(FirstGenerationCapture, EveryFrameOfTheInputReachesAPinAtTheInputRate) {
  ksgraph::Pin& pin = open_pin();
  const uint32_t transfers = card_->DmaTransfers();
  auto frames = run(pin, 6);
  ASSERT_EQ(frames.size(), 6u);
  expect_every_frame(frames);
  EXPECT_GE(card_->DmaTransfers() - transfers, 6u) << "through the card's raw DMA engine";
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
}

// A card of the older control layout gives no capture start of its own: the card's time the DMA
// thread reads as it starts the capture again is where the pin's first frame counts its drops from.
// The thread held up just after that read (as a preempted thread is), the frames the card took
// meanwhile are let go; the first frame delivered counts each of them.
TEST_F(FirstGenerationCapture, TheFirstFrameCountsTheFramesSinceTheRestartOnTheOlderLayout) {
  device_ = add_and_start(make_card("px6000", {.fpga_version = 0x60100}));
  ASSERT_NE(device_, nullptr);
  card_ = card_of(device_);
  card_->Rings()->SetInput(0, true);
  ASSERT_TRUE(card_->Rings()->SetMode(0, 14));
  filter_ = &open_filter(device_, "VUZI_VIDEO");
  ksgraph::Pin& pin = open_more(0);
  for (int i = 0; i < 4; i++) ASSERT_EQ(pin.queue_frame(kFrameBytes), STATUS_SUCCESS);
  // The capture control (enable: bit 0) and, in this layout's register window, the control whose
  // bit 2 latches the card's time; big-endian as the CPU stores them. This thread's run request
  // sets the input up.
  const uint64_t registers = card_->Config().bar_address[2];
  const PKTHREAD test_thread = KeGetCurrentThread();
  int64_t taken_at_restart = -1;
  // The watch ends with the test, whatever fails on the way.
  struct WatchEnd {
    ~WatchEnd() { kernelsim::after_register_writes(0, nullptr); }
  } watch_end;
  kernelsim::after_register_writes(registers + 0x5004, [&, registers](ULONG value) {
    if (KeGetCurrentThread() == test_thread || !(RtlUlongByteSwap(value) & 1)) return false;
    taken_at_restart = card_->Rings()->Taken(0, true);
    kernelsim::after_register_writes(registers + 0x6050, [](ULONG latch) {
      if (!(RtlUlongByteSwap(latch) & 4)) return false;
      KeStallExecutionProcessor(3 * kPeriod / 10 + kPeriod / 40);
      return true;
    });
    return true;
  });
  const int64_t taken_before_run = card_->Rings()->Taken(0, true);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  const bool came = pin.wait_frames(1, 5 * kSecond);
  kernelsim::after_register_writes(0, nullptr);
  ASSERT_TRUE(came);
  ASSERT_GE(taken_at_restart, 0) << "the DMA thread never started the capture";
  const std::vector<ksgraph::Frame> frames = pin.take_frames();
  const int64_t first = number(frames[0]);
  ASSERT_NE(frames[0].frame_info(), nullptr);
  const int64_t drops = frames[0].frame_info()->DropCount;
  EXPECT_GT(first, taken_at_restart + 1) << "the frames let go after the restart";
  EXPECT_EQ(first - drops, taken_at_restart + 1) << "the first frame " << first << " after " << drops << " dropped";
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
}

// A transfer that never completes is given up after a quarter of a second with its log line: the
// record it claimed is freed, not left complete for a reader, and the thread goes on, with the DMA
// mutex free between its transfers. Once the card completes its transfers again the pin gets the
// source's frames, each frame missing counted in its drop count, and the card is kept.
TEST_F(FirstGenerationCapture, TransferThatNeverCompletesIsGivenUpAndTheCaptureGoesOn) {
  ksgraph::Pin& pin = open_pin();
  std::string error;
  ASSERT_TRUE(card_->SetFault("dma-never", "", &error)) << error;
  kernelsim::clear_dbg_lines();
  for (int i = 0; i < 4; i++) ASSERT_EQ(pin.queue_frame(kFrameBytes), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  kernelsim::advance(kSecond / 5);
  EXPECT_FALSE(logged("dma_frame_write  time out")) << "not before a quarter of a second";
  kernelsim::advance(kSecond / 10);
  EXPECT_TRUE(logged("dma_frame_write  time out"));
  auto& ch = card_access(device_)->channel(0);
  // Nothing left complete for a reader; at most the transfer now in flight holds a record.
  int claimed = 0;
  for (const DmaSlotRecord& r : ext(device_)->video_slots) {
    claimed += r.status != 0;
    EXPECT_EQ(r.hw_valid, 0u);
  }
  EXPECT_LE(claimed, 1);
  // Between its transfers the thread leaves the DMA mutex to others.
  LARGE_INTEGER bound;
  bound.QuadPart = -kSecond / 2;
  ASSERT_EQ(KeWaitForSingleObject(ch.m_dma_mutex, Executive, KernelMode, FALSE, &bound), STATUS_SUCCESS);
  KeReleaseMutex(ch.m_dma_mutex, FALSE);
  kernelsim::advance(kSecond);
  EXPECT_EQ(ch.video_thread_ended, 0) << "the thread goes on";
  EXPECT_EQ(ext(device_)->card_gone, 0);

  cardsim::CardFaults none = card_->Faults();
  none.dma_never_completes = false;
  card_->SetFaults(none);
  ASSERT_TRUE(pin.wait_frames(4, kSecond)) << "frames again within a second";
  const std::vector<ksgraph::Frame> frames = pin.take_frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_GT(frames[0].frame_info()->DropCount, 5) << "the frames of the lost transfers";
  int64_t missing = 0;
  for (size_t i = 1; i < frames.size(); i++) {
    SCOPED_TRACE(i);
    ASSERT_GT(number(frames[i]), number(frames[i - 1]));
    missing += number(frames[i]) - number(frames[i - 1]) - 1;
    EXPECT_EQ(frames[i].frame_info()->DropCount - frames[0].frame_info()->DropCount, missing);
  }
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
}

// A stop while the thread waits for a transfer the card lost ends the thread at once and keeps the
// card: a pin started afterwards captures.
TEST_F(FirstGenerationCapture, AStopDuringALostTransferEndsTheThreadAtOnceAndKeepsTheCard) {
  ksgraph::Pin& pin = open_pin();
  for (int i = 0; i < 4; i++) ASSERT_EQ(pin.queue_frame(kFrameBytes), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_TRUE(pin.wait_frames(1, 5 * kSecond));
  std::string error;
  ASSERT_TRUE(card_->SetFault("dma-never", "", &error)) << error;
  kernelsim::advance(kSecond / 20);
  const int64_t t0 = kernelsim::now();
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  EXPECT_LE(kernelsim::now() - t0, kSecond / 10) << "the stop, not the second of its bound";
  EXPECT_EQ(ext(device_)->card_gone, 0);
  pin.take_frames();
  cardsim::CardFaults none = card_->Faults();
  none.dma_never_completes = false;
  card_->SetFaults(none);

  ksgraph::Pin& preview = open_more(1);
  auto frames = run(preview, 4);
  ASSERT_EQ(frames.size(), 4u);
  for (size_t i = 0; i < frames.size(); i++) {
    ASSERT_GT(number(frames[i]), 0) << "a card frame, not the no-signal picture";
    if (i > 0) EXPECT_GT(number(frames[i]), number(frames[i - 1]));
  }
  ASSERT_EQ(preview.set_state(KSSTATE_STOP), STATUS_SUCCESS);
}

// A tool registers its own capture event (command 4) while the first-generation thread waits on
// its own for each transfer: the two never meet. The tool's event is set by the completions, the
// pin keeps every frame, a replaced event and, at the stop, the registered one lose the side
// device's reference exactly once.
TEST_F(FirstGenerationCapture, ToolEventAndDmaThreadEventStayApart) {
  ksgraph::Pin& pin = open_pin();
  PDEVICE_OBJECT side = card_access(device_)->m_side_device;
  ASSERT_EQ(kssim::create(side).status, STATUS_SUCCESS);
  auto register_event = [&](HANDLE handle) {
    SideIoctlPacket p = {IOCTL_NOTIFY_EVENT_DMA_WRITE, 0, 0, 0, 0, 0};
    std::memcpy(&p.address, &handle, sizeof handle);
    EXPECT_EQ(kssim::device_control(side, IOCTL_SIDE_DEVICE, &p, sizeof p, sizeof p).status, STATUS_SUCCESS);
  };
  for (int i = 0; i < 12; i++) ASSERT_EQ(pin.queue_frame(kFrameBytes), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_TRUE(pin.wait_frames(2, 10 * kSecond));

  HANDLE first = kernelsim::create_user_event();
  PKEVENT first_event = kernelsim::user_event(first);
  register_event(first);
  EXPECT_EQ(kernelsim::object_references(first_event), 2);
  LARGE_INTEGER timeout;
  timeout.QuadPart = -kSecond;
  // Several completions in a row reach the tool's event, whatever the thread waits on meanwhile.
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    KeClearEvent(first_event);
    EXPECT_EQ(KeWaitForSingleObject(first_event, Executive, KernelMode, FALSE, &timeout), STATUS_SUCCESS);
  }
  HANDLE second = kernelsim::create_user_event();
  PKEVENT second_event = kernelsim::user_event(second);
  register_event(second);
  EXPECT_EQ(kernelsim::object_references(first_event), 1) << "the replaced event: the tool's handle only";
  EXPECT_EQ(KeWaitForSingleObject(second_event, Executive, KernelMode, FALSE, &timeout), STATUS_SUCCESS);

  ASSERT_TRUE(pin.wait_frames(12, 10 * kSecond));
  auto frames = pin.take_frames();
  ASSERT_EQ(frames.size(), 12u);
  expect_every_frame(frames);
  EXPECT_EQ(card_access(device_)->channel(0).video_thread_ended, 0) << "no transfer timed out";
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  EXPECT_EQ(kernelsim::object_references(second_event), 2);
  card_access(device_)->TolvaneStopDevice();
  EXPECT_EQ(kernelsim::object_references(second_event), 1) << "the stop drops the registered event once";
  kernelsim::close_user_handle(first);
  kernelsim::close_user_handle(second);
}

}  // namespace
