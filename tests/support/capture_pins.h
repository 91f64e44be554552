// Helpers of the capture tests: a connection format picked from a pin's video ranges, and the card
// layer's audio pull with the check of a source's tone in its blocks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/capture_request.h"
#include "AVStreamDriver/CardAccess/property_protocol.h"
#include "CardSim/Signal/SignalSource.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Runtime/lock_guards.h"

namespace capturepins {

// The audio pin's 48 kHz stereo 16-bit format, intersected from its range.
inline std::vector<uint8_t> audio_format(ksgraph::Filter& f) {
  std::vector<ksgraph::DataRange> ranges;
  EXPECT_EQ(f.pin_data_ranges(0, &ranges), STATUS_SUCCESS);
  std::vector<uint8_t> format;
  for (auto& r : ranges)
    if (r.audio()) EXPECT_EQ(f.intersect(0, r.bytes.data(), (ULONG)r.bytes.size(), &format), STATUS_SUCCESS);
  return format;
}

// One card-configuration command of two words through the filter.
inline NTSTATUS card_config(ksgraph::Filter& f, uint32_t word, uint32_t value) {
  ConfigCommand c = {{word, value}};
  return f.set_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_COMMAND, &c, sizeof c);
}

// A user's pick of the video and audio source through the card configuration; the automatic
// input selection stays off.
inline void select_sources(ksgraph::Filter& f, uint32_t video, uint32_t audio) {
  ASSERT_EQ(card_config(f, KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE, video), STATUS_SUCCESS);
  ASSERT_EQ(card_config(f, KSPROPERTY_CARD_CONFIG_SET_AUDIO_SOURCE, audio), STATUS_SUCCESS);
  ASSERT_EQ(card_config(f, KSPROPERTY_CARD_CONFIG_SET_AUTO_MODE, 0), STATUS_SUCCESS);
}

// The tone's frequency in one channel of 48 kHz stereo blocks; silent blocks (the pump's fill while
// no card block is there yet) are left out.
inline double tone_hz(const std::vector<ksgraph::Frame>& blocks, int channel) {
  size_t crossings = 0, frames = 0;
  int16_t last = 0;
  for (const ksgraph::Frame& b : blocks) {
    if (std::all_of(b.data.begin(), b.data.end(), [](uint8_t v) { return v == 0; })) continue;
    for (size_t at = 0; at + 4 <= b.data.size(); at += 4, frames++) {
      const int16_t v = int16_t(b.data[at + 2 * channel] | b.data[at + 2 * channel + 1] << 8);
      if (frames && (last < 0) != (v < 0)) crossings++;
      last = v;
    }
  }
  return frames ? crossings / 2.0 * 48000.0 / frames : 0;
}

// The connection format of the pin's video range of that size, compression and bit count, at
// `avg`; empty (and a test failure) when the pin lists none.
inline std::vector<uint8_t> video_format(ksgraph::Filter& f, ULONG pin, LONG w, LONG h, DWORD compression,
                                         WORD bits, LONGLONG avg) {
  std::vector<ksgraph::DataRange> list;
  EXPECT_EQ(f.pin_data_ranges(pin, &list), STATUS_SUCCESS);
  for (auto& r : list) {
    const KS_DATARANGE_VIDEO* v = r.video();
    if (!v) continue;
    const auto& b = v->VideoInfoHeader.bmiHeader;
    if (b.biWidth != w || b.biHeight != h || b.biCompression != compression || b.biBitCount != bits) continue;
    KS_DATAFORMAT_VIDEOINFOHEADER fmt = ksgraph::video_format(*v);
    fmt.VideoInfoHeader.AvgTimePerFrame = avg;
    auto* p = reinterpret_cast<const uint8_t*>(&fmt);
    return std::vector<uint8_t>(p, p + sizeof fmt);
  }
  ADD_FAILURE() << "no range " << w << "x" << h;
  return {};
}

