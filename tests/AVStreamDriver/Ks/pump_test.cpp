// The frame pump: no-signal screen and silence on virtual time, delivery of produced frames,
// line-by-line copies into padded KS frames, pause and stop.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "AVStreamDriver/Ks/frame_pump.h"
#include "AVStreamDriver/Ks/no_signal_picture.h"
#include "tests/support/kernel_fixture.h"

namespace {

struct FakeSink : ICaptureSink {
  CHardwareSimulation* pump = nullptr;
  std::atomic<int> interrupts{0};
  std::atomic<LONG> completed{0};
  bool has_card_time = false;
  LONGLONG card_time = 0;
  uint32_t ks_length = 0;
  std::function<bool(CaptureRequest*)> produce;
  std::function<void()> on_fill;            // in the DPC, at the start of each delivery
  std::function<void(LONG)> on_interrupt;   // in the DPC, with the completed count
  uint8_t* synthesis = nullptr;

  void Interrupt() override {
    interrupts++;
    completed = pump->completed_count();
    if (on_interrupt) on_interrupt(completed);
  }
  void SetSynthesisBuffer(uint8_t* b) override { synthesis = b; }
  bool DataReady(CaptureRequest* r) override { return produce ? produce(r) : false; }
  CaptureRequest* GetRequest() override { return nullptr; }
  bool GetCardTime(LONGLONG* t) override {
    if (has_card_time) *t = card_time;
    return has_card_time;
  }
  uint32_t GetKsFrameLength() override {
    if (on_fill) on_fill();
    return ks_length;
  }
};

// KS frames the test queues, as a pin's Process would.
struct KsFrames {
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<CloneContext> contexts;
  KsFrames(size_t count, size_t bytes, uint8_t fill = 0xEE) : buffers(count, std::vector<uint8_t>(bytes, fill)), contexts(count) {}
  void queue(CHardwareSimulation& pump) {
    for (size_t i = 0; i < buffers.size(); i++) {
      contexts[i] = CloneContext{buffers[i].data(), 0, 0, nullptr, 0, 0, 0};
      uint32_t n = (uint32_t)buffers[i].size();
      ASSERT_EQ(pump.ProgramScatterGatherMappings(&contexts[i].buffer_cursor, buffers[i].data(), n, 16, &contexts[i], n), n);
    }
  }
};

class Pump : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    scratch.init(6912000, 8);
    video.init(9216000, 8);
    audio.init(890880, 8);
    sink.pump = &pump;
  }
  void TearDown() override {
    pump.Pause(true);
    pump.Stop();
    synth.reset();
    ks.clear();
    pump.~CHardwareSimulation();
    new (&pump) CHardwareSimulation;  // buffers back to their stores before the stores go
    scratch.uninit();
    video.uninit();
    audio.uninit();
    KernelTest::TearDown();
  }
  void start_video(uint32_t format, uint32_t bits, uint32_t w, uint32_t h, uint32_t frame_size, LONGLONG interval) {
    pump.set_stores(&video, &scratch);
    pump.init(&sink, CHardwareSimulation::kVideoMaxFrame);
    synth = std::make_unique<CImageSynthesizer>(format == 0 ? CImageSynthesizer::kRgb : CImageSynthesizer::kYuv, true);
    synth->SetBitCount(bits);
    pump.set_format_code(format);
    t0 = kernelsim::now();
    ASSERT_EQ(pump.Start(synth.get(), interval, w, h, frame_size), STATUS_SUCCESS);
  }
  // KS frames live until the pump has stopped.
  KsFrames& make_frames(size_t count, size_t bytes, uint8_t fill = 0xEE) {
    ks.push_back(std::make_unique<KsFrames>(count, bytes, fill));
    return *ks.back();
  }
  // The card produces `count` 30-fps frames of 0x40 bytes, then no more.
  void produce_then_stop(int count) {
    sink.produce = [this, count](CaptureRequest* r) {
      if (produced >= count) return false;
      int k = produced++;
      std::memset(r->destination, 0x40, r->frame_size);
      r->time_stamp = (LONGLONG)k * 333333;
      r->duration = 333333;
      r->show = 1;
      return true;
    };
  }
  LONG completed() {
    kernelsim::settle();
    return sink.completed.load();
  }

  fifo scratch, video, audio;
  FakeSink sink;
  CHardwareSimulation pump;
  std::unique_ptr<CImageSynthesizer> synth;
  std::vector<std::unique_ptr<KsFrames>> ks;
  // What a producer keeps between frames lives here, not in the test body: the pump's worker calls
  // the producer until TearDown stops it.
  std::atomic<int> produced{0};  // frames the sink produced
  int next_frame = 0;            // the card's ring: the next frame the producer reads
  int first_produced = -1;       // the number of the first frame the producer read
  std::vector<uint8_t> delivered;  // first byte of each KS frame when it was completed
  int64_t t0 = 0;
};

