// Reading back what the simulated signal source put into a picture: the frame number of its block
// band, and a reference rendering of a frame.
#pragma once

#include <cstdint>
#include <vector>

#include "CardSim/Bus/CardMemory.h"
#include "CardSim/Signal/SignalSource.h"

namespace signalcheck {

// The band readers are the signal source's own; these are their names in the tests.
using Luma = cardsim::PictureLuma;
inline Luma yuy2(const uint8_t* d, uint32_t w, uint32_t h) { return Luma::Yuy2(d, w, h); }
inline Luma planar(const uint8_t* d, uint32_t w, uint32_t h) { return Luma::Planar(d, w, h); }
inline Luma bgr(const uint8_t* d, uint32_t w, uint32_t h, uint32_t bytes, bool bottom_up) {
  return Luma::Bgr(d, w, h, bytes, bottom_up);
}
inline int64_t frame_number(const Luma& l, uint32_t drawn_width = 0, uint32_t drawn_height = 0) {
  return cardsim::SignalSource::ReadFrameNumber(l, drawn_width, drawn_height);
}
inline int64_t source_number(const Luma& l) { return cardsim::SignalSource::ReadSourceNumber(l); }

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
