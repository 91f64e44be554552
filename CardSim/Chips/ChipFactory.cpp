#include "CardSim/Chips/ChipFactory.h"

#include "CardSim/Chips/Adv7513.h"
#include "CardSim/Chips/Adv7604.h"
#include "CardSim/Chips/Adv7611.h"
#include "CardSim/Chips/Adv7842.h"
#include "CardSim/Chips/AudioCodec34.h"
#include "CardSim/Chips/Gs2971.h"

namespace cardsim {

namespace {

I2cBus* I2cOf(const ChipRow& row, const ChipWiring& wiring) {
  switch (row.bus) {
    case ChipBus::I2c0:
      return wiring.i2c[0];
    case ChipBus::I2c1:
      return wiring.i2c[1];
    case ChipBus::ChipSpi:
      break;
  }
  return nullptr;
}

const SignalSource* SourceOf(const ChipRow& row, const ChipWiring& wiring) {
  return row.input != ChipRow::kNoInput && wiring.source ? wiring.source((uint32_t)row.input) : nullptr;
}

// Attaches an I2C chip to the row's bus; null (nothing attached) without that bus.
template <class Model>
std::shared_ptr<void> Attached(std::shared_ptr<Model> chip, const ChipRow& row, const ChipWiring& wiring) {
  I2cBus* bus = I2cOf(row, wiring);
  if (!bus) return nullptr;
  bus->Attach(chip.get());
  return chip;
}

std::shared_ptr<void> BuildAdv7611(const ChipRow& row, const ChipWiring& wiring) {
  // The IO map answers at 0x98, or at 0x9A with the odd strap.
  if (row.address != 0x98 && row.address != 0x9A) return nullptr;
  auto chip = std::make_shared<Adv7611>(row.address == 0x9A, wiring.clock);
  chip->SetSource(SourceOf(row, wiring));
  return Attached(chip, row, wiring);
}

std::shared_ptr<void> BuildAdv7513(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != Adv7513::kAddress) return nullptr;
  return Attached(std::make_shared<Adv7513>(), row, wiring);
}

std::shared_ptr<void> BuildGs2971(const ChipRow& row, const ChipWiring& wiring) {
  if (row.bus != ChipBus::ChipSpi || !wiring.attach_spi) return nullptr;
  auto chip = std::make_shared<Gs2971>();
  wiring.attach_spi(chip.get());
  chip->SetSource(SourceOf(row, wiring));
  return chip;
}

std::shared_ptr<void> BuildAudioCodec34(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != AudioCodec34::kAddress) return nullptr;
  return Attached(std::make_shared<AudioCodec34>(wiring.clock), row, wiring);
}

// The multi-format receivers read the row's input on their HDMI port.
template <class Model>
std::shared_ptr<void> BuildAdvMultiReceiver(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != AdvMultiReceiver::kAddress) return nullptr;
  auto chip = std::make_shared<Model>(wiring.clock);
  chip->SetSource(SourceOf(row, wiring));
  return Attached(chip, row, wiring);
}

struct Maker {
  ChipKind kind;
  std::shared_ptr<void> (*build)(const ChipRow& row, const ChipWiring& wiring);
};

// One row per chip model.
constexpr Maker kMakers[] = {
    {ChipKind::Adv7611, BuildAdv7611},
    {ChipKind::Adv7513, BuildAdv7513},
    {ChipKind::Gs2971, BuildGs2971},
    {ChipKind::AudioCodec34, BuildAudioCodec34},
    {ChipKind::Adv7842, BuildAdvMultiReceiver<Adv7842>},
    {ChipKind::Adv7604, BuildAdvMultiReceiver<Adv7604>},
};

}  // namespace

std::shared_ptr<void> BuildChip(const ChipRow& row, const ChipWiring& wiring) {
  for (const Maker& m : kMakers)
    if (m.kind == row.kind) return m.build(row, wiring);
  return nullptr;
}

}  // namespace cardsim
