/*
 * Writes captured frames and sound to files: YUV video as Y4M, RGB video as bare rows, single
 * frames as PNG, and PCM as WAV. Each writer is opened, fed and closed in that order, and keeps
 * its path for error messages. Frame layouts come from row_bytes() and frame_bytes(), which the
 * writers and the RGB conversion share, so a change there reaches them all. Failures return false
 * and, if the caller passed a string, say why. Data can still be waiting in the stdio buffer, so a
 * file is known to be complete only when close() returns true.
 */
#include "tools/plivexhost/media_writers.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace plivexhost {

namespace {

struct FormatInfo {
  PixelFormat format;
  const char* name;
};
// Both name lookups go through this table, so a format added here can be printed and parsed, but
// it still needs its cases in the size and conversion code.
constexpr FormatInfo kFormats[] = {
    {PixelFormat::YUY2, "YUY2"},   {PixelFormat::NV12, "NV12"},   {PixelFormat::I420, "I420"},
    {PixelFormat::YV12, "YV12"},   {PixelFormat::RGB24, "RGB24"}, {PixelFormat::RGB32, "RGB32"},
};

// Always returns false, so a caller can set the message and leave in one statement. The error
// pointer may be null.
bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

bool os_fail(std::string* error, const std::string& what, const std::string& path) {
  return fail(error, what + " " + path + ": " + std::strerror(errno));
}

FilePtr create_file(const std::string& path, std::string* error) {
  FilePtr f(std::fopen(path.c_str(), "wb"));
  if (!f) os_fail(error, "cannot create", path);
  return f;
}

bool put(FILE* f, const void* data, size_t size, const std::string& path, std::string* error) {
  // A size of zero succeeds without touching the data pointer. A short write counts as a failure,
  // and errno supplies the reason.
  if (size && std::fwrite(data, 1, size, f) != size) return os_fail(error, "cannot write", path);
  return true;
}

// Flushes and closes, reporting the first error only. The pointer is released beforehand, so the
// file is closed exactly once even when the flush fails, and a second close finds nothing and
// succeeds.
bool finish(FilePtr& file, const std::string& path, std::string* error) {
  if (!file) return true;
  FILE* f = file.release();
  bool ok = std::fflush(f) == 0;
  if (!ok) os_fail(error, "cannot write", path);
  if (std::fclose(f) != 0 && ok) return os_fail(error, "cannot close", path);
  return ok;
}

// Two pixels share a chroma sample in every YUV format here, so the width must be even; the 4:2:0
// formats share it between two rows as well, so the height must be too. 720x485 suits YUY2 but not
// NV12. The upper limit keeps sizes and offsets small.
bool sizes_suit(PixelFormat format, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > 16384 || height > 16384) return false;
  if (is_rgb(format)) return true;
  if (width % 2) return false;
  return format == PixelFormat::YUY2 || height % 2 == 0;
}

uint8_t clamp8(int v) { return (uint8_t)std::clamp(v, 0, 255); }

// BT.601 studio range to full-range RGB, fixed point with 16 fraction bits.
void yuv_to_rgb(int y, int u, int v, uint8_t* rgb) {
  // Luma 16 is black and 235 is white: (235 - 16) * 76309 + 32768, shifted right by 16, gives 255.
  // The 32768 is one half, which rounds instead of cutting off, and the clamp catches colours
  // outside the RGB range.
  int c = (y - 16) * 76309;  // 1.164
  int d = u - 128;
  int e = v - 128;
  rgb[0] = clamp8((c + 104597 * e + 32768) >> 16);             // 1.596
  rgb[1] = clamp8((c - 25675 * d - 53279 * e + 32768) >> 16);  // 0.392, 0.813
  rgb[2] = clamp8((c + 132201 * d + 32768) >> 16);             // 2.017
}

// Stores the low byte first by shifting, so the WAV header comes out the same on any host.
void put_le16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

}  // namespace

const char* format_name(PixelFormat format) {
  for (auto& f : kFormats)
    if (f.format == format) return f.name;
  return "?";
}

