// The mode-sized CG planes of the Xilinx and A7 engines: four layers of width x height 32-bit
// pixels and a fifth plane, in a buffer of which only `viewWords` words are mapped. Every access is
// refused (0) that would reach past the mapped view or the five planes.
#pragma once

#include <cstdint>

namespace iosdk {

struct ModeCgLayers {
  uint32_t* buffer;
  uint64_t viewWords;
  uint32_t width;
  uint32_t height;
  // Word offset of the current layer.
  uint64_t layerBase;

  // Words the accesses may reach: the smaller of the view and the five planes.
  uint64_t Limit() const;
  // True when words [first, first + count) lie inside the limit (count 0 always fits a buffer).
  bool Fits(uint64_t first, uint64_t count) const;

  uint32_t GetPixel(int32_t x, uint32_t y, uint32_t* value) const;
  uint32_t SetPixel(uint32_t x, uint32_t y, uint32_t value) const;
  uint32_t GetRow(uint32_t y, uint32_t* row) const;
  uint32_t SetRow(uint32_t y, const uint32_t* row) const;
  uint32_t GetRowSegment(uint32_t x, uint32_t y, uint32_t count, uint32_t* pixels) const;
  uint32_t SetRowSegment(uint32_t x, uint32_t y, uint32_t count, const uint32_t* pixels) const;
  uint32_t GetColumn(uint32_t x, uint32_t* column) const;
  uint32_t SetColumn(uint32_t x, const uint32_t* column) const;
  uint32_t GetColumnSegment(uint32_t x, uint32_t y, uint32_t count, uint32_t* pixels) const;
  uint32_t SetColumnSegment(uint32_t x, uint32_t y, uint32_t count, const uint32_t* pixels) const;
  uint32_t GetLayer(uint32_t* pixels, uint32_t layer) const;
  uint32_t SetLayer(const uint32_t* pixels, uint32_t layer) const;
  // Rectangles: y + h may run down through the four layers.
  uint32_t GetRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t* pixels) const;
  // h rows of w words to (x, y) measured from the start of the buffer; y + h within one layer.
  uint32_t SetRectFromStart(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t* pixels) const;
  // The A7 form: h = 1 copies the row to (x, y) from the start of the buffer, any other h copies w x h
  // words as one block to the very start.
  uint32_t SetRectA7(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t* pixels) const;
  // Clears the four layers to 0 and the fifth plane to 0x808010 through the SDK's block helpers.
  uint32_t ClearThroughHelpers() const;
};

}  // namespace iosdk
