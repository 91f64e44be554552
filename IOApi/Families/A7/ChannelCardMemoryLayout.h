// Card-memory layout of one channel index of an A7 card: where the rings of its video and audio
// capture and playback buffers lie in card memory.
#pragma once

#include <cstdint>

namespace iosdk {

// Word order: video-capture base and frame stride, audio-capture base and block stride,
// video-playback base and stride, audio-playback base and stride. Buffer n of a ring lies at
// base + n × stride.
struct ChannelCardMemoryLayout {
  enum Word : uint32_t {
    kVideoCaptureBase,
    kVideoCaptureStride,
    kAudioCaptureBase,
    kAudioCaptureStride,
    kVideoPlaybackBase,
    kVideoPlaybackStride,
    kAudioPlaybackBase,
    kAudioPlaybackStride,
    kWords
  };
  uint32_t words[kWords];
};
static_assert(sizeof(ChannelCardMemoryLayout) == 32, "eight words");

inline constexpr uint32_t kChannelLayouts = 9;
inline constexpr uint32_t kRingBuffersPerChannel = 8;
inline constexpr uint32_t kAudioBlockBytes = 30720;
inline constexpr uint32_t kDefaultFrameStride = 5184000;

// The layout of the card's memory: the video-capture rings of all `captureChannels`, their
// audio-capture rings, the video-playback rings, the audio-playback rings, eight buffers each.
// Writes words 1-4 of records 0..captureChannels-1 and words 5-8 of records
// 0..playbackChannels-1 (at most nine records); other words are left as they are.
inline void FillChannelMemoryLayouts(ChannelCardMemoryLayout* records, uint32_t captureChannels,
                                     uint32_t playbackChannels, uint32_t frameStride) {
  const uint32_t n = kRingBuffersPerChannel;
  const uint32_t audio = kAudioBlockBytes;
  const uint32_t capture_end = captureChannels * (n * frameStride + n * audio);
  for (uint32_t i = 0; i < captureChannels && i < kChannelLayouts; i++) {
    records[i].words[ChannelCardMemoryLayout::kVideoCaptureBase] = n * frameStride * i;
    records[i].words[ChannelCardMemoryLayout::kVideoCaptureStride] = frameStride;
    records[i].words[ChannelCardMemoryLayout::kAudioCaptureBase] = n * frameStride * captureChannels + n * audio * i;
    records[i].words[ChannelCardMemoryLayout::kAudioCaptureStride] = audio;
  }
  for (uint32_t i = 0; i < playbackChannels && i < kChannelLayouts; i++) {
    records[i].words[ChannelCardMemoryLayout::kVideoPlaybackBase] = capture_end + n * frameStride * i;
    records[i].words[ChannelCardMemoryLayout::kVideoPlaybackStride] = frameStride;
    records[i].words[ChannelCardMemoryLayout::kAudioPlaybackBase] = capture_end + n * frameStride * playbackChannels + n * audio * i;
    records[i].words[ChannelCardMemoryLayout::kAudioPlaybackStride] = audio;
  }
}

}  // namespace iosdk