// The capture filters' video pin (YUY2 at the size and frame period, on the clock) and audio pin,
// both paused with `frames` frame buffers and `blocks` audio blocks queued.
inline void open_paused_pair(ksgraph::Filter& vf, ksgraph::Pin& video, ksgraph::Filter& af, ksgraph::Pin& audio,
                             uint32_t width, uint32_t height, int64_t period, int frames, int blocks) {
  const std::vector<uint8_t> vfmt = video_format(vf, 0, LONG(width), LONG(height), FOURCC_YUY2, 16, period);
  ASSERT_EQ(video.open(vf, 0, vfmt.data(), (ULONG)vfmt.size()), STATUS_SUCCESS);
  video.use_clock(true);
  const std::vector<uint8_t> afmt = audio_format(af);
  ASSERT_EQ(audio.open(af, 0, afmt.data(), (ULONG)afmt.size()), STATUS_SUCCESS);
  ASSERT_EQ(video.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  ASSERT_EQ(audio.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  for (int i = 0; i < frames; i++) ASSERT_EQ(video.queue_frame(width * height * 2), STATUS_SUCCESS);
  for (int i = 0; i < blocks; i++) ASSERT_EQ(audio.queue_frame(1920), STATUS_SUCCESS);
}

// The card layer's audio pull of 7680-byte blocks, its DMA thread stopped when it goes.
struct AudioReader {
  explicit AudioReader(CTolvaneAPI* t) : tolvane(t), request(std::make_unique<CaptureRequest>()) {
    std::memset(request.get(), 0, sizeof(CaptureRequest));
    request->signal = &signal;
    request->destination = block.data();
    request->read_length = 7680;
    KMutexGuard api(t->m_api_mutex);
    started = t->TolvaneStartDmaWriteAudioThread(request.get());
  }
  ~AudioReader() { stop(); }
  NTSTATUS stop() {
    if (!request) return STATUS_SUCCESS;
    const NTSTATUS status = tolvane->TolvaneStopDmaWriteAudioThread(request.get());
    request.reset();
    return status;
  }
  LONGLONG pull() { return tolvane->TolvaneDmaWriteAudio(request.get()); }
  // No pump behind the request: nobody waits for the wake-up.
  struct : ICapturePinSignal {
    void frames_arrived() override {}
  } signal;
  CTolvaneAPI* tolvane;
  std::vector<uint8_t> block = std::vector<uint8_t>(7680);
  std::unique_ptr<CaptureRequest> request;
  NTSTATUS started = STATUS_UNSUCCESSFUL;
};

// Pulls every 10 ms of virtual time, `tries` pulls at the most, until `count` blocks came: each
// must be source `source`'s tone pair, one block continuing the other, 40 ms apart.
inline void expect_tone_blocks(AudioReader& reader, size_t count, uint32_t source, int tries) {
  struct Block {
    int64_t time;
    std::vector<int16_t> samples;
  };
  std::vector<Block> blocks;
  for (int n = 0; blocks.size() < count && n < tries; n++) {
    const LONGLONG time = reader.pull();
    if (time == 0) {
      kernelsim::advance(100000);
      continue;
    }
    Block b{time, std::vector<int16_t>(3840)};
    for (size_t i = 0; i < b.samples.size(); i++)
      b.samples[i] = (int16_t)(reader.block[2 * i] | reader.block[2 * i + 1] << 8);
    blocks.push_back(b);
  }
  ASSERT_EQ(blocks.size(), count);
  // The first block's place in the tone (any sample: the input's tone does not wait for the card's
  // blocks), then every block continues it.
  int64_t first = -1;
  for (int64_t k = 0; k < 4000 * 1920 && first < 0; k++) {
    bool match = true;
    for (uint32_t i = 0; i < 16 && match; i++)
      match = blocks[0].samples[2 * i] == cardsim::SignalSource::AudioSample(source, 0, k + i) &&
              blocks[0].samples[2 * i + 1] == cardsim::SignalSource::AudioSample(source, 1, k + i);
    if (match) first = k;
  }
  ASSERT_GE(first, 0) << "the source's tone";
  for (size_t b = 0; b < blocks.size(); b++) {
    SCOPED_TRACE(b);
    if (b) EXPECT_EQ(blocks[b].time - blocks[b - 1].time, 400000);
    for (uint32_t i = 0; i < 1920; i++) {
      const uint64_t index = first + b * 1920 + i;
      ASSERT_EQ(blocks[b].samples[2 * i], cardsim::SignalSource::AudioSample(source, 0, index)) << i;
      ASSERT_EQ(blocks[b].samples[2 * i + 1], cardsim::SignalSource::AudioSample(source, 1, index)) << i;
    }
  }
}

}  // namespace capturepins
