// The capture data path end to end: the simulated card's signal through its rings and DMA engines,
// the DMA threads, the delivery pipeline and the pins' pumps into KS frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/capture_dma.h"
#include "AVStreamDriver/CardAccess/property_protocol.h"
#include "AVStreamDriver/CardAccess/video_process.h"
#include "AVStreamDriver/Ks/capture_device.h"
#include "AVStreamDriver/Ks/frame_pump.h"
#include "IOApi/Facade/CA7FpgaProxy.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "tests/support/capture_pins.h"
#include "tests/support/signal_check.h"
#include "tests/support/sim_card.h"

namespace {

using capturepins::AudioReader;
using capturepins::video_format;

constexpr int64_t kSecond = 10000000;

class CapturePathTest : public simcard::StreamingTest {
 protected:
  // A card with a locked input in `mode`.
  PKSDEVICE start_card(uint32_t type, uint32_t mode, const std::function<void(PKSDEVICE)>& before = {}) {
    PKSDEVICE d = add_card(type, before);
    return lock_input(d, mode);
  }
  // The same on a card of the older A7 layout.
  PKSDEVICE start_older_card(uint32_t mode) {
    PKSDEVICE d = add_and_start(make_card("0x7030", {.fpga_version = kOlderFpga}));
    return lock_input(d, mode);
  }
  static constexpr uint32_t kOlderFpga = 0x702FF;
  PKSDEVICE lock_input(PKSDEVICE d, uint32_t mode) {
    cardsim::Card* card = card_of(d);
    card->A7()->SetInput(0, true);
    EXPECT_TRUE(card->A7()->SetMode(0, mode));
    return d;
  }
  // Opens a video pin of the format and runs it until `count` frames are back.
  ksgraph::Pin& open_video(ksgraph::Filter& f, ULONG pin_id, const std::vector<uint8_t>& format) {
    ksgraph::Pin& pin = new_pin();
    EXPECT_EQ(pin.open(f, pin_id, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
    EXPECT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    return pin;
  }
  std::vector<ksgraph::Frame> run(ksgraph::Pin& pin, size_t count, ULONG bytes) {
    for (size_t i = 0; i < count; i++) EXPECT_EQ(pin.queue_frame(bytes), STATUS_SUCCESS);
    EXPECT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    EXPECT_TRUE(pin.wait_frames(count, 30 * kSecond));
    return pin.take_frames();
  }
  std::vector<ksgraph::Frame> more(ksgraph::Pin& pin, size_t count, ULONG bytes) {
    for (size_t i = 0; i < count; i++) EXPECT_EQ(pin.queue_frame(bytes), STATUS_SUCCESS);
    EXPECT_TRUE(pin.wait_frames(count, 30 * kSecond));
    return pin.take_frames();
  }
  static int64_t number(const ksgraph::Frame& f, uint32_t w, uint32_t h) {
    return signalcheck::frame_number(signalcheck::yuy2(f.data.data(), w, h));
  }
  static int64_t stamp(const ksgraph::Frame& f) { return f.header().PresentationTime.Time; }
};

// ---------------------------------------------------------------- newest generation, video
TEST_F(CapturePathTest, EveryFrameOfTheInputReachesAPinAtTheInputRate) {
  struct Case {
    const char* name;
    uint32_t mode;
    uint32_t w, h;
    int64_t period;
    DWORD compression;
    WORD bits;
  } cases[] = {
      {"720p50 YUY2", 14, 1280, 720, 200000, FOURCC_YUY2, 16},
      {"720p50 NV12", 14, 1280, 720, 200000, FOURCC_NV12, 12},
      {"1080p60 YUY2", 44, 1920, 1080, 166667, FOURCC_YUY2, 16},
      {"1080i25 YUY2", 31, 1920, 1080, 400000, FOURCC_YUY2, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PKSDEVICE d = start_card(0x7080, c.mode);
    ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
    auto format = video_format(f, 0, c.w, c.h, c.compression, c.bits, c.period);
    ksgraph::Pin& pin = open_video(f, 0, format);
    const ULONG bytes = c.w * c.h * c.bits / 8;
    auto frames = run(pin, 6, bytes);
    std::vector<uint8_t> yuy2(c.w * c.h * 2);
    auto number_of = [&](const ksgraph::Frame& fr) {
      return signalcheck::frame_number(c.compression == FOURCC_NV12 ? signalcheck::planar(fr.data.data(), c.w, c.h)
                                                                    : signalcheck::yuy2(fr.data.data(), c.w, c.h));
    };
    for (size_t i = 0; i < frames.size(); i++) {
      SCOPED_TRACE(i);
      const ksgraph::Frame& fr = frames[i];
      ASSERT_EQ(fr.header().DataUsed, bytes);
      const int64_t n = number_of(fr);
      ASSERT_GT(n, 0) << "a card frame, not the no-signal picture";
      if (i > 0) {
        EXPECT_EQ(n, number_of(frames[i - 1]) + 1);
        EXPECT_NEAR(stamp(fr) - stamp(frames[i - 1]), c.period, 100);
      }
      std::vector<uint8_t> card = signalcheck::reference(c.mode, 16, (uint32_t)n);
      if (c.mode == 31) {
        ASSERT_TRUE(deinterlace_blend(yuy2.data(), card.data(), c.w * 2, c.w * 2, c.w * 2, c.h));
        card = yuy2;
      }
      if (c.compression == FOURCC_NV12) {
        std::vector<uint8_t> nv12(bytes);
        yuy2_to_nv12(card.data(), c.w, c.h, nv12.data());
        EXPECT_TRUE(fr.data == nv12);
      } else {
        EXPECT_TRUE(std::equal(card.begin(), card.end(), fr.data.begin()));
      }
    }
    ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
    pins_.clear();
    filters_.clear();
    remove(d);
  }
}

// ---------------------------------------------------------------- older A7 layout (AIO loop)
// Below FPGA 0x70300 the card's newest frame waits at card address 0 behind the request and
// advance bits; the AIO loop moves every one of them to a pin at the input rate. These cards never
// choose a bit count: their 16-bit frames are converted to an NV12 pin all the same.
TEST_F(CapturePathTest, AioLoopDeliversEveryFrameOfTheInput) {
  struct Case {
    const char* name;
    uint32_t mode;
    uint32_t w, h;
    int64_t period;
    DWORD compression;
    WORD bits;
  } cases[] = {
      {"720p50 YUY2", 14, 1280, 720, 200000, FOURCC_YUY2, 16},
      {"720p50 NV12", 14, 1280, 720, 200000, FOURCC_NV12, 12},
      {"1080p60 NV12", 44, 1920, 1080, 166667, FOURCC_NV12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PKSDEVICE d = start_older_card(c.mode);
    ASSERT_LT(card_access(d)->fpga_version, 0x70300u);
    ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
    ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, c.w, c.h, c.compression, c.bits, c.period));
    const ULONG bytes = c.w * c.h * c.bits / 8;
    auto frames = run(pin, 6, bytes);
    ASSERT_EQ(frames.size(), 6u);
    auto number_of = [&](const ksgraph::Frame& fr) {
      return signalcheck::frame_number(c.compression == FOURCC_NV12 ? signalcheck::planar(fr.data.data(), c.w, c.h)
                                                                    : signalcheck::yuy2(fr.data.data(), c.w, c.h));
    };
    for (size_t i = 0; i < frames.size(); i++) {
      SCOPED_TRACE(i);
      const ksgraph::Frame& fr = frames[i];
      ASSERT_EQ(fr.header().DataUsed, bytes);
      const int64_t n = number_of(fr);
      ASSERT_GT(n, 0) << "a card frame, not the no-signal picture";
      if (i > 0) {
        EXPECT_EQ(n, number_of(frames[i - 1]) + 1);
        EXPECT_NEAR(stamp(fr) - stamp(frames[i - 1]), c.period, 100);
      }
      std::vector<uint8_t> card = signalcheck::reference(c.mode, 16, (uint32_t)n);
      if (c.compression == FOURCC_NV12) {
        std::vector<uint8_t> nv12(bytes);
        yuy2_to_nv12(card.data(), c.w, c.h, nv12.data());
        EXPECT_TRUE(fr.data == nv12);
      } else {
        EXPECT_TRUE(std::equal(card.begin(), card.end(), fr.data.begin()));
      }
    }
    ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
    pins_.clear();
    filters_.clear();
    remove(d);
  }
}

// A pin slower than the input gets every second frame; after a gap of more than two of its
// intervals the next frame passes and the sequence starts again from it.
TEST_F(CapturePathTest, SlowerPinTakesEverySecondFrameAndResynchronisesAfterAGap) {
  PKSDEVICE d = start_card(0x7080, 14);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, 400000));
  const ULONG bytes = 1280 * 720 * 2;
  auto before = run(pin, 4, bytes);
  ASSERT_EQ(before.size(), 4u);
  for (size_t i = 1; i < before.size(); i++) {
    EXPECT_EQ(number(before[i], 1280, 720), number(before[i - 1], 1280, 720) + 2);
    EXPECT_EQ(stamp(before[i]) - stamp(before[i - 1]), 400000);
  }
  // 0.9 s without frames: more than 2 x 400000, less than the pump's no-signal time-out.
  card_of(d)->A7()->SetRingStall(true);
  kernelsim::advance(9000000);
  card_of(d)->A7()->SetRingStall(false);
  auto after = more(pin, 4, bytes);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_GT(stamp(after[0]) - stamp(before.back()), 800000);
  for (size_t i = 1; i < after.size(); i++) EXPECT_EQ(stamp(after[i]) - stamp(after[i - 1]), 400000) << i;
}

// Every frame the card takes between two frames the pin delivers is in the pin's drop count: frames
// a client without buffers could not take, frames lost on a bus too slow for the input; a pin
// slower than the input skips frames it never asked for, which are not drops. Each frame carries the
// count of the frames missing before it.
TEST_F(CapturePathTest, TheVideoPinCountsEveryCardFrameItDoesNotDeliver) {
  struct Case {
    const char* name;
    int64_t interval;  // the pin's; the input's is 200000 (720p50)
    const char* fault;
    int64_t starve;  // a stretch without queued buffers after the first frames
    bool drops;      // some frames are missing
  } cases[] = {
      {"every frame", 200000, nullptr, 0, false},
      {"every second frame", 400000, nullptr, 0, false},
      {"a client without buffers", 200000, nullptr, 5000000, true},
      {"a slow bus", 200000, "3000000", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PKSDEVICE d = start_card(0x7080, 14);
    std::string error;
    if (c.fault) ASSERT_TRUE(card_of(d)->SetFault("slow-bus", c.fault, &error)) << error;
    ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
    ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, c.interval));
    const ULONG bytes = 1280 * 720 * 2;
    std::vector<ksgraph::Frame> frames = run(pin, 3, bytes);
    if (c.starve) kernelsim::advance(c.starve);
    for (int round = 0; round < 3; round++)
      for (ksgraph::Frame& fr : more(pin, 3, bytes)) frames.push_back(std::move(fr));
    ASSERT_EQ(frames.size(), 12u);
    const int64_t step = c.interval / 200000;  // input frames a pin interval
    int64_t missing = 0, previous_drops = 0;
    for (size_t i = 0; i < frames.size(); i++) {
      SCOPED_TRACE(i);
      const KS_FRAME_INFO* info = frames[i].frame_info();
      ASSERT_NE(info, nullptr);
      const int64_t n = number(frames[i], 1280, 720);
      ASSERT_GT(n, 0);
      if (i > 0) {
        const int64_t gap = n - number(frames[i - 1], 1280, 720);
        ASSERT_GT(gap, 0);
        missing += (gap + step / 2) / step - 1;
        EXPECT_EQ(info->DropCount - frames[0].frame_info()->DropCount, missing) << "counted with the frame after them";
      }
      EXPECT_GE(info->DropCount, previous_drops);
      previous_drops = info->DropCount;
    }
    EXPECT_EQ(missing > 0, c.drops) << missing;
    ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
    pins_.clear();
    filters_.clear();
    remove(d);
  }
}

