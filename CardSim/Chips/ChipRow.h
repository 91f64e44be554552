// A board chip on a card: its model, the bus it sits on, its address there and the capture channel
// whose signal source it reads. Catalogue rows list them (`CardConfig::chips`), the chip factory
// builds them and `Card::Chip<Model>()` finds them.
#pragma once

#include <cstdint>

namespace cardsim {

enum class ChipKind : uint8_t {
  Adv7611, Adv7513, Gs2971, AudioCodec34,
  Adv7181, Genlock1983, Cs4265, Saa7114, Saa7113, Tvp5147, Adv7180,
  Saa7128, Saa7105, Adv7343, Adv7341, Adv7393, Gv7600,
  Adv7842, Adv7604, Tlv320, Gv7601,
};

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
class Adv7181;
class Genlock1983;
class Cs4265;
class Saa7114;
class Saa7113;
class Tvp5147;
class Adv7180;
class Saa7128;
class Saa7105;
class Adv7343;
class Adv7341;
class Adv7393;
class Gv7600;
class Adv7842;
class Adv7604;
class Tlv320;
class Gv7601;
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
struct ChipKindOf<Adv7181> {
  static constexpr ChipKind kKind = ChipKind::Adv7181;
};
template <>
struct ChipKindOf<Genlock1983> {
  static constexpr ChipKind kKind = ChipKind::Genlock1983;
};
template <>
struct ChipKindOf<Cs4265> {
  static constexpr ChipKind kKind = ChipKind::Cs4265;
};
template <>
struct ChipKindOf<Saa7114> {
  static constexpr ChipKind kKind = ChipKind::Saa7114;
};
template <>
struct ChipKindOf<Saa7113> {
  static constexpr ChipKind kKind = ChipKind::Saa7113;
};
template <>
struct ChipKindOf<Tvp5147> {
  static constexpr ChipKind kKind = ChipKind::Tvp5147;
};
template <>
struct ChipKindOf<Adv7180> {
  static constexpr ChipKind kKind = ChipKind::Adv7180;
};
template <>
struct ChipKindOf<Saa7128> {
  static constexpr ChipKind kKind = ChipKind::Saa7128;
};
template <>
struct ChipKindOf<Saa7105> {
  static constexpr ChipKind kKind = ChipKind::Saa7105;
};
template <>
struct ChipKindOf<Adv7343> {
  static constexpr ChipKind kKind = ChipKind::Adv7343;
};
template <>
struct ChipKindOf<Adv7341> {
  static constexpr ChipKind kKind = ChipKind::Adv7341;
};
template <>
struct ChipKindOf<Adv7393> {
  static constexpr ChipKind kKind = ChipKind::Adv7393;
};
template <>
struct ChipKindOf<Gv7600> {
  static constexpr ChipKind kKind = ChipKind::Gv7600;
};
template <>
struct ChipKindOf<Adv7842> {
  static constexpr ChipKind kKind = ChipKind::Adv7842;
};
template <>
struct ChipKindOf<Adv7604> {
  static constexpr ChipKind kKind = ChipKind::Adv7604;
};
template <>
struct ChipKindOf<Tlv320> {
  static constexpr ChipKind kKind = ChipKind::Tlv320;
};
template <>
struct ChipKindOf<Gv7601> {
  static constexpr ChipKind kKind = ChipKind::Gv7601;
};

}  // namespace cardsim
