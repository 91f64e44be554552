/*
 * Converts, mirrors, deinterlaces and resizes video frames by turning a frame's width and height
 * into the base pointers, signed row steps and plane addresses that the pvipp primitives take.
 * Sizes are checked before the unsigned values are cast to int; the void routines then return
 * silently, while the deinterlacers and the YUY2 and RGB resizers report false. Vertical flips in
 * the conversions come from starting at the last destination row with a negative step, so they
 * need no second pass or extra buffer. Field modes double the row step and run the same resize
 * twice, one row apart. The Lanczos path also needs working memory, which it takes through the
 * allocator callbacks installed at its start.
 */
#include "AVStreamDriver/CardAccess/video_process.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Platform/Kernel/ntddk.h"
#include "Runtime/pool_tags.h"

namespace {

// Largest positive int. A step up to this value can also be negated, which the bottom-up passes
// depend on.
constexpr uint32_t kMaxStep = 0x7FFFFFFF;

// Width and height usable with rows of bytes_per_pixel x width bytes in the primitives' int steps.
bool usable(uint32_t width, uint32_t height, uint32_t bytes_per_pixel) {
  // Dividing the limit instead of multiplying the width keeps the test itself from wrapping in 32
  // bits. With 4 bytes per pixel the widest accepted row is 536870911 pixels. Callers pass the
  // largest multiple of width they compute afterwards, or a larger one.
  return width > 0 && height > 0 && width <= kMaxStep / bytes_per_pixel && height <= kMaxStep;
}

// The casts do not check anything, so both values must already be known to fit a positive int.
pvipp::Size size_of(uint32_t width, uint32_t height) {
  return {static_cast<int>(width), static_cast<int>(height)};
}

// Needs height of at least 1, since height - 1 would wrap for 0; callers run usable first. The
// product is formed in size_t because the offset of a large frame can exceed 32 bits even when its
// step does not.
uint8_t* last_row(uint8_t* base, uint32_t step, uint32_t height) {
  return base + static_cast<size_t>(step) * (height - 1);
}

// Mirrors into dst, or in place when dst is src.
void mirror_any(const uint8_t* src, uint8_t* dst, int step, pvipp::Size size, int pixel_bytes, pvipp::Axis axis) {
  // Only identical pointers count as in place; buffers that overlap partly would go to the
  // two-buffer primitive. The single step means that source and destination must have the same row
  // layout.
  if (src == dst) {
    pvipp::mirror_inplace(dst, step, size, pixel_bytes, axis);
  } else {
    pvipp::mirror(src, step, dst, step, size, pixel_bytes, axis);
  }
}

}  // namespace

// ---------------------------------------------------------------- from YUY2
// The RGB results are written bottom-up in one pass: the destination is addressed from its last
// row with a negative step, which gives the bytes of a conversion followed by a vertical flip.
void yuy2_to_bgr24(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
  if (!usable(width, height, 4)) return;
  const int dst_step = static_cast<int>(3 * width);
  // For a 4 x 2 frame the destination step is -12 and the base is dst + 12, so source row 0 lands
  // at offset 12 and source row 1 at offset 0.
  pvipp::ycbcr422_to_bgr_c2c3(src, static_cast<int>(2 * width), last_row(dst, 3 * width, height), -dst_step,
                              size_of(width, height));
}

void yuy2_to_bgr32(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
  if (!usable(width, height, 4)) return;
  const int dst_step = static_cast<int>(4 * width);
  // YUY2 carries no alpha, so the constant 255 is passed for it.
  pvipp::ycbcr422_to_bgra_c2c4(src, static_cast<int>(2 * width), last_row(dst, 4 * width, height), -dst_step,
                               size_of(width, height), 255);
}

void yuy2_to_nv12(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
  if (!usable(width, height, 2) || dst == nullptr) return;
  const size_t luma = static_cast<size_t>(width) * height;
  // The chroma plane has half as many samples across, but Cb and Cr are interleaved, so its row is
  // again width bytes. At 640 x 480 it starts at dst + 307200.
  pvipp::ycbcr422_to_420_p2(src, static_cast<int>(2 * width), dst, static_cast<int>(width), dst + luma,
                            static_cast<int>(width), size_of(width, height));
}