// A DMA thread that first looks at the ring long after the run began finds it full: the frames the
// full ring dropped are in the first frame's drop count with those it held, so the count is every
// frame the card took before the first one delivered.
TEST_F(CapturePathTest, AThreadLateToItsFullRingCountsTheFramesTheRingDropped) {
  PKSDEVICE d = start_card(0x7080, 14);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, 200000));
  const ULONG bytes = 1280 * 720 * 2;
  for (int i = 0; i < 4; i++) ASSERT_EQ(pin.queue_frame(bytes), STATUS_SUCCESS);
  // The run starts while this thread holds the card's API mutex, which the new DMA thread needs
  // for its first look: 20 frame periods pass before it gets it.
  PKMUTEX api = tolvane(d)->m_api_mutex;
  KeWaitForSingleObject(api, Executive, KernelMode, FALSE, nullptr);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  kernelsim::advance(20 * 200000);
  const uint32_t taken = card_of(d)->A7()->Rings().Taken(0, true);
  EXPECT_GT(card_of(d)->A7()->Rings().Dropped(0, true), 0u) << "the ring overflowed";
  KeReleaseMutex(api, FALSE);
  ASSERT_TRUE(pin.wait_frames(1, 30 * kSecond));
  const std::vector<ksgraph::Frame> frames = pin.take_frames();
  const int64_t first = number(frames[0], 1280, 720);
  ASSERT_GT(first, static_cast<int64_t>(taken));
  ASSERT_NE(frames[0].frame_info(), nullptr);
  EXPECT_EQ(frames[0].frame_info()->DropCount, first - 1) << "every frame before the first one is counted";
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  pins_.clear();
  filters_.clear();
  remove(d);
}

