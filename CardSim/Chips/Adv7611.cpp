#include "CardSim/Chips/Adv7611.h"

#include "CardSim/Chips/HdmiMeasurement.h"

namespace cardsim {

namespace {
// IO registers that place the other maps.
constexpr uint8_t kPlacing[Adv7611::kMaps] = {0, 0xFD, 0xFB, 0xF9, 0xFA, 0xF4, 0xF5, 0xF8};
constexpr uint8_t kInterruptMask = 0x44;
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
  const bool lock = source_ && source_->Locked() && HotPlugHigh();
  uint8_t value = 0;
  *known = true;
  if (map == kCp && (reg == 0xB1 || reg == 0xB2)) return HdmiBlockLength(source_, lock, reg);
  if (map == kHdmi && HdmiMeasured(kAdv7611Layout, source_, lock, reg, &value)) return value;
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
  if (map == kIo && reg == kInterruptMask && interrupt_clear_) interrupt_clear_();
}

}  // namespace cardsim