// The match is exact, capitals included; an unknown name gives an empty optional.
std::optional<PixelFormat> parse_format(const std::string& name) {
  for (auto& f : kFormats)
    if (name == f.name) return f.format;
  return std::nullopt;
}

bool is_rgb(PixelFormat format) { return format == PixelFormat::RGB24 || format == PixelFormat::RGB32; }

size_t row_bytes(PixelFormat format, uint32_t width) {
  switch (format) {
    case PixelFormat::YUY2:
      return (size_t)width * 2;
    case PixelFormat::RGB24:
      // RGB24 rows are padded to a multiple of four bytes. A width of 3 has 9 bytes of pixels: (72
      // + 31) / 32 * 4 gives 12.
      return ((size_t)width * 24 + 31) / 32 * 4;
    case PixelFormat::RGB32:
      return (size_t)width * 4;
    default:
      // For the planar formats and NV12 this is the luma row alone; frame_bytes() adds their
      // chroma.
      return width;
  }
}

size_t frame_bytes(PixelFormat format, uint32_t width, uint32_t height) {
  switch (format) {
    case PixelFormat::NV12:
    case PixelFormat::I420:
    case PixelFormat::YV12:
      // A full luma plane plus two quarter-size chroma planes: 720x480 takes 518400 bytes.
      return (size_t)width * height * 3 / 2;
    default:
      return row_bytes(format, width) * height;
  }
}

// Turns an interval in 100 ns units into a fraction a header can carry. Whole rates and their
// 1000/1001 variants are tried first, because the interval is rounded and would otherwise give an
// awkward fraction.
Rational frame_rate(int64_t interval) {
  if (interval <= 0) return {0, 1};
  // n frames per second: the interval is 10^7 / n rounded or cut to a whole number.
  for (int64_t n = 1; n <= 1000 && interval <= 20000000; n++) {
    // The tolerance is n because an error below one unit in the interval grows n times in the
    // product. 333333 * 30 is 10 short of 10000000, so the rate is 30/1; 333667 * 30 is 10 above
    // 10010000, so the test below gives 30000/1001.
    if (std::llabs(interval * n - 10000000) < n) return {(uint32_t)n, 1};
    // n x 1000/1001: interval = 10010000 / n.
    if (std::llabs(interval * n - 10010000) < n) return {(uint32_t)(n * 1000), 1001};
  }
  // Other intervals, and all above two seconds, become a reduced fraction: 25000000 gives 2/5.
  int64_t num = 10000000;
  int64_t den = interval;
  int64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  while (den > 0xFFFFFFFFll) {  // past 32 bits: an approximation is all a header can hold
    // Both halves round up, so the numerator never falls to 0.
    den = (den + 1) / 2;
    num = (num + 1) / 2;
  }
  return {(uint32_t)num, (uint32_t)den};
}

// ---------------------------------------------------------------- Y4M
std::string Y4mWriter::header(PixelFormat format, uint32_t width, uint32_t height, int64_t interval) {
  Rational r = frame_rate(interval);
  char line[160];
  // Only YUY2 is labelled 4:2:2. The other three formats share one label, because write_frame()
  // puts their planes into the same order.
  std::snprintf(line, sizeof line, "YUV4MPEG2 W%u H%u F%u:%u Ip A1:1 %s XCOLORRANGE=LIMITED\n", width, height, r.num,
                r.den, format == PixelFormat::YUY2 ? "C422" : "C420mpeg2");
  return line;
}

bool Y4mWriter::open(const std::string& path, PixelFormat format, uint32_t width, uint32_t height,
                     int64_t interval, std::string* error) {
  // Format, size and interval are checked before the file is created, so a refused request neither
  // leaves an empty file nor overwrites an old one.
  if (is_rgb(format)) return fail(error, std::string("Y4M holds no ") + format_name(format));
  if (!sizes_suit(format, width, height))
    return fail(error, "a " + std::to_string(width) + "x" + std::to_string(height) + " " + format_name(format) +
                           " frame does not fit Y4M");
  if (interval <= 0) return fail(error, "frame interval must be positive");
  file_ = create_file(path, error);
  if (!file_) return false;
  path_ = path;
  format_ = format;
  width_ = width;
  height_ = height;
  frames_ = 0;
  // The planes a packed or semi-planar frame is split into are ready before the first frame.
  const size_t luma = (size_t)width * height;
  // YUY2 needs room for all three planes and NV12 for its two chroma planes only. I420 and YV12
  // are written straight from the caller's frame and need none.
  planes_.assign(format == PixelFormat::YUY2 ? 2 * luma : format == PixelFormat::NV12 ? luma / 2 : 0, 0);
  std::string h = header(format, width, height, interval);
  return put(file_.get(), h.data(), h.size(), path_, error);
}