// The card's capture start is its time read just after the DMA thread restarts the card's capture.
// A thread held up between the two (as a preempted thread is) reads it most of a period late; the
// frames the ring takes while the thread then reads the input are let go. The first frame's drop
// count is still every frame the card took since the restart.
TEST_F(CapturePathTest, AStartTimeReadLateStillCountsEveryFrameBeforeTheFirst) {
  static constexpr int64_t kPeriod = 200000;  // 720p50
  PKSDEVICE d = start_card(0x7080, 14);
  cardsim::Card& card = *card_of(d);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, kPeriod));
  const ULONG bytes = 1280 * 720 * 2;
  for (int i = 0; i < 4; i++) ASSERT_EQ(pin.queue_frame(bytes), STATUS_SUCCESS);
  // Channel 0's capture control, whose bit 0 (big-endian as the CPU stores it) enables the capture;
  // this thread's run request sets it too, while it sets the input up.
  const uint64_t capture_control = card.Config().bar_address[2] + 0x5000;
  const PKTHREAD test_thread = KeGetCurrentThread();
  int64_t taken_at_restart = -1;
  // The watch ends with the test, whatever fails on the way.
  struct WatchEnd {
    ~WatchEnd() { kernelsim::after_register_writes(0, nullptr); }
  } watch_end;
  kernelsim::after_register_writes(capture_control, [&](ULONG value) {
    if (KeGetCurrentThread() == test_thread || !(RtlUlongByteSwap(value) & 1)) return false;
    taken_at_restart = card.Rings()->Taken(0, true);
    KeStallExecutionProcessor(kPeriod * 3 / 4 / 10);
    return true;
  });
  const int64_t taken_before_run = card.Rings()->Taken(0, true);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  const bool came = pin.wait_frames(1, 5 * kSecond);
  kernelsim::after_register_writes(0, nullptr);
  ASSERT_TRUE(came);
  ASSERT_GE(taken_at_restart, 0) << "the DMA thread never restarted the capture";
  const std::vector<ksgraph::Frame> frames = pin.take_frames();
  const int64_t first = number(frames[0], 1280, 720);
  ASSERT_NE(frames[0].frame_info(), nullptr);
  const int64_t drops = frames[0].frame_info()->DropCount;
  EXPECT_GT(first, taken_at_restart + 1) << "the frames let go while the thread read the input";
  EXPECT_EQ(first - drops, taken_before_run + 1) << "the first frame " << first << " after " << drops << " dropped";
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
}

