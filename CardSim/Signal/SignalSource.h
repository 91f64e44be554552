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
// A source with a number (a board input's, not 0) also draws that number as four blocks below the
// frame band (bit 3 first) and plays its own tone pair, so that frames and blocks tell which input
// they came from.
// It is the one record of what a source drives into a board input: the receiver chips (their
// measurements), the FPGA's receiver blocks (lock, stable) and the capture rings all read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "CardSim/Bus/CardMemory.h"

namespace cardsim {

struct SignalMode {
  uint32_t mode = 31;  // the SDK's video-mode number the input carries
  uint32_t width = 1920;
  uint32_t height = 1080;
  uint32_t rate_num = 25;  // frames per second as a fraction
  uint32_t rate_den = 1;
  bool interlaced = true;
  // Line timing (CEA-861 or DMT): total pixels per line and lines per frame; horizontal front
  // porch, sync and back porch in pixels.
  uint32_t total_width = 2640, total_lines = 1125;
  uint32_t h_front = 528, h_sync = 44, h_back = 148;
  // The SDI receiver's standard code of this timing (kNoSdiCode: none).
  uint8_t sdi_code = 12;

  static constexpr uint8_t kNoSdiCode = 0x3F;
  bool Fractional() const { return rate_den == 1001; }
  // Pixel clock in Hz, exact at the 1000/1001 rates; line rate in Hz.
  double PixelClock() const {
    return rate_den ? double(total_width) * total_lines * rate_num / rate_den : 0.0;
  }
  double LineRate() const { return total_width ? PixelClock() / total_width : 0.0; }
  // The FPGAs' SDI status codes: the format (0 1080 lines, 1 720 lines, 8 NTSC, 9 PAL, 3 other)
  // and the picture rate (SMPTE ST 352: 2 23.98, 3 24, 5 25, 6 29.97, 7 30, 9 50, 10 59.94, 11 60;
  // 0 other).
  uint32_t FormatCode() const {
    if (height == 1080) return 0;
    if (height == 720) return 1;
    if (height == 480 && interlaced) return 8;
    if (height == 576 && interlaced) return 9;
    return 3;
  }
  uint32_t RateCode() const {
    if (rate_den == 0) return 0;
    const uint32_t nominal = (rate_num + rate_den / 2) / rate_den;
    switch (nominal) {
      case 24: return Fractional() ? 2 : 3;
      case 25: return 5;
      case 30: return Fractional() ? 6 : 7;
      case 50: return 9;
      case 60: return Fractional() ? 10 : 11;
      default: return 0;
    }
  }
  bool operator==(const SignalMode&) const = default;
};

// A picture's luma as the band readers find it, whatever the picture's layout.
struct PictureLuma {
  const uint8_t* data;
  uint32_t width, height;
  uint32_t step;    // bytes per row of the luma samples
  uint32_t pixel;   // bytes between luma samples of a row
  uint32_t offset;  // byte of the luma sample within a pixel (G of BGR)
  bool bottom_up;
  size_t bytes = SIZE_MAX;  // readable from data; a sample past them reads as -1
  int At(uint32_t x, uint32_t y) const {
    const uint32_t row = bottom_up ? height - 1 - y : y;
    const size_t at = size_t(row) * step + size_t(x) * pixel + offset;
    return at < bytes ? data[at] : -1;
  }
  static PictureLuma Yuy2(const uint8_t* d, uint32_t w, uint32_t h, size_t bytes = SIZE_MAX) {
    return {d, w, h, w * 2, 2, 0, false, bytes};
  }
  // The luma plane leading a planar frame (NV12, I420, YV12).
  static PictureLuma Planar(const uint8_t* d, uint32_t w, uint32_t h, size_t bytes = SIZE_MAX) {
    return {d, w, h, w, 1, 0, false, bytes};
  }
  static PictureLuma Bgr(const uint8_t* d, uint32_t w, uint32_t h, uint32_t pixel_bytes, bool bottom_up) {
    return {d, w, h, w * pixel_bytes, pixel_bytes, 1, bottom_up};
  }
};

class SignalSource {
 public:
  static constexpr uint32_t kCodeBits = 16;
  static constexpr uint32_t kNumberBits = 4;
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
  // A timing by name ("1080p60", "1080p59.94", "1080i50", "720p50", "PAL" or "576i50", "480p",
  // "1920x1200", "2000x1000", ...); false for an unknown name. Timings without an SDK mode number
  // carry mode kOtherMode.
  static bool NamedMode(const char* name, SignalMode* out);
  // Every name NamedMode knows, in table order.
  static std::vector<const char*> ModeNames();
  static constexpr uint32_t kOtherMode = 120;

  SignalSource();

  bool Locked() const { return locked_; }
  void SetLocked(bool locked);
  const SignalMode& Mode() const { return mode_; }
  void SetMode(const SignalMode& mode);
  // A known mode by number; false (nothing changed) for another.
  bool SetMode(uint32_t mode);
  // Time of the last lock or mode change on the clock given (0 without a clock).
  using Clock = std::function<int64_t()>;
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  int64_t ChangedAt() const { return changed_at_; }

