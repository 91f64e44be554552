// Reading back what the simulated signal source put into a picture: the frame number of its block
// band, and a reference rendering of a frame.
#pragma once

#include <cstdint>
#include <vector>

#include "CardSim/Bus/CardMemory.h"
#include "CardSim/Signal/SignalSource.h"

namespace signalcheck {

// Luma of (x, y) of a picture, whatever its layout.
struct Luma {
  const uint8_t* data;
  uint32_t width, height;
  uint32_t step;   // bytes per row of the luma samples
  uint32_t pixel;  // bytes between luma samples of a row
  uint32_t offset; // byte of the luma sample within a pixel (G of BGR)
  bool bottom_up;
  uint8_t at(uint32_t x, uint32_t y) const {
    const uint32_t row = bottom_up ? height - 1 - y : y;
    return data[size_t(row) * step + size_t(x) * pixel + offset];
  }
};

inline Luma yuy2(const uint8_t* d, uint32_t w, uint32_t h) { return {d, w, h, w * 2, 2, 0, false}; }
inline Luma planar(const uint8_t* d, uint32_t w, uint32_t h) { return {d, w, h, w, 1, 0, false}; }
inline Luma bgr(const uint8_t* d, uint32_t w, uint32_t h, uint32_t bytes, bool bottom_up) {
  return {d, w, h, w * bytes, bytes, 1, bottom_up};
}

// The frame number the band carries, or -1 when a block is neither black nor white.
inline int64_t frame_number(const Luma& l) {
  using S = cardsim::SignalSource;
  const uint32_t y = S::BandTop(l.height) + S::BandHeight(l.height) / 2;
  int64_t n = 0;
  for (uint32_t bit = 0; bit < S::kCodeBits; bit++) {
    const uint8_t v = l.at(S::BlockLeft(l.width, bit) + S::BlockWidth(l.width) / 2, y);
    if (v > 200)
      n = n * 2 + 1;
    else if (v < 60)
      n = n * 2;
    else
      return -1;
  }
  return n;
}

// The number of the source that drew the frame (its board input's), 0 for a source without one,
// -1 when a block is neither black nor white nor grey.
inline int64_t source_number(const Luma& l) {
  using S = cardsim::SignalSource;
  const uint32_t y = S::NumberTop(l.height) + S::NumberHeight(l.height) / 2;
  int64_t n = 0;
  for (uint32_t bit = 0; bit < S::kNumberBits; bit++) {
    const uint8_t v = l.at(S::BlockLeft(l.width, bit) + S::BlockWidth(l.width) / 2, y);
    if (v > 200)
      n = n * 2 + 1;
    else if (v < 60)
      n = n * 2;
    else if (bit == 0 && v > 100 && v < 160)
      return 0;  // the grey background: no number drawn
    else
      return -1;
  }
  return n;
}

// Frame `frame` of `mode` as the card renders it at `bits`.
inline std::vector<uint8_t> reference(uint32_t mode, uint32_t bits, uint32_t frame) {
  cardsim::SignalSource s;
  s.SetMode(mode);
  s.SetBits(bits);
  cardsim::CardMemory memory(16u << 20);
  s.RenderVideo(memory, 0, frame);
  std::vector<uint8_t> out(s.FrameBytes());
  memory.Read(0, out.data(), out.size());
  return out;
}

}  // namespace signalcheck