TEST_F(Pump, VideoWithoutSignalShowsTheCentredPictureDuringTheFirstSecond) {
  sink.has_card_time = true;
  sink.card_time = 777000000;  // the card's clock: unrelated to system time
  KsFrames& frames = make_frames(40, 640 * 480 * 4);
  start_video(0, 32, 640, 480, 640 * 480 * 4, 333333);
  frames.queue(pump);
  kernelsim::advance_ms(400);
  EXPECT_EQ(completed(), 0);
  EXPECT_FALSE(kernelsim::dbg_contains("tolvane  CHardwareSimulation::output_frame_at_dpc  No Signal"));
  kernelsim::advance_ms(200);
  ASSERT_GE(completed(), 2);
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  CHardwareSimulation::output_frame_at_dpc  No Signal"));
  const uint8_t* f = frames.buffers[0].data();
  uint32_t dark;
  std::memcpy(&dark, f, 4);
  EXPECT_EQ(dark, 0x00100D0Du);
  EXPECT_EQ(std::memcmp(f + (90 * 640 + 105) * 4, g_no_signal_picture + 8, 430 * 4), 0);
  EXPECT_EQ(std::memcmp(f + ((90 + 299) * 640 + 105) * 4, g_no_signal_picture + 8 + 299 * 430 * 4, 430 * 4), 0);
  EXPECT_EQ(frames.contexts[1].time - frames.contexts[0].time, 333333);
  EXPECT_EQ(frames.contexts[0].duration, 333333);
  // stamped on the card's clock: its time at start plus the gap and one interval
  EXPECT_GE(frames.contexts[0].time, 777000000 + 4000000 + 333333);
  EXPECT_LT(frames.contexts[0].time, 777000000 + 5000000 + 333333);
}

// A video input the card reports locked, or has not read yet, only has late frames: no no-signal
// frame stands in for them until none has come for 5 s. Once the card reports no signal, it does.
TEST_F(Pump, VideoShowsNoSignalOnlyWhenTheCardReportsNoneOrNothingCameFor5s) {
  for (LONG input : {kInputUnread, kInputLocked, kInputNotLocked}) {
    SCOPED_TRACE(input);
    KsFrames& frames = make_frames(40, 640 * 480 * 4);
    start_video(0, 32, 640, 480, 640 * 480 * 4, 333333);
    frames.queue(pump);
    InterlockedExchange(&pump.request().input, input);
    kernelsim::clear_dbg_lines();
    kernelsim::advance_ms(4900);
    if (input == kInputNotLocked) {
      EXPECT_GE(completed(), 10);
    } else {
      EXPECT_EQ(completed(), 0);
      EXPECT_FALSE(kernelsim::dbg_contains("tolvane  CHardwareSimulation::output_frame_at_dpc  No Signal"));
      kernelsim::advance_ms(200);
      EXPECT_GE(completed(), 1);
    }
    EXPECT_TRUE(kernelsim::dbg_contains("tolvane  CHardwareSimulation::output_frame_at_dpc  No Signal"));
    uint32_t dark;
    std::memcpy(&dark, frames.buffers[0].data(), 4);
    EXPECT_EQ(dark, 0x00100D0Du);
    pump.Pause(true);
    pump.Stop();
  }
}