namespace {

// Planar 4:2:0 with the planes at base, base + w*h and base + w*h + (w*h)/4; `swap_chroma`
// writes Cr into the second plane and Cb into the third.
void yuy2_to_planar(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst, bool swap_chroma) {
  if (!usable(width, height, 2) || dst == nullptr) return;
  const size_t luma = static_cast<size_t>(width) * height;
  uint8_t* second = dst + luma;
  uint8_t* third = dst + luma + luma / 4;
  // The primitive is given the planes in the order Y, Cb, Cr, so exchanging two pointers is all
  // that separates the two layouts. At 640 x 480 the second plane starts at 307200 and the third
  // at 384000, both with steps of 320.
  uint8_t* planes[3] = {dst, swap_chroma ? third : second, swap_chroma ? second : third};
  const int chroma_step = static_cast<int>(width / 2);
  const int steps[3] = {static_cast<int>(width), chroma_step, chroma_step};
  pvipp::ycbcr422_to_420_p3(src, static_cast<int>(2 * width), planes, steps, size_of(width, height));
}

}  // namespace

void yuy2_to_i420(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
  yuy2_to_planar(src, width, height, dst, false);
}

void yuy2_to_yv12(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
  yuy2_to_planar(src, width, height, dst, true);
}

// ---------------------------------------------------------------- into YUY2
// A flip writes the destination from its last row upwards, the same bytes as converting and then
// flipping the 2 x width-byte rows.
void yuy2_fill_from_bgr24(uint8_t* dst, uint32_t width, uint32_t height, const uint8_t* src, bool flip) {
  if (!usable(width, height, 4) || dst == nullptr) return;
  const int step = static_cast<int>(2 * width);
  if (flip) {
    // Only the destination runs backwards; the source is still read from its first row. Moving the
    // base and negating the step belong together: either one alone would write outside the frame.
    pvipp::bgr_to_ycbcr422_c3c2(src, static_cast<int>(3 * width), last_row(dst, 2 * width, height), -step,
                                size_of(width, height));
  } else {
    pvipp::bgr_to_ycbcr422_c3c2(src, static_cast<int>(3 * width), dst, step, size_of(width, height));
  }
}

void yuy2_fill_from_bgra(uint8_t* dst, uint32_t width, uint32_t height, const uint8_t* src) {
  if (!usable(width, height, 4) || dst == nullptr) return;
  // The same bottom-up write as the flip branch of yuy2_fill_from_bgr24, here without a choice.
  pvipp::bgra_to_ycbcr422_c4c2(src, static_cast<int>(4 * width), last_row(dst, 2 * width, height),
                               -static_cast<int>(2 * width), size_of(width, height));
}

void yuy2_to_uyvy(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
  if (!usable(width, height, 2)) return;
  const int step = static_cast<int>(2 * width);
  pvipp::ycbcr422_to_cbycr422(src, step, dst, step, size_of(width, height));
}

// ---------------------------------------------------------------- other pixel-format steps
void bgr24_to_bgr32(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
  if (!usable(width, height, 4)) return;
  pvipp::copy_c3c4(src, static_cast<int>(3 * width), dst, static_cast<int>(4 * width), size_of(width, height));
}

void mirror_bgr32(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  if (!usable(width, height, 4)) return;
  // The axis is the line of reflection: mirroring about the horizontal axis turns the image upside
  // down, and about the vertical one swaps left and right.
  mirror_any(src, dst, static_cast<int>(4 * width), size_of(width, height), 4, pvipp::Axis::Horizontal);
}

void mirror_bgr24(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint32_t mode) {
  if (!usable(width, height, 3)) return;
  mirror_any(src, dst, static_cast<int>(3 * width), size_of(width, height), 3,
             mode == 2 ? pvipp::Axis::Horizontal : pvipp::Axis::Vertical);
}

