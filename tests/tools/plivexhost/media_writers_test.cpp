// The host program's file writers: Y4M headers and plane order, raw RGB orientation, the RGB
// conversion of each pin format, PNG files read back through libpng, WAV headers.
#include "tools/plivexhost/media_writers.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/png_reader.h"

namespace plivexhost {
namespace {

// Gives each test a new temporary directory of its own. Names obtained through path() are
// remembered, and TearDown unlinks them before it removes the directory. A file created under dir_
// without path() would stay, and the directory with it, because rmdir only removes an empty one.
class MediaWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "plivexhost_media_XXXXXX";
    // mkdtemp overwrites the six X characters in place and needs a terminated, writable string.
    // The iterator copy leaves out the terminating zero, so it is appended by hand.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
  }
  void TearDown() override {
    // Some registered names never became files, since several tests expect open to fail. The
    // result of unlink is ignored for that reason.
    for (auto& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  // Registers the name before anything is created, so a file left by a half-done or refused open
  // is cleaned up too. Names must be unique within a test, or a later writer reuses the earlier
  // file.
  std::string path(const std::string& name) {
    files_.push_back(dir_ + "/" + name);
    return files_.back();
  }
  // A file that cannot be opened reads as an empty vector, the same as an empty file, so callers
  // compare contents or size to tell that something was written.
  static std::vector<uint8_t> slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_;
  std::vector<std::string> files_;
};

// ---------------------------------------------------------------- sizes and rates
TEST(MediaFormats, FrameSizesAndNames) {
  // `row` is the stride of the first plane, `frame` the bytes of all planes. YUY2 takes 2 bytes a
  // pixel: 1920 * 2 = 3840, times 1080 = 4147200. The 4:2:0 formats have a luma row of 1920 and
  // 1920 * 1080 * 3 / 2 = 3110400 in all. RGB24 at width 641 needs 1923 bytes, padded to 1924, so
  // two rows make 3848.
  struct Case {
    PixelFormat format;
    uint32_t w, h;
    size_t row, frame;
  } cases[] = {
      {PixelFormat::YUY2, 1920, 1080, 3840, 4147200}, {PixelFormat::NV12, 1920, 1080, 1920, 3110400},
      {PixelFormat::I420, 1920, 1080, 1920, 3110400}, {PixelFormat::YV12, 640, 480, 640, 460800},
      {PixelFormat::RGB24, 1920, 1080, 5760, 6220800}, {PixelFormat::RGB32, 1920, 1080, 7680, 8294400},
      {PixelFormat::RGB24, 641, 2, 1924, 3848},  // rows padded to 4 bytes
  };
  for (auto& c : cases) {
    SCOPED_TRACE(format_name(c.format));
    EXPECT_EQ(row_bytes(c.format, c.w), c.row);
    EXPECT_EQ(frame_bytes(c.format, c.w, c.h), c.frame);
    EXPECT_EQ(parse_format(format_name(c.format)), c.format);
  }
  EXPECT_FALSE(parse_format("UYVY").has_value());
  EXPECT_FALSE(parse_format("").has_value());
}

TEST(MediaFormats, FrameRateFromInterval) {
  // Intervals are in units of 100 ns, so the rate is 10000000 / interval. Values a rounding step
  // away from a common rate must give that rate: 333333 and 333334 both mean 30, and 333667 means
  // 30000/1001. Others are the reduced fraction: 10000000 / 123400 = 50000 / 617, and 640000000
  // gives 1 / 64, a frame every 64 seconds.
  struct Case {
    int64_t interval;
    uint32_t num, den;
  } cases[] = {
      {333333, 30, 1},      {333334, 30, 1},       {166667, 60, 1},      {166666, 60, 1},
      {400000, 25, 1},      {200000, 50, 1},       {10000000, 1, 1},     {333667, 30000, 1001},
      {166833, 60000, 1001}, {417083, 24000, 1001}, {123400, 50000, 617},
      {640000000, 1, 64},   {250000, 40, 1},
  };
  for (auto& c : cases) {
    Rational r = frame_rate(c.interval);
    EXPECT_EQ(r.num, c.num) << c.interval;
    EXPECT_EQ(r.den, c.den) << c.interval;
  }
}

// ---------------------------------------------------------------- Y4M
TEST(Y4mHeader, NamesSizeRateAndChroma) {
  EXPECT_EQ(Y4mWriter::header(PixelFormat::YUY2, 1920, 1080, 333333),
            "YUV4MPEG2 W1920 H1080 F30:1 Ip A1:1 C422 XCOLORRANGE=LIMITED\n");
  EXPECT_EQ(Y4mWriter::header(PixelFormat::NV12, 1280, 720, 333667),
            "YUV4MPEG2 W1280 H720 F30000:1001 Ip A1:1 C420mpeg2 XCOLORRANGE=LIMITED\n");
}

// Distinct planes of a w x h picture; the chroma planes are (w/2) x ch.
struct Planes {
  std::vector<uint8_t> y, u, v;
};
// U runs from 30 to 119 and V from 130 to 219, so the two never share a value and swapped chroma
// planes cannot pass. `ch` is the chroma height: h for 4:2:2, h / 2 for 4:2:0.
Planes make_planes(uint32_t w, uint32_t h, uint32_t ch) {
  Planes p;
  for (uint32_t i = 0; i < w * h; i++) p.y.push_back((uint8_t)(16 + i % 200));
  for (uint32_t i = 0; i < w / 2 * ch; i++) {
    p.u.push_back((uint8_t)(30 + i % 90));
    p.v.push_back((uint8_t)(130 + i % 90));
  }
  return p;
}
// The planes packed as the pin delivers the format.
std::vector<uint8_t> pack(PixelFormat f, const Planes& p) {
  std::vector<uint8_t> out;
  switch (f) {
    case PixelFormat::YUY2:
      // One chroma pair serves two luma samples: i = 0 emits y0 u0 y1 v0, i = 1 emits y2 u1 y3 v1.
      // This needs twice as many Y as U samples, so the planes must have been made with ch equal
      // to h.
      for (size_t i = 0; i < p.u.size(); i++) out.insert(out.end(), {p.y[2 * i], p.u[i], p.y[2 * i + 1], p.v[i]});
      break;
    case PixelFormat::NV12:
      out = p.y;
      for (size_t i = 0; i < p.u.size(); i++) out.insert(out.end(), {p.u[i], p.v[i]});
      break;
    case PixelFormat::I420:
      out = p.y;
      out.insert(out.end(), p.u.begin(), p.u.end());
      out.insert(out.end(), p.v.begin(), p.v.end());
      break;
    case PixelFormat::YV12:
      // YV12 differs from I420 only in that V comes before U.
      out = p.y;
      out.insert(out.end(), p.v.begin(), p.v.end());
      out.insert(out.end(), p.u.begin(), p.u.end());
      break;
    // The RGB formats have no planes to pack and give an empty frame.
    default:
      break;
  }
  return out;
}

// The four layouts are packed from known planes, and each file must hold them as Y, then U, then
// V. That forces the writer to split YUY2 and NV12 and to swap the chroma planes of YV12.
TEST_F(MediaWriters, Y4mWritesPlanesInYUVOrder) {
  constexpr uint32_t w = 8, h = 6;
  for (PixelFormat f : {PixelFormat::YUY2, PixelFormat::NV12, PixelFormat::I420, PixelFormat::YV12}) {
    SCOPED_TRACE(format_name(f));
    // At 8x6, YUY2 has 4x6 = 24 samples in each chroma plane, the other formats 4x3 = 12.
    const uint32_t ch = f == PixelFormat::YUY2 ? h : h / 2;
    Planes planes = make_planes(w, h, ch);
    std::vector<uint8_t> frame = pack(f, planes);
    // Checks the helper against the library's own size: 96 bytes for YUY2, 72 for the 4:2:0
    // formats.
    ASSERT_EQ(frame.size(), frame_bytes(f, w, h));

    std::string p = path(std::string("t_") + format_name(f) + ".y4m");
    Y4mWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(p, f, w, h, 333333, &error)) << error;
    ASSERT_TRUE(writer.write_frame(frame.data(), frame.size(), &error)) << error;
    // A second frame shows that the stream header appears once while the FRAME line precedes every
    // picture.
    ASSERT_TRUE(writer.write_frame(frame.data(), frame.size(), &error)) << error;
    EXPECT_EQ(writer.frames(), 2u);
    ASSERT_TRUE(writer.close(&error)) << error;

    std::string header = Y4mWriter::header(f, w, h, 333333);
    std::vector<uint8_t> expect(header.begin(), header.end());
    for (int n = 0; n < 2; n++) {
      for (char c : std::string("FRAME\n")) expect.push_back((uint8_t)c);
      expect.insert(expect.end(), planes.y.begin(), planes.y.end());
      expect.insert(expect.end(), planes.u.begin(), planes.u.end());
      expect.insert(expect.end(), planes.v.begin(), planes.v.end());
    }
    EXPECT_EQ(slurp(p), expect);
  }
}

// One writer goes through all the refusals and is then opened for real, so a refused open must
// leave it usable.
TEST_F(MediaWriters, Y4mRefusesWhatItCannotHold) {
  Y4mWriter writer;
  std::string error;
  EXPECT_FALSE(writer.open(path("a.y4m"), PixelFormat::RGB24, 8, 8, 333333, &error));
  EXPECT_FALSE(writer.open(path("b.y4m"), PixelFormat::NV12, 7, 8, 333333, &error));  // odd width
  EXPECT_FALSE(writer.open(path("c.y4m"), PixelFormat::I420, 8, 5, 333333, &error));  // odd height
  // An interval of zero has no frame rate to put into the header.
  EXPECT_FALSE(writer.open(path("d.y4m"), PixelFormat::YUY2, 8, 8, 0, &error));
  EXPECT_FALSE(writer.open(dir_ + "/missing/e.y4m", PixelFormat::YUY2, 8, 8, 333333, &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos);

  ASSERT_TRUE(writer.open(path("f.y4m"), PixelFormat::YUY2, 8, 5, 333333, &error)) << error;  // 4:2:2: odd height is fine
  // One byte less than the 80 an 8x5 YUY2 frame needs. The frame must be refused and not counted,
  // and the file must still close without an error.
  std::vector<uint8_t> shortFrame(8 * 5 * 2 - 1);
  EXPECT_FALSE(writer.write_frame(shortFrame.data(), shortFrame.size(), &error));
  EXPECT_EQ(writer.frames(), 0u);
  EXPECT_TRUE(writer.close(&error));
}

// ---------------------------------------------------------------- raw RGB
TEST_F(MediaWriters, RawRgbTurnsFramesTopDownAndDropsPadding) {
  // Three pixels make a 9-byte RGB24 row padded to 12, while an RGB32 row is 12 bytes with no
  // padding. Both the dropping of padding and its absence are covered.
  constexpr uint32_t w = 3, h = 2;
  for (PixelFormat f : {PixelFormat::RGB24, PixelFormat::RGB32}) {
    SCOPED_TRACE(format_name(f));
    const size_t bpp = f == PixelFormat::RGB24 ? 3 : 4;
    const size_t stride = row_bytes(f, w);
    // 0xEE is 238, outside the pixel values 100 to 111 and 200 to 211 set below, so a padding byte
    // copied into the file cannot pass for a pixel.
    std::vector<uint8_t> frame(frame_bytes(f, w, h), 0xEE);  // padding shows as 0xEE
    // Memory row 0 is the bottom picture row: value 1xx; memory row 1 (top): 2xx.
    for (uint32_t r = 0; r < h; r++)
      for (size_t i = 0; i < w * bpp; i++) frame[r * stride + i] = (uint8_t)((r + 1) * 100 + i);
    std::string p = path(std::string("t.") + format_name(f));
    RawRgbWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(p, f, w, h, &error)) << error;
    ASSERT_TRUE(writer.write_frame(frame.data(), frame.size(), &error)) << error;
    ASSERT_TRUE(writer.close(&error)) << error;
    std::vector<uint8_t> out = slurp(p);
    // For RGB24 this is 3 * 2 * 3 = 18 bytes, not the 24 of the padded frame.
    ASSERT_EQ(out.size(), w * h * bpp);
    for (size_t i = 0; i < w * bpp; i++) {
      EXPECT_EQ(out[i], 200 + i);
      EXPECT_EQ(out[w * bpp + i], 100 + i);
    }
  }
  RawRgbWriter writer;
  std::string error;
  EXPECT_FALSE(writer.open(path("t.yuy2"), PixelFormat::YUY2, 4, 4, &error));
}

// ---------------------------------------------------------------- RGB conversion
// BT.601 studio-range reference in floating point.
void reference_rgb(int y, int u, int v, int* rgb) {
  // The factor 1.164383 is 255 / 219 and stretches luma 16..235 to 0..255; chroma is centred on
  // 128. For 81, 90, 240: c = 75.7, so r = 75.7 + 178.8 = 254.4, while g and b fall just below
  // zero and are clipped, giving 254, 0, 0.
  double c = 1.164383 * (y - 16), d = u - 128, e = v - 128;
  double r = c + 1.596027 * e, g = c - 0.391762 * d - 0.812968 * e, b = c + 2.017232 * d;
  auto clip = [](double x) { return (int)std::lround(std::fmin(255.0, std::fmax(0.0, x))); };
  rgb[0] = clip(r);
  rgb[1] = clip(g);
  rgb[2] = clip(b);
}

TEST(FrameToRgb, Bt601StudioRangeForEveryYuvLayout) {
  // One 2x2 block per colour: black, white, the 100% primaries, and a mid grey with chroma.
  const int colours[][3] = {{16, 128, 128}, {235, 128, 128}, {81, 90, 240},  {145, 54, 34},
                            {41, 240, 110}, {126, 100, 160}, {200, 16, 240}, {60, 240, 16}};
  // Each of the eight colours is two pixels wide and two rows high, exactly one chroma sample in
  // 4:2:0, so the expected pixel depends on no neighbouring colour.
  constexpr uint32_t w = 2 * 8, h = 2;
  for (PixelFormat f : {PixelFormat::YUY2, PixelFormat::NV12, PixelFormat::I420, PixelFormat::YV12}) {
    SCOPED_TRACE(format_name(f));
    const uint32_t ch = f == PixelFormat::YUY2 ? h : h / 2;
    Planes p;
    p.y.resize(w * h);
    p.u.resize(w / 2 * ch);
    p.v.resize(w / 2 * ch);
    for (uint32_t r = 0; r < h; r++)
      for (uint32_t x = 0; x < w; x++) p.y[r * w + x] = (uint8_t)colours[x / 2][0];
    for (uint32_t r = 0; r < ch; r++)
      for (uint32_t x = 0; x < w / 2; x++) {
        // The product is formed first, r * w and then / 2, which equals r * (w / 2) because w is
        // even.
        p.u[r * w / 2 + x] = (uint8_t)colours[x][1];
        p.v[r * w / 2 + x] = (uint8_t)colours[x][2];
      }
    std::vector<uint8_t> frame = pack(f, p);
    std::vector<uint8_t> rgb = frame_to_rgb(frame.data(), frame.size(), f, w, h);
    ASSERT_EQ(rgb.size(), w * h * 3);
    for (uint32_t i = 0; i < w * h; i++) {
      int want[3];
      // Turns a pixel index into its colour: pixel 19 is column 3 of the second row, and 3 / 2 = 1
      // selects white.
      const int* c = colours[(i % w) / 2];
      reference_rgb(c[0], c[1], c[2], want);
      // A difference of 1 leaves room for a conversion that rounds differently from the
      // floating-point reference.
      for (int k = 0; k < 3; k++) EXPECT_NEAR(rgb[3 * i + k], want[k], 1) << "pixel " << i << " channel " << k;
    }
  }
  // Black and white land on the ends of the full range.
  std::vector<uint8_t> yuy2 = {16, 128, 235, 128};
  EXPECT_EQ(frame_to_rgb(yuy2.data(), yuy2.size(), PixelFormat::YUY2, 2, 1), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
}

TEST(FrameToRgb, RgbDibsAreBottomUpBgr) {
  // 2x2 RGB24 (rows padded to 8 bytes) and RGB32: memory row 0 = bottom = blue, row 1 = top = red.
  std::vector<uint8_t> rgb24 = {255, 0, 0, 255, 0, 0, 9, 9, /**/ 0, 0, 255, 0, 0, 255, 9, 9};
  std::vector<uint8_t> rgb32 = {255, 0, 0, 0, 255, 0, 0, 0, /**/ 0, 0, 255, 0, 0, 0, 255, 0};
  // Top row first and in R, G, B order: two red pixels, then two blue ones. The 9s that pad the
  // RGB24 rows and the fourth byte of each RGB32 pixel must not appear.
  const std::vector<uint8_t> want = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
  EXPECT_EQ(frame_to_rgb(rgb24.data(), rgb24.size(), PixelFormat::RGB24, 2, 2), want);
  EXPECT_EQ(frame_to_rgb(rgb32.data(), rgb32.size(), PixelFormat::RGB32, 2, 2), want);
  // Short frames and sizes the format cannot have give nothing.
  EXPECT_TRUE(frame_to_rgb(rgb24.data(), rgb24.size() - 1, PixelFormat::RGB24, 2, 2).empty());
  // The 16 bytes exceed the 2 * 3 * 3 / 2 = 9 such a picture would count, so this case is about
  // the odd height, not a short buffer.
  EXPECT_TRUE(frame_to_rgb(rgb24.data(), rgb24.size(), PixelFormat::NV12, 2, 3).empty());
  EXPECT_TRUE(frame_to_rgb(rgb24.data(), rgb24.size(), PixelFormat::YUY2, 0, 2).empty());
}

// ---------------------------------------------------------------- PNG
TEST_F(MediaWriters, PngReadsBackWithTheFramesPixelsUpright) {
  constexpr uint32_t w = 16, h = 8;
  // YUY2, top half white, bottom half black.
  std::vector<uint8_t> yuy2(frame_bytes(PixelFormat::YUY2, w, h));
  for (uint32_t r = 0; r < h; r++)
    for (uint32_t x = 0; x < w; x += 2) {
      uint8_t y = r < h / 2 ? 235 : 16;
      // Two bytes a pixel, so x = 2 starts the second 4-byte group at offset 4. Chroma 128 keeps
      // the picture grey.
      uint8_t* px = &yuy2[r * w * 2 + x * 2];
      px[0] = y, px[1] = 128, px[2] = y, px[3] = 128;
    }
  // RGB24 DIB of the same picture: the bottom rows first.
  std::vector<uint8_t> rgb24(frame_bytes(PixelFormat::RGB24, w, h));
  for (uint32_t r = 0; r < h; r++)
    std::memset(&rgb24[r * row_bytes(PixelFormat::RGB24, w)], r < h / 2 ? 0 : 255, w * 3);

  struct Case {
    PixelFormat f;
    const std::vector<uint8_t>* frame;
  } cases[] = {{PixelFormat::YUY2, &yuy2}, {PixelFormat::RGB24, &rgb24}};
  for (auto& c : cases) {
    SCOPED_TRACE(format_name(c.f));
    std::string p = path(std::string("first_") + format_name(c.f) + ".png");
    std::string error;
    ASSERT_TRUE(write_png(p, c.frame->data(), c.frame->size(), c.f, w, h, &error)) << error;
    PngImage img;
    ASSERT_TRUE(read_png(p, &img));
    EXPECT_EQ(img.width, w);
    EXPECT_EQ(img.height, h);
    ASSERT_EQ(img.rgb.size(), w * h * 3);
    // The rows on either side of the middle are checked as well as the corners, so a flipped
    // picture or one shifted by a row fails. Both source formats must meet the same expectations.
    EXPECT_EQ(img.rgb.front(), 255);            // top-left white
    EXPECT_EQ(img.rgb[(h / 2 - 1) * w * 3], 255);
    EXPECT_EQ(img.rgb[(h / 2) * w * 3], 0);     // bottom half black
    EXPECT_EQ(img.rgb.back(), 0);
  }
  std::string error;
  EXPECT_FALSE(write_png(path("bad.png"), yuy2.data(), yuy2.size() - 1, PixelFormat::YUY2, w, h, &error));
  EXPECT_FALSE(write_png(dir_ + "/missing/x.png", yuy2.data(), yuy2.size(), PixelFormat::YUY2, w, h, &error));
}

// ---------------------------------------------------------------- WAV
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or
  // more would be shifted into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

TEST_F(MediaWriters, WavHeaderCarriesFormatAndSizes) {
  // 1920 bytes are 480 stereo 16-bit samples, 10 ms at 48 kHz.
  std::vector<uint8_t> block(1920);
  for (size_t i = 0; i < block.size(); i++) block[i] = (uint8_t)i;
  std::string p = path("a.wav");
  WavWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(p, &error)) << error;
  EXPECT_EQ(writer.block_align(), 4u);
  for (int i = 0; i < 3; i++) ASSERT_TRUE(writer.write(block.data(), block.size(), &error)) << error;
  ASSERT_TRUE(writer.close(&error)) << error;

  std::vector<uint8_t> f = slurp(p);
  ASSERT_EQ(f.size(), 44u + 5760u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: the 44-byte header counts as 36, plus 3 * 1920
  // = 5760 bytes of data.
  EXPECT_EQ(le32(f, 4), 36u + 5760u);
  EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(f, 16), 16u);      // fmt chunk size
  EXPECT_EQ(le16(f, 20), 1u);       // PCM
  EXPECT_EQ(le16(f, 22), 2u);       // channels
  EXPECT_EQ(le32(f, 24), 48000u);   // sample rate
  EXPECT_EQ(le32(f, 28), 192000u);  // bytes per second
  EXPECT_EQ(le16(f, 32), 4u);       // block align
  EXPECT_EQ(le16(f, 34), 16u);      // bits per sample
  EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data");
  EXPECT_EQ(le32(f, 40), 5760u);
  // The third block starts 2 * 1920 = 3840 bytes into the data.
  EXPECT_TRUE(std::equal(block.begin(), block.end(), f.begin() + 44 + 3840));
}

TEST_F(MediaWriters, WavPadsAnOddDataChunkAndKeepsAnEmptyOneValid) {
  WavWriter writer;
  std::string error;
  std::string odd = path("odd.wav");
  ASSERT_TRUE(writer.open(odd, &error));
  const uint8_t three[3] = {1, 2, 3};
  ASSERT_TRUE(writer.write(three, 3, &error));
  ASSERT_TRUE(writer.close(&error)) << error;
  std::vector<uint8_t> f = slurp(odd);
  // RIFF chunks are aligned to even sizes, so three data bytes are followed by one pad byte. The
  // RIFF size includes the pad, while the data chunk's size stays at 3.
  ASSERT_EQ(f.size(), 44u + 4u);
  EXPECT_EQ(le32(f, 4), 36u + 4u);
  EXPECT_EQ(le32(f, 40), 3u);

  std::string empty = path("empty.wav");
  // The same writer is opened again, so sizes left from the first file must not reach the second
  // header.
  ASSERT_TRUE(writer.open(empty, &error));
  ASSERT_TRUE(writer.close(&error));
  f = slurp(empty);
  ASSERT_EQ(f.size(), 44u);
  EXPECT_EQ(le32(f, 4), 36u);
  EXPECT_EQ(le32(f, 40), 0u);
  EXPECT_FALSE(writer.write(three, 3, &error));  // closed
}

// The WAV knows whether it holds sound: silent until a sample that is not zero, each file anew.
TEST_F(MediaWriters, WavTellsSilenceFromSound) {
  WavWriter writer;
  std::string error;
  // The only non-zero byte belongs to the second channel, with the smallest possible value, so a
  // test of the first channel alone or one with a threshold would miss it.
  const uint8_t zeros[8] = {}, sound[4] = {0, 0, 1, 0};
  ASSERT_TRUE(writer.open(path("s.wav"), &error)) << error;
  ASSERT_TRUE(writer.write(zeros, sizeof zeros, &error));
  EXPECT_TRUE(writer.silent());
  ASSERT_TRUE(writer.write(sound, sizeof sound, &error));
  ASSERT_TRUE(writer.write(zeros, sizeof zeros, &error));
  // Silence after sound does not make the file silent again.
  EXPECT_FALSE(writer.silent());
  ASSERT_TRUE(writer.close(&error)) << error;
  ASSERT_TRUE(writer.open(path("t.wav"), &error)) << error;
  EXPECT_TRUE(writer.silent());
  ASSERT_TRUE(writer.close(&error)) << error;
}

// The background writer writes every frame handed over, in order, those still waiting when it is
// finished too, and gives their buffers back; after a failed write the next hand-over and the
// finish fail with its error, and nothing more is written.
TEST(BackgroundWriter, WritesEveryFrameInOrderAndReportsTheFirstFailure) {
  // `m` guards `go` and `written`, which the callbacks use through references. These are declared
  // ahead of both writers, so they outlive them. The test reads `written` without the lock and
  // relies on finish having ended all writing.
  std::mutex m;
  std::condition_variable cv;
  bool go = false;
  std::vector<uint8_t> written;
  BackgroundWriter writer([&](const uint8_t* data, size_t size, std::string*) {
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return go; });  // held until every frame waits
    written.insert(written.end(), data, data + size);
    return true;
  });
  std::string error;
  // Each buffer has 4 bytes but only 2 are to be written. The callback is still held at this
  // point, so push has to queue the frame and return; if it waited for the write, the test would
  // hang.
  for (uint8_t i = 1; i <= 5; i++) ASSERT_TRUE(writer.push(std::vector<uint8_t>(4, i), 2, &error)) << error;
  {
    std::lock_guard<std::mutex> g(m);
    go = true;
  }
  cv.notify_all();
  ASSERT_TRUE(writer.finish(&error)) << error;
  EXPECT_EQ(written, (std::vector<uint8_t>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
  std::vector<std::vector<uint8_t>> spare;
  writer.reclaim(&spare);
  ASSERT_EQ(spare.size(), 5u);
  // Buffers come back in hand-over order and at their full size, not cut to the 2 bytes written.
  EXPECT_EQ(spare[4], std::vector<uint8_t>(4, 5)) << "the buffer itself, whole";

  written.clear();
  go = false;
  BackgroundWriter failing([&](const uint8_t* data, size_t size, std::string* error) {
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return go; });
    // The size serves as the mark of the frame that fails: the first is pushed with 3, the second
    // with 1. The parameter `error` hides the test's string, so the message can reach the test
    // only through the writer.
    if (size == 3) {
      *error = "disk full";
      return false;
    }
    written.insert(written.end(), data, data + size);
    return true;
  });
  // Both pushes must succeed, because the first write is held at the gate and has not failed yet.
  ASSERT_TRUE(failing.push(std::vector<uint8_t>(4, 1), 3, &error));
  ASSERT_TRUE(failing.push(std::vector<uint8_t>(4, 2), 1, &error));
  {
    std::lock_guard<std::mutex> g(m);
    go = true;
  }
  cv.notify_all();
  // Emptied so that the text checked below can only come from finish.
  error.clear();
  EXPECT_FALSE(failing.finish(&error));
  EXPECT_EQ(error, "disk full");
  EXPECT_TRUE(written.empty()) << "nothing after the failure";
  EXPECT_FALSE(failing.push(std::vector<uint8_t>(4, 3), 1, &error));
}

}  // namespace
}  // namespace plivexhost