bool Y4mWriter::write_frame(const uint8_t* data, size_t size, std::string* error) {
  if (!file_) return fail(error, "Y4M file is not open");
  // Bytes past the expected size are ignored; a shorter frame is refused before anything is
  // written.
  const size_t need = frame_bytes(format_, width_, height_);
  if (size < need) return fail(error, "frame of " + std::to_string(size) + " bytes, " + std::to_string(need) + " expected");
  const size_t luma = (size_t)width_ * height_;
  const uint8_t* y = data;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  size_t chroma = 0;
  switch (format_) {
    case PixelFormat::YUY2: {
      // Y0 U Y1 V -> three planes; chroma is half width, full height.
      chroma = luma / 2;
      planes_.resize(luma + 2 * chroma);
      uint8_t* py = planes_.data();
      uint8_t* pu = py + luma;
      uint8_t* pv = pu + chroma;
      // Each group of four bytes carries two pixels. Rows follow each other without padding and
      // the width is even, so the frame can be split as one long run.
      for (size_t i = 0; i < chroma; i++) {
        py[2 * i] = data[4 * i];
        pu[i] = data[4 * i + 1];
        py[2 * i + 1] = data[4 * i + 2];
        pv[i] = data[4 * i + 3];
      }
      y = py;
      u = pu;
      v = pv;
      break;
    }
    case PixelFormat::NV12: {
      chroma = luma / 4;
      planes_.resize(2 * chroma);
      // The luma is written straight from the frame; only the interleaved U and V bytes behind it
      // are separated.
      const uint8_t* uv = data + luma;
      for (size_t i = 0; i < chroma; i++) {
        planes_[i] = uv[2 * i];
        planes_[chroma + i] = uv[2 * i + 1];
      }
      u = planes_.data();
      v = u + chroma;
      break;
    }
    case PixelFormat::I420:
      chroma = luma / 4;
      u = data + luma;
      v = u + chroma;
      break;
    case PixelFormat::YV12:
      chroma = luma / 4;
      // YV12 stores V before U. Swapping the two pointers is enough to write them in Y4M order,
      // with no copy.
      v = data + luma;
      u = v + chroma;
      break;
    default:
      return fail(error, "not a YUV format");
  }
  // Each frame is a marker line followed by the Y, U and V planes. The frame is counted only when
  // all four writes succeed.
  static const char kFrame[] = "FRAME\n";
  if (!put(file_.get(), kFrame, sizeof kFrame - 1, path_, error) || !put(file_.get(), y, luma, path_, error) ||
      !put(file_.get(), u, chroma, path_, error) || !put(file_.get(), v, chroma, path_, error))
    return false;
  frames_++;
  return true;
}

bool Y4mWriter::close(std::string* error) { return finish(file_, path_, error); }

// ---------------------------------------------------------------- raw RGB
bool RawRgbWriter::open(const std::string& path, PixelFormat format, uint32_t width, uint32_t height,
                        std::string* error) {
  if (!is_rgb(format)) return fail(error, std::string("raw RGB frames hold no ") + format_name(format));
  if (!sizes_suit(format, width, height)) return fail(error, "bad frame size");
  file_ = create_file(path, error);
  if (!file_) return false;
  path_ = path;
  format_ = format;
  width_ = width;
  height_ = height;
  frames_ = 0;
  return true;
}