void mirror_yuy2(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint32_t mode) {
  if (!usable(width, height, 2) || src == nullptr || dst == nullptr) return;
  const int step = static_cast<int>(2 * width);
  if (mode == 1) {
    // Reversing the 16-bit (Y, chroma) units leaves each pair as Y1 V Y0 U; the swap (0, 3, 2, 1)
    // puts it back in Y U Y V order. Done in bands of rows, so the swap finds the rows in the cache.
    static const int kOrder[4] = {0, 3, 2, 1};
    // The last band takes what is left: a height of 20 gives bands of 8, 8 and 4 rows. The height
    // limit in usable also keeps y from wrapping when the band size is added.
    constexpr uint32_t kBand = 8;
    for (uint32_t y = 0; y < height; y += kBand) {
      const uint32_t rows = height - y < kBand ? height - y : kBand;
      const size_t offset = static_cast<size_t>(step) * y;
      // Each pixel is handled as one 2-byte unit, so Y0 U Y1 V first becomes Y1 V Y0 U. The swap
      // below then works in dst on 4-byte groups and yields Y1 U Y0 V; it must follow the mirror
      // of the same band.
      mirror_any(src + offset, dst + offset, step, size_of(width, rows), 2, pvipp::Axis::Vertical);
      if (width / 2 > 0) pvipp::swap_channels_c4_inplace(dst + offset, step, size_of(width / 2, rows), kOrder);
    }
  } else if (mode == 2) {
    mirror_any(src, dst, step, size_of(width, height), 2, pvipp::Axis::Horizontal);
  } else if (src != dst) {
    // When both pointers are equal the frame is already in place, and memcpy must not be given
    // overlapping buffers.
    std::memcpy(dst, src, static_cast<size_t>(step) * height);
  }
}

// ---------------------------------------------------------------- deinterlacing
bool deinterlace_blend(uint8_t* dst, const uint8_t* src, uint32_t src_step, uint32_t dst_step, uint32_t row_len,
                       uint32_t height) {
  // Source and destination must be separate buffers: in place, row i would be averaged with a row
  // i-1 that had already been blended.
  if (dst == nullptr || src == nullptr || height < 4 || row_len == 0) return false;
  // The inner loop moves 16 bytes at a time and has no tail handling, so a row length that is not
  // a multiple of 16 would make it run past the row.
  if ((src_step % 16) != 0 || (dst_step % 16) != 0 || (row_len % 16) != 0) return false;
  if (src_step < row_len || dst_step < row_len) return false;
  std::memcpy(dst, src, row_len);
  // Row i is built from source rows i-1 and i. With a height of 4, row 1 averages rows 0 and 1,
  // row 2 averages rows 1 and 2, and row 3 is left to the copy after the loop.
  for (uint32_t i = 1; i + 1 < height; ++i) {
    const uint8_t* a = src + static_cast<size_t>(src_step) * (i - 1);
    const uint8_t* b = a + src_step;
    uint8_t* d = dst + static_cast<size_t>(dst_step) * i;
    for (uint32_t k = 0; k < row_len; k += 16) {
#if defined(__SSE2__)
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
      // The intrinsic rounds up as the scalar branch does, so both builds give the same bytes: 10
      // and 13 average to 12. The unaligned load and store accept any base address.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_avg_epu8(va, vb));
#else
      for (uint32_t j = k; j < k + 16; ++j) d[j] = static_cast<uint8_t>((a[j] + b[j] + 1) >> 1);
#endif
    }
  }
  std::memcpy(dst + static_cast<size_t>(dst_step) * (height - 1), src + static_cast<size_t>(src_step) * (height - 1),
              row_len);
  return true;
}

bool deinterlace_swap_fields(uint8_t* dst, const uint8_t* src, uint32_t src_step, uint32_t dst_step,
                             uint32_t row_len, uint32_t height) {
  // The even height guarantees that each row k has a partner k + 1 to read and write.
  if (dst == nullptr || src == nullptr || src_step != dst_step || (height & 1) != 0 || row_len > src_step) return false;
  for (uint32_t k = 0; k < height; k += 2) {
    const uint8_t* even = src + static_cast<size_t>(src_step) * k;
    uint8_t* d = dst + static_cast<size_t>(dst_step) * k;
    // Needs a destination apart from the source: in place, this copy would overwrite the even row
    // before the next one reads it.
    std::memcpy(d, even + src_step, row_len);
    std::memcpy(d + dst_step, even, row_len);
  }
  return true;
}

// Row by row, so that rows that are not contiguous (step > row length) are moved correctly too.
bool deinterlace_shift_line(uint8_t* dst, const uint8_t* src, uint32_t src_step, uint32_t dst_step,
                            uint32_t row_len, uint32_t height) {
  if (dst == nullptr || src == nullptr || src_step != dst_step || height < 2 || row_len > src_step) return false;
  // Moving the picture up by one row puts each source line into a row of the other parity. A
  // height of 4 gives source rows 1, 2, 3, 3, the last repeated by the copy after the loop because
  // no row follows it.
  for (uint32_t i = 0; i + 1 < height; ++i) {
    std::memcpy(dst + static_cast<size_t>(dst_step) * i, src + static_cast<size_t>(src_step) * (i + 1), row_len);
  }
  std::memcpy(dst + static_cast<size_t>(dst_step) * (height - 1), src + static_cast<size_t>(src_step) * (height - 1),
              row_len);
  return true;
}

