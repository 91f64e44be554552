/*
 * Renders a synthetic picture and tone into card memory and computes when each frame period
 * starts. Mode and bit count set the geometry, stride and timing. RenderVideo wraps RenderFrame in
 * a CPU-time measurement, and RenderFrame remembers per buffer address what it drew last, so a
 * repeat call repaints just the code blocks and the bar. Video rendering therefore changes the
 * object, while RenderAudio derives its samples from the block number alone. The simulator-time
 * counter is shared by all instances.
 */
#include "CardSim/Fpga/SignalSource.h"

#include <time.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace cardsim {

namespace {

struct ModeRow {
  uint32_t first, last;
  uint32_t width, height;
  uint32_t num, den;
  bool interlaced;
};

// Sizes of the driver's frame-size table, rates of its frame-period table.
constexpr ModeRow kModes[] = {
    {0, 0, 720, 480, 30000, 1001, true},     {1, 1, 720, 576, 25, 1, true},
    {2, 2, 720, 576, 50, 1, false},          {3, 3, 720, 480, 60000, 1001, false},
    {10, 10, 1280, 720, 24, 1, false},       {11, 11, 1280, 720, 25, 1, false},
    {12, 12, 1280, 720, 30, 1, false},       {13, 13, 1280, 720, 30000, 1001, false},
    {14, 14, 1280, 720, 50, 1, false},       {15, 15, 1280, 720, 60, 1, false},
    {16, 16, 1280, 720, 60000, 1001, false}, {30, 30, 1920, 1080, 25, 1, false},
    {31, 31, 1920, 1080, 25, 1, true},       {32, 32, 1920, 1080, 30, 1, true},
    {33, 33, 1920, 1080, 30000, 1001, true}, {34, 34, 1920, 1080, 30, 1, false},
    {35, 35, 1920, 1080, 30000, 1001, false}, {36, 36, 1920, 1080, 24, 1, false},
    {37, 37, 1920, 1080, 24000, 1001, false}, {42, 42, 1920, 1080, 50, 1, false},
    {43, 43, 1920, 1080, 60000, 1001, false}, {44, 44, 1920, 1080, 60, 1, false},
    {45, 45, 2048, 1080, 24, 1, false},      {46, 46, 2048, 1080, 24000, 1001, false},
    {88, 88, 1280, 1024, 50, 1, false},      {89, 89, 1024, 768, 75, 1, false},
    {90, 90, 640, 480, 60, 1, false},        {91, 91, 960, 540, 60, 1, false},
    {100, 100, 800, 600, 60, 1, false},      {101, 101, 1024, 768, 60, 1, false},
    {102, 102, 1280, 768, 60, 1, false},     {103, 103, 1280, 1024, 60, 1, false},
    {104, 104, 1280, 960, 60, 1, false},     {105, 105, 1360, 768, 60, 1, false},
    {106, 106, 1366, 768, 60, 1, false},     {107, 107, 1600, 1200, 60, 1, false},
    {109, 109, 1280, 800, 60, 1, false},     {110, 110, 1440, 900, 60, 1, false},
    {112, 112, 1680, 1050, 60, 1, false},    {113, 113, 1440, 1050, 60, 1, false},
    {114, 114, 1440, 1080, 60, 1, false},    {115, 115, 1920, 1200, 60, 1, false},
    {116, 116, 1600, 900, 60, 1, false},
};

std::atomic<int64_t> g_simulator_ns{0};

}  // namespace

double SignalSource::SimulatorSeconds() { return g_simulator_ns.load() * 1e-9; }
void SignalSource::AddSimulatorTime(int64_t ns) { g_simulator_ns += ns; }
int64_t SignalSource::ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The first row whose inclusive range holds the number wins; on false, out is left untouched.
bool SignalSource::ModeOf(uint32_t mode, SignalMode* out) {
  for (const ModeRow& r : kModes) {
    if (mode < r.first || mode > r.last) continue;
    out->mode = mode;
    out->width = r.width;
    out->height = r.height;
    out->rate_num = r.num;
    out->rate_den = r.den;
    out->interlaced = r.interlaced;
    return true;
  }
  return false;
}

SignalSource::SignalSource() { ModeOf(31, &mode_); }

bool SignalSource::SetMode(uint32_t mode) {
  SignalMode m;
  if (!ModeOf(mode, &m)) return false;
  mode_ = m;
  return true;
}

// Multiplying from the origin before dividing keeps truncation from adding up: at 30000/1001,
// period 1 starts at 333666 and period 3 at exactly 1001000, where three added periods would give
// 1000998. A zero numerator yields 0 instead of a division by zero.
int64_t SignalSource::PeriodStart(uint64_t k) const {
  if (mode_.rate_num == 0) return 0;
  return static_cast<int64_t>(k * 10000000ull * mode_.rate_den / mode_.rate_num);
}

uint32_t SignalSource::Stride() const {
  switch (bits_) {
    case 12:
      return mode_.width;
    case 24:
      return mode_.width * 3;
    case 32:
      return mode_.width * 4;
    default:
      return mode_.width * 2;
  }
}

// The second field sits 12 pixels further on, half of a frame's 24-pixel move. At width 1920 the
// bar is 32 wide and span is 1888, so frame 79 gives 1896 % 1888 = 8 and the bar stays inside the
// row. The even result keeps it on whole YUY2 pixel pairs.
uint32_t SignalSource::BarLeft(uint32_t frame, bool second_field) const {
  const uint32_t w = mode_.width;
  const uint32_t span = w > BarWidth(w) ? w - BarWidth(w) : 1;
  return ((frame * 24 + (second_field ? 12 : 0)) % span) & ~1u;
}