bool RawRgbWriter::write_frame(const uint8_t* data, size_t size, std::string* error) {
  if (!file_) return fail(error, "raw file is not open");
  const size_t need = frame_bytes(format_, width_, height_);
  if (size < need) return fail(error, "frame of " + std::to_string(size) + " bytes, " + std::to_string(need) + " expected");
  const size_t stride = row_bytes(format_, width_);
  // Only the pixels of a row are written. For RGB24 at width 3 the stride is 12 and 9 bytes go
  // out, so the padding never reaches the file.
  const size_t packed = (size_t)width_ * (format_ == PixelFormat::RGB24 ? 3 : 4);
  // The DIB's last row is the picture's top row.
  for (uint32_t row = 0; row < height_; row++)
    if (!put(file_.get(), data + (size_t)(height_ - 1 - row) * stride, packed, path_, error)) return false;
  frames_++;
  return true;
}

bool RawRgbWriter::close(std::string* error) { return finish(file_, path_, error); }

// ---------------------------------------------------------------- RGB and PNG
std::vector<uint8_t> frame_to_rgb(const uint8_t* data, size_t size, PixelFormat format, uint32_t width,
                                  uint32_t height) {
  std::vector<uint8_t> rgb;
  // An empty result is the only sign of failure, and callers must test for it. It cannot be
  // mistaken for a picture, since a size of zero is refused here too.
  if (!data || !sizes_suit(format, width, height) || size < frame_bytes(format, width, height)) return rgb;
  rgb.resize((size_t)width * height * 3);
  const size_t luma = (size_t)width * height;
  for (uint32_t row = 0; row < height; row++) {
    uint8_t* out = rgb.data() + (size_t)row * width * 3;
    switch (format) {
      case PixelFormat::YUY2: {
        const uint8_t* in = data + (size_t)row * width * 2;
        for (uint32_t x = 0; x < width; x += 2) {
          // Both pixels of a group use the same U and V. x moves in steps of two, and the even
          // width checked above keeps the second pixel inside the row.
          yuv_to_rgb(in[2 * x], in[2 * x + 1], in[2 * x + 3], out + 3 * x);
          yuv_to_rgb(in[2 * x + 2], in[2 * x + 1], in[2 * x + 3], out + 3 * x + 3);
        }
        break;
      }
      case PixelFormat::NV12:
      case PixelFormat::I420:
      case PixelFormat::YV12: {
        const uint8_t* y = data + (size_t)row * width;
        // Rows 0 and 1 share chroma row 0, rows 2 and 3 share row 1, and so on.
        const size_t chroma_row = (size_t)(row / 2);
        const uint8_t* u;
        const uint8_t* v;
        size_t step = 1;
        if (format == PixelFormat::NV12) {
          u = data + luma + chroma_row * width;
          v = u + 1;
          step = 2;
        } else {
          // Chroma rows are half as wide as luma rows. The second plane starts a quarter of the
          // luma size after the first, so the same row offset holds in both.
          const uint8_t* first = data + luma + chroma_row * (width / 2);
          const uint8_t* second = first + luma / 4;
          u = format == PixelFormat::I420 ? first : second;
          v = format == PixelFormat::I420 ? second : first;
        }
        // x / 2 picks the sample for a pair of pixels and step skips the other component in NV12:
        // pixel 5 reads offset 4 from u and from v.
        for (uint32_t x = 0; x < width; x++) yuv_to_rgb(y[x], u[x / 2 * step], v[x / 2 * step], out + 3 * x);
        break;
      }
      case PixelFormat::RGB24:
      case PixelFormat::RGB32: {
        const size_t bpp = format == PixelFormat::RGB24 ? 3 : 4;
        // The rows are stored bottom up, so output row 0 comes from the last one. The pixels are
        // stored blue first and are turned round below; the fourth byte of RGB32 is dropped.
        const uint8_t* in = data + (size_t)(height - 1 - row) * row_bytes(format, width);
        for (uint32_t x = 0; x < width; x++) {
          out[3 * x] = in[bpp * x + 2];
          out[3 * x + 1] = in[bpp * x + 1];
          out[3 * x + 2] = in[bpp * x];
        }
        break;
      }
    }
  }
  return rgb;
}

