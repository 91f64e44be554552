#include "CardSim/Chips/HdmiMeasurement.h"

#include <cmath>

namespace cardsim {

namespace {
constexpr double kCrystalBlock = 229090880.0;  // 8 lines of 28.63636 MHz cycles
}  // namespace

uint8_t HdmiBlockLength(const SignalSource* source, bool lock, uint8_t reg) {
  uint32_t bl = 0;
  if (lock && source->Mode().LineRate() > 0)
    bl = static_cast<uint32_t>(std::floor(kCrystalBlock / source->Mode().LineRate())) & 0x3FFF;
  return reg == 0xB1 ? static_cast<uint8_t>((lock ? 0x80 : 0) | (bl >> 8)) : static_cast<uint8_t>(bl);
}

bool HdmiMeasured(const HdmiLayout& layout, const SignalSource* source, bool lock, uint8_t reg, uint8_t* value) {
  static const SignalMode kNone{};
  const SignalMode& s = source ? source->Mode() : kNone;
  const uint32_t field_active = s.interlaced ? s.height / 2 : s.height;
  // Field totals in half-lines: a progressive frame counts twice, an interlaced field is half a frame.
  const uint32_t field_total = lock ? (s.interlaced ? s.total_lines : 2 * s.total_lines) : 0;
  auto high = [](uint32_t v, uint8_t mask) { return static_cast<uint8_t>((v >> 8) & mask); };
  const double mhz = s.PixelClock() / 1e6;
  const double fraction = mhz - std::floor(mhz);
  uint8_t v = 0;
  switch (reg) {
    case 0x04: v = lock ? 0x02 : 0x00; break;
    case 0x05: v = lock ? static_cast<uint8_t>((source->Hdmi() ? 0x80 : 0) | (source->Hdcp() ? 0x40 : 0)) : 0; break;
    case 0x07: v = lock ? static_cast<uint8_t>(layout.valid_bit | high(s.width, layout.size_high_mask)) : 0; break;
    case 0x08: v = lock ? static_cast<uint8_t>(s.width) : 0; break;
    case 0x09: v = lock ? high(field_active, layout.size_high_mask) : 0; break;
    case 0x0A: v = lock ? static_cast<uint8_t>(field_active) : 0; break;
    case 0x0B:
      v = lock && s.interlaced ? static_cast<uint8_t>(layout.interlace_bit | high(field_active, layout.size_high_mask))
                               : 0;
      break;
    case 0x0C: v = lock && s.interlaced ? static_cast<uint8_t>(field_active) : 0; break;
    case 0x1E: v = lock ? high(s.total_width, 0x3F) : 0; break;
    case 0x1F: v = lock ? static_cast<uint8_t>(s.total_width) : 0; break;
    case 0x20: v = lock ? high(s.h_front, 0x1F) : 0; break;
    case 0x21: v = lock ? static_cast<uint8_t>(s.h_front) : 0; break;
    case 0x22: v = lock ? high(s.h_sync, 0x1F) : 0; break;
    case 0x23: v = lock ? static_cast<uint8_t>(s.h_sync) : 0; break;
    case 0x24: v = lock ? high(s.h_back, 0x1F) : 0; break;
    case 0x25: v = lock ? static_cast<uint8_t>(s.h_back) : 0; break;
    case 0x26: case 0x28: v = high(field_total, layout.total_high_mask); break;
    case 0x27: case 0x29: v = static_cast<uint8_t>(field_total); break;
    case 0x52:
      if (!layout.fraction_in_52) return false;
      v = lock ? static_cast<uint8_t>(static_cast<uint32_t>(std::floor(fraction * 128.0)) & 0x7F) : 0;
      break;
    case 0x3B:
      if (layout.fraction_in_52) return false;
      v = lock ? static_cast<uint8_t>((static_cast<uint32_t>(std::floor(fraction * 4.0)) & 0x03) << 4) : 0;
      break;
    case 0x53: v = lock ? source->Colour() : 0; break;
    default: return false;
  }
  *value = v;
  return true;
}

}  // namespace cardsim