  // HDMI link: colour-space code (0 RGB limited, 1 RGB full, 2 YUV 601, 3 YUV 709, 4 xvYCC; by
  // default 3 from 720 lines up, else 2), HDCP, HDMI or DVI.
  uint8_t Colour() const { return colour_ != kAutoColour ? colour_ : (mode_.height >= 720 ? 3 : 2); }
  void SetColour(uint8_t colour) { colour_ = colour; }
  bool Hdcp() const { return hdcp_; }
  void SetHdcp(bool on) { hdcp_ = on; }
  bool Hdmi() const { return hdmi_; }
  void SetHdmi(bool hdmi) { hdmi_ = hdmi; }
  // The source's number (0: none drawn, the first tone pair).
  uint32_t Number() const { return number_; }
  void SetNumber(uint32_t number) { number_ = number; }
  // Card bit count the frames are rendered at (16, 12, 24 or 32).
  uint32_t Bits() const { return bits_; }
  void SetBits(uint32_t bits) { bits_ = bits; }
  uint32_t FrameBytes() const { return mode_.width * mode_.height * bits_ / 8; }
  // Start of frame period k counted from the mode's origin, 100-ns units (no drift at 1000/1001).
  int64_t PeriodStart(uint64_t k) const;
  int64_t FramePeriod() const { return PeriodStart(1); }

  // Renders frame `frame` into card memory at `address`, at the current bit count and at
  // width x height (0: the mode's size), lines `pitch` pixels apart (0 or less than the width: the
  // width, and always for planar frames; the pixels between lines are left as they are).
  void RenderVideo(CardMemory& memory, uint64_t address, uint32_t frame, uint32_t width = 0, uint32_t height = 0,
                   uint32_t pitch = 0);
  // Renders audio block `block` (0 is the first) into card memory at `address`.
  void RenderAudio(CardMemory& memory, uint64_t address, uint64_t block) const;
  // The same, the block's first sample frame being the tone's sample `first`.
  void RenderAudioFrom(CardMemory& memory, uint64_t address, uint64_t first) const;
  // Sample `index` (counted over all blocks) of channel 0 (left) or 1 (right), of the tone of
  // source number 0 or of source number `number`.
  static int16_t AudioSample(uint32_t channel, uint64_t index) { return AudioSample(0, channel, index); }
  static int16_t AudioSample(uint32_t number, uint32_t channel, uint64_t index);
  // The tone of source number `number` on channel 0 (left) or 1 (right), in Hz.
  static double ToneHz(uint32_t number, uint32_t channel) { return kToneHz[channel & 1] + kToneStep * number; }
  static constexpr double kToneStep = 131.0;
  // The same tone sampled at `rate` Hz: sample `index` of channel 0 or 1.
  static int16_t AudioSampleAt(uint32_t channel, uint64_t index, double rate);
  // Renders `frames` stereo frames of the tone at `rate` Hz from frame `first` on into card memory
  // at `address`, one little-endian 32-bit word a frame: left in the low half, right in the high.
  void RenderAudioWords(CardMemory& memory, uint64_t address, uint64_t first, uint32_t frames, double rate) const;
  static constexpr double kToneHz[2] = {997.0, 1499.0};
  // CPU time the simulator spent rendering and copying card memory outside hardware events (whose
  // whole time the kernel stand-in counts), for the benchmarks.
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
  static uint32_t NumberTop(uint32_t h) { return BandTop(h) + BandHeight(h) + h / 16; }
  static uint32_t NumberHeight(uint32_t h) { return (h / 12) & ~1u; }
  static uint32_t BarLeft(uint32_t frame, bool second_field, uint32_t width);
  // Reading the bands back: the frame number the band carries, -1 when a block is neither black
  // nor white (or lies past the picture's bytes). A picture scaled from the drawn_width x
  // drawn_height one is read where the drawn blocks landed (0: drawn at the picture's size).
  static int64_t ReadFrameNumber(const PictureLuma& l, uint32_t drawn_width = 0, uint32_t drawn_height = 0);
  // The number of the source that drew the frame (its board input's), 0 for a source without one,
  // -1 when a block is neither black nor white nor grey.
  static int64_t ReadSourceNumber(const PictureLuma& l);

 private:
  struct Drawn {
    uint32_t width = 0, height = 0, bits = 0, pitch = 0;
    uint32_t bar[2] = {0, 0};  // bar positions of even and odd lines
    bool valid = false;
  };
  void RenderFrame(CardMemory& memory, uint64_t address, uint32_t frame, uint32_t w, uint32_t h, uint32_t pitch);
  void Prepare(uint32_t width, uint32_t height, uint32_t bits);
  // Writes `value` (grey level) over columns [x, x + n) of rows [y0, y1) of the frame whose lines
  // lie `width` pixels apart at address; `step` 2 draws only every second row starting at y0.
  void Paint(CardMemory& memory, uint64_t address, uint32_t width, uint32_t x, uint32_t n, uint32_t y0, uint32_t y1,
             uint32_t step, uint8_t value);
  // Bytes per line of a frame `width` pixels wide.
  uint32_t Stride(uint32_t width) const;

  void NoteChange();

  static constexpr uint8_t kAutoColour = 0xFF;
  bool locked_ = true;
  uint32_t number_ = 0;
  SignalMode mode_;
  Clock clock_;
  int64_t changed_at_ = 0;
  uint8_t colour_ = kAutoColour;
  bool hdcp_ = false;
  bool hdmi_ = true;
  uint32_t bits_ = 16;
  // The background of the current size and format, written whole into a buffer once.
  std::vector<uint8_t> background_;
  uint32_t bg_width_ = 0, bg_height_ = 0, bg_bits_ = 0;
  std::map<uint64_t, Drawn> drawn_;
  std::vector<uint8_t> row_;
};

}  // namespace cardsim