TEST_F(CapturePathTest, RingOverflowRaisesTheAutomaticIntervalAndDropsEarlyFrames) {
  PKSDEVICE d = start_card(0x7080, 14, [&](PKSDEVICE dev) { card_of(dev)->Eeprom().Poke(175, 1); });
  CConfig& ch = card_access(d)->channel(0);
  ASSERT_EQ(ch.autodrop_enabled, 1);
  std::string error;
  // About 6 frames a second get through the bus while 50 arrive.
  ASSERT_TRUE(card_of(d)->SetFault("slow-bus", "6000000", &error)) << error;
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, 200000));
  for (int i = 0; i < 8; i++) ASSERT_EQ(pin.queue_frame(1280 * 720 * 2), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  // The first window closes with the first frame taken 2 s after it opened.
  // The pin keeps its frames queued; the first window closes with the first frame taken 2 s after
  // it opened.
  auto feed = [&](int steps) {
    for (int i = 0; i < steps; i++) {
      kernelsim::advance(1000000);
      for (size_t n = pin.take_frames().size(); n > 0; n--) ASSERT_EQ(pin.queue_frame(1280 * 720 * 2), STATUS_SUCCESS);
    }
  };
  kernelsim::clear_dbg_lines();
  feed(30);
  EXPECT_EQ(ch.autodrop_last_tag, 1u);
  EXPECT_GT(ch.auto_avg_time, ch.m_target_avg_time);
  // The raised interval is the measured output interval plus a hundredth of the target.
  int tagged = 0;
  for (const std::string& l : kernelsim::dbg_lines()) {
    const size_t at = l.find("tag = 1,");
    if (at == std::string::npos) continue;
    int tag = 0, card = 0, out = 0, autoavg = 0, g = 0, target = 0;
    ASSERT_EQ(std::sscanf(l.c_str() + at, "tag = %d, avg: card = %d,out = %d, auto = %d, g_avg = %d, target = %d", &tag,
                          &card, &out, &autoavg, &g, &target),
              6)
        << l;
    EXPECT_EQ(autoavg, out + target / 100) << l;
    tagged++;
  }
  EXPECT_GT(tagged, 0);
  const uint32_t drops = ch.loop_counters[CConfig::kLoopAutodropped];
  feed(10);
  EXPECT_GT(ch.loop_counters[CConfig::kLoopAutodropped] + ch.autodrop_dropped_frames, drops) << "frames before T' are dropped";
}

