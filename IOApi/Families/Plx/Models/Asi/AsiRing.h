// The card-memory rings of the ASI cards: 25,920 elements of 64 words per ring, pointers in words.
// The host keeps the playback write pointer W and the capture read pointer R; the card's playback
// read pointer P and capture write pointer C come from the FPGA.
#pragma once

#include <cstdint>

namespace iosdk::asi_ring {

inline constexpr uint32_t kElements = 25920;
inline constexpr uint32_t kElementWords = 64;
// The no-hardware answers: the capture fill count and the playback free count of an empty ring.
inline constexpr uint32_t kSimulatedFill = 3240;
inline constexpr uint32_t kEmptyFreeCount = kElements - 1;

// Free elements of a playback ring.
constexpr uint32_t PlaybackFree(uint32_t w, uint32_t p) {
  if (w == p) return kElements;
  return w > p ? kElements - (w - p) / kElementWords : (p - w) / kElementWords;
}
constexpr bool PlaybackFull(uint32_t w, uint32_t p) { return w != p && PlaybackFree(w, p) < 2; }

// Filled and free elements of a capture ring.
constexpr uint32_t CaptureFilled(uint32_t c, uint32_t r) {
  if (c == r) return 0;
  return c > r ? (c - r) / kElementWords : kElements - (r - c) / kElementWords;
}
constexpr uint32_t CaptureFree(uint32_t c, uint32_t r) {
  if (c == r) return kElements;
  return c > r ? kElements - (c - r) / kElementWords : (r - c) / kElementWords;
}
constexpr bool CaptureFull(uint32_t c, uint32_t r) { return c != r && CaptureFree(c, r) < 2; }

}  // namespace iosdk::asi_ring