bool write_png(const std::string& path, const uint8_t* data, size_t size, PixelFormat format, uint32_t width,
               uint32_t height, std::string* error) {
  std::vector<uint8_t> rgb = frame_to_rgb(data, size, format, width, height);
  if (rgb.empty()) return fail(error, "frame does not suit its format and size");
  png_image image;
  // libpng's simplified interface expects the structure to be cleared before the version and the
  // sizes are set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), (png_int_32)width * 3, nullptr)) {
    // The message is copied out of the image before the image is freed.
    std::string message = std::string("cannot write ") + path + ": " + image.message;
    png_image_free(&image);
    return fail(error, message);
  }
  return true;
}

// ---------------------------------------------------------------- WAV
namespace {
constexpr size_t kWavHeader = 44;
// The RIFF size field holds 36 + data (+ pad) in 32 bits.
constexpr uint64_t kWavMaxData = 0xFFFFFFFFull - 36 - 1;
}  // namespace

bool WavWriter::open(const std::string& path, std::string* error, uint32_t rate, uint16_t channels, uint16_t bits) {
  // Samples must fill whole bytes, because the block size below is worked out from bits / 8.
  if (rate == 0 || channels == 0 || bits == 0 || bits % 8) return fail(error, "bad PCM format");
  file_ = create_file(path, error);
  if (!file_) return false;
  path_ = path;
  // Bytes for one sample of every channel: two channels of 16 bits make 4, and at 48000 Hz the
  // header's byte rate becomes 192000.
  block_align_ = channels * (bits / 8u);
  data_bytes_ = 0;
  silent_ = true;
  uint8_t h[kWavHeader] = {};
  std::memcpy(h, "RIFF", 4);
  // The size here and the one at byte 40 describe an empty file. close() overwrites both, so until
  // then the header does not count the samples behind it.
  put_le32(h + 4, 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_le32(h + 16, 16);
  put_le16(h + 20, 1);  // PCM
  put_le16(h + 22, channels);
  put_le32(h + 24, rate);
  put_le32(h + 28, rate * block_align_);
  put_le16(h + 32, (uint16_t)block_align_);
  put_le16(h + 34, bits);
  std::memcpy(h + 36, "data", 4);
  put_le32(h + 40, 0);
  return put(file_.get(), h, sizeof h, path_, error);
}

bool WavWriter::write(const uint8_t* data, size_t size, std::string* error) {
  if (!file_) return fail(error, "WAV file is not open");
  // Tested before writing, so the total always fits the 32-bit size fields that close() fills in.
  if (data_bytes_ + size > kWavMaxData) return fail(error, "WAV data would pass 4 GiB");
  if (!put(file_.get(), data, size, path_, error)) return false;
  data_bytes_ += size;
  // Once a nonzero byte has been seen the flag stays false, and later blocks are not scanned.
  if (silent_) silent_ = std::all_of(data, data + size, [](uint8_t b) { return b == 0; });
  return true;
}

bool WavWriter::close(std::string* error) {
  if (!file_) return true;
  FILE* f = file_.get();
  bool ok = true;
  // RIFF chunks have even lengths. The pad byte counts in the RIFF size but not in the data size:
  // 3 bytes of sound give 36 + 3 + 1 = 40 and 3.
  if (data_bytes_ % 2) {
    static const uint8_t kPad = 0;
    ok = put(f, &kPad, 1, path_, error);
  }
  uint8_t riff[4];
  uint8_t data[4];
  put_le32(riff, (uint32_t)(36 + data_bytes_ + data_bytes_ % 2));
  put_le32(data, (uint32_t)data_bytes_);
  // The pad has to be written before this seek, while the position is still at the end. After the
  // first failure the remaining steps are skipped.
  if (ok && std::fseek(f, 4, SEEK_SET) != 0) ok = os_fail(error, "cannot seek in", path_);
  if (ok) ok = put(f, riff, 4, path_, error);
  if (ok && std::fseek(f, 40, SEEK_SET) != 0) ok = os_fail(error, "cannot seek in", path_);
  if (ok) ok = put(f, data, 4, path_, error);
  // finish() is called first, so the file is closed even after a failed step. It gets no error
  // string in that case, which keeps the first message.
  return finish(file_, path_, ok ? error : nullptr) && ok;
}

}  // namespace plivexhost