// Once card frames came, a locked input's frames that stop are late, however long: no no-signal
// frame stands in for them, not after 10 s.
TEST_F(Pump, ALockedInputWhoseFramesStopGetsNoStandIn) {
  produce_then_stop(45);  // frames for 1.5 s
  KsFrames& frames = make_frames(120, 640 * 480 * 2);
  start_video(kFourccYuy2, 16, 640, 480, 640 * 480 * 2, 333333);
  InterlockedExchange(&pump.request().input, kInputLocked);
  frames.queue(pump);
  kernelsim::advance_ms(11500);
  EXPECT_EQ(completed(), 45) << "the card's frames and nothing else";
  EXPECT_FALSE(kernelsim::dbg_contains("tolvane  CHardwareSimulation::output_frame_at_dpc  No Signal"));
}

// The input loses its signal for 2 s after 1.5 s of frames, then comes back: the no-signal frames
// stand in from 1 s after the last frame on. Every period between two frames delivered, card frame
// or stand-in, is in the drop count the later one carries: the stamps never jump uncounted.
TEST_F(Pump, AStandInStretchCountsEveryPeriodItsStampsPassOver) {
  constexpr LONGLONG kInterval = 333333;
  next_frame = -1;  // the last period a frame was read for
  sink.produce = [this](CaptureRequest* r) {
    const int64_t since = kernelsim::now() - t0;
    if (since >= 15000000 && since < 35000000) return false;  // no signal from 1.5 s to 3.5 s
    const int k = int(since / kInterval);
    if (k <= next_frame) return false;
    next_frame = k;
    std::memset(r->destination, 0x40, r->frame_size);
    r->time_stamp = k * kInterval;
    r->duration = kInterval;
    r->show = 1;
    return true;
  };
  KsFrames& frames = make_frames(150, 640 * 480 * 2, 0xEE);
  start_video(kFourccYuy2, 16, 640, 480, 640 * 480 * 2, kInterval);
  InterlockedExchange(&pump.request().input, kInputNotLocked);
  frames.queue(pump);
  kernelsim::advance_ms(4500);
  const LONG n = completed();
  ASSERT_GT(n, 100);
  ASSERT_LE(n, 150);
  int stand_ins = 0;
  bool resumed = false;
  for (LONG i = 1; i < n; i++) {
    SCOPED_TRACE(i);
    const CloneContext& before = frames.contexts[i - 1];
    const CloneContext& c = frames.contexts[i];
    ASSERT_GT(c.time, before.time);
    const bool stand_in = frames.buffers[i][0] != 0x40;
    const LONGLONG periods = (c.time - before.time + kInterval / 2) / kInterval;
    if (stand_in && frames.buffers[i - 1][0] == 0x40) {
      EXPECT_GE(c.time - before.time, 10000000) << "the stand-in follows the time-out";
      EXPECT_EQ(c.missed - before.missed, periods - 1) << "the periods of the time-out are counted";
    } else {
      EXPECT_GE(c.missed - before.missed, periods - 1) << "no stamp jumps uncounted";
    }
    stand_ins += stand_in;
    resumed |= stand_ins > 0 && !stand_in;
  }
  EXPECT_GT(stand_ins, 0);
  EXPECT_TRUE(resumed) << "card frames come back";
}

TEST_F(Pump, SmallVideoFramesGetThePlainDarkFrame) {
  KsFrames& frames = make_frames(20, 320 * 240 * 4);
  start_video(0, 32, 320, 240, 320 * 240 * 4, 400000);
  frames.queue(pump);
  kernelsim::advance_ms(600);
  ASSERT_GE(completed(), 1);
  for (size_t i = 0; i < 320 * 240; i++) {
    uint32_t px;
    std::memcpy(&px, frames.buffers[0].data() + i * 4, 4);
    ASSERT_EQ(px, 0x00100D0Du) << i;
  }
}

