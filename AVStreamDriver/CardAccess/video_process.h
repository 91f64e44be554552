// Image routines of the frame path: conversions between the card's YUY2 frames and the pins'
// formats, mirrors, deinterlacers and resizes. Pixel work runs on the image primitives
// ("Platform/Ipp/pvipp.h"); these routines pick the primitive and lay out planes, steps and sizes.
//
// Layouts: YUY2 rows are 2 x width bytes, BGR24 3 x width, BGR32/BGRA 4 x width. Planar 4:2:0
// of width w and height h: Y at the base (step w), the second plane at w x h and the third at
// w x h + (w x h) / 4 (steps w / 2); NV12 has its CbCr plane at w x h (step w). RGB images of the
// pins are bottom-up, YUY2 and planar images top-down, so YUY2 <-> RGB conversions flip vertically.
// Sizes too large for the primitives' 32-bit steps are refused (nothing is written).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Ipp/pvipp.h"

// ---------------------------------------------------------------- from YUY2 into a pin's buffer
void yuy2_to_bgr24(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst);
void yuy2_to_bgr32(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst);
void yuy2_to_nv12(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst);
void yuy2_to_i420(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst);
void yuy2_to_yv12(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst);

// ---------------------------------------------------------------- into YUY2
// 24-bit BGR to YUY2; with `flip` the result is upside down.
void yuy2_fill_from_bgr24(uint8_t* dst, uint32_t width, uint32_t height, const uint8_t* src, bool flip);
// 32-bit BGRA (alpha ignored) to YUY2, always upside down.
void yuy2_fill_from_bgra(uint8_t* dst, uint32_t width, uint32_t height, const uint8_t* src);
// Y0 U Y1 V -> U Y0 V Y1.
void yuy2_to_uyvy(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst);

// ---------------------------------------------------------------- other pixel-format steps
// 24-bit pixels into 32-bit pixels; every fourth destination byte is left untouched.
void bgr24_to_bgr32(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst);
// Upside down; the destination may be the source.
void mirror_bgr32(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height);
// Mode 2: upside down; any other mode: left to right. The destination may be the source.
void mirror_bgr24(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint32_t mode);
// Mode 1: left to right (pixel pairs stay Y U Y V); mode 2: upside down; other modes: copy.
// The destination may be the source.
void mirror_yuy2(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint32_t mode);

// ---------------------------------------------------------------- deinterlacing of a YUY2 frame
// Arguments: destination, source, source step, destination step, row length in bytes (2 x width),
// height. Each returns false, having written nothing, when its conditions do not hold.
//
// Rows 1 .. height-2 become the rounded-up average of source rows i-1 and i; rows 0 and height-1
// are copied. Needs at least 4 rows and steps and row length that are multiples of 16.
bool deinterlace_blend(uint8_t* dst, const uint8_t* src, uint32_t src_step, uint32_t dst_step, uint32_t row_len,
                       uint32_t height);
// Rows 2k and 2k+1 exchanged. Needs equal steps and an even height.
bool deinterlace_swap_fields(uint8_t* dst, const uint8_t* src, uint32_t src_step, uint32_t dst_step,
                             uint32_t row_len, uint32_t height);
// Destination rows 0 .. height-2 from source rows 1 .. height-1, last row copied. Needs equal
// steps and at least 2 rows.
bool deinterlace_shift_line(uint8_t* dst, const uint8_t* src, uint32_t src_step, uint32_t dst_step,
                            uint32_t row_len, uint32_t height);
// Motion-adaptive filter over the frame as one 8-bit channel; threshold clamped to 0..2040.
bool deinterlace_cavt(uint8_t* dst, const uint8_t* src, uint32_t src_step, uint32_t dst_step, uint32_t row_len,
                      uint32_t height, int32_t threshold);
// The same filter run from the last row upwards.
bool deinterlace_cavt_flipped(uint8_t* dst, const uint8_t* src, uint32_t src_step, uint32_t dst_step,
                              uint32_t row_len, uint32_t height, int32_t threshold);

// ---------------------------------------------------------------- resizing
// Crop rectangle (x, y, rect_w, rect_h) of a YUY2 frame scaled to the destination size; in field
// mode each field is scaled on its own. Odd rectangle values are made even (minus 1). Returns
// false, having written nothing, when the rectangle is not inside the frame.
bool resize_yuy2(bool field_mode, const uint8_t* src, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                 uint32_t rect_w, uint32_t rect_h, uint8_t* dst, uint32_t dst_w, uint32_t dst_h);
// The whole frame; a nonzero dst_step replaces 2 x dst_w.
bool resize_yuy2_full(bool field_mode, const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst,
                      uint32_t dst_w, uint32_t dst_h, uint32_t dst_step);
// Lanczos-3 resize of a BGR24 image. Returns the primitives' status, -4 when memory ran out.
int resize_lanczos(const uint8_t* src, pvipp::Size src_size, int src_step, uint8_t* dst, pvipp::Size dst_size,
                   int dst_step);
// Crop and Lanczos resize of a BGR24 frame, with the rectangle rules of resize_yuy2.
bool resize_rgb24(bool field_mode, const uint8_t* src, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                  uint32_t rect_w, uint32_t rect_h, uint8_t* dst, uint32_t dst_w, uint32_t dst_h);

// ---------------------------------------------------------------- primitives' memory
// Non-paged pool, tag "XSVA"; nothing is zero-filled and re-allocation keeps no contents.
void* image_alloc(size_t size);
void* image_alloc_n(size_t count, size_t size);  // null when count x size overflows
void* image_realloc(void* block, size_t size);
void image_free(void* block);
// Installs the four callbacks in the primitives' allocator table.
void install_image_allocator();