namespace {

// Shared body of the two public variants. It checks that the sizes fit int, clamps the threshold
// before narrowing it to 16 bits, and also reports false when the primitive returns anything but
// kStsOk.
bool cavt(uint8_t* dst, const uint8_t* src, uint32_t src_step, uint32_t dst_step, uint32_t row_len,
          uint32_t height, int32_t threshold, bool flipped) {
  if (dst == nullptr || src == nullptr) return false;
  if (height == 0 || row_len == 0 || src_step > kMaxStep || dst_step > kMaxStep || row_len > kMaxStep ||
      height > kMaxStep)
    return false;
  const uint16_t t = static_cast<uint16_t>(threshold < 0 ? 0 : (threshold > 2040 ? 2040 : threshold));
  int ss = static_cast<int>(src_step);
  int ds = static_cast<int>(dst_step);
  // Both pointers move to their last row and both steps are negated, so the output keeps the
  // orientation of the input and only the order in which the filter meets the rows is reversed.
  if (flipped) {
    src += static_cast<size_t>(src_step) * (height - 1);
    dst += static_cast<size_t>(dst_step) * (height - 1);
    ss = -ss;
    ds = -ds;
  }
  return pvipp::deinterlace_cavt_c1(src, ss, dst, ds, t, size_of(row_len, height)) == pvipp::kStsOk;
}

}  // namespace

bool deinterlace_cavt(uint8_t* dst, const uint8_t* src, uint32_t src_step, uint32_t dst_step, uint32_t row_len,
                      uint32_t height, int32_t threshold) {
  return cavt(dst, src, src_step, dst_step, row_len, height, threshold, false);
}

bool deinterlace_cavt_flipped(uint8_t* dst, const uint8_t* src, uint32_t src_step, uint32_t dst_step,
                              uint32_t row_len, uint32_t height, int32_t threshold) {
  return cavt(dst, src, src_step, dst_step, row_len, height, threshold, true);
}