TEST_F(Pump, SignalLostAfterTheFirstSecondTimesOutAfterOneSecond) {
  produce_then_stop(45);  // input lost after 1.5 s
  KsFrames& frames = make_frames(120, 640 * 480 * 2);
  start_video(kFourccYuy2, 16, 640, 480, 640 * 480 * 2, 333333);
  frames.queue(pump);
  kernelsim::advance_ms(1550);
  ASSERT_EQ(produced.load(), 45);
  kernelsim::advance_ms(850);
  EXPECT_FALSE(kernelsim::dbg_contains("tolvane  CHardwareSimulation::output_frame_at_dpc  No Signal"));
  kernelsim::advance_ms(300);
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  CHardwareSimulation::output_frame_at_dpc  No Signal"));
  LONG n = completed();
  ASSERT_GT(n, 46);
  // the no-signal frames continue from the last real time stamp plus the gap, one interval apart
  EXPECT_GE(frames.contexts[45].time, 44 * 333333LL + 10000000);
  EXPECT_EQ(frames.contexts[46].time - frames.contexts[45].time, 333333);
}

TEST_F(Pump, AudioWithoutCardDeliversSilenceEveryTenMilliseconds) {
  sink.ks_length = 1920;
  pump.set_stores(&audio, nullptr);
  pump.init(&sink, CHardwareSimulation::kAudioMaxFrame);
  synth = std::make_unique<CImageSynthesizer>(CImageSynthesizer::kYuv, false);
  KsFrames& frames = make_frames(30, 1920, 0x55);
  ASSERT_EQ(pump.Start(synth.get(), 100000, 32, 30, 1920), STATUS_SUCCESS);
  frames.queue(pump);
  kernelsim::advance_ms(90);
  EXPECT_EQ(completed(), 0);
  kernelsim::advance_ms(100);
  LONG n = completed();
  ASSERT_GE(n, 5);
  for (LONG i = 0; i < n; i++) {
    EXPECT_EQ(std::count(frames.buffers[i].begin(), frames.buffers[i].end(), 0), 1920) << i;
    if (i) EXPECT_EQ(frames.contexts[i].time - frames.contexts[i - 1].time, 100000);
    EXPECT_EQ(frames.contexts[i].duration, 100000);
  }
}

TEST_F(Pump, ProducedFramesAreDeliveredWithTheirTimeStamps) {
  sink.produce = [this](CaptureRequest* r) {
    int k = produced++;
    std::memset(r->destination, 0x40 + (k & 0x3F), r->frame_size);
    r->time_stamp = 5000000 + (LONGLONG)k * 333333;
    r->duration = 333333;
    r->show = 1;
    return true;
  };
  KsFrames& frames = make_frames(40, 640 * 480 * 2);
  start_video(kFourccYuy2, 16, 640, 480, 640 * 480 * 2, 333333);
  frames.queue(pump);
  EXPECT_TRUE(pump.direct());
  kernelsim::advance_ms(1000);
  LONG n = completed();
  ASSERT_GE(n, 25);
  for (LONG i = 0; i < n; i++) {
    EXPECT_EQ(frames.buffers[i][0], 0x40 + (i & 0x3F)) << i;
    EXPECT_EQ(frames.buffers[i].back(), 0x40 + (i & 0x3F)) << i;
    EXPECT_EQ(frames.contexts[i].time, 5000000 + (LONGLONG)i * 333333) << i;
  }
  EXPECT_FALSE(kernelsim::dbg_contains("tolvane  CHardwareSimulation::output_frame_at_dpc  No Signal"));
}

