/*
 * Moves pixels, rows, columns, layers and rectangles in and out of one linear buffer of 32-bit
 * words, where a new row starts every width words. The accessors turn their coordinates into a
 * word offset, let Fits check the whole span, and only then touch memory, so a refused call copies
 * nothing. SetRectFromStart, SetRectA7 and ClearThroughHelpers count from the start of the buffer;
 * the others count from layerBase. The caller's pixel arrays are packed tightly and their size is
 * not checked here.
 */
#include "IOApi/Card/ModeCgLayers.h"

#include <cstring>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

namespace {

// Size of the scratch row in ClearThroughHelpers: 1920 words, or 7680 bytes.
constexpr uint32_t kRowWords = 1920;
constexpr uint32_t kBlackPlaneValue = 0x808010;

}  // namespace

uint64_t ModeCgLayers::Limit() const {
  // 5ull makes the product 64-bit. At 1920 x 1080 it is 10368000 words; a smaller mapped view
  // takes precedence.
  const uint64_t planes = 5ull * width * height;
  return viewWords < planes ? viewWords : planes;
}

bool ModeCgLayers::Fits(uint64_t first, uint64_t count) const {
  if (buffer == nullptr) return false;
  // Comparing count with the room left avoids a first + count that could wrap. The left test must
  // come first, or the subtraction would underflow.
  return first <= Limit() && count <= Limit() - first;
}

uint32_t ModeCgLayers::GetPixel(int32_t x, uint32_t y, uint32_t* value) const {
  // Signed arithmetic, because x may be negative: with width 1920 and layerBase 0, x = -1 at y = 1
  // gives word 1919. Only the final index is checked, not x against width.
  const int64_t index = static_cast<int64_t>(layerBase) + static_cast<int64_t>(y) * width + x;
  if (index < 0 || !Fits(static_cast<uint64_t>(index), 1)) return 0;
  *value = buffer[index];
  return 1;
}

uint32_t ModeCgLayers::SetPixel(uint32_t x, uint32_t y, uint32_t value) const {
  const uint64_t index = layerBase + static_cast<uint64_t>(y) * width + x;
  if (!Fits(index, 1)) return 0;
  buffer[index] = value;
  return 1;
}

uint32_t ModeCgLayers::GetRow(uint32_t y, uint32_t* row) const {
  // y is not held to height: with height 1080 and layerBase 0, y = 1080 addresses the first row of
  // the second layer.
  const uint64_t first = layerBase + static_cast<uint64_t>(y) * width;
  if (!Fits(first, width)) return 0;
  memcpy(row, buffer + first, width * 4ull);
  return 1;
}

uint32_t ModeCgLayers::SetRow(uint32_t y, const uint32_t* row) const {
  const uint64_t first = layerBase + static_cast<uint64_t>(y) * width;
  if (!Fits(first, width)) return 0;
  memcpy(buffer + first, row, width * 4ull);
  return 1;
}

uint32_t ModeCgLayers::GetRowSegment(uint32_t x, uint32_t y, uint32_t count, uint32_t* pixels) const {
  // The sum is widened so that a huge count cannot wrap past the test. x = width is refused even
  // when count is 0.
  if (x >= width || static_cast<uint64_t>(x) + count > width) return 0;
  const uint64_t first = layerBase + static_cast<uint64_t>(y) * width + x;
  if (!Fits(first, count)) return 0;
  memcpy(pixels, buffer + first, count * 4ull);
  return 1;
}

uint32_t ModeCgLayers::SetRowSegment(uint32_t x, uint32_t y, uint32_t count, const uint32_t* pixels) const {
  if (x >= width || static_cast<uint64_t>(x) + count > width) return 0;
  const uint64_t first = layerBase + static_cast<uint64_t>(y) * width + x;
  if (!Fits(first, count)) return 0;
  memcpy(buffer + first, pixels, count * 4ull);
  return 1;
}

uint32_t ModeCgLayers::GetColumn(uint32_t x, uint32_t* column) const {
  return GetColumnSegment(x, 0, height, column);
}

uint32_t ModeCgLayers::SetColumn(uint32_t x, const uint32_t* column) const {
  return SetColumnSegment(x, 0, height, column);
}

uint32_t ModeCgLayers::GetColumnSegment(uint32_t x, uint32_t y, uint32_t count, uint32_t* pixels) const {
  if (x >= width || static_cast<uint64_t>(y) + count > height) return 0;
  // Must return before count - 1 below, which would wrap for 0.
  if (count == 0) return 1;
  const uint64_t first = layerBase + static_cast<uint64_t>(y) * width + x;
  // The span runs from the first to the last pixel of the column: 3 rows at width 1920 need 2 *
  // 1920 + 1 = 3841 words.
  if (!Fits(first, static_cast<uint64_t>(count - 1) * width + 1)) return 0;
  for (uint32_t r = 0; r < count; ++r) pixels[r] = buffer[first + static_cast<uint64_t>(r) * width];
  return 1;
}

