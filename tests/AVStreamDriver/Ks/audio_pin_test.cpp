// The audio capture pin through the graph client: intersection, silence without card audio, the
// block time stamps of card reads, the audio delay and its bound. Card audio comes from a test
// double of the card access object's audio read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/audio_capture_pin.h"
#include "AVStreamDriver/Ks/capture_device.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/driver_fixture.h"

namespace {

// Card audio: one 7680-byte read every 40 ms of system time, stamped on a card clock of its own.
class CardAudio : public CTolvaneAPI {
 public:
  LONGLONG card_base = 5000000000LL;
  int reads = 0;
  LONGLONG first_ready = 0;
  bool ramp = false;  // samples count up across reads instead of one value per block
  uint16_t next_sample = 0;
  int waiting = 0;             // reads the card's ring holds beyond the one due, from the start on
  int before_run = 0;          // reads of them stamped before the pin's run
  int gap_after = -1;          // the card lost `gap` after this read
  LONGLONG gap = 0;
  std::vector<LONGLONG> stamps;  // each read's card time, by read
  LONGLONG TolvaneDmaWriteAudio(CaptureRequest* r) override {
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    if (first_ready == 0) {
      first_ready = now.QuadPart;
      if (before_run) card_base = r->capture_start - (LONGLONG)before_run * 400000 - 1;
    }
    if (now.QuadPart < first_ready + (LONGLONG)(reads - waiting) * 400000) return 0;
    auto* s = reinterpret_cast<int16_t*>(r->destination);
    for (uint32_t i = 0; i < r->read_length / 2; i++)
      s[i] = ramp ? (int16_t)next_sample++ : (int16_t)(1000 + reads * 4 + (int)(i / 960));
    stamps.push_back(card_base + (LONGLONG)reads * 400000 + (gap_after >= 0 && reads > gap_after ? gap : 0));
    reads++;
    return stamps.back();
  }
};

KSDATARANGE_AUDIO caller_range(ULONG min_bits, ULONG max_bits, ULONG min_rate = 48000, ULONG max_rate = 48000) {
  KSDATARANGE_AUDIO r;
  std::memset(&r, 0, sizeof r);
  r.DataRange.FormatSize = sizeof r;
  r.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  r.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  r.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  r.MaximumChannels = 2;
  r.MinimumBitsPerSample = min_bits;
  r.MaximumBitsPerSample = max_bits;
  r.MinimumSampleFrequency = min_rate;
  r.MaximumSampleFrequency = max_rate;
  return r;
}

class AudioPin : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    device_ = add_card(0x6000);
    ASSERT_NE(device_, nullptr);
    filter_ = std::make_unique<ksgraph::Filter>();
    ASSERT_EQ(filter_->open(ksgraph::find_channel_factory(device_, "VUZI_AUDIO")), STATUS_SUCCESS);
  }
  void TearDown() override {
    pin_.reset();
    filter_.reset();
    if (card_) {  // the capture side goes back to the card's own access object
      CCaptureDevice* c = get_capture_device(device_);
      c->m_tolvane = c->m_audio->m_tolvane = original_;
      card_.reset();
    }
    DriverTest::TearDown();
  }
  // Puts the card-audio double behind the capture side, with the card's locks and state.
  CardAudio& with_card_audio(uint32_t delay = 0, LONGLONG adj = 0) {
    CCaptureDevice* c = get_capture_device(device_);
    original_ = c->m_tolvane;
    card_.reset(new CardAudio);
    static_cast<CConfig&>(*card_) = static_cast<CConfig&>(*original_);
    card_->adj_time = adj;
    card_->channel(0).m_delay_persistent = delay;
    c->m_tolvane = c->m_audio->m_tolvane = card_.get();
    return *card_;
  }
  ksgraph::Pin& open_pin() {
    auto range = caller_range(16, 16);
    std::vector<uint8_t> format;
    EXPECT_EQ(filter_->intersect(0, &range, sizeof range, &format), STATUS_SUCCESS);
    pin_ = std::make_unique<ksgraph::Pin>();
    EXPECT_EQ(pin_->open(*filter_, 0, format), STATUS_SUCCESS);
    EXPECT_EQ(pin_->set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    return *pin_;
  }
  std::vector<ksgraph::Frame> run(ksgraph::Pin& pin, size_t count, ULONG bytes = 1920) {
    for (size_t i = 0; i < count; i++) EXPECT_EQ(pin.queue_frame(bytes), STATUS_SUCCESS);
    start_ = kernelsim::now();
    EXPECT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    EXPECT_TRUE(pin.wait_frames(count, 60LL * 10000000));
    auto frames = pin.take_frames();
    EXPECT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    return frames;
  }
  static int16_t first_sample(const ksgraph::Frame& f) {
    int16_t s;
    std::memcpy(&s, f.data.data(), 2);
    return s;
  }

  PKSDEVICE device_ = nullptr;
  std::unique_ptr<ksgraph::Filter> filter_;
  std::unique_ptr<ksgraph::Pin> pin_;
  std::unique_ptr<CardAudio> card_;
  CTolvaneAPI* original_ = nullptr;
  int64_t start_ = 0;
};