// Frames the card took while the no-signal frames stood in for them arrive late (a DMA thread
// held up for 0.6 s): the ones stamped before the last no-signal frame are not delivered after it.
// The frames the card took before the last no-signal frame come too late: they are not delivered
// after it, and they count in the drop count.
TEST_F(Pump, FramesTakenBeforeTheLastNoSignalFrameAreNotDeliveredAfterItAndAreCounted) {
  sink.has_card_time = true;
  sink.card_time = 0;
  // The card's ring holds its last four frames; the thread starts reading it 0.6 s late.
  sink.produce = [this](CaptureRequest* r) {
    const int64_t now = kernelsim::now() - t0;
    if (now < 6000000) return false;
    const int newest = (int)(now / 333333);
    next_frame = std::max(next_frame, newest - 3);
    if (next_frame > newest) return false;
    const int k = next_frame++;
    if (first_produced < 0) first_produced = k;
    produced++;
    std::memset(r->destination, 0x40, r->frame_size);
    r->time_stamp = (LONGLONG)k * 333333;
    r->duration = 333333;
    r->show = 1;
    return true;
  };
  KsFrames& frames = make_frames(60, 640 * 480 * 2);
  start_video(kFourccYuy2, 16, 640, 480, 640 * 480 * 2, 333333);
  frames.queue(pump);
  kernelsim::advance_ms(1200);
  const LONG n = completed();
  ASSERT_GT(n, 10);
  ASSERT_TRUE(kernelsim::dbg_contains("tolvane  CHardwareSimulation::output_frame_at_dpc  No Signal"));
  bool real = false;
  for (LONG i = 1; i < n; i++) {
    EXPECT_GT(frames.contexts[i].time, frames.contexts[i - 1].time) << i;
    real = real || frames.buffers[i][0] == 0x40;
  }
  EXPECT_TRUE(real) << "no real frame followed the no-signal frames";
  // The frames read but not delivered are dropped: each real frame carries the count of the card's
  // frames before it that the client did not get, from the first one read on.
  LONG delivered_real = 0;
  for (LONG i = 0; i < n; i++) {
    if (frames.buffers[i][0] != 0x40) continue;
    const LONGLONG k = (frames.contexts[i].time + 166666) / 333333;
    if (delivered_real == 0) ASSERT_GT(k, first_produced) << "no frame came too late";
    EXPECT_EQ(frames.contexts[i].missed, k - first_produced - delivered_real) << "KS frame " << i;
    delivered_real++;
  }
}

TEST_F(Pump, PlanarFrameIntoPaddedKsFrameIsCopiedLineByLine) {
  const uint32_t w = 320, h = 240, lines = h / 2 * 3, pitch = 384;
  sink.produce = [this](CaptureRequest* r) {
    for (uint32_t i = 0; i < lines; i++) std::memset(r->destination + i * w, (int)(i & 0xFF), w);
    r->time_stamp = 1000;
    r->duration = 333333;
    r->show = 1;
    return true;
  };
  KsFrames& frames = make_frames(4, pitch * lines, 0xEE);
  start_video(kFourccNv12, 12, w, h, w * h * 3 / 2, 333333);
  frames.queue(pump);
  EXPECT_FALSE(pump.direct());
  kernelsim::advance_ms(500);
  ASSERT_GE(completed(), 1);
  const auto& f = frames.buffers[0];
  for (uint32_t i = 0; i < lines; i++) {
    ASSERT_EQ(f[i * pitch], i & 0xFF) << i;
    ASSERT_EQ(f[i * pitch + w - 1], i & 0xFF) << i;
    ASSERT_EQ(f[i * pitch + w], 0xEE) << i;  // padding untouched
  }
}


