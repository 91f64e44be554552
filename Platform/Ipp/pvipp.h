// Image-processing primitives used by the driver's frame path: colour conversions between packed
// 4:2:2 YCbCr and BGR, 4:2:2 to 4:2:0, byte reordering, mirrors, resizes and a motion-adaptive
// deinterlace filter.
//
// Conventions:
// - Images are a base pointer, a row step in bytes and a size in pixels. Steps may be negative
//   (the image is then addressed from its base upwards in memory), which is how callers write a
//   bottom-up picture in one pass.
// - Source and destination must not overlap unless a routine says it works in place.
// - Colour maths is ITU-R BT.601 with studio range: Y in 16..235, Cb/Cr in 16..240 centred on 128,
//   BGR in full 0..255.
// - Packed 4:2:2 is Y0 Cb Y1 Cr (YUY2 order) unless named otherwise. An odd width ends in a half
//   pair (Y, Cb): its pixel takes the chroma of the pair before it (neutral grey when there is none).
// - Every routine checks its arguments and returns a Status; nothing is written on an error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pvipp {

using Status = int;
constexpr Status kStsOk = 0;
constexpr Status kStsNoMemErr = -4;
constexpr Status kStsBadArgErr = -5;
constexpr Status kStsSizeErr = -6;
constexpr Status kStsNullPtrErr = -8;
constexpr Status kStsStepErr = -14;
constexpr Status kStsNotSupportedErr = -9999;

struct Size {
  int width;
  int height;
};
struct Point {
  int x;
  int y;
};
struct Rect {
  int x;
  int y;
  int width;
  int height;
};

// ---------------------------------------------------------------- colour conversions
// The four 4:2:2 <-> BGR conversions are single-pass (any row order, one pass over source and
// destination) and store non-temporally, with a fence before they return, when the destination
// is not expected in this core's cache: it is larger than the last-level cache (when the
// processor reports that cache's size), or the call runs inside a CaptureDestinationScope.
// Otherwise they store as usual. The bytes are the same either way.

// While one lives, the colour conversions this thread runs write capture destinations (card
// slots, client buffers): memory the device or the client reads next, not this core. Scopes nest.
class CaptureDestinationScope {
 public:
  CaptureDestinationScope();
  ~CaptureDestinationScope();
  CaptureDestinationScope(const CaptureDestinationScope&) = delete;
  CaptureDestinationScope& operator=(const CaptureDestinationScope&) = delete;
};
// Whether this thread is inside a CaptureDestinationScope.
bool in_capture_destination_scope();

// Packed 4:2:2 to 24-bit BGR.
Status ycbcr422_to_bgr_c2c3(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi);
// Packed 4:2:2 to 32-bit BGRA with the given alpha.
Status ycbcr422_to_bgra_c2c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi,
                             uint8_t alpha);
// Packed 4:2:2 to two-plane 4:2:0 (Y plane, interleaved CbCr plane). Chroma rows are the rounded
// average of each pair of source rows; an odd last row contributes its Y samples only.
Status ycbcr422_to_420_p2(const uint8_t* src, int src_step, uint8_t* dst_y, int y_step, uint8_t* dst_cbcr,
                          int cbcr_step, Size roi);
// Packed 4:2:2 to three-plane 4:2:0, planes in Y, Cb, Cr order (chroma as for the two-plane form).
Status ycbcr422_to_420_p3(const uint8_t* src, int src_step, uint8_t* const dst[3], const int dst_step[3],
                          Size roi);
// 24-bit BGR to packed 4:2:2 (chroma of each pixel pair averaged).
Status bgr_to_ycbcr422_c3c2(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi);
// 32-bit BGRA (alpha ignored) to packed 4:2:2.
Status bgra_to_ycbcr422_c4c2(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi);
// Packed 4:2:2 reordering Y0 Cb Y1 Cr -> Cb Y0 Cr Y1. An odd width's half pair is swapped as well.
Status ycbcr422_to_cbycr422(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi);

