// A board chip on a card: its model, the bus it sits on, its address there and the capture channel
// whose signal source it reads. Catalogue rows list them (`CardConfig::chips`), the chip factory
// builds them and `Card::Chip<Model>()` finds them.
#pragma once

#include <cstdint>

namespace cardsim {

enum class ChipKind : uint8_t { Adv7611, Adv7513, Gs2971, AudioCodec34, Adv7842, Adv7604 };

// The card's I2C bus 0 or 1, or the A7 FPGA's chip SPI engine.
enum class ChipBus : uint8_t { I2c0, I2c1, ChipSpi };

struct ChipRow {
  static constexpr int kNoInput = -1;
  ChipKind kind;
  ChipBus bus;
  uint8_t address = 0;   // 8-bit I2C address; 0 on the chip SPI engine
  int input = kNoInput;  // capture channel whose signal source the chip reads
};

// The kind of each model class, for the typed lookup.
class Adv7611;
class Adv7513;
class Gs2971;
class AudioCodec34;
class Adv7842;
class Adv7604;
template <class Model>
struct ChipKindOf;
template <>
struct ChipKindOf<Adv7611> {
  static constexpr ChipKind kKind = ChipKind::Adv7611;
};
template <>
struct ChipKindOf<Adv7513> {
  static constexpr ChipKind kKind = ChipKind::Adv7513;
};
template <>
struct ChipKindOf<Gs2971> {
  static constexpr ChipKind kKind = ChipKind::Gs2971;
};
template <>
struct ChipKindOf<AudioCodec34> {
  static constexpr ChipKind kKind = ChipKind::AudioCodec34;
};
template <>
struct ChipKindOf<Adv7842> {
  static constexpr ChipKind kKind = ChipKind::Adv7842;
};
template <>
struct ChipKindOf<Adv7604> {
  static constexpr ChipKind kKind = ChipKind::Adv7604;
};

}  // namespace cardsim