TEST_F(Pump, KsFramesSmallerThanTheFrameTakeItInPieces) {
  const uint32_t frame = 640 * 480 * 2;
  sink.produce = [this](CaptureRequest* r) {
    int k = produced++;
    std::memset(r->destination, 0x40 + (k & 0x3F), r->frame_size);
    r->time_stamp = (LONGLONG)k * 333333;
    r->duration = 333333;
    r->show = 1;
    return true;
  };
  KsFrames& frames = make_frames(8, frame / 2, 0xEE);
  start_video(kFourccYuy2, 16, 640, 480, frame, 333333);
  frames.queue(pump);
  kernelsim::advance_ms(500);
  const LONG n = completed();
  ASSERT_GE(n, 2);
  for (LONG i = 0; i < n; i++) {
    const uint8_t expect = frames.buffers[i & ~1][0];
    EXPECT_EQ(std::count(frames.buffers[i].begin(), frames.buffers[i].end(), expect), (long)(frame / 2)) << i;
    EXPECT_NE(expect, 0xEE) << i;
  }
}
// A frame produced while the one before it still waits for the DPC must not go into the KS frame
// that the waiting one is delivered into: each KS frame holds the picture its stamp names.
TEST_F(Pump, FrameProducedWhileAnotherWaitsKeepsItsOwnKsFrameAndStamp) {
  const uint32_t frame = 640 * 480 * 2;
  sink.produce = [this](CaptureRequest* r) {
    int k = produced++;
    std::memset(r->destination, 0x40 + (k & 0x3F), r->frame_size);
    r->time_stamp = (LONGLONG)k * 333333;
    r->duration = 333333;
    r->show = 1;
    return true;
  };
  // The first delivery is held until the worker has produced a second frame while the first KS
  // frame is still queued; the client reuses every KS frame as soon as it is completed.
  sink.on_fill = [this] {
    if (produced.load() != 1) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (produced.load() < 2 && std::chrono::steady_clock::now() < until) {
      pump.request().signal->frames_arrived();
      std::this_thread::yield();
    }
  };
  KsFrames& frames = make_frames(8, frame, 0xEE);
  sink.on_interrupt = [this, &frames](LONG n) {
    while ((LONG)delivered.size() < n && delivered.size() < frames.buffers.size()) {
      auto& b = frames.buffers[delivered.size()];
      delivered.push_back(b[0]);
      std::fill(b.begin(), b.end(), 0xDD);
    }
  };
  start_video(kFourccYuy2, 16, 640, 480, frame, 333333);
  frames.queue(pump);
  kernelsim::advance_ms(200);
  completed();
  ASSERT_GE(produced.load(), 3);
  ASSERT_GE(delivered.size(), 2u);
  for (size_t i = 0; i < delivered.size(); i++) {
    EXPECT_NE(delivered[i], 0xDD) << "KS frame " << i;
    EXPECT_EQ(delivered[i], 0x40 + ((frames.contexts[i].time / 333333) & 0x3F)) << "KS frame " << i;
  }
}

// A DPC that runs while the worker is producing a frame into the first KS frame must not complete
// that KS frame (with the no-signal picture): the client would own a buffer the worker still
// writes into.
TEST_F(Pump, AKsFrameBeingWrittenIsNotCompletedByALateDpc) {
  const uint32_t frame = 320 * 240 * 2;
  sink.produce = [this](CaptureRequest* r) {
    if (kernelsim::now() - t0 < 25000000) return false;  // the no-signal picture first
    const int k = produced++;
    if (k == 0) pump.FakeHardware();  // the DPC, on another processor while the transfer is under way
    std::memset(r->destination, 0x40 + (k & 0x3F), r->frame_size);
    r->time_stamp = kernelsim::now() - t0;
    r->duration = 333333;
    r->show = 1;
    return true;
  };
  KsFrames& frames = make_frames(150, frame, 0xEE);
  sink.on_interrupt = [this, &frames](LONG n) {
    while ((LONG)delivered.size() < n && delivered.size() < frames.buffers.size()) {
      auto& b = frames.buffers[delivered.size()];
      delivered.push_back(b[0]);
      std::fill(b.begin(), b.end(), 0xDD);  // the client's own use of its buffer
    }
  };
  start_video(kFourccYuy2, 16, 320, 240, frame, 333333);
  InterlockedExchange(&pump.request().input, kInputNotLocked);
  frames.queue(pump);
  kernelsim::advance_ms(4000);
  completed();
  pump.Pause(true);
  pump.Stop();
  ASSERT_GE(produced.load(), 10);
  for (size_t i = 0; i < delivered.size(); i++)
    EXPECT_TRUE(std::all_of(frames.buffers[i].begin(), frames.buffers[i].end(), [](uint8_t b) { return b == 0xDD; }))
        << "KS frame " << i << " written after it was completed";
}