void SignalSource::Prepare(uint32_t width, uint32_t height, uint32_t bits) {
  if (bg_width_ == width && bg_height_ == height && bg_bits_ == bits) return;
  bg_width_ = width;
  bg_height_ = height;
  bg_bits_ = bits;
  // Grey is 128 for luma and chroma alike, so one fill suits each format; for NV12, 12 / 8 bytes
  // per pixel covers the chroma plane too.
  background_.assign(static_cast<size_t>(width) * height * bits / 8, kGrey);
  if (bits == 32)
    for (size_t i = 3; i < background_.size(); i += 4) background_[i] = 0xFF;
}

void SignalSource::Paint(CardMemory& memory, uint64_t address, uint32_t x, uint32_t n, uint32_t y0, uint32_t y1,
                         uint32_t step, uint8_t value) {
  // At 24 bits this is 12, so n pixels take n * 12 / 4 = 3n bytes.
  const uint32_t bpp4 = bits_ == 12 ? 4 : bits_ / 2;  // bytes per pixel, times 4 for NV12's luma
  const uint32_t bytes = bits_ == 12 ? n : n * bpp4 / 4;
  const uint32_t offset = bits_ == 12 ? x : x * bpp4 / 4;
  row_.assign(bytes, value);
  if (bits_ == 16)
    for (uint32_t i = 1; i < bytes; i += 2) row_[i] = kGrey;  // chroma stays neutral
  if (bits_ == 32)
    for (uint32_t i = 3; i < bytes; i += 4) row_[i] = 0xFF;
  const uint32_t stride = Stride();
  for (uint32_t y = y0; y < y1; y += step) memory.Write(address + uint64_t(y) * stride + offset, row_.data(), bytes);
}

void SignalSource::RenderVideo(CardMemory& memory, uint64_t address, uint32_t frame) {
  const int64_t start = ThreadCpuNs();
  RenderFrame(memory, address, frame);
  AddSimulatorTime(ThreadCpuNs() - start);
}

void SignalSource::RenderFrame(CardMemory& memory, uint64_t address, uint32_t frame) {
  const uint32_t w = mode_.width, h = mode_.height;
  Drawn& d = drawn_[address];
  // A new address gets an entry with valid false and so the full background, as does a change of
  // size or bit count. Otherwise the buffer must still hold what was drawn last time, since only
  // the old bar is erased.
  if (!d.valid || d.width != w || d.height != h || d.bits != bits_) {
    Prepare(w, h, bits_);
    memory.Write(address, background_.data(), background_.size());
    d = Drawn{w, h, bits_, {0, 0}, false};
  } else {
    // Only the bar moves: the background comes back where it was.
    const uint32_t bw = BarWidth(w);
    for (uint32_t f = 0; f < 2; f++)
      Paint(memory, address, d.bar[f], bw, h / 2 + f, h * 7 / 8, 2, kGrey);
  }
  // At 1920x1080 the blocks are 106 wide and fill rows 135 to 314, clear of the bar's rows 540 to
  // 944. Each is repainted black or white, so the band needs no erasing.
  const uint32_t band = BandTop(h), band_end = band + BandHeight(h), bw = BlockWidth(w);
  for (uint32_t bit = 0; bit < kCodeBits; bit++) {
    // Frame 5 turns blocks 13 and 15 white; the code repeats after 65536 frames.
    const bool on = (frame >> (kCodeBits - 1 - bit)) & 1;
    Paint(memory, address, BlockLeft(w, bit), bw, band, band_end, 1, on ? kWhite : kBlack);
  }
  const bool fields = mode_.interlaced;
  for (uint32_t f = 0; f < 2; f++) {
    // Saved so that the next call can erase it. On progressive modes both line sets share one
    // position, which gives a solid bar.
    d.bar[f] = BarLeft(frame, fields && f == 1);
    Paint(memory, address, d.bar[f], BarWidth(w), h / 2 + f, h * 7 / 8, 2, kWhite);
  }
  d.valid = true;
}

int16_t SignalSource::AudioSample(uint32_t channel, uint64_t index) {
  // Both tones are whole numbers of hertz, so 1000 seconds hold whole cycles: the index can wrap
  // there without a phase jump, and the sine's argument stays small enough to be precise.
  const double phase = 2.0 * M_PI * kToneHz[channel & 1] * static_cast<double>(index % (kSampleRate * 1000ull)) /
                       static_cast<double>(kSampleRate);
  return static_cast<int16_t>(std::lround(12000.0 * std::sin(phase)));
}

void SignalSource::RenderAudio(CardMemory& memory, uint64_t address, uint64_t block) const {
  std::vector<uint8_t> data(kAudioBlockBytes, 0);
  for (uint32_t i = 0; i < kAudioFrames; i++) {
    const uint64_t index = block * kAudioFrames + i;
    const uint16_t l = static_cast<uint16_t>(AudioSample(0, index));
    const uint16_t r = static_cast<uint16_t>(AudioSample(1, index));
    uint8_t* f = &data[i * kAudioFrameBytes];
    f[0] = static_cast<uint8_t>(l >> 8);
    f[1] = static_cast<uint8_t>(l);
    f[4] = static_cast<uint8_t>(r >> 8);
    f[5] = static_cast<uint8_t>(r);
  }
  memory.Write(address, data.data(), data.size());
}

}  // namespace cardsim
