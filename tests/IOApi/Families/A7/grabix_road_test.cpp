// GrabixHDMI and GrabixSDI in the driver: a simulated card of the catalogue with a source on its
// input, added and started through PnP with its real card model, pins running, then stopped and
// removed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/capture_dma.h"
#include "AVStreamDriver/Ks/frame_pump.h"
#include "CardSim/Chips/Gs2971.h"
#include "CardSim/Signal/SignalSource.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "tests/support/capture_pins.h"
#include "tests/support/signal_check.h"
#include "tests/support/sim_card.h"

namespace {

using capturepins::AudioReader;

// Simulated kernel time counts in 100 ns units, so one second is 10,000,000 and the 30 * kSecond
// limits below stand for 30 seconds.
constexpr int64_t kSecond = 10000000;

// Shared start of the tests. It sets the signal and the connected state of input 0 before the
// device is added and started, so the driver's first look at the card already finds the source
// there or absent.
class GrabixRoadTest : public simcard::StreamingTest {
 protected:
  // A card of `row` with the real card model and `signal` (a SignalSource::NamedMode name, SDK mode
  // `mode`; "" for none) on its input.
  PKSDEVICE start_row(const char* row, const char* signal, uint32_t mode, NTSTATUS expect = STATUS_SUCCESS,
                      cardsim::CardOverrides overrides = {}) {
    cardsim::Card& card = make_card(row, overrides, false);
    cardsim::SignalMode m;
    const bool connected = *signal != 0;
    if (connected) {
      // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
      // that returns void, and this one returns the device.
      EXPECT_TRUE(cardsim::SignalSource::NamedMode(signal, &m)) << signal;
      // Ties the mode name to the SDK number given by the caller. The tests later compare the
      // driver's answers with that number, so a mismatched table row shows up here first.
      EXPECT_EQ(m.mode, mode) << signal;
      card.A7()->SetMode(0, m);
    }
    card.A7()->SetInput(0, connected);
    return add_and_start(card, expect);
  }
};

// Each row goes through a whole device life: start, open, pause, queue, run, check and remove. The
// capture registers are read while the pin still runs, and the pictures are then judged by the
// frame number drawn into them.
TEST_F(GrabixRoadTest, BothModelsCaptureTheirSourceThroughTheDriver) {
  struct Case {
    const char* row;
    const char* signal;
    uint32_t mode;
    uint32_t w, h;
    // Frame period in 100 ns units: 10,000,000 / 60 gives 166667 and 10,000,000 / 50 gives 200000.
    int64_t period;
    DWORD compression;
    WORD bits;
    // Width in the high half and height in the low half: 0x0780 is 1920 and 0x0438 is 1080, while
    // 0x0500 is 1280 and 0x02D0 is 720.
    uint32_t size_word;  // 0x5008
    uint32_t input;      // bits 12-17 of 0x5000
  } cases[] = {
      {"0x7080", "1080p60", 44, 1920, 1080, 166667, FOURCC_NV12, 12, 0x07800438, 7},
      {"0x7080", "720p50", 14, 1280, 720, 200000, FOURCC_YUY2, 16, 0x050002D0, 7},
      {"0x7070", "1080p60", 44, 1920, 1080, 166667, FOURCC_NV12, 12, 0x07800438, 4},
      {"0x7070", "720p50", 14, 1280, 720, 200000, FOURCC_YUY2, 16, 0x050002D0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << " " << c.signal);
    PKSDEVICE d = start_row(c.row, c.signal, c.mode);
    ASSERT_NE(d, nullptr);
    CTolvaneAPI* t = tolvane(d);
    ASSERT_NE(t->io_api, nullptr);
    // The fifth character of the row name tells the two models apart: '8' in 0x7080, '7' in
    // 0x7070.
    const uint32_t type = c.row[4] == '8' ? 0x7080 : 0x7070;
    EXPECT_EQ(t->io_api->m_uiCardType, type);
    EXPECT_EQ(t->card_num, 0u);
    EXPECT_EQ(t->card_memory.words[0], 0u);
    EXPECT_EQ(t->card_memory.words[1], 5184000u);
    // Eight times the word before it: 8 x 5,184,000 = 41,472,000.
    EXPECT_EQ(t->card_memory.words[2], 41472000u);
    EXPECT_EQ(t->card_memory.words[3], 30720u);

    ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
    auto format = capturepins::video_format(f, 0, c.w, c.h, c.compression, c.bits, c.period);
    ksgraph::Pin& pin = new_pin();
    ASSERT_EQ(pin.open(f, 0, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    // Size of one picture in the pin's format: 1920 x 1080 x 12 / 8 = 3,110,400 bytes for NV12,
    // and 1280 x 720 x 16 / 8 = 1,843,200 for YUY2.
    const ULONG bytes = c.w * c.h * c.bits / 8;
    // All 24 buffers are queued before the pin runs, so the check for unbroken frame numbers does
    // not depend on the test handing buffers back in time.
    const size_t count = 24;
    for (size_t i = 0; i < count; i++) EXPECT_EQ(pin.queue_frame(bytes), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    EXPECT_TRUE(pin.wait_frames(count, 30 * kSecond));
    auto frames = pin.take_frames();

    cardsim::Card* card = card_of(d);
    const uint32_t control = card->Registers().Peek(0x5000);
    EXPECT_EQ(card->Registers().Peek(0x5008), c.size_word);
    EXPECT_EQ(control & 1u, 1u);
    EXPECT_EQ(control & 2u, 0u);
    EXPECT_EQ(control & 0xF00u, 0u);
    EXPECT_EQ((control >> 12) & 0x3F, c.input);

    // Reads the number drawn into a picture, with the reader that fits the pixel layout of the
    // row. Card frames give a number above 0, the no-signal picture gives 0.
    auto number_of = [&](const ksgraph::Frame& fr) {
      return signalcheck::frame_number(c.compression == FOURCC_NV12 ? signalcheck::planar(fr.data.data(), c.w, c.h)
                                                                    : signalcheck::yuy2(fr.data.data(), c.w, c.h));
    };
    ASSERT_EQ(frames.size(), count);
    for (size_t i = 0; i < frames.size(); i++) {
      SCOPED_TRACE(i);
      // Fatal, since the frame number below is read out of the whole picture and means nothing for
      // a short buffer.
      ASSERT_EQ(frames[i].header().DataUsed, bytes);
      const int64_t n = number_of(frames[i]);
      ASSERT_GT(n, 0) << "a card frame, not the no-signal picture";
      if (i > 0) {
        // Exactly one more than the frame before: a dropped frame would skip a number and a
        // repeated one would show the same number twice.
        EXPECT_EQ(n, number_of(frames[i - 1]) + 1);
        // Time stamps may stray from the frame period by at most 100 units, which is 10
        // microseconds.
        EXPECT_NEAR(frames[i].header().PresentationTime.Time - frames[i - 1].header().PresentationTime.Time,
                    c.period, 100);
      }
    }
    // Taken down from the inside out: the pin stops, then pins, filters and device go. The next
    // row starts a new device, and the references to the pin and filter must not be used after
    // this.
    ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
    pins_.clear();
    filters_.clear();
    remove(d);
  }
}

// The first 1920 x 1080 group asks the pin to follow the card's input: right after the start, before
// any capture ran or selected an input, the format takes the source's size, and a pin of that
// format delivers the source's frames. Without a source the group keeps its own size.
TEST_F(GrabixRoadTest, AFormatThatFollowsTheInputTakesTheSourcesSizeBeforeAnyCapture) {
  struct Case {
    const char* row;
    const char* signal;
    uint32_t mode;
    // Signed like biWidth and biHeight of the bitmap header, which they are compared with.
    LONG w, h;
    bool frames;  // the source's, or the no-signal picture
  } cases[] = {
      {"0x7080", "720p50", 14, 1280, 720, true},
      {"0x7070", "720p50", 14, 1280, 720, true},
      {"0x7070", "1080p60", 44, 1920, 1080, true},
      {"0x7070", "", 0, 1920, 1080, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << " " << c.signal);
    PKSDEVICE d = start_row(c.row, c.signal, c.mode);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ((card_of(d)->Registers().Peek(0x5000) >> 12) & 0x3F, 0u) << "no input selected yet";
    ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
    std::vector<ksgraph::DataRange> list;
    ASSERT_EQ(f.pin_data_ranges(0, &list), STATUS_SUCCESS);
    const ksgraph::DataRange* follow = nullptr;
    // Picks the first YUY2 range with an interval of 166666. Ranges without a video part are
    // skipped, and later matches are ignored once one is found. The pointer refers into the list,
    // so the list must stay alive and unchanged until the intersection.
    for (auto& r : list)
      if (!follow && r.video() && r.video()->VideoInfoHeader.AvgTimePerFrame == 166666 &&
          r.video()->VideoInfoHeader.bmiHeader.biCompression == FOURCC_YUY2)
        follow = &r;
    ASSERT_NE(follow, nullptr);
    std::vector<uint8_t> format;
    // The format the driver answers here is used unchanged to open the pin below, so the test also
    // shows that the driver accepts its own proposal.
    ASSERT_EQ(f.intersect(0, follow->bytes.data(), (ULONG)follow->bytes.size(), &format), STATUS_SUCCESS);
    const auto& v = reinterpret_cast<const KS_DATAFORMAT_VIDEOINFOHEADER*>(format.data())->VideoInfoHeader;
    EXPECT_EQ(v.bmiHeader.biWidth, c.w);
    EXPECT_EQ(v.bmiHeader.biHeight, c.h);
    // Only the size follows the source: 720p50 has a period of 200000, yet the interval stays at
    // 166666.
    EXPECT_EQ(v.AvgTimePerFrame, 166666) << "the requested interval is kept";

    ksgraph::Pin& pin = new_pin();
    ASSERT_EQ(pin.open(f, 0, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    // YUY2 takes two bytes per pixel, so the buffer grows with the followed size: 1,843,200 bytes
    // for 1280 x 720 and 4,147,200 for 1920 x 1080.
    const ULONG bytes = (ULONG)(c.w * c.h * 2);
    for (int i = 0; i < 4; i++) EXPECT_EQ(pin.queue_frame(bytes), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    EXPECT_TRUE(pin.wait_frames(4, 30 * kSecond));
    for (auto& fr : pin.take_frames()) {
      ASSERT_EQ(fr.header().DataUsed, bytes);
      const int64_t n = signalcheck::frame_number(signalcheck::yuy2(fr.data.data(), (uint32_t)c.w, (uint32_t)c.h));
      if (c.frames)
        EXPECT_GT(n, 0);
      else
        EXPECT_EQ(n, 0);
    }
    ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
    pins_.clear();
    filters_.clear();
    remove(d);
  }
}

// Selects the embedded audio, collects four blocks, finds where the first one lies in the source's
// tone and then compares every sample of all four with the tone from there on.
TEST_F(GrabixRoadTest, AudioBlocksAreTheSourcesTone) {
  for (const char* row : {"0x7080", "0x7070"}) {
    SCOPED_TRACE(row);
    PKSDEVICE d = start_row(row, "1080p60", 44);
    ASSERT_NE(d, nullptr);
    CTolvaneAPI* t = tolvane(d);
    const bool hdmi = row[4] == '8';
    cardsim::Card* card = card_of(d);
    // The open restores no audio source on these boards: the input's audio field stays clear and
    // no block comes until the application picks the embedded audio.
    EXPECT_EQ((card->Registers().Peek(0x4000) >> 12) & 0x3F, 0u);
    {
      // Calls into the card object are made under the API mutex throughout these tests. The inner
      // block releases it before the audio reader starts.
      KMutexGuard api(t->m_api_mutex);
      EXPECT_EQ(t->io_api->Io_SetAudioSource(0, hdmi ? 32 : 1), 0u);
    }
    EXPECT_EQ((card->Registers().Peek(0x4000) >> 12) & 0x3F, hdmi ? 4u : 3u);
    std::vector<std::vector<int16_t>> blocks;
    {
      AudioReader reader(t);
      ASSERT_EQ(reader.started, STATUS_SUCCESS);
      // An empty pull moves the clock on by 10 ms and tries again. The limit of 200 tries ends the
      // loop after at most 2 simulated seconds of such waiting if no audio comes.
      for (int tries = 0; blocks.size() < 4 && tries < 200; tries++) {
        if (reader.pull() == 0) {
          kernelsim::advance(100000);
          continue;
        }
        // One block is 1920 stereo pairs, 3840 samples or 7,680 bytes, left and right interleaved.
        // The copy relies on the reader's block being no larger than that.
        std::vector<int16_t> b(3840);
        std::memcpy(b.data(), reader.block.data(), reader.block.size());
        blocks.push_back(b);
      }
      EXPECT_EQ(reader.stop(), STATUS_SUCCESS);
    }
    // Fatal, because the search below indexes the first block.
    ASSERT_EQ(blocks.size(), 4u);
    // The first block's place in the tone; every later block continues it.
    int64_t first = -1;
    // Tries the starts of blocks 0 to 399 of the tone and compares the first 16 pairs of both
    // channels. This only finds a candidate; with no match, first stays -1 and the test stops
    // after the loop.
    for (int64_t k = 0; k < 400 && first < 0; k++) {
      bool match = true;
      for (uint32_t i = 0; i < 16 && match; i++)
        match = blocks[0][2 * i] == cardsim::SignalSource::AudioSample(0, k * 1920 + i) &&
                blocks[0][2 * i + 1] == cardsim::SignalSource::AudioSample(1, k * 1920 + i);
      if (match) first = k;
    }
    ASSERT_GE(first, 0);
    for (size_t b = 0; b < blocks.size(); b++)
      for (uint32_t i = 0; i < 1920; i++) {
        // Position in the tone, counted in pairs: with first = 3, block 2 and i = 5 it is 5 x 1920
        // + 5 = 9605. A block lost between two others would shift all that follow and fail here.
        const uint64_t index = (first + b) * 1920 + i;
        ASSERT_EQ(blocks[b][2 * i], cardsim::SignalSource::AudioSample(0, index)) << b << " " << i;
        ASSERT_EQ(blocks[b][2 * i + 1], cardsim::SignalSource::AudioSample(1, index)) << b << " " << i;
      }
    remove(d);
  }
}

// A missing source is no start failure: the mode query still succeeds with a stored answer, and
// the pin still delivers pictures, all with frame number 0.
TEST_F(GrabixRoadTest, WithoutASourceTheCardOpensAndThePinShowsTheNoSignalScreen) {
  PKSDEVICE d = start_row("0x7080", "", 0);
  ASSERT_NE(d, nullptr);
  CTolvaneAPI* t = tolvane(d);
  uint32_t mode = 0;
  {
    KMutexGuard api(t->m_api_mutex);
    EXPECT_EQ(t->io_api->Io_GetVideoMode(&mode, 1), 0u);
  }
  EXPECT_EQ(mode, 44u) << "the stored capture mode";
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  auto format = capturepins::video_format(f, 0, 1920, 1080, FOURCC_YUY2, 16, 333333);
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  for (int i = 0; i < 3; i++) EXPECT_EQ(pin.queue_frame(1920 * 1080 * 2), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  EXPECT_TRUE(pin.wait_frames(3, 30 * kSecond));
  for (auto& fr : pin.take_frames()) EXPECT_EQ(signalcheck::frame_number(signalcheck::yuy2(fr.data.data(), 1920, 1080)), 0);
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  pins_.clear();
  filters_.clear();
  remove(d);
}

TEST_F(GrabixRoadTest, HdmiModeIsCachedWhileStableAndCostsAPauseEachQueryWhileNot) {
  PKSDEVICE d = start_row("0x7080", "1080p60", 44);
  ASSERT_NE(d, nullptr);
  CTolvaneAPI* t = tolvane(d);
  cardsim::Card* card = card_of(d);
  // One capture-mode query under the API mutex: the mode and what it cost on the clock.
  auto query = [&](int64_t* cost) {
    uint32_t mode = 0;
    // Simulated time, read before the mutex is taken, so a wait for the mutex would count towards
    // the cost as well.
    const int64_t start = kernelsim::now();
    {
      KMutexGuard api(t->m_api_mutex);
      EXPECT_EQ(t->io_api->Io_GetVideoMode(&mode, 1), 0u);
    }
    *cost = kernelsim::now() - start;
    return mode;
  };
  constexpr int64_t kPause = 3000000;  // 300 ms
  int64_t cost = 0;
  kernelsim::advance(2 * kSecond);  // the input has settled: stable bit 0
  // The cost of this first query is not checked, since it may still have to measure. The three
  // after it must answer in less than the pause.
  EXPECT_EQ(query(&cost), 44u);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(query(&cost), 44u);
    EXPECT_LT(cost, kPause) << "the cached mode";
  }
  // Changes one flag in the card's present fault set and writes the set back, so its other
  // settings are kept.
  cardsim::CardFaults faults = card->Faults();
  faults.unstable = true;
  card->SetFaults(faults);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(query(&cost), 44u);
    EXPECT_GE(cost, kPause) << "measured again";
  }

  // A pin runs meanwhile: the queries hold the API mutex, the ring overflows and drops frames,
  // and frames come again afterwards.
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  auto format = capturepins::video_format(f, 0, 1920, 1080, FOURCC_NV12, 12, 166667);
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  const ULONG bytes = 1920 * 1080 * 3 / 2;
  for (int i = 0; i < 8; i++) EXPECT_EQ(pin.queue_frame(bytes), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_TRUE(pin.wait_frames(4, 30 * kSecond));
  pin.take_frames();
  // Baseline for the drop count, taken while the pin is running and before the slow queries start.
  const uint32_t dropped = card->A7()->Dropped(0, true);
  // The input is still unstable, so the four queries take at least 1.2 seconds together, about 72
  // frame periods at 60 fps.
  for (int i = 0; i < 4; i++) EXPECT_EQ(query(&cost), 44u);
  EXPECT_GT(card->A7()->Dropped(0, true), dropped);
  for (int i = 0; i < 8; i++) EXPECT_EQ(pin.queue_frame(bytes), STATUS_SUCCESS);
  EXPECT_TRUE(pin.wait_frames(8, 30 * kSecond)) << "no hang";
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  pins_.clear();
  filters_.clear();
  remove(d);
}

TEST_F(GrabixRoadTest, GrabixSdiReachesItsReceiverThroughTheOlderChipHandshake) {
  // An FPGA below the command path: the GS2971 is reached with the status handshake, and the
  // detection programs its standard all the same.
  PKSDEVICE d = start_row("0x7070", "1080p60", 44, STATUS_SUCCESS, {.fpga_version = 0x70150});
  ASSERT_NE(d, nullptr);
  CTolvaneAPI* t = tolvane(d);
  cardsim::Card* card = card_of(d);
  card->Registers().ClearLog();
  // Baseline of the receiver's writes after the start. Together with the cleared register log it
  // makes the checks below cover the new detection only.
  const size_t writes = card->Chip<cardsim::Gs2971>()->Writes().size();
  cardsim::SignalMode m;
  ASSERT_TRUE(cardsim::SignalSource::NamedMode("720p50", &m));
  // The source changes from 1080p60 to 720p50 after the start, so the next query finds a standard
  // that differs from the one already set.
  card->A7()->SetMode(0, m);
  uint32_t mode = 0;
  {
    KMutexGuard api(t->m_api_mutex);
    EXPECT_EQ(t->io_api->Io_GetVideoMode(&mode, 1), 0u);
  }
  EXPECT_EQ(mode, 14u);
  bool address_sent = false;
  // One matching write is enough: offset 0x6058 with 0x10 in its low byte, whatever the upper bits
  // hold.
  for (const auto& a : card->Registers().Log()) address_sent |= a.write && a.offset == 0x6058 && (a.value & 0xFF) == 0x10;
  EXPECT_TRUE(address_sent) << "the older form's address word";
  EXPECT_GT(card->Registers().CountReads(0x605C), 0u);
  EXPECT_EQ(card->Registers().CountWrites(0x6050), 0u);
  EXPECT_GT(card->Chip<cardsim::Gs2971>()->Writes().size(), writes) << "the new standard programmed";
  remove(d);
}

// Runs a 1920x1080 YUY2 pin at 60 fps until `frames` frames came back.
void run_pin(ksgraph::Pin& pin, ksgraph::Filter& f, int frames) {
  auto format = capturepins::video_format(f, 0, 1920, 1080, FOURCC_YUY2, 16, 166666);
  // A fatal failure here ends only this helper, and the calling test goes on with its next line.
  ASSERT_EQ(pin.open(f, 0, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  for (int i = 0; i < frames; i++) EXPECT_EQ(pin.queue_frame(1920 * 1080 * 2), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  // The pin is left running with its frames not yet taken; stopping it is up to the caller.
  EXPECT_TRUE(pin.wait_frames(frames, 30 * kSecond));
}

TEST_F(GrabixRoadTest, AModeOutsideTheDriversSizeTableTakesTheCardsSize) {
  PKSDEVICE d = start_row("0x7080", "720p23.98", 9);
  ASSERT_NE(d, nullptr);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& pin = new_pin();
  run_pin(pin, f, 2);
  CConfig& ch = tolvane(d)->channel(0);
  EXPECT_EQ(ch.video_mode, 9u);
  EXPECT_EQ(ch.detected_width, 1280u);
  EXPECT_EQ(ch.detected_height, 720u);
  // The transfer follows the card's picture, 1280 x 720 x 2 = 1,843,200 bytes, and not the
  // 4,147,200 bytes of the pin's 1920 x 1080 frames.
  EXPECT_EQ(ch.video_transfer_length(), 1280u * 720 * 2);
  for (auto& fr : pin.take_frames())
    EXPECT_GT(signalcheck::frame_number(signalcheck::yuy2(fr.data.data(), 1920, 1080)), 0) << "scaled from 1280x720";
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  pins_.clear();
  filters_.clear();
  remove(d);
}

TEST_F(GrabixRoadTest, TheTransferLengthAtDispatchLevelAsksTheCardNothing) {
  // A measured mode whose detected size is unusable: the length comes from the size taken when the
  // mode was stored, not from a measurement on the card.
  PKSDEVICE d = start_row("0x7080", "720p50", 14);
  ASSERT_NE(d, nullptr);
  CConfig& ch = tolvane(d)->channel(0);
  ch.video_mode = 120;
  ch.mode_width = 1280;
  ch.mode_height = 720;
  // Both sizes must be turned down: a width of 0, and 4096 x 2160, which would give 17,694,720
  // bytes instead of the expected 1,843,200.
  for (uint32_t width : {0u, 4096u}) {
    ch.detected_width = width;
    ch.detected_height = 2160;
    card_of(d)->Registers().ClearLog();
    KIRQL old;
    // Only the call under test runs at the raised level. Its result is kept in a local, and the
    // checks wait until the old level is back.
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    const uint32_t bytes = ch.video_transfer_length();
    KeLowerIrql(old);
    EXPECT_EQ(bytes, 1280u * 720 * 2) << width;
    EXPECT_TRUE(card_of(d)->Registers().Log().empty()) << width;
  }
  remove(d);
}

TEST_F(GrabixRoadTest, AStalledRingIsArmedAgainAfterEachReselection) {
  PKSDEVICE d = start_row("0x7080", "720p50", 14);
  ASSERT_NE(d, nullptr);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& pin = new_pin();
  run_pin(pin, f, 1);
  cardsim::Card* card = card_of(d);
  CConfig& ch = tolvane(d)->channel(0);
  const uint32_t before = ch.source_reselections;
  card->A7()->SetRingStall(true);
  // Cleared after the pin's own start, so that only the re-selections are counted: two of them
  // with three writes each make 6.
  card->Registers().ClearLog();
  // 5.5 seconds without ring progress, in which exactly two re-selections are expected. A change
  // to the driver's stall timing must be matched here.
  kernelsim::advance(55000000);
  ASSERT_EQ(ch.source_reselections - before, 2u);
  // Each re-selection: the source selection's two writes of the capture control register, then
  // the capture armed again.
  EXPECT_EQ(card->Registers().CountWrites(0x5000), 2u * 3);
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  pins_.clear();
  filters_.clear();
  remove(d);
}

TEST_F(GrabixRoadTest, TheOutputCheckReachesTheModelsOwnAnswer) {
  // The HDMI model's check does nothing and answers 0; the SDI model keeps the root's 1.
  const struct {
    const char* row;
    uint32_t answer;
  } rows[] = {{"0x7080", iosdk::IOAPI_ERROR_FAILED}, {"0x7070", iosdk::IOAPI_OK}};
  // Neither row needs a source for this. The 0 of the HDMI model is the same value as the failure
  // code, so a caller cannot tell the two apart.
  for (const auto& r : rows) {
    PKSDEVICE d = start_row(r.row, "", 0);
    ASSERT_NE(d, nullptr);
    CTolvaneAPI* t = tolvane(d);
    {
      KMutexGuard api(t->m_api_mutex);
      EXPECT_EQ(t->io_api->Io_CheckVideoOutput(), r.answer) << r.row;
    }
    remove(d);
  }
}

TEST_F(GrabixRoadTest, AnFpgaAtTheVersionLimitFailsTheStart) {
  // The capture side fails with STATUS_ADAPTER_HARDWARE_ERROR; the device's start reports any
  // failure of the capture side as STATUS_INSUFFICIENT_RESOURCES.
  kernelsim::clear_dbg_lines();
  // The version equal to the limit is already refused, so the limit itself is not an allowed
  // value. The debug lines were cleared just before, which ties the message checked below to this
  // start.
  PKSDEVICE d = start_row("0x7080", "1080p60", 44, STATUS_INSUFFICIENT_RESOURCES, {.fpga_version = 0x70500});
  // The device object exists even though its start failed, so it still has to be removed at the
  // end.
  ASSERT_NE(d, nullptr);
  // Compared as literal text, double spaces and number included, so a change to the driver's
  // message has to be made here too.
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  AVS  CCaptureDevice::DispatchPnpStart  76   OpenCard Failed!!!!!"));
  remove(d);
}

}  // namespace
