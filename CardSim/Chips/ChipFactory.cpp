#include "CardSim/Chips/ChipFactory.h"

#include <type_traits>

#include "CardSim/Chips/Adv7180.h"
#include "CardSim/Chips/Adv7181.h"
#include "CardSim/Chips/Adv7513.h"
#include "CardSim/Chips/Adv7604.h"
#include "CardSim/Chips/Adv7611.h"
#include "CardSim/Chips/Adv7842.h"
#include "CardSim/Chips/AudioCodec34.h"
#include "CardSim/Chips/Cs4265.h"
#include "CardSim/Chips/Genlock1983.h"
#include "CardSim/Chips/Gs2971.h"
#include "CardSim/Chips/Saa7113.h"
#include "CardSim/Chips/Saa7114.h"
#include "CardSim/Chips/Tlv320.h"
#include "CardSim/Chips/Tvp5147.h"
#include "CardSim/Chips/Adv7341.h"
#include "CardSim/Chips/Adv7343.h"
#include "CardSim/Chips/Adv7393.h"
#include "CardSim/Chips/Gv7600.h"
#include "CardSim/Chips/Gv7601.h"
#include "CardSim/Chips/Saa7105.h"
#include "CardSim/Chips/Saa7128.h"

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

// The SDI receivers on the chip SPI engine, reading the row's input.
template <class Model>
std::shared_ptr<void> BuildSdiReceiver(const ChipRow& row, const ChipWiring& wiring) {
  if (row.bus != ChipBus::ChipSpi || !wiring.attach_spi) return nullptr;
  auto chip = std::make_shared<Model>();
  wiring.attach_spi(chip.get());
  chip->SetSource(SourceOf(row, wiring));
  return chip;
}

std::shared_ptr<void> BuildAudioCodec34(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != AudioCodec34::kAddress) return nullptr;
  return Attached(std::make_shared<AudioCodec34>(wiring.clock), row, wiring);
}

const SignalSource* InputSource(InputKind kind, const ChipWiring& wiring) {
  return wiring.input ? wiring.input(kind) : nullptr;
}

// On a board that names its inputs the decoder also reads the S-video and component ones, as its
// front end says.
std::shared_ptr<void> BuildAdv7181(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != Adv7181::kAddress) return nullptr;
  auto chip = std::make_shared<Adv7181>(wiring.clock);
  chip->SetSource(SourceOf(row, wiring));
  if (wiring.input) {
    chip->SetSvideoSource(InputSource(InputKind::SVideo, wiring));
    chip->SetComponentSource(InputSource(InputKind::Component, wiring));
  }
  return Attached(chip, row, wiring);
}

std::shared_ptr<void> BuildGenlock1983(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != Genlock1983::kAddress) return nullptr;
  return Attached(std::make_shared<Genlock1983>(), row, wiring);
}

std::shared_ptr<void> BuildCs4265(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != Cs4265::kAddress) return nullptr;
  return Attached(std::make_shared<Cs4265>(wiring.clock), row, wiring);
}

// The analog decoders of the bridge cards, each reading its input's source.
template <class Model>
std::shared_ptr<void> BuildDecoder(std::shared_ptr<Model> chip, const ChipRow& row, const ChipWiring& wiring) {
  chip->SetSource(SourceOf(row, wiring));
  return Attached(chip, row, wiring);
}

std::shared_ptr<void> BuildSaa7114(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != Saa7114::kAddress) return nullptr;
  return BuildDecoder(std::make_shared<Saa7114>(), row, wiring);
}

std::shared_ptr<void> BuildSaa7113(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != Saa7113::kAddress) return nullptr;
  return BuildDecoder(std::make_shared<Saa7113>(), row, wiring);
}

std::shared_ptr<void> BuildTvp5147(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != Tvp5147::kAddress) return nullptr;
  return BuildDecoder(std::make_shared<Tvp5147>(wiring.clock), row, wiring);
}

// On a board that names its inputs the decoder also reads the S-video one, as its input select says.
std::shared_ptr<void> BuildAdv7180(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != 0x40 && row.address != 0x42) return nullptr;
  auto chip = std::make_shared<Adv7180>(row.address);
  if (wiring.input) chip->SetSvideoSource(InputSource(InputKind::SVideo, wiring));
  return BuildDecoder(chip, row, wiring);
}

