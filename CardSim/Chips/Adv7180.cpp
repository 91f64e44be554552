/*
 * Answers an analog decoder's register reads from the signal source wired to it. MapAt picks the
 * map; a status read goes through Measured(), which follows the input select. The source is asked
 * afresh on each such read.
 */
#include "CardSim/Chips/Adv7180.h"

namespace cardsim {

namespace {
constexpr uint8_t kInputControl = 0x00;
constexpr uint8_t kInputSelectMask = 0x0F;
constexpr uint8_t kFirstSvideo = 6, kFirstComponent = 9;
constexpr uint8_t kMapSelect = 0x0E;
constexpr uint8_t kStatus = 0x10;
constexpr uint8_t kStdiControl = 0x86;
constexpr uint8_t kStdiSelect = 0x08;

uint8_t InputSelect(const Adv7180& chip) { return chip.Peek(0, kInputControl) & kInputSelectMask; }
}  // namespace

int Adv7180::MapAt(uint8_t address) const {
  if (address != Address()) return -1;
  return (Peek(0, kMapSelect) & 0x80) ? 1 : 0;
}

bool Adv7180::SvideoSelected() const {
  const uint8_t select = InputSelect(*this);
  return select >= kFirstSvideo && select < kFirstComponent;
}

const SignalSource* Adv7180::Measured() const {
  // Until an S-video source is wired, the input select is ignored, even a component choice.
  if (!svideo_wired_) return source_;
  if (InputSelect(*this) >= kFirstComponent) return nullptr;
  return SvideoSelected() ? svideo_ : source_;
}

uint8_t Adv7180::RegisterRead(int map, uint8_t reg) {
  if (map != 0 || reg != kStatus) return Peek(map, reg);
  const SignalSource* source = Measured();
  if (!source || !source->Locked()) return 0;
  // Lock alone is reported here; with the bit set, a locked 625-line source reads 0x41.
  if ((Peek(0, kStdiControl) & kStdiSelect) == 0) return 0x01;
  const uint32_t lines = source->Mode().total_lines;
  const uint8_t standard = lines == 525 ? 0 : lines == 625 ? 4 : 7;
  return static_cast<uint8_t>(0x01 | standard << 4);
}

void Adv7180::RegisterWritten(int /*map*/, uint8_t reg, uint8_t value) {
  // MapAt reads only map 0's copy, so a select written through map 1 must reach it, or map 1 could
  // not be left.
  if (reg != kMapSelect) return;
  Poke(0, kMapSelect, value);
  Poke(1, kMapSelect, value);
}

}  // namespace cardsim