// ---------------------------------------------------------------- copies, mirrors, swaps
// 3-channel to 4-channel copy; the destination's fourth byte of every pixel is left as it is.
Status copy_c3c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi);

enum class Axis {
  Horizontal,  // about the horizontal axis: upside down
  Vertical,    // about the vertical axis: left to right
};
// Mirror of an image of `pixel_bytes`-byte pixels (1 = 8u C1, 2 = 16u C1, 3 = 8u C3, 4 = 8u C4).
Status mirror(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi, int pixel_bytes,
              Axis axis);
// The same in place.
Status mirror_inplace(uint8_t* img, int step, Size roi, int pixel_bytes, Axis axis);

// In-place reordering of 4-byte pixels: new byte i = old byte order[i] (each of 0..3).
Status swap_channels_c4_inplace(uint8_t* img, int step, Size roi, const int order[4]);

// ---------------------------------------------------------------- resizes
// Packed 4:2:2 resize with (bi)linear interpolation. The source region `src_roi` of the image
// (src_size, src_step) is mapped onto dst_size pixels with the factors dst/src per axis; samples
// are taken inside the region only. src_roi.x and src_roi.width must be even.
Status resize_ycbcr422_linear(const uint8_t* src, Size src_size, int src_step, Rect src_roi, uint8_t* dst,
                              int dst_step, Size dst_size, double x_factor, double y_factor);

enum class Interpolation { Linear, Lanczos };
enum class BorderType { Replicate, Constant };

struct ResizeSpec;  // opaque, lives in a buffer the caller allocates

// Sizes in bytes of the resize descriptor and of the initialisation buffer. Only Lanczos without
// antialiasing is provided.
Status resize_get_size(Size src_size, Size dst_size, Interpolation interpolation, int antialiasing,
                       int* spec_size, int* init_buf_size);
// Fills a Lanczos resize descriptor (`lobes` must be 3) of `spec_size` bytes from resize_get_size.
Status resize_lanczos_init(Size src_size, Size dst_size, unsigned lobes, ResizeSpec* resize_spec, uint8_t* init_buf);
// Size of the work buffer for one resize of `channels`-channel pixels (3 only).
Status resize_get_buffer_size(const ResizeSpec* resize_spec, Size dst_size, int channels, int* buf_size);
// Separable Lanczos resize of an 8-bit 3-channel image. Only destination offset (0, 0), the whole
// destination size of the descriptor and the replicated border are provided.
Status resize_lanczos_c3(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Point dst_offset,
                         Size dst_size, BorderType border, const uint8_t* border_value, const ResizeSpec* resize_spec,
                         uint8_t* buffer);

// ---------------------------------------------------------------- deinterlacing
// Motion-adaptive deinterlace of a one-channel 8-bit frame of two interleaved fields. Rows of the
// first field (0, 2, 4, ...) are copied. For every byte b of a row of the second field, with a
// and c the bytes above and below in the first field (c = a on the last row), the motion measure
// is 4 x |2b - a - c| (0..2040): at or below `threshold` the byte is kept (weave), above it the
// byte becomes (a + c + 1) / 2 (interpolation from the first field). Threshold 0..2040.
Status deinterlace_cavt_c1(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, uint16_t threshold,
                           Size roi);

// ---------------------------------------------------------------- allocation
// Memory of the primitives comes from the installed table. The n x size form need not zero the
// block and the re-allocation form need not keep the contents; the primitives rely on neither.
struct AllocatorTable {
  void* (*alloc)(size_t size);
  void* (*alloc_n)(size_t count, size_t size);
  void* (*realloc)(void* block, size_t size);
  void (*free)(void* block);
};
// Installs the table (the pointer is kept; null uninstalls). Without a table every allocation fails.
void set_allocator(const AllocatorTable* table);
const AllocatorTable* allocator();
void* malloc(size_t size);
void free(void* block);

}  // namespace pvipp
