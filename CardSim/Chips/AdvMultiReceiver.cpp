#include "CardSim/Chips/AdvMultiReceiver.h"

#include <cmath>

namespace cardsim {

namespace {
constexpr double kAnalogBlock = 229090904.0;  // 8 lines of 28.63636 MHz cycles
constexpr double kFieldClock = 28636360.0 / 256.0;
uint8_t High(uint32_t v, uint8_t mask) { return static_cast<uint8_t>((v >> 8) & mask); }
}  // namespace

AdvMultiReceiver::AdvMultiReceiver(const Placing& placing, const HdmiLayout& layout, Clock clock)
    : I2cRegisterFile(kAddress, kMaps), placing_(placing), layout_(layout), clock_(std::move(clock)) {}

uint8_t AdvMultiReceiver::MapAddress(int map) const {
  if (map == kIo) return kAddress;
  return placing_[map] == 0 ? 0 : static_cast<uint8_t>(Peek(kIo, placing_[map]) & 0xFE);
}

int AdvMultiReceiver::MapAt(uint8_t address) const {
  for (int map = 0; map < kMaps; ++map) {
    const uint8_t at = MapAddress(map);
    if (at != 0 && at == address) return map;
  }
  return -1;
}

void AdvMultiReceiver::Reset() {
  for (int m = 0; m < kMaps; ++m) Stored(m).fill(0);
  NoteHotPlug();
}

void AdvMultiReceiver::NoteHotPlug() {
  const bool high = HotPlugHigh();
  if (high == hot_plug_) return;
  hot_plug_ = high;
  edges_.push_back({Now(), high});
}

bool AdvMultiReceiver::SourceReadsEdid(std::array<uint8_t, 256>* edid) const {
  if (Peek(kRepeater, 0x77) == 0 || !HotPlugHigh()) return false;
  *edid = Stored(kEdid);
  return true;
}

bool AdvMultiReceiver::AnalogMeasured(int map, uint8_t reg, uint8_t* value) const {
  const bool io_status = map == kIo && reg == 0x5B;
  const bool cp_measure = map == kCp && reg >= 0x49 && reg <= 0x4F;
  if (!io_status && !cp_measure) return false;
  // The locked graphics or component source: component first in component mode (IO 0x01 bits
  // 0-3 = 1), else graphics first.
  const bool component_mode = (Peek(kIo, 0x01) & 0x0F) == 1;
  const SignalSource* first = component_mode ? component_ : graphics_;
  const SignalSource* second = component_mode ? graphics_ : component_;
  const SignalSource* analog = first && first->Locked() ? first : second && second->Locked() ? second : nullptr;
  if (io_status) {
    *value = static_cast<uint8_t>((Peek(kIo, 0x5B) & ~0x20) | (analog ? 0x20 : 0));
    return true;
  }
  if (analog == nullptr) {
    *value = 0;
    return true;
  }
  const SignalMode& s = analog->Mode();
  const double line_rate = s.LineRate();
  const uint32_t bl = line_rate > 0 ? static_cast<uint32_t>(std::floor(kAnalogBlock / line_rate)) : 0;
  const uint32_t lines = s.interlaced ? s.total_lines / 2 : s.total_lines;
  const double field_rate = s.rate_den ? double(s.rate_num) / s.rate_den * (s.interlaced ? 2 : 1) : 0.0;
  const uint32_t fcl = field_rate > 0 ? static_cast<uint32_t>(std::floor(kFieldClock / field_rate)) : 0;
  switch (reg) {
    case 0x49: *value = High(bl, 0x3F); break;
    case 0x4A: *value = static_cast<uint8_t>(bl); break;
    case 0x4B: *value = High(lines, 0x07); break;
    case 0x4C: *value = static_cast<uint8_t>(lines); break;
    case 0x4D: *value = High(fcl, 0x1F); break;
    case 0x4E: *value = static_cast<uint8_t>(fcl); break;
    default: *value = analog == graphics_ ? 0x50 : 0x00; break;  // 0x4F: graphics syncs locked
  }
  return true;
}

uint8_t AdvMultiReceiver::RegisterRead(int map, uint8_t reg) {
  // The HDMI core measures nothing while the chip runs component or graphics (IO 0x01 bits 0-3).
  const uint8_t primary = Peek(kIo, 0x01) & 0x0F;
  const bool lock = hdmi_ && hdmi_->Locked() && HotPlugHigh() && primary != 1 && primary != 2;
  uint8_t value = 0;
  if (map == kCp && (reg == 0xB1 || reg == 0xB2)) return HdmiBlockLength(hdmi_, lock, reg);
  if (map == kHdmi && HdmiMeasured(layout_, hdmi_, lock, reg, &value)) return value;
  if (AnalogMeasured(map, reg, &value)) return value;
  if (Measured(map, reg, &value)) return value;
  return Peek(map, reg);
}

// Writes are stored before they get here.
void AdvMultiReceiver::RegisterWritten(int map, uint8_t reg, uint8_t value) {
  writes_.push_back({MapAddress(map), reg, value, Now()});
  if (map == kIo && reg == 0xFF && (value & 0x80)) {
    Reset();
    return;
  }
  NoteHotPlug();
}

}  // namespace cardsim