TEST_F(AudioPin, IntersectionOffersOnlyPcm48kStereo16) {
  struct Case {
    KSDATARANGE_AUDIO range;
    ULONG buffer;
    NTSTATUS status;
    ULONG length;
  } cases[] = {
      {caller_range(16, 16), 82, STATUS_SUCCESS, 82},
      {caller_range(16, 16, 44100, 48000), 82, STATUS_SUCCESS, 82},
      {caller_range(8, 8), 82, STATUS_NO_MORE_MATCHES, 82},
      {caller_range(8, 16), 82, STATUS_NO_MORE_MATCHES, 82},
      {caller_range(16, 16, 8000, 48000), 82, STATUS_NO_MORE_MATCHES, 82},
      {caller_range(16, 16, 44100, 44100), 82, STATUS_NO_MATCH, 82},
      {caller_range(16, 16), 0, STATUS_BUFFER_OVERFLOW, 82},
      {caller_range(16, 16), 81, STATUS_BUFFER_TOO_SMALL, 0},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> out(c.buffer + 8, 0xEE);
    ULONG length = 0;
    NTSTATUS s = CAudioCapturePin::IntersectHandler(nullptr, nullptr, nullptr, &c.range.DataRange,
                                                    const_cast<PKSDATARANGE>(&kAudioDataRange.DataRange), c.buffer,
                                                    out.data(), &length);
    EXPECT_EQ(s, c.status) << c.range.MinimumBitsPerSample << " " << c.range.MinimumSampleFrequency << " " << c.buffer;
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(out[c.buffer], 0xEE) << "nothing written past the buffer";
    if (s == STATUS_SUCCESS) {
      WAVEFORMATEX w;
      std::memcpy(&w, out.data() + sizeof(KSDATAFORMAT), sizeof w);
      EXPECT_EQ(w.wFormatTag, 1);
      EXPECT_EQ(w.nChannels, 2);
      EXPECT_EQ(w.nSamplesPerSec, 48000u);
      EXPECT_EQ(w.wBitsPerSample, 16);
      EXPECT_EQ(w.nBlockAlign, 4);
      EXPECT_EQ(w.nAvgBytesPerSec, 192000u);
    }
  }
  KSDATARANGE short_range = caller_range(16, 16).DataRange;
  short_range.FormatSize = 64;
  ULONG length = 0;
  EXPECT_EQ(CAudioCapturePin::IntersectHandler(nullptr, nullptr, nullptr, &short_range,
                                               const_cast<PKSDATARANGE>(&kAudioDataRange.DataRange), 82, nullptr,
                                               &length),
            STATUS_BUFFER_TOO_SMALL);
}

