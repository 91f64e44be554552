/*
 * Turns the timing of the selected signal source into the lock, standard and measurement registers
 * a driver reads. Measured() picks the source from the routing registers in map 0, Measure()
 * computes the counts from its mode, and RegisterRead slices them into bytes. Nothing is latched:
 * each byte read measures again, so a source change between two reads can split a value. Writes
 * are logged as well as stored.
 */
#include "CardSim/Chips/Adv7181.h"

#include <cmath>

namespace cardsim {

namespace {
constexpr double kCrystal = 28636360.0;
constexpr uint8_t kMapSelect = 0x0E;
constexpr uint8_t kStdiControl = 0x86;
constexpr uint8_t kStdiSelect = 0x08;
constexpr uint8_t kInputControl = 0x00;
constexpr uint8_t kInputSelectMask = 0x0F;
constexpr uint8_t kFirstSvideo = 6, kFirstComponent = 9;
constexpr uint8_t kConverters01 = 0xC3, kConverter2 = 0xC4;
constexpr uint8_t kManualMux = 0x80;
}  // namespace

Adv7181::Adv7181(Clock clock, uint8_t address) : I2cRegisterFile(address, 2), clock_(std::move(clock)) {}

int Adv7181::MapAt(uint8_t address) const {
  if (address != Address()) return -1;
  return (Peek(0, kMapSelect) & 0x80) ? 1 : 0;
}

const SignalSource* Adv7181::Measured() const {
  if (!fronts_wired_) return source_;
  const uint8_t route2 = Peek(0, kConverter2);
  if (route2 & kManualMux) {
    // Converter 2 is tested first, so component wins even when converter 1 is routed too.
    if (route2 & 0x0F) return component_;
    return (Peek(0, kConverters01) & 0xF0) ? svideo_ : source_;
  }
  const uint8_t select = Peek(0, kInputControl) & kInputSelectMask;
  return select >= kFirstComponent ? component_ : select >= kFirstSvideo ? svideo_ : source_;
}

Adv7181::Stdi Adv7181::Measure() const {
  // The override comes before the lock test, so it applies without a signal; registers 0x10 and
  // 0x12 still follow the source.
  if (stdi_override_) return *stdi_override_;
  if (!Locked()) return {0, 0, 0};
  const SignalMode& m = Measured()->Mode();
  const double frame_rate = m.rate_den ? double(m.rate_num) / m.rate_den : 0.0;
  const double field_rate = m.interlaced ? 2 * frame_rate : frame_rate;
  const double line_rate = m.LineRate();
  Stdi s;
  // A 67.5 kHz line rate gives 229090880 / 67500, floored to 3393 (0xD41): 0xB1 reads 0x0D and
  // 0xB2 reads 0x41.
  s.bl = line_rate > 0 ? static_cast<uint32_t>(std::floor(8 * kCrystal / line_rate)) : 0;
  // Integer division drops the half line: 525 interlaced lines give 262.
  s.lcf = m.interlaced ? m.total_lines / 2 : m.total_lines;
  s.fcl = field_rate > 0 ? static_cast<uint32_t>(std::floor(kCrystal / field_rate / 256)) : 0;
  return s;
}

uint8_t Adv7181::RegisterRead(int map, uint8_t reg) {
  if (map != 0) return Peek(map, reg);
  const bool lock = Locked();
  switch (reg) {
    case 0x10: {
      if (!lock) return 0;
      // Locked() has already ruled out a null source.
      const uint32_t lines = Measured()->Mode().total_lines;
      const uint8_t standard = lines == 525 ? 0 : lines == 625 ? 4 : 7;
      return static_cast<uint8_t>(1 | standard << 4);
    }
    case 0x12:
      return lock ? 0x80 : 0x00;
    case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xCA: case 0xCB: {
      if ((Peek(0, kStdiControl) & kStdiSelect) == 0) return 0;
      const Stdi s = Measure();
      switch (reg) {
        case 0xB1: return static_cast<uint8_t>(s.bl >> 8 & 0x3F);
        case 0xB2: return static_cast<uint8_t>(s.bl);
        case 0xB3: return static_cast<uint8_t>(s.lcf >> 8 & 0x07);
        case 0xB4: return static_cast<uint8_t>(s.lcf);
        case 0xCA: return static_cast<uint8_t>(s.fcl >> 8 & 0x1F);
        default: return static_cast<uint8_t>(s.fcl);
      }
    }
    default:
      return Peek(0, reg);
  }
}

// Writes are stored before they get here; the map select lives in both maps.
void Adv7181::RegisterWritten(int map, uint8_t reg, uint8_t value) {
  // Without a clock, entries carry time 0; the log grows until ClearWrites().
  writes_.push_back({clock_ ? clock_() : 0, map, reg, value});
  if (reg == kMapSelect) {
    Poke(0, kMapSelect, value);
    Poke(1, kMapSelect, value);
  }
}

}  // namespace cardsim