uint32_t ModeCgLayers::SetColumnSegment(uint32_t x, uint32_t y, uint32_t count, const uint32_t* pixels) const {
  if (x >= width || static_cast<uint64_t>(y) + count > height) return 0;
  if (count == 0) return 1;
  const uint64_t first = layerBase + static_cast<uint64_t>(y) * width + x;
  if (!Fits(first, static_cast<uint64_t>(count - 1) * width + 1)) return 0;
  for (uint32_t r = 0; r < count; ++r) buffer[first + static_cast<uint64_t>(r) * width] = pixels[r];
  return 1;
}

uint32_t ModeCgLayers::GetLayer(uint32_t* pixels, uint32_t layer) const {
  if (layer > 3) return 0;
  const uint64_t words = static_cast<uint64_t>(width) * height;
  // Layers count from layerBase, in steps of one full plane: at 1920 x 1080 and layerBase 0, layer
  // 2 starts at word 4147200.
  const uint64_t first = layerBase + layer * words;
  if (!Fits(first, words)) return 0;
  memcpy(pixels, buffer + first, words * 4);
  return 1;
}

uint32_t ModeCgLayers::SetLayer(const uint32_t* pixels, uint32_t layer) const {
  if (layer > 3) return 0;
  const uint64_t words = static_cast<uint64_t>(width) * height;
  const uint64_t first = layerBase + layer * words;
  if (!Fits(first, words)) return 0;
  memcpy(buffer + first, pixels, words * 4);
  return 1;
}

uint32_t ModeCgLayers::GetRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t* pixels) const {
  if (static_cast<uint64_t>(x) + w > width || static_cast<uint64_t>(y) + h > 4ull * height) return 0;
  if (w == 0 || h == 0) return 1;
  const uint64_t first = layerBase + static_cast<uint64_t>(y) * width + x;
  // The last row needs only w words, not a full width: 100 x 2 at width 1920 spans 2020 words.
  if (!Fits(first, static_cast<uint64_t>(h - 1) * width + w)) return 0;
  for (uint32_t r = 0; r < h; ++r)
    memcpy(pixels + static_cast<uint64_t>(r) * w, buffer + first + static_cast<uint64_t>(r) * width, w * 4ull);
  return 1;
}

uint32_t ModeCgLayers::SetRectFromStart(uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                        const uint32_t* pixels) const {
  if (static_cast<uint64_t>(x) + w > width || static_cast<uint64_t>(y) + h > height) return 0;
  if (w == 0 || h == 0) return 1;
  // Leaves out layerBase; with y + h held to height, the write stays in the first plane.
  const uint64_t first = static_cast<uint64_t>(y) * width + x;
  if (!Fits(first, static_cast<uint64_t>(h - 1) * width + w)) return 0;
  for (uint32_t r = 0; r < h; ++r)
    memcpy(buffer + first + static_cast<uint64_t>(r) * width, pixels + static_cast<uint64_t>(r) * w, w * 4ull);
  return 1;
}

uint32_t ModeCgLayers::SetRectA7(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t* pixels) const {
  if (static_cast<uint64_t>(x) + w > width || static_cast<uint64_t>(y) + h > height) return 0;
  if (h == 1) {
    const uint64_t first = static_cast<uint64_t>(y) * width + x;
    if (!Fits(first, w)) return 0;
    memcpy(buffer + first, pixels, w * 4ull);
    return 1;
  }
  // In this branch x and y matter only to the bounds test above. h = 0 gives 0 words and succeeds
  // if there is a buffer.
  const uint64_t words = static_cast<uint64_t>(w) * h;
  if (!Fits(0, words)) return 0;
  memcpy(buffer, pixels, words * 4);
  return 1;
}

uint32_t ModeCgLayers::ClearThroughHelpers() const {
  uint32_t* row = static_cast<uint32_t*>(sdk_pool_alloc(kRowWords * 4));
  if (row == nullptr) return 0;
  // The cap keeps the fills inside the scratch row.
  const uint32_t words = width < kRowWords ? width : kRowWords;
  CFastMemory fast;
  fast.Fill32(row, 0, words);
  // Rows outside the view are skipped rather than reported, so a partly mapped or null buffer
  // still ends in 1.
  for (uint64_t r = 0; r < 4ull * height; ++r)
    if (Fits(r * width, words)) fast.Copy(buffer + r * width, row, words * 4);
  // The same scratch row is refilled for the fifth plane, so this must wait until the four layers
  // are done.
  fast.Fill32(row, kBlackPlaneValue, words);
  for (uint64_t r = 4ull * height; r < 5ull * height; ++r)
    if (Fits(r * width, words)) fast.Copy(buffer + r * width, row, words * 4);
  pool_free(row);
  return 1;
}

}  // namespace iosdk