// ---------------------------------------------------------------- resizing
namespace {

// Rectangle in pixels of the whole frame, filled by crop_rect. After a true result the four values
// are even, w and h are nonzero, and the rectangle lies inside the frame.
struct Crop {
  uint32_t x, y, w, h;
};

// The rectangle must lie inside the frame (tested on the values as given); odd values are then
// made even. False when it does not, or when nothing is left of it.
bool crop_rect(uint32_t width, uint32_t height, uint32_t x, uint32_t y, uint32_t rw, uint32_t rh, Crop* out) {
  if (width == 0 || height == 0 || rw == 0 || rh == 0) return false;
  // The zero test above keeps these subtractions from wrapping. A frame one pixel wide or high
  // fails here for any position.
  if (!(x < width - 1 && y < height - 1)) return false;
  // With width 720 and x 700, a width of 20 passes (19 < 20) and 21 fails (20 < 20).
  if (!(rw - 1 < width - x && rh - 1 < height - y)) return false;  // x + rw - 1 < width, without overflow
  *out = {x & ~1u, y & ~1u, rw & ~1u, rh & ~1u};
  // Rounding down can only move the edges towards the origin, so the result stays inside: x 5 with
  // width 11 becomes 4 and 10. An even x also starts on a whole Y U Y V group. A width or height
  // of 1 becomes 0 and is refused.
  return out->w > 0 && out->h > 0;
}

// Linear resize shared by the cropped and full-frame entry points. The primitive receives the
// whole source frame plus the crop as a region in it, and scale factors of destination size over
// crop size, so 720 to 360 pixels gives 0.5.
bool resize_yuy2_steps(bool field_mode, const uint8_t* src, uint32_t width, uint32_t height, const Crop& c,
                       uint8_t* dst, uint32_t dst_w, uint32_t dst_h, uint32_t dst_step) {
  // The factor of 4 covers the field mode's source step, which is two YUY2 rows.
  if (src == nullptr || dst == nullptr || !usable(width, height, 4) || !usable(dst_w, dst_h, 4)) return false;
  // The upper limit is half the int range because field mode doubles the destination step.
  if (dst_step < 2 * dst_w || dst_step > kMaxStep / 2) return false;
  const double fx = static_cast<double>(dst_w) / c.w;
  if (!field_mode) {
    const double fy = static_cast<double>(dst_h) / c.h;
    const pvipp::Rect roi{static_cast<int>(c.x), static_cast<int>(c.y), static_cast<int>(c.w), static_cast<int>(c.h)};
    return pvipp::resize_ycbcr422_linear(src, size_of(width, height), static_cast<int>(2 * width), roi, dst,
                                         static_cast<int>(dst_step), size_of(dst_w, dst_h), fx, fy) == pvipp::kStsOk;
  }
  // Each field on its own: rows two apart, half heights, the second field one row further.
  const uint32_t field_h = height / 2;
  const uint32_t field_dst_h = dst_h / 2;
  const uint32_t field_rh = c.h / 2;
  if (field_h == 0 || field_dst_h == 0 || field_rh == 0) return false;
  const double fy = static_cast<double>(field_dst_h) / field_rh;
  // Coordinates count rows of one field, so a crop at y 100 with height 200 becomes y 50 with
  // height 100 in each field. Since y is even, both fields start at the same row index.
  const pvipp::Rect roi{static_cast<int>(c.x), static_cast<int>(c.y / 2), static_cast<int>(c.w),
                        static_cast<int>(field_rh)};
  const int src_step = static_cast<int>(4 * width);
  const int fdst_step = static_cast<int>(2 * dst_step);
  for (int field = 0; field < 2; ++field) {
    const pvipp::Status s = pvipp::resize_ycbcr422_linear(
        src + static_cast<size_t>(field) * 2 * width, size_of(width, field_h), src_step, roi,
        dst + static_cast<size_t>(field) * dst_step, fdst_step, size_of(dst_w, field_dst_h), fx, fy);
    // If the second field fails, the first has already been written to the destination.
    if (s != pvipp::kStsOk) return false;
  }
  return true;
}

}  // namespace

bool resize_yuy2(bool field_mode, const uint8_t* src, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                 uint32_t rect_w, uint32_t rect_h, uint8_t* dst, uint32_t dst_w, uint32_t dst_h) {
  Crop c;
  if (!crop_rect(width, height, x, y, rect_w, rect_h, &c)) return false;
  // Must come before 2 * dst_w is formed below, which could otherwise wrap in 32 bits and reach
  // the later checks as a small step.
  if (dst_w > kMaxStep / 4) return false;
  return resize_yuy2_steps(field_mode, src, width, height, c, dst, dst_w, dst_h, 2 * dst_w);
}

bool resize_yuy2_full(bool field_mode, const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst,
                      uint32_t dst_w, uint32_t dst_h, uint32_t dst_step) {
  Crop c;
  // The full frame goes through the same rounding, so an odd width of 721 is scaled from its first
  // 720 columns.
  if (!crop_rect(width, height, 0, 0, width, height, &c)) return false;
  if (dst_w > kMaxStep / 4) return false;
  return resize_yuy2_steps(field_mode, src, width, height, c, dst, dst_w, dst_h, dst_step != 0 ? dst_step : 2 * dst_w);
}