std::shared_ptr<void> BuildSaa7128(const ChipRow& row, const ChipWiring& wiring) {
  // The strap puts it at 0x88 or 0x8C.
  if (row.address != 0x88 && row.address != 0x8C) return nullptr;
  return Attached(std::make_shared<Saa7128>(row.address), row, wiring);
}

std::shared_ptr<void> BuildSaa7105(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != Saa7105::kAddress) return nullptr;
  return Attached(std::make_shared<Saa7105>(), row, wiring);
}

std::shared_ptr<void> BuildAdv7343(const ChipRow& row, const ChipWiring& wiring) {
  // 0x54 on early boards, 0x56 on later ones.
  if (row.address != 0x54 && row.address != 0x56) return nullptr;
  return Attached(std::make_shared<Adv7343>(row.address), row, wiring);
}

std::shared_ptr<void> BuildAdv7341(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != Adv7341::kAddress) return nullptr;
  return Attached(std::make_shared<Adv7341>(), row, wiring);
}

std::shared_ptr<void> BuildAdv7393(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != Adv7393::kAddress) return nullptr;
  return Attached(std::make_shared<Adv7393>(), row, wiring);
}

std::shared_ptr<void> BuildGv7600(const ChipRow& row, const ChipWiring& wiring) {
  if (row.bus != ChipBus::ChipSpi || !wiring.attach_spi) return nullptr;
  auto chip = std::make_shared<Gv7600>();
  wiring.attach_spi(chip.get());
  return chip;
}

// The multi-format receivers read the row's input on their HDMI port and the board's graphics and
// component inputs; the ADV7842's decoder its composite and S-video inputs.
template <class Model>
std::shared_ptr<void> BuildAdvMultiReceiver(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != AdvMultiReceiver::kAddress) return nullptr;
  auto chip = std::make_shared<Model>(wiring.clock);
  chip->SetSource(SourceOf(row, wiring));
  chip->SetGraphicsSource(InputSource(InputKind::Vga, wiring));
  chip->SetComponentSource(InputSource(InputKind::Component, wiring));
  if constexpr (std::is_same_v<Model, Adv7842>) {
    chip->SetCompositeSource(InputSource(InputKind::Composite, wiring));
    chip->SetSvideoSource(InputSource(InputKind::SVideo, wiring));
  }
  return Attached(chip, row, wiring);
}

std::shared_ptr<void> BuildTlv320(const ChipRow& row, const ChipWiring& wiring) {
  if (row.address != Tlv320::kAddress) return nullptr;
  return Attached(std::make_shared<Tlv320>(), row, wiring);
}

struct Maker {
  ChipKind kind;
  std::shared_ptr<void> (*build)(const ChipRow& row, const ChipWiring& wiring);
};

// One row per chip model.
constexpr Maker kMakers[] = {
    {ChipKind::Adv7611, BuildAdv7611},
    {ChipKind::Adv7513, BuildAdv7513},
    {ChipKind::Gs2971, BuildSdiReceiver<Gs2971>},
    {ChipKind::AudioCodec34, BuildAudioCodec34},
    {ChipKind::Adv7181, BuildAdv7181},
    {ChipKind::Genlock1983, BuildGenlock1983},
    {ChipKind::Cs4265, BuildCs4265},
    {ChipKind::Saa7114, BuildSaa7114},
    {ChipKind::Saa7113, BuildSaa7113},
    {ChipKind::Tvp5147, BuildTvp5147},
    {ChipKind::Adv7180, BuildAdv7180},
    {ChipKind::Saa7128, BuildSaa7128},
    {ChipKind::Saa7105, BuildSaa7105},
    {ChipKind::Adv7343, BuildAdv7343},
    {ChipKind::Adv7341, BuildAdv7341},
    {ChipKind::Adv7393, BuildAdv7393},
    {ChipKind::Gv7600, BuildGv7600},
    {ChipKind::Adv7842, BuildAdvMultiReceiver<Adv7842>},
    {ChipKind::Adv7604, BuildAdvMultiReceiver<Adv7604>},
    {ChipKind::Tlv320, BuildTlv320},
    {ChipKind::Gv7601, BuildSdiReceiver<Gv7601>},
};

}  // namespace

std::shared_ptr<void> BuildChip(const ChipRow& row, const ChipWiring& wiring) {
  for (const Maker& m : kMakers)
    if (m.kind == row.kind) return m.build(row, wiring);
  return nullptr;
}

}  // namespace cardsim
