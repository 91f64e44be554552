#include "CardSim/Signal/SignalSource.h"

#include <time.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "Platform/Kernel/hw_sim.h"

namespace cardsim {

namespace {

struct ModeRow {
  uint32_t mode;
  const char* names;  // '|' between the names of one timing
  uint32_t width, height;
  uint32_t num, den;
  bool interlaced;
  uint32_t total_width, total_lines, h_front, h_sync, h_back;
  uint8_t sdi_code;
};

constexpr uint8_t kNoSdi = SignalMode::kNoSdiCode;

// Sizes of the driver's frame-size table, rates of its frame-period table, line timings of
// CEA-861 and DMT (invented where no standard has the size and rate), SDI codes of the receiver.
constexpr ModeRow kModes[] = {
    {0, "NTSC|480i59.94", 720, 480, 30000, 1001, true, 858, 525, 19, 62, 57, 22},
    {1, "PAL|576i50", 720, 576, 25, 1, true, 864, 625, 12, 63, 69, 24},
    {2, "576p|576p50", 720, 576, 50, 1, false, 864, 625, 12, 64, 68, kNoSdi},
    {3, "480p|480p59.94", 720, 480, 60000, 1001, false, 858, 525, 16, 62, 60, kNoSdi},
    {9, "720p23.98", 1280, 720, 24000, 1001, false, 3300, 750, 1760, 40, 220, 8},
    {10, "720p24", 1280, 720, 24, 1, false, 3300, 750, 1760, 40, 220, 8},
    {11, "720p25", 1280, 720, 25, 1, false, 3960, 750, 2420, 40, 220, 6},
    {12, "720p30", 1280, 720, 30, 1, false, 3300, 750, 1760, 40, 220, 2},
    {13, "720p29.97", 1280, 720, 30000, 1001, false, 3300, 750, 1760, 40, 220, 2},
    {14, "720p50", 1280, 720, 50, 1, false, 1980, 750, 440, 40, 220, 4},
    {15, "720p60", 1280, 720, 60, 1, false, 1650, 750, 110, 40, 220, 0},
    {16, "720p59.94", 1280, 720, 60000, 1001, false, 1650, 750, 110, 40, 220, 0},
    {30, "1080p25", 1920, 1080, 25, 1, false, 2640, 1125, 528, 44, 148, 13},
    {31, "1080i50", 1920, 1080, 25, 1, true, 2640, 1125, 528, 44, 148, 12},
    {32, "1080i60", 1920, 1080, 30, 1, true, 2200, 1125, 88, 44, 148, 10},
    {33, "1080i59.94", 1920, 1080, 30000, 1001, true, 2200, 1125, 88, 44, 148, 10},
    {34, "1080p30", 1920, 1080, 30, 1, false, 2200, 1125, 88, 44, 148, 11},
    {35, "1080p29.97", 1920, 1080, 30000, 1001, false, 2200, 1125, 88, 44, 148, 11},
    {36, "1080p24", 1920, 1080, 24, 1, false, 2750, 1125, 638, 44, 148, 16},
    {37, "1080p23.98", 1920, 1080, 24000, 1001, false, 2750, 1125, 638, 44, 148, 16},
    {42, "1080p50", 1920, 1080, 50, 1, false, 2640, 1125, 528, 44, 148, 45},
    {43, "1080p59.94", 1920, 1080, 60000, 1001, false, 2200, 1125, 88, 44, 148, 43},
    {44, "1080p60", 1920, 1080, 60, 1, false, 2200, 1125, 88, 44, 148, 43},
    {45, "2048x1080p24", 2048, 1080, 24, 1, false, 2750, 1125, 510, 44, 148, 29},
    {46, "2048x1080p23.98", 2048, 1080, 24000, 1001, false, 2750, 1125, 510, 44, 148, 29},
    {88, "1280x1024p50", 1280, 1024, 50, 1, false, 1688, 1066, 48, 112, 248, kNoSdi},
    {89, "1024x768p75", 1024, 768, 75, 1, false, 1312, 800, 16, 96, 176, kNoSdi},
    {90, "640x480", 640, 480, 60, 1, false, 800, 525, 16, 96, 48, kNoSdi},
    {91, "960x540", 960, 540, 60, 1, false, 1100, 563, 44, 22, 74, kNoSdi},
    {100, "800x600", 800, 600, 60, 1, false, 1056, 628, 40, 128, 88, kNoSdi},
    {101, "1024x768", 1024, 768, 60, 1, false, 1344, 806, 24, 136, 160, kNoSdi},
    {102, "1280x768", 1280, 768, 60, 1, false, 1664, 798, 64, 128, 192, kNoSdi},
    {103, "1280x1024", 1280, 1024, 60, 1, false, 1688, 1066, 48, 112, 248, kNoSdi},
    {104, "1280x960", 1280, 960, 60, 1, false, 1800, 1000, 96, 112, 312, kNoSdi},
    {105, "1360x768", 1360, 768, 60, 1, false, 1792, 795, 64, 112, 256, kNoSdi},
    {106, "1366x768", 1366, 768, 60, 1, false, 1792, 798, 70, 143, 213, kNoSdi},
    {107, "1600x1200", 1600, 1200, 60, 1, false, 2160, 1250, 64, 192, 304, kNoSdi},
    {109, "1280x800", 1280, 800, 60, 1, false, 1680, 831, 72, 128, 200, kNoSdi},
    {110, "1440x900", 1440, 900, 60, 1, false, 1904, 934, 80, 152, 232, kNoSdi},
    {112, "1680x1050", 1680, 1050, 60, 1, false, 2240, 1089, 104, 176, 280, kNoSdi},
    {113, "1440x1050", 1440, 1050, 60, 1, false, 1904, 1089, 80, 152, 232, kNoSdi},
    {114, "1440x1080", 1440, 1080, 60, 1, false, 1904, 1125, 80, 152, 232, kNoSdi},
    {115, "1920x1200", 1920, 1200, 60, 1, false, 2080, 1235, 48, 32, 80, kNoSdi},
    {116, "1600x900", 1600, 900, 60, 1, false, 1800, 1000, 24, 80, 96, kNoSdi},
    {SignalSource::kOtherMode, "2000x1000", 2000, 1000, 60, 1, false, 2200, 1040, 88, 44, 68, kNoSdi},
};

SignalMode mode_of(const ModeRow& r) {
  SignalMode m;
  m.mode = r.mode;
  m.width = r.width;
  m.height = r.height;
  m.rate_num = r.num;
  m.rate_den = r.den;
  m.interlaced = r.interlaced;
  m.total_width = r.total_width;
  m.total_lines = r.total_lines;
  m.h_front = r.h_front;
  m.h_sync = r.h_sync;
  m.h_back = r.h_back;
  m.sdi_code = r.sdi_code;
  return m;
}

bool has_name(const char* names, const char* name) {
  const size_t n = std::strlen(name);
  for (const char* p = names; *p;) {
    const char* end = std::strchr(p, '|');
    const size_t len = end ? size_t(end - p) : std::strlen(p);
    if (len == n && std::strncmp(p, name, n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

std::atomic<int64_t> g_simulator_ns{0};

}  // namespace

double SignalSource::SimulatorSeconds() { return g_simulator_ns.load() * 1e-9; }
void SignalSource::AddSimulatorTime(int64_t ns) {
  if (!hwsim::in_event()) g_simulator_ns += ns;  // an event's whole time is counted by the kernel stand-in
}
int64_t SignalSource::ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// 120 is the SDK's "other" mode: it names no timing.
bool SignalSource::ModeOf(uint32_t mode, SignalMode* out) {
  if (mode == kOtherMode) return false;
  for (const ModeRow& r : kModes) {
    if (r.mode != mode) continue;
    *out = mode_of(r);
    return true;
  }
  return false;
}

bool SignalSource::NamedMode(const char* name, SignalMode* out) {
  for (const ModeRow& r : kModes) {
    if (!has_name(r.names, name)) continue;
    *out = mode_of(r);
    return true;
  }
  return false;
}

std::vector<const char*> SignalSource::ModeNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const ModeRow& r : kModes) {
      std::string list = r.names;
      for (size_t at = 0;;) {
        const size_t bar = list.find('|', at);
        all.push_back(list.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
      }
    }
    return all;
  }();
  std::vector<const char*> out;
  for (const std::string& n : names) out.push_back(n.c_str());
  return out;
}

SignalSource::SignalSource() { ModeOf(31, &mode_); }

void SignalSource::NoteChange() { changed_at_ = clock_ ? clock_() : 0; }

void SignalSource::SetLocked(bool locked) {
  if (locked == locked_) return;
  locked_ = locked;
  NoteChange();
}

void SignalSource::SetMode(const SignalMode& mode) {
  if (mode == mode_) return;
  mode_ = mode;
  NoteChange();
}

bool SignalSource::SetMode(uint32_t mode) {
  SignalMode m;
  if (!ModeOf(mode, &m)) return false;
  SetMode(m);
  return true;
}

int64_t SignalSource::PeriodStart(uint64_t k) const {
  if (mode_.rate_num == 0) return 0;
  return static_cast<int64_t>(k * 10000000ull * mode_.rate_den / mode_.rate_num);
}

uint32_t SignalSource::Stride(uint32_t width) const {
  switch (bits_) {
    case 12:
      return width;
    case 24:
      return width * 3;
    case 32:
      return width * 4;
    default:
      return width * 2;
  }
}

uint32_t SignalSource::BarLeft(uint32_t frame, bool second_field, uint32_t w) {
  const uint32_t span = w > BarWidth(w) ? w - BarWidth(w) : 1;
  return ((frame * 24 + (second_field ? 12 : 0)) % span) & ~1u;
}

void SignalSource::Prepare(uint32_t width, uint32_t height, uint32_t bits) {
  if (bg_width_ == width && bg_height_ == height && bg_bits_ == bits) return;
  bg_width_ = width;
  bg_height_ = height;
  bg_bits_ = bits;
  background_.assign(static_cast<size_t>(width) * height * bits / 8, kGrey);
  if (bits == 32)
    for (size_t i = 3; i < background_.size(); i += 4) background_[i] = 0xFF;
}

void SignalSource::Paint(CardMemory& memory, uint64_t address, uint32_t width, uint32_t x, uint32_t n, uint32_t y0,
                         uint32_t y1, uint32_t step, uint8_t value) {
  const uint32_t bpp4 = bits_ == 12 ? 4 : bits_ / 2;  // bytes per pixel, times 4 for NV12's luma
  const uint32_t bytes = bits_ == 12 ? n : n * bpp4 / 4;
  const uint32_t offset = bits_ == 12 ? x : x * bpp4 / 4;
  row_.assign(bytes, value);
  if (bits_ == 16)
    for (uint32_t i = 1; i < bytes; i += 2) row_[i] = kGrey;  // chroma stays neutral
  if (bits_ == 32)
    for (uint32_t i = 3; i < bytes; i += 4) row_[i] = 0xFF;
  const uint32_t stride = Stride(width);
  for (uint32_t y = y0; y < y1; y += step) memory.Write(address + uint64_t(y) * stride + offset, row_.data(), bytes);
}

void SignalSource::RenderVideo(CardMemory& memory, uint64_t address, uint32_t frame, uint32_t width,
                               uint32_t height, uint32_t pitch) {
  const int64_t start = ThreadCpuNs();
  if (width == 0 || height == 0) {
    width = mode_.width;
    height = mode_.height;
  }
  // Planar frames keep their packed layout.
  RenderFrame(memory, address, frame, width, height, pitch > width && bits_ != 12 ? pitch : width);
  AddSimulatorTime(ThreadCpuNs() - start);
}

void SignalSource::RenderFrame(CardMemory& memory, uint64_t address, uint32_t frame, uint32_t w, uint32_t h,
                               uint32_t pitch) {
  Drawn& d = drawn_[address];
  if (!d.valid || d.width != w || d.height != h || d.bits != bits_ || d.pitch != pitch) {
    const uint32_t line = Stride(w);
    if (bits_ != 32) {
      // One grey byte throughout: filled in place, with no frame-sized buffer to build first.
      if (pitch == w)
        memory.Fill(address, kGrey, uint64_t(w) * h * bits_ / 8);
      else
        for (uint32_t y = 0; y < h; y++) memory.Fill(address + uint64_t(y) * Stride(pitch), kGrey, line);
    } else {
      Prepare(w, h, bits_);
      if (pitch == w) {
        memory.Write(address, background_.data(), background_.size());
      } else {
        for (uint32_t y = 0; y < h; y++)
          memory.Write(address + uint64_t(y) * Stride(pitch), background_.data() + size_t(y) * line, line);
      }
    }
    d = Drawn{w, h, bits_, pitch, {0, 0}, false};
  } else {
    // Only the bar moves: the background comes back where it was.
    const uint32_t bw = BarWidth(w);
    for (uint32_t f = 0; f < 2; f++)
      Paint(memory, address, pitch, d.bar[f], bw, h / 2 + f, h * 7 / 8, 2, kGrey);
  }
  const uint32_t band = BandTop(h), band_end = band + BandHeight(h), bw = BlockWidth(w);
  for (uint32_t bit = 0; bit < kCodeBits; bit++) {
    const bool on = (frame >> (kCodeBits - 1 - bit)) & 1;
    Paint(memory, address, pitch, BlockLeft(w, bit), bw, band, band_end, 1, on ? kWhite : kBlack);
  }
  if (number_) {
    const uint32_t top = NumberTop(h), end = top + NumberHeight(h);
    for (uint32_t bit = 0; bit < kNumberBits; bit++) {
      const bool on = (number_ >> (kNumberBits - 1 - bit)) & 1;
      Paint(memory, address, pitch, BlockLeft(w, bit), bw, top, end, 1, on ? kWhite : kBlack);
    }
  }
  const bool fields = mode_.interlaced;
  for (uint32_t f = 0; f < 2; f++) {
    d.bar[f] = BarLeft(frame, fields && f == 1, w);
    Paint(memory, address, pitch, d.bar[f], BarWidth(w), h / 2 + f, h * 7 / 8, 2, kWhite);
  }
  d.valid = true;
}

int16_t SignalSource::AudioSample(uint32_t number, uint32_t channel, uint64_t index) {
  const double phase = 2.0 * M_PI * ToneHz(number, channel) * static_cast<double>(index % (kSampleRate * 1000ull)) /
                       static_cast<double>(kSampleRate);
  return static_cast<int16_t>(std::lround(12000.0 * std::sin(phase)));
}

void SignalSource::RenderAudio(CardMemory& memory, uint64_t address, uint64_t block) const {
  RenderAudioFrom(memory, address, block * kAudioFrames);
}

void SignalSource::RenderAudioFrom(CardMemory& memory, uint64_t address, uint64_t first) const {
  std::vector<uint8_t> data(kAudioBlockBytes, 0);
  for (uint32_t i = 0; i < kAudioFrames; i++) {
    const uint64_t index = first + i;
    const uint16_t l = static_cast<uint16_t>(AudioSample(number_, 0, index));
    const uint16_t r = static_cast<uint16_t>(AudioSample(number_, 1, index));
    uint8_t* f = &data[i * kAudioFrameBytes];
    f[0] = static_cast<uint8_t>(l >> 8);
    f[1] = static_cast<uint8_t>(l);
    f[4] = static_cast<uint8_t>(r >> 8);
    f[5] = static_cast<uint8_t>(r);
  }
  memory.Write(address, data.data(), data.size());
}

int16_t SignalSource::AudioSampleAt(uint32_t channel, uint64_t index, double rate) {
  const double seconds = static_cast<double>(index) / rate;
  const double cycles = kToneHz[channel & 1] * seconds;
  const double phase = 2.0 * M_PI * (cycles - std::floor(cycles));
  return static_cast<int16_t>(std::lround(12000.0 * std::sin(phase)));
}

void SignalSource::RenderAudioWords(CardMemory& memory, uint64_t address, uint64_t first, uint32_t frames,
                                    double rate) const {
  std::vector<uint8_t> data(static_cast<size_t>(frames) * 4, 0);
  for (uint32_t i = 0; i < frames; i++) {
    const uint16_t l = static_cast<uint16_t>(AudioSampleAt(0, first + i, rate));
    const uint16_t r = static_cast<uint16_t>(AudioSampleAt(1, first + i, rate));
    uint8_t* f = &data[i * 4];
    f[0] = static_cast<uint8_t>(l);
    f[1] = static_cast<uint8_t>(l >> 8);
    f[2] = static_cast<uint8_t>(r);
    f[3] = static_cast<uint8_t>(r >> 8);
  }
  memory.Write(address, data.data(), data.size());
}

namespace {

// A band block's bit from its luma: 1 white, 0 black, -1 neither.
int BlockBit(int v) { return v > 200 ? 1 : v >= 0 && v < 60 ? 0 : -1; }

}  // namespace

int64_t SignalSource::ReadFrameNumber(const PictureLuma& l, uint32_t drawn_width, uint32_t drawn_height) {
  const uint32_t dw = drawn_width ? drawn_width : l.width, dh = drawn_height ? drawn_height : l.height;
  const uint32_t y = uint32_t(uint64_t(BandTop(dh) + BandHeight(dh) / 2) * l.height / dh);
  int64_t n = 0;
  for (uint32_t bit = 0; bit < kCodeBits; bit++) {
    const uint32_t x = uint32_t(uint64_t(BlockLeft(dw, bit) + BlockWidth(dw) / 2) * l.width / dw);
    const int b = BlockBit(l.At(x, y));
    if (b < 0) return -1;
    n = n * 2 + b;
  }
  return n;
}

int64_t SignalSource::ReadSourceNumber(const PictureLuma& l) {
  const uint32_t y = NumberTop(l.height) + NumberHeight(l.height) / 2;
  int64_t n = 0;
  for (uint32_t bit = 0; bit < kNumberBits; bit++) {
    const int v = l.At(BlockLeft(l.width, bit) + BlockWidth(l.width) / 2, y);
    const int b = BlockBit(v);
    if (b < 0 && bit == 0 && v > 100 && v < 160) return 0;  // the grey background: no number drawn
    if (b < 0) return -1;
    n = n * 2 + b;
  }
  return n;
}

}  // namespace cardsim