TEST_F(Pump, PauseStopsDeliveryAndResumeContinues) {
  KsFrames& frames = make_frames(60, 640 * 480 * 4);
  start_video(0, 32, 640, 480, 640 * 480 * 4, 333333);
  frames.queue(pump);
  kernelsim::advance_ms(1500);
  ASSERT_EQ(pump.Pause(true), STATUS_SUCCESS);
  EXPECT_EQ(pump.state(), 1u);
  LONG at_pause = completed();
  kernelsim::advance_ms(1000);
  EXPECT_EQ(completed(), at_pause);
  ASSERT_EQ(pump.Pause(false), STATUS_SUCCESS);
  EXPECT_EQ(pump.state(), 2u);
  EXPECT_NEAR((double)pump.interrupt_time(), (double)(kernelsim::now() - t0) / 333333, 1.0);
  kernelsim::advance_ms(500);
  EXPECT_GT(completed(), at_pause);
}

TEST_F(Pump, StopNeverWaitsForADpc) {
  struct Case {
    const char* name;
    bool worker;
  } cases[] = {{"running pump", true}, {"pump whose worker could not start", false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.worker) kernelsim::fail_thread_creations(1);
    KsFrames& frames = make_frames(8, 640 * 480 * 4);
    start_video(0, 32, 640, 480, 640 * 480 * 4, 333333);
    frames.queue(pump);
    kernelsim::advance_ms(100);
    int64_t t0 = kernelsim::now();
    ASSERT_EQ(pump.Stop(), STATUS_SUCCESS);  // no pause first
    EXPECT_LT(kernelsim::now() - t0, 333333 + 10 * 10000);  // at most the worker's wait of one interval
    EXPECT_EQ(pump.state(), 0u);
    EXPECT_EQ(kernelsim::live_system_threads(), 0u);
    // A pause of a pump without a worker is bounded too.
    if (!c.worker) {
      start_video(0, 32, 640, 480, 640 * 480 * 4, 333333);
      t0 = kernelsim::now();
      pump.Pause(true);
      EXPECT_LE(kernelsim::now() - t0, 10000000);
      pump.Stop();
    }
  }
}

TEST_F(Pump, FrameLargerThanTheBuffersIsRefused) {
  pump.set_stores(&video, &scratch);
  pump.init(&sink, CHardwareSimulation::kVideoMaxFrame);
  synth = std::make_unique<CImageSynthesizer>(CImageSynthesizer::kRgb, true);
  synth->SetBitCount(32);
  EXPECT_EQ(pump.Start(synth.get(), 333333, 4096, 2160, 4096 * 2160 * 4), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(kernelsim::live_system_threads(), 0u);
}

TEST_F(Pump, MissingBuffersFailInitAndStart) {
  fifo tiny;
  tiny.init(1024, 2);
  pump.set_stores(&tiny, nullptr);
  pump.init(&sink, CHardwareSimulation::kVideoMaxFrame);
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  CHardwareSimulation::init  STATUS_INSUFFICIENT_RESOURCES"));
  synth = std::make_unique<CImageSynthesizer>(CImageSynthesizer::kRgb, true);
  EXPECT_EQ(pump.Start(synth.get(), 333333, 640, 480, 640 * 480 * 4), STATUS_INSUFFICIENT_RESOURCES);
}

}  // namespace
