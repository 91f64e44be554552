#include "CardSim/Chips/Adv7611.h"

#include <cmath>

namespace cardsim {

namespace {
constexpr double kCrystalBlock = 229090880.0;  // 8 lines of 28.63636 MHz cycles
// IO registers that place the other maps.
constexpr uint8_t kPlacing[Adv7611::kMaps] = {0, 0xFD, 0xFB, 0xF9, 0xFA, 0xF4, 0xF5, 0xF8};
}  // namespace

Adv7611::Adv7611(bool oddStrap, Clock clock)
    : I2cRegisterFile(oddStrap ? 0x9A : 0x98, kMaps), io_address_(oddStrap ? 0x9A : 0x98), clock_(std::move(clock)) {}

uint8_t Adv7611::MapAddress(int map) const {
  return map == kIo ? io_address_ : static_cast<uint8_t>(Peek(kIo, kPlacing[map]) & 0xFE);
}

int Adv7611::MapAt(uint8_t address) const {
  for (int map = 0; map < kMaps; ++map) {
    const uint8_t at = MapAddress(map);
    if (at != 0 && at == address) return map;
  }
  return -1;
}

// Manual hot-plug control (HDMI 0x6C bit 0) drives the level of IO 0x20 bit 7; otherwise high.
bool Adv7611::HotPlugHigh() const {
  if ((Peek(kHdmi, 0x6C) & 1) == 0) return true;
  return (Peek(kIo, 0x20) & 0x80) != 0;
}

void Adv7611::NoteHotPlug() {
  const bool high = HotPlugHigh();
  if (high == hot_plug_) return;
  hot_plug_ = high;
  edges_.push_back({clock_ ? clock_() : 0, high});
}

bool Adv7611::SourceReadsEdid(std::array<uint8_t, 256>* edid) const {
  if ((Peek(kKsv, 0x74) & 1) == 0 || !HotPlugHigh()) return false;
  *edid = Stored(kEdid);
  return true;
}

uint8_t Adv7611::Measured(int map, uint8_t reg, bool* known) const {
  *known = true;
  static const SignalMode kNone{};
  const SignalMode& s = source_ ? source_->Mode() : kNone;
  const bool lock = source_ && source_->Locked() && HotPlugHigh();
  const uint32_t field_active = s.interlaced ? s.height / 2 : s.height;
  // Field totals in half-lines: a progressive frame counts twice, an interlaced field is half a frame.
  const uint32_t field_total = lock ? (s.interlaced ? s.total_lines : 2 * s.total_lines) : 0;
  if (map == kCp && (reg == 0xB1 || reg == 0xB2)) {
    uint32_t bl = 0;
    if (lock && s.LineRate() > 0) bl = static_cast<uint32_t>(std::floor(kCrystalBlock / s.LineRate())) & 0x3FFF;
    return reg == 0xB1 ? static_cast<uint8_t>((lock ? 0x80 : 0) | (bl >> 8)) : static_cast<uint8_t>(bl);
  }
  if (map != kHdmi) {
    *known = false;
    return 0;
  }
  auto high = [](uint32_t v, uint8_t mask) { return static_cast<uint8_t>((v >> 8) & mask); };
  switch (reg) {
    case 0x04: return lock ? 0x02 : 0x00;
    case 0x05: return lock ? static_cast<uint8_t>((source_->Hdmi() ? 0x80 : 0) | (source_->Hdcp() ? 0x40 : 0)) : 0;
    case 0x07: return lock ? static_cast<uint8_t>(0x80 | high(s.width, 0x1F)) : 0;
    case 0x08: return lock ? static_cast<uint8_t>(s.width) : 0;
    case 0x09: return lock ? high(field_active, 0x1F) : 0;
    case 0x0A: return lock ? static_cast<uint8_t>(field_active) : 0;
    case 0x0B: return lock && s.interlaced ? static_cast<uint8_t>(0x20 | high(field_active, 0x1F)) : 0;
    case 0x0C: return lock && s.interlaced ? static_cast<uint8_t>(field_active) : 0;
    case 0x1E: return lock ? high(s.total_width, 0x3F) : 0;
    case 0x1F: return lock ? static_cast<uint8_t>(s.total_width) : 0;
    case 0x20: return lock ? high(s.h_front, 0x1F) : 0;
    case 0x21: return lock ? static_cast<uint8_t>(s.h_front) : 0;
    case 0x22: return lock ? high(s.h_sync, 0x1F) : 0;
    case 0x23: return lock ? static_cast<uint8_t>(s.h_sync) : 0;
    case 0x24: return lock ? high(s.h_back, 0x1F) : 0;
    case 0x25: return lock ? static_cast<uint8_t>(s.h_back) : 0;
    case 0x26: case 0x28: return high(field_total, 0x3F);
    case 0x27: case 0x29: return static_cast<uint8_t>(field_total);
    case 0x52: {
      if (!lock) return 0;
      const double mhz = s.PixelClock() / 1e6;
      return static_cast<uint8_t>(std::floor((mhz - std::floor(mhz)) * 128.0)) & 0x7F;
    }
    case 0x53: return lock ? source_->Colour() : 0;
    default: break;
  }
  *known = false;
  return 0;
}

uint8_t Adv7611::RegisterRead(int map, uint8_t reg) {
  bool known = false;
  const uint8_t measured = Measured(map, reg, &known);
  return known ? measured : Peek(map, reg);
}

// Writes are stored before they get here.
void Adv7611::RegisterWritten(int map, uint8_t reg, uint8_t value) {
  writes_.push_back({MapAddress(map), reg, value});
  if (map == kIo && reg == 0xFF && (value & 0x80)) {
    for (int m = 0; m < kMaps; ++m) Stored(m).fill(0);
    Poke(kIo, 0xFF, value);
    NoteHotPlug();
    return;
  }
  if ((map == kIo && reg == 0x20) || (map == kHdmi && reg == 0x6C)) NoteHotPlug();
}

}  // namespace cardsim