TEST_F(CapturePathTest, RepeatedStampIsAnOverloadThatDrainsTheRing) {
  PKSDEVICE d = start_card(0x7080, 14);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, 200000));
  auto frames = run(pin, 2, 1280 * 720 * 2);
  ASSERT_EQ(frames.size(), 2u);
  kernelsim::clear_dbg_lines();
  card_of(d)->A7()->SetRepeatStamp(true);
  kernelsim::advance(5000000);
  bool logged = false;
  for (const std::string& l : kernelsim::dbg_lines()) logged |= l.find("HW_buf v overload") != std::string::npos;
  EXPECT_TRUE(logged);
  // The DMA thread's own count is read once that thread has ended.
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  EXPECT_LE(card_access(d)->channel(0).cap_hw_num_v, 2u) << "the ring does not fill up";
}

// A pin that queues no more KS frames leaves both of the channel's slot records full: no transfer
// starts, and of the frames that keep arriving at most two wait in the card's ring.
TEST_F(CapturePathTest, AtMostTwoFramesWaitInTheCardsRingWhileNoTransferCanStart) {
  PKSDEVICE d = start_card(0x7080, 14);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, 200000));
  ASSERT_EQ(run(pin, 2, 1280 * 720 * 2).size(), 2u);
  CConfig& ch = card_access(d)->channel(0);
  kernelsim::advance(2000000);  // ten frames of the input
  // With no new frame the thread's passes leave the ring as its discards made it.
  card_of(d)->A7()->SetRingStall(true);
  kernelsim::advance(100000);
  uint32_t waiting = 0;
  ASSERT_EQ(ch.fpga_proxy->CountFilledVideoCaptureBuffers(0, 8, &waiting), 1u);
  EXPECT_EQ(waiting, 2u);
  EXPECT_GE(ch.autodrop_overflow_frames, 5);
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
}

// The overload re-check passes a newer frame only while fewer than two transfers are outstanding;
// else it logs the overload with the outstanding count and passes nothing.
TEST_F(CapturePathTest, OverloadRecheckPassesAFrameOnlyWithFewerThanTwoTransfersOutstanding) {
  PKSDEVICE d = start_card(0x7080, 14);
  CConfig& ch = card_access(d)->channel(0);
  ASSERT_NE(ch.fpga_proxy, nullptr);
  const struct {
    LONG outstanding;
    bool passes;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outstanding);
    ch.video_dma_completed = 10;
    ch.video_dma_started = 10 + c.outstanding;
    ch.last_accepted_time = 1000000;
    ch.frame_time = 1200000;
    kernelsim::clear_dbg_lines();
    EXPECT_EQ(ch.recheck_cap_v(), c.passes);
    int overloads = 0;
    for (const std::string& l : kernelsim::dbg_lines())
      overloads += l.find("HW_buf v overload") != std::string::npos &&
                   l.find("sz:" + std::to_string(c.outstanding)) != std::string::npos;
    EXPECT_EQ(overloads, c.passes ? 0 : 1);
  }
}