TEST_F(AudioPin, WithoutCardAudioDeliversSilenceAfterATenthOfASecond) {
  ksgraph::Pin& pin = open_pin();
  auto frames = run(pin, 20);
  ASSERT_EQ(frames.size(), 20u);
  EXPECT_GE(kernelsim::now() - start_, 1000000 + 19 * 100000);
  for (size_t i = 0; i < frames.size(); i++) {
    const KSSTREAM_HEADER& h = frames[i].header();
    EXPECT_EQ(h.DataUsed, 1920u);
    EXPECT_EQ(h.Duration, 100000);
    EXPECT_EQ(h.OptionsFlags, 0x110u);
    EXPECT_EQ(std::count(frames[i].data.begin(), frames[i].data.end(), 0), 1920);
    const LONGLONG dither = (i % 2 == 0) ? 100 : -100;
    EXPECT_EQ(h.PresentationTime.Time, (LONGLONG)i * 100000 + dither) << i;
  }
}

TEST_F(AudioPin, CardBlocksAreStampedTenMillisecondsApartFromTheirRead) {
  CardAudio& card = with_card_audio(0, 7000);
  ksgraph::Pin& pin = open_pin();
  auto frames = run(pin, 24);
  ASSERT_EQ(frames.size(), 24u);
  ASSERT_GE(card.reads, 6);
  const LONGLONG first = card.card_base + 7000;
  for (size_t i = 0; i < frames.size(); i++) {
    const LONGLONG read = card.card_base + (LONGLONG)(i / 4) * 400000;
    const LONGLONG stamp = read + (LONGLONG)(i % 4) * 100000 + 7000;
    const LONGLONG dither = (i % 2 == 0) ? 100 : -100;
    EXPECT_EQ(frames[i].header().PresentationTime.Time, stamp - first + dither) << i;
    EXPECT_EQ(first_sample(frames[i]), 1000 + (int)(i / 4) * 4 + (int)(i % 4)) << i;
  }
}