// Runs the primitive's sequence of querying sizes, initialising the spec, querying the work buffer
// and resizing. The function owns the three blocks it allocates and releases them on each return
// path, so an early return added here must free what is held at that point.
int resize_lanczos(const uint8_t* src, pvipp::Size src_size, int src_step, uint8_t* dst, pvipp::Size dst_size,
                   int dst_step) {
  // Done before the first pvipp::malloc, so that the working memory comes from the callbacks in
  // this file.
  install_image_allocator();
  int spec_size = 0;
  int init_size = 0;
  pvipp::Status s =
      pvipp::resize_get_size(src_size, dst_size, pvipp::Interpolation::Lanczos, 0, &spec_size, &init_size);
  if (s != pvipp::kStsOk) return s;
  auto* resize_spec = static_cast<pvipp::ResizeSpec*>(pvipp::malloc(static_cast<size_t>(spec_size)));
  auto* init = static_cast<uint8_t*>(pvipp::malloc(static_cast<size_t>(init_size)));
  if (resize_spec == nullptr || init == nullptr) {
    // Either pointer may be the null one here; image_free accepts null.
    pvipp::free(resize_spec);
    pvipp::free(init);
    return pvipp::kStsNoMemErr;
  }
  s = pvipp::resize_lanczos_init(src_size, dst_size, 3, resize_spec, init);
  // The init block is needed only while the spec is being filled, whereas the spec has to live
  // until the resize has finished.
  pvipp::free(init);
  if (s != pvipp::kStsOk) {
    pvipp::free(resize_spec);
    return s;
  }
  int buf_size = 0;
  s = pvipp::resize_get_buffer_size(resize_spec, dst_size, 3, &buf_size);
  if (s != pvipp::kStsOk) {
    pvipp::free(resize_spec);
    return s;
  }
  auto* buffer = static_cast<uint8_t*>(pvipp::malloc(static_cast<size_t>(buf_size)));
  if (buffer == nullptr) {
    pvipp::free(resize_spec);
    return pvipp::kStsNoMemErr;
  }
  s = pvipp::resize_lanczos_c3(src, src_step, dst, dst_step, pvipp::Point{0, 0}, dst_size,
                               pvipp::BorderType::Replicate, nullptr, resize_spec, buffer);
  pvipp::free(buffer);
  pvipp::free(resize_spec);
  return s;
}

// Rows of 3 x width bytes; in field mode each field (rows two apart) is resized on its own into
// the matching destination field.
bool resize_rgb24(bool field_mode, const uint8_t* src, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                  uint32_t rect_w, uint32_t rect_h, uint8_t* dst, uint32_t dst_w, uint32_t dst_h) {
  Crop c;
  if (src == nullptr || dst == nullptr || !crop_rect(width, height, x, y, rect_w, rect_h, &c)) return false;
  // The factor of 6 covers the doubled row step of field mode, 2 x 3 x width bytes.
  if (!usable(width, height, 6) || !usable(dst_w, dst_h, 6)) return false;
  const size_t row = 3 * static_cast<size_t>(width);
  const size_t dst_row = 3 * static_cast<size_t>(dst_w);
  // Unlike the YUY2 path, the crop is passed as an image of its own, starting at its first pixel.
  // With width 720, x 10 and y 4 the offset is 2160 * 4 + 30 = 8670 bytes. The source step stays
  // that of the full frame.
  const uint8_t* start = src + row * c.y + 3 * static_cast<size_t>(c.x);
  if (!field_mode) {
    return resize_lanczos(start, size_of(c.w, c.h), static_cast<int>(row), dst, size_of(dst_w, dst_h),
                          static_cast<int>(dst_row)) == pvipp::kStsOk;
  }
  if (c.h / 2 == 0 || dst_h / 2 == 0) return false;
  for (uint32_t field = 0; field < 2; ++field) {
    // The start row is even, so field 0 reads even frame rows and field 1 odd ones. Each pass
    // allocates and frees its own working memory in resize_lanczos.
    const int s = resize_lanczos(start + field * row, size_of(c.w, c.h / 2), static_cast<int>(2 * row),
                                 dst + field * dst_row, size_of(dst_w, dst_h / 2), static_cast<int>(2 * dst_row));
    if (s != pvipp::kStsOk) return false;
  }
  return true;
}

// ---------------------------------------------------------------- primitives' memory
void* image_alloc(size_t size) { return ExAllocatePoolWithTag(NonPagedPool, size, kTagVideoFormat); }

void* image_alloc_n(size_t count, size_t size) {
  // Compares by division so that the product cannot wrap into a small allocation; the test for
  // zero size avoids dividing by zero.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return ExAllocatePoolWithTag(NonPagedPool, count * size, kTagVideoFormat);
}

void* image_realloc(void* block, size_t size) {
  // The old block is released first, so its pointer is invalid after the call even when the new
  // allocation returns null.
  if (block != nullptr) ExFreePool(block);
  return ExAllocatePoolWithTag(NonPagedPool, size, kTagVideoFormat);
}

void image_free(void* block) {
  // Null is filtered out because ExFreePool must be given a real pool block.
  if (block != nullptr) ExFreePool(block);
}

void install_image_allocator() {
  // Static storage keeps the table's address valid after this function returns. Repeated calls
  // pass the same table again.
  static const pvipp::AllocatorTable kTable = {image_alloc, image_alloc_n, image_realloc, image_free};
  pvipp::set_allocator(&kTable);
}
