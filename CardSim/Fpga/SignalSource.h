// The signal on one input of a card: locked or not, a video mode (size, rate including the
// 1000/1001 rates, interlace), a moving picture and a stereo tone. The capture rings take their
// timing from it and have it render each frame and audio block into card memory:
// - video: a mid-grey background prepared once per buffer and format; a band of sixteen large
//   black or white blocks carrying the frame number (bit 15 first, left to right), which survive
//   conversion, blending and scaling; a white bar moving sideways in the lower half, drawn in the
//   odd lines half a frame period later on interlaced modes. Only what moves is drawn again.
//   Formats by card bit count: 16 YUY2, 12 NV12, 24 BGR, 32 BGRA, all top-down.
// - audio: 40-ms blocks of 1920 sample frames of 16 bytes (left sample in bytes 0-1, right in 4-5,
//   big-endian), a tone per channel whose phase runs on from block to block.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "CardSim/Fpga/CardMemory.h"

namespace cardsim {

struct SignalMode {
  uint32_t mode = 31;  // the SDK's video-mode number the input carries
  uint32_t width = 1920;
  uint32_t height = 1080;
  uint32_t rate_num = 25;  // frames per second as a fraction
  uint32_t rate_den = 1;
  bool interlaced = true;
};

class SignalSource {
 public:
  static constexpr uint32_t kCodeBits = 16;
  static constexpr uint32_t kAudioFrames = 1920;
  static constexpr uint32_t kAudioFrameBytes = 16;
  static constexpr uint32_t kAudioBlockBytes = kAudioFrames * kAudioFrameBytes;
  static constexpr int64_t kAudioPeriod = 400000;  // 40 ms in 100-ns units
  static constexpr uint32_t kSampleRate = 48000;
  // Luma (and RGB level) of the picture's parts.
  static constexpr uint8_t kBlack = 16;
  static constexpr uint8_t kWhite = 235;
  static constexpr uint8_t kGrey = 128;

  // The mode of an SDK video-mode number (sizes and rates as the driver's tables give them);
  // false for a number it does not know.
  static bool ModeOf(uint32_t mode, SignalMode* out);

  SignalSource();

  bool Locked() const { return locked_; }
  void SetLocked(bool locked) { locked_ = locked; }
  const SignalMode& Mode() const { return mode_; }
  void SetMode(const SignalMode& mode) { mode_ = mode; }
  // A known mode by number; false (nothing changed) for another.
  bool SetMode(uint32_t mode);
  // Card bit count the frames are rendered at (16, 12, 24 or 32).
  uint32_t Bits() const { return bits_; }
  void SetBits(uint32_t bits) { bits_ = bits; }
  uint32_t FrameBytes() const { return mode_.width * mode_.height * bits_ / 8; }
  // Start of frame period k counted from the mode's origin, 100-ns units (no drift at 1000/1001).
  int64_t PeriodStart(uint64_t k) const;
  int64_t FramePeriod() const { return PeriodStart(1); }

  // Renders frame `frame` into card memory at `address`, at the current bit count.
  void RenderVideo(CardMemory& memory, uint64_t address, uint32_t frame);
  // Renders audio block `block` (0 is the first) into card memory at `address`.
  void RenderAudio(CardMemory& memory, uint64_t address, uint64_t block) const;
  // Sample `index` (counted over all blocks) of channel 0 (left) or 1 (right).
  static int16_t AudioSample(uint32_t channel, uint64_t index);
  static constexpr double kToneHz[2] = {997.0, 1499.0};
  // CPU time the simulator spent rendering and copying card memory, for the benchmarks.
  static double SimulatorSeconds();
  static void AddSimulatorTime(int64_t ns);
  // Thread CPU time now, in ns.
  static int64_t ThreadCpuNs();

  // Geometry of the picture (shared with the checks that read it back).
  static uint32_t BandTop(uint32_t h) { return h / 8; }
  static uint32_t BandHeight(uint32_t h) { return (h / 6) & ~1u; }
  static uint32_t BlockWidth(uint32_t w) { return (w / (kCodeBits + 2)) & ~1u; }
  static uint32_t BlockLeft(uint32_t w, uint32_t bit) { return BlockWidth(w) * (bit + 1); }
  static uint32_t BarWidth(uint32_t w) { return (w / 60) & ~1u; }
  uint32_t BarLeft(uint32_t frame, bool second_field) const;

 private:
  struct Drawn {
    uint32_t width = 0, height = 0, bits = 0;
    uint32_t bar[2] = {0, 0};  // bar positions of even and odd lines
    bool valid = false;
  };
  void RenderFrame(CardMemory& memory, uint64_t address, uint32_t frame);
  void Prepare(uint32_t width, uint32_t height, uint32_t bits);
  // Writes `value` (grey level) over columns [x, x + n) of rows [y0, y1) of the frame at address;
  // `step` 2 draws only every second row starting at y0.
  void Paint(CardMemory& memory, uint64_t address, uint32_t x, uint32_t n, uint32_t y0, uint32_t y1, uint32_t step,
             uint8_t value);
  uint32_t Stride() const;

  bool locked_ = true;
  SignalMode mode_;
  uint32_t bits_ = 16;
  // The background of the current size and format, written whole into a buffer once.
  std::vector<uint8_t> background_;
  uint32_t bg_width_ = 0, bg_height_ = 0, bg_bits_ = 0;
  std::map<uint64_t, Drawn> drawn_;
  std::vector<uint8_t> row_;
};

}  // namespace cardsim