// Each block is stamped with its own card read's time plus a block per block before it in the read,
// on both paths (the 0x7000's, which drops what waits beyond 32 blocks, and the others'), also
// when a read comes late while earlier blocks still wait; the card's blocks that end before the
// pin's run are let go, the stream beginning with the first read that reaches into the run.
TEST_F(AudioPin, EachBlockCarriesItsCardReadsTimeFromTheRunOn) {
  struct Case {
    const char* name;
    bool card_7000;
    int waiting, before_run, gap_after;
    LONGLONG gap;
  };
  const Case cases[] = {
      {"in time", false, 0, 0, -1, 0},
      {"0x7000, in time", true, 0, 0, -1, 0},
      {"a read late while blocks wait", false, 2, 0, 3, 2000000},
      {"0x7000, a read late while blocks wait", true, 2, 0, 3, 2000000},
      {"reads stamped before the run", false, 3, 2, -1, 0},
      {"0x7000, reads stamped before the run", true, 3, 2, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardAudio& card = with_card_audio(0, 7000);
    if (c.card_7000) card.card_type = 0x7000;
    card.waiting = c.waiting;
    card.before_run = c.before_run;
    card.gap_after = c.gap_after;
    card.gap = c.gap;
    ksgraph::Pin& pin = open_pin();
    auto frames = run(pin, 24);
    ASSERT_EQ(frames.size(), 24u);
    ASSERT_GE(card.reads, 6 + c.before_run);
    const int first_read = c.before_run;  // the first read reaching into the run
    const LONGLONG first = card.stamps[first_read] + 7000;
    for (size_t i = 0; i < frames.size(); i++) {
      const int read = first_read + (int)(i / 4);
      const LONGLONG stamp = card.stamps[read] + (LONGLONG)(i % 4) * 100000 + 7000;
      const LONGLONG dither = (i % 2 == 0) ? 100 : -100;
      EXPECT_EQ(first_sample(frames[i]), 1000 + read * 4 + (int)(i % 4)) << i;
      EXPECT_EQ(frames[i].header().PresentationTime.Time, stamp - first + dither) << i;
      EXPECT_EQ((frames[i].header().OptionsFlags & KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY) != 0,
                c.gap_after >= 0 && read == c.gap_after + 1 && i % 4 == 0)
          << i;
    }
    ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
    pin_.reset();
    CCaptureDevice* cd = get_capture_device(device_);
    cd->m_tolvane = cd->m_audio->m_tolvane = original_;
    card_.reset();
  }
}

// Client frames of any size carry the card's samples in order, none lost or repeated; a frame
// takes at most one block, and its duration and stamp describe the bytes it holds.
TEST_F(AudioPin, FramesOfAnySizeCarryTheSampleStreamWithoutGapOrRepeat) {
  CardAudio& card = with_card_audio();
  card.ramp = true;
  for (ULONG size : {480u, 1000u, 1920u, 7680u}) {
    SCOPED_TRACE(size);
    card.reads = 0;
    card.first_ready = 0;
    card.next_sample = 0;
    ksgraph::Pin& pin = open_pin();
    const size_t count = size < 1920 ? 12 * 1920 / size : 12;
    auto frames = run(pin, count, size);
    ASSERT_EQ(frames.size(), count);
    uint64_t delivered = 0;  // bytes before the frame
    for (size_t i = 0; i < frames.size(); i++) {
      const KSSTREAM_HEADER& h = frames[i].header();
      ASSERT_GT(h.DataUsed, 0u) << i;
      ASSERT_LE(h.DataUsed, std::min<ULONG>(size, 1920)) << i;
      ASSERT_EQ(h.DataUsed % 4, 0u) << i;
      for (ULONG b = 0; b < h.DataUsed; b += 2) {
        uint16_t sample;
        std::memcpy(&sample, frames[i].data.data() + b, 2);
        ASSERT_EQ(sample, (uint16_t)((delivered + b) / 2)) << "frame " << i << " byte " << b;
      }
      EXPECT_EQ(h.Duration, (LONGLONG)h.DataUsed * 10000000 / 192000) << i;
      const LONGLONG dither = (i % 2 == 0) ? 100 : -100;
      EXPECT_EQ(h.PresentationTime.Time, (LONGLONG)(delivered * 10000000 / 192000) + dither) << i;
      delivered += h.DataUsed;
    }
    EXPECT_GE(delivered, size < 1920 ? 12u * 1920 - size : 12u * 1920);
    pin_.reset();
  }
}

TEST_F(AudioPin, DelayDeliversSilenceFirstThenShiftsTheCardBlocks) {
  CardAudio& card = with_card_audio(1000000);  // 100 ms
  ksgraph::Pin& pin = open_pin();
  auto frames = run(pin, 20);
  ASSERT_EQ(frames.size(), 20u);
  for (size_t i = 0; i < 10; i++)
    EXPECT_EQ(std::count(frames[i].data.begin(), frames[i].data.end(), 0), 1920) << "silent block " << i;
  for (size_t i = 10; i < 20; i++) EXPECT_EQ(first_sample(frames[i]), 1000 + (int)(i - 10)) << i;
  // Silence 10 ms apart from the first card block on; the real blocks 100 ms after their card time.
  const LONGLONG first = card.card_base + 100000;
  for (size_t i = 0; i < 20; i++) {
    const LONGLONG dither = (i % 2 == 0) ? 100 : -100;
    const LONGLONG stamp = i < 10 ? card.card_base + (LONGLONG)(i + 1) * 100000
                                  : card.card_base + (LONGLONG)(i - 10) * 100000 + 1000000;
    EXPECT_EQ(frames[i].header().PresentationTime.Time, stamp - first + dither) << i;
  }
}

TEST_F(AudioPin, OutOfRangeDelayIsBoundedToThreeSeconds) {
  with_card_audio(0xFFFFFFFFu);
  ksgraph::Pin& pin = open_pin();
  EXPECT_EQ(static_cast<CAudioCapturePin*>(pin.get()->Context)->delay_in_force(), CAudioCapturePin::kMaxDelay);
  auto frames = run(pin, 320);
  ASSERT_EQ(frames.size(), 320u);
  EXPECT_EQ(std::count(frames[299].data.begin(), frames[299].data.end(), 0), 1920);
  EXPECT_EQ(first_sample(frames[300]), 1000);  // card audio after exactly 3 s of silence
}

}  // namespace
