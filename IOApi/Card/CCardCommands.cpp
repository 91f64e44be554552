/*
 * Runs the card-memory tests with playback and capture stopped, and converts RGB pixels to YCbCr
 * and to packed 4:2:2 words. Both tests hand a callable to one wrapper, which stops the channels,
 * runs the callable and starts the channels again. The packer walks each row two pixels at a time,
 * has the single-pixel conversion work out both, and keeps one chroma sample from each. The
 * conversions use no member data, so only the tests need the board support.
 */
#include "IOApi/Card/CCardCommands.h"

namespace iosdk {

namespace {

// Limits a component to [low, high] and truncates it toward zero.
uint8_t Component(double value, double low, double high) {
  if (value > high)
    value = high;
  else if (value < low)
    value = low;
  // The cast is defined only for values that fit a byte, so the limits must be applied first and
  // must themselves lie within 0 to 255.
  return static_cast<uint8_t>(value);
}

// Channels 0 to 3 are stopped and restarted, for playback and capture alike.
constexpr uint32_t kQuiescedChannels = 4;

}  // namespace

uint32_t CCardCommands::TestSdram() {
  return QuiescedTest([this] { return m_pBoardSupport->TestSdram(); });
}

uint32_t CCardCommands::TestSdramBuffers(uint32_t argument) {
  return QuiescedTest([this, argument] { return m_pBoardSupport->TestSdramBuffers(argument); });
}

template <typename Test>
uint32_t CCardCommands::QuiescedTest(Test test) {
  for (uint32_t c = 0; c < kQuiescedChannels; ++c) m_pBoardSupport->StopPlaybackChannel(c);
  for (uint32_t c = 0; c < kQuiescedChannels; ++c) m_pBoardSupport->StopCaptureChannel(c);
  // The result is held until the channels are running again, so a failed test restarts them just
  // as a passed one does.
  const uint32_t result = test();
  for (uint32_t c = 0; c < kQuiescedChannels; ++c) m_pBoardSupport->StartPlaybackChannel(c);
  for (uint32_t c = 0; c < kQuiescedChannels; ++c) m_pBoardSupport->StartCaptureChannel(c);
  return result;
}

uint32_t CCardCommands::RgbToYCbCr(uint8_t red, uint8_t green, uint8_t blue, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  // The extra half in the offsets 16.5 and 128.5 turns the truncation in Component into rounding
  // to nearest. Pure red (255, 0, 0) gives Y 82.035, stored as 82, Cb 90.76, stored as 90, and Cr
  // 240.445, limited to 240.
  const double r = red;
  const double g = green;
  const double b = blue;
  *y = Component(16.5 + 0.257 * r + 0.504 * g + 0.098 * b, 16.0, 235.0);
  *cb = Component(128.5 - 0.148 * r - 0.291 * g + 0.439 * b, 16.0, 240.0);
  *cr = Component(128.5 + 0.439 * r - 0.368 * g - 0.071 * b, 16.0, 240.0);
  return 1;
}

uint32_t CCardCommands::ConvertRgbToYuv422(const uint32_t* source, uint32_t* destination, uint32_t width,
                                           uint32_t height) {
  // Rounds up, so width 5 gives 3 words per row. The sum is made in 64 bits because the largest
  // 32-bit width plus one would wrap to 0. Width 0 gives no pairs, and nothing is written.
  const uint64_t pairs = (static_cast<uint64_t>(width) + 1) / 2;
  for (uint64_t r = 0; r < height; ++r) {
    const uint32_t* row = source + r * width;
    for (uint64_t i = 0; i < pairs; ++i) {
      const uint64_t first = 2 * i;
      // An odd width pairs the row's last pixel with itself instead of reading past the row.
      const uint64_t second = first + 1 < width ? first + 1 : first;
      uint8_t y0 = 0, cb0 = 0, cr0 = 0, y1 = 0, cb1 = 0, cr1 = 0;
      RgbToYCbCr(static_cast<uint8_t>(row[first] >> 16), static_cast<uint8_t>(row[first] >> 8),
                 static_cast<uint8_t>(row[first]), &y0, &cb0, &cr0);
      RgbToYCbCr(static_cast<uint8_t>(row[second] >> 16), static_cast<uint8_t>(row[second] >> 8),
                 static_cast<uint8_t>(row[second]), &y1, &cb1, &cr1);
      // Cb comes from the first pixel and Cr from the second, without averaging; cr0 and cb1 are
      // dropped. A red pixel followed by a black one gives 90, 82, 128 and 16, packed as
      // 0x5A528010. Output rows follow each other without padding, pairs words apart.
      destination[r * pairs + i] = static_cast<uint32_t>(cb0) << 24 | static_cast<uint32_t>(y0) << 16 |
                                   static_cast<uint32_t>(cr1) << 8 | y1;
    }
  }
  return height;
}

}  // namespace iosdk