TEST_F(CapturePathTest, CaptureAndPreviewPinsShareEachSlotAndStopFreesEveryRecord) {
  PKSDEVICE d = start_card(0x7080, 14);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& capture = open_video(f, 0, video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, 200000));
  ksgraph::Pin& preview = open_video(f, 1, video_format(f, 1, 1280, 720, FOURCC_YUY2, 16, 200000));
  const ULONG bytes = 1280 * 720 * 2;
  for (int i = 0; i < 4; i++) {
    ASSERT_EQ(capture.queue_frame(bytes), STATUS_SUCCESS);
    ASSERT_EQ(preview.queue_frame(bytes), STATUS_SUCCESS);
  }
  ASSERT_EQ(capture.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_EQ(preview.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_TRUE(capture.wait_frames(4, 30 * kSecond));
  ASSERT_TRUE(preview.wait_frames(4, 30 * kSecond));
  CTolvaneAPI* t = card_access(d);
  EXPECT_EQ(CConfig::shared_long(t->channel(0).video_readers), 2);
  auto a = capture.take_frames(), b = preview.take_frames();
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_GT(number(a.back(), 1280, 720), 0);
  EXPECT_GT(number(b.back(), 1280, 720), 0);
  ASSERT_EQ(capture.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  EXPECT_EQ(CConfig::shared_long(t->channel(0).video_readers), 1);
  ASSERT_EQ(preview.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  SideDeviceExtension* e = t->side_extension();
  for (const DmaSlotRecord& r : e->video_slots) EXPECT_EQ(r.status, 0u);
  for (const DmaSlotRecord& r : e->audio_slots) EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(t->channel(0).video_thread, nullptr);
}

// 1080i25 -> 720p50 while a 1080 pin runs: one mode line, the card interval, size and interlace
// follow, and the 720 frames are scaled to the pin.
TEST_F(CapturePathTest, ModeChangeIsLoggedOnceAndFramesAreScaledToThePin) {
  PKSDEVICE d = start_card(0x7080, 31);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, 1920, 1080, FOURCC_YUY2, 16, 400000));
  const ULONG bytes = 1920 * 1080 * 2;
  ASSERT_EQ(run(pin, 2, bytes).size(), 2u);
  CConfig& ch = card_access(d)->channel(0);
  EXPECT_EQ(ch.card_frame_interval, 400000u);
  const uint32_t changes = ch.mode_change_count;
  kernelsim::clear_dbg_lines();
  card_of(d)->A7()->SetMode(0, 14);
  kernelsim::advance(15000000);
  int lines = 0;
  for (const std::string& l : kernelsim::dbg_lines()) lines += l.find("new video_mode 14 ==> 31") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(ch.card_frame_interval, 200000u);
  EXPECT_EQ(ch.detected_width, 1280u);
  EXPECT_EQ(ch.detected_height, 720u);
  EXPECT_EQ(ch.detected_interlaced, 0u);
  EXPECT_EQ(ch.mode_change_count, changes + 1);
  pin.take_frames();
  // The KS frames queued after the long wait may show the no-signal picture until the card's
  // ring is read again; the frames after them are the 720 input's, scaled.
  auto frames = more(pin, 4, bytes);
  ASSERT_EQ(frames.size(), 4u);
  const int64_t n2 = number(frames[2], 1920, 1080), n3 = number(frames[3], 1920, 1080);
  EXPECT_GT(n2, 0) << "the scaled frame keeps its blocks";
  EXPECT_GT(n3, n2);
}

TEST_F(CapturePathTest, LockedRingEmptyForTwoSecondsReselectsTheSource) {
  PKSDEVICE d = start_card(0x7080, 14);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, 200000));
  ASSERT_EQ(run(pin, 1, 1280 * 720 * 2).size(), 1u);
  CConfig& ch = card_access(d)->channel(0);
  const uint32_t before = ch.source_reselections;
  // The DMA thread runs on: the card's register log is read under the card's lock.
  {
    auto lock = card_of(d)->Lock();
    card_of(d)->Registers().ClearLog();
  }
  card_of(d)->A7()->SetRingStall(true);
  kernelsim::advance(55000000);
  size_t select_writes = 0;
  {
    auto lock = card_of(d)->Lock();
    select_writes = card_of(d)->Registers().CountWrites(0x5000);
  }
  EXPECT_GE(select_writes, 2u * (ch.source_reselections - before))
      << "each re-selection writes the channel's input-select and route fields";
  EXPECT_EQ(ch.source_reselections - before, 2u);
}

// The video pin learns what the card reports of its input: locked while it is, so late frames are
// only late; not locked once the input is lost, and then the no-signal picture comes.
TEST_F(CapturePathTest, TheVideoPinKnowsWhetherTheCardReportsItsInputLocked) {
  PKSDEVICE d = start_card(0x7080, 14);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, 200000));
  const ULONG bytes = 1280 * 720 * 2;
  ASSERT_EQ(run(pin, 1, bytes).size(), 1u);
  CConfig& ch = card_access(d)->channel(0);
  ASSERT_EQ(ch.video_pins.m_count, 1u);
  CaptureRequest& request = *ch.video_pins.m_pins[0];
  // The pump's DPC reads the field as the card layer writes it, interlocked.
  auto input = [&request] { return InterlockedCompareExchange(&request.input, 0, 0); };
  EXPECT_EQ(input(), kInputLocked);
  card_of(d)->A7()->SetInput(0, false);
  int64_t n = 1;
  for (int i = 0; i < 10 && n != 0; i++) {
    auto frames = more(pin, 1, bytes);
    ASSERT_EQ(frames.size(), 1u);
    n = number(frames[0], 1280, 720);
  }
  EXPECT_EQ(n, 0) << "the no-signal picture once the card reports no signal";
  EXPECT_EQ(input(), kInputNotLocked);
}

// Without an input the pin's own timer makes the no-signal frames, a pin interval apart: one whose
// time came while no KS frame was queued is missed, and counted with the frame after it.
TEST_F(CapturePathTest, TheNoSignalFramesAPinDoesNotDeliverAreCounted) {
  PKSDEVICE d = add_card(0x7080);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  constexpr int64_t kInterval = 200000;
  ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, kInterval));
  const ULONG bytes = 1280 * 720 * 2;
  std::vector<ksgraph::Frame> frames = run(pin, 3, bytes);
  kernelsim::advance(kSecond);  // no buffer queued
  for (int round = 0; round < 3; round++)
    for (ksgraph::Frame& fr : more(pin, 3, bytes)) frames.push_back(std::move(fr));
  ASSERT_EQ(frames.size(), 12u);
  int64_t missing = 0;
  for (size_t i = 0; i < frames.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(number(frames[i], 1280, 720), 0) << "the no-signal picture";
    const KS_FRAME_INFO* info = frames[i].frame_info();
    ASSERT_NE(info, nullptr);
    if (i == 0) continue;
    const int64_t step = stamp(frames[i]) - stamp(frames[i - 1]);
    ASSERT_GT(step, 0);
    missing += (step + kInterval / 2) / kInterval - 1;
    EXPECT_EQ(info->DropCount - frames[0].frame_info()->DropCount, missing) << "counted with the frame after them";
  }
  EXPECT_GT(missing, 0);
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
}

// A pin at 0.5 frames per second: its worker waits out a 2-s interval, yet stopping the pin wakes
// it and waits for it, so it never runs on into the freed pin.
TEST_F(CapturePathTest, PinBelowOneFrameASecondStopsWithItsWorker) {
  PKSDEVICE d = start_card(0x7080, 14);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  for (int round = 0; round < 2; round++) {
    ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, 20000000));
    ASSERT_EQ(pin.queue_frame(1280 * 720 * 2), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    kernelsim::advance(5000000);
    ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
    pin.close();
    kernelsim::advance(30000000);
  }
}

// The card layer's adjustment (set by the audio device) moves every video stamp by its amount.
TEST_F(CapturePathTest, VideoStampsCarryTheAdjustment) {
  PKSDEVICE d = start_card(0x7080, 14);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, 200000));
  const ULONG bytes = 1280 * 720 * 2;
  auto before = run(pin, 2, bytes);
  ASSERT_EQ(before.size(), 2u);
  card_access(d)->set_adj_time(7 * kSecond);
  auto after = more(pin, 2, bytes);
  ASSERT_EQ(after.size(), 2u);
  const int64_t frames = number(after[0], 1280, 720) - number(before[1], 1280, 720);
  ASSERT_GT(frames, 0);
  EXPECT_NEAR(stamp(after[0]) - stamp(before[1]), frames * 200000 + 7 * kSecond, 100);
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
}

// Below FPGA 0x70306 the driver requests a filled buffer and polls the flag the card raises in
// answer before it takes the buffer; newer cards are taken without the handshake. On both the
// input's frames arrive, in order.
TEST_F(CapturePathTest, OlderRingLayoutWaitsForTheBufferFlag) {
  std::vector<size_t> status_reads;  // of the video capture status register, by version
  for (uint32_t version : {0x70305u, 0x70306u}) {
    SCOPED_TRACE(version);
    cardsim::Card& card = make_card("0x7080", {.fpga_version = version});
    PKSDEVICE d = add_and_start(card);
    card.A7()->SetInput(0, true);
    ASSERT_TRUE(card.A7()->SetMode(0, 14));
    ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
    ksgraph::Pin& pin = open_video(f, 0, video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, 200000));
    card.Registers().ClearLog();
    auto frames = run(pin, 4, 1280 * 720 * 2);
    ASSERT_EQ(frames.size(), 4u);
    for (size_t i = 0; i < frames.size(); i++) {
      const int64_t n = number(frames[i], 1280, 720);
      ASSERT_GT(n, 0) << i << ": a card frame, not the no-signal picture";
      if (i > 0) EXPECT_EQ(n, number(frames[i - 1], 1280, 720) + 1) << i;
    }
    {
      auto lock = card.Lock();  // the DMA thread runs on
      status_reads.push_back(card.Registers().CountReads(0x5004));
    }
    ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
    pins_.clear();
    filters_.clear();
    remove(d);
  }
  ASSERT_EQ(status_reads.size(), 2u);
  EXPECT_GT(status_reads[0], status_reads[1]) << "the older card's flag is polled";
}

// ---------------------------------------------------------------- audio
TEST_F(CapturePathTest, AudioBlocksCarryTheSourceSamplesWithContinuousPhase) {
  PKSDEVICE d = start_card(0x70B0, 14);
  CTolvaneAPI* t = card_access(d);
  AudioReader reader(t);
  ASSERT_EQ(reader.started, STATUS_SUCCESS);
  reader.request->read_length = 3840;
  kernelsim::advance(500000);
  EXPECT_EQ(reader.pull(), 0) << "only 7680-byte reads";
  reader.request->read_length = 7680;

  // Read every 10 ms, faster than the blocks come: none is lost for want of a slot.
  ASSERT_NO_FATAL_FAILURE(capturepins::expect_tone_blocks(reader, 5, 0, 200));
  EXPECT_EQ(reader.stop(), STATUS_SUCCESS);
  for (const DmaSlotRecord& r : t->side_extension()->audio_slots) EXPECT_EQ(r.status, 0u);
}

// The older AIO audio loop transfers the card's current buffer on every pass, so the pull sees its
// stamp again and again: it is delivered once, and each repeat still counts as read, so the four
// audio records keep coming free and transfers go on.
TEST_F(CapturePathTest, RepeatedAudioStampIsDeliveredOnceAndFreesItsRecord) {
  PKSDEVICE d = start_older_card(14);
  // The board restores no source at the open: the user picks the HDMI input's audio.
  ConfigCommand pick = {{KSPROPERTY_CARD_CONFIG_SET_AUDIO_SOURCE, 32}};
  ASSERT_EQ(open_filter(d, "VUZI_VIDEO").set_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_COMMAND, &pick,
                                                      sizeof pick),
            STATUS_SUCCESS);
  CTolvaneAPI* t = card_access(d);
  AudioReader reader(t);
  ASSERT_EQ(reader.started, STATUS_SUCCESS);
  kernelsim::advance(500000);
  int delivered = 0;
  for (int i = 0; i < 60; i++) {
    delivered += reader.pull() != 0;
    kernelsim::advance(20000);
  }
  EXPECT_EQ(delivered, 1);
  EXPECT_GT(t->channel(0).audio_dma_completed, 8) << "the records do not stay held";
  EXPECT_EQ(reader.stop(), STATUS_SUCCESS);
}

}  // namespace
