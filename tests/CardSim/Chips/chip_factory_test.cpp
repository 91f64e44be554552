// The chip factory's table: a row builds its model on the row's bus, at the row's address, reading
// the row's input; a row the card cannot carry builds nothing.
#include "CardSim/Chips/ChipFactory.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "CardSim/Chips/Adv7180.h"
#include "CardSim/Chips/Adv7181.h"
#include "CardSim/Chips/Adv7513.h"
#include "CardSim/Chips/Adv7604.h"
#include "CardSim/Chips/Adv7611.h"
#include "CardSim/Chips/Adv7842.h"
#include "CardSim/Chips/AudioCodec34.h"
#include "CardSim/Chips/Gs2971.h"
#include "CardSim/Chips/Gv7601.h"
#include "CardSim/Chips/Saa7113.h"
#include "CardSim/Chips/Saa7114.h"
#include "CardSim/Chips/Tvp5147.h"
#include "CardSim/Chips/Gv7600.h"

namespace cardsim {
namespace {

// Whether a target on the bus acknowledges the (8-bit, write) address.
bool Answers(I2cBus& bus, uint8_t address) {
  // The Stop goes out whether or not the byte was acknowledged, so the bus is idle again for the
  // next probe. Only the address byte is sent, so no register is named or written.
  bus.Start();
  const bool ack = bus.WriteByte(address);
  bus.Stop();
  return ack;
}

// The wiring hands out pointers to these members and its lambdas capture this, so a board must
// stay where it is and outlive the model built on it. Both tests declare the board before the
// model, so the model is destroyed first.
struct Board {
  I2cBus bus[2];
  SpiRegisterChip* spi = nullptr;
  SignalSource sources[2];
  ChipWiring Wiring(bool spi_engine) {
    ChipWiring w;
    w.i2c[0] = &bus[0];
    w.i2c[1] = &bus[1];
    // Leaving attach_spi unset is how a card without the engine is expressed. When it is set, the
    // callback records the chip in spi, which the test later compares with the model.
    if (spi_engine) w.attach_spi = [this](SpiRegisterChip* chip) { spi = chip; };
    // The channel indexes a two-element array without a range check, so a row may only name input
    // 0 or 1.
    w.source = [this](uint32_t channel) { return &sources[channel]; };
    return w;
  }
};

// One table row: what to build, on what card, and whether BuildChip is expected to return a model.
// The name appears only in failure messages.
struct Case {
  const char* name;
  ChipRow row;
  bool spi_engine;
  bool built;
};

// Rows come as kind, bus, address, input; values left off the end take ChipRow's defaults.
// Refusals are covered for three reasons: an address the chip does not use, the wrong sort of bus,
// and a missing SPI engine. Some share an address with a row that builds: 0x72 is refused for
// Adv7611 but accepted for Adv7513, so the decision has to depend on the kind as well as the
// address.
const Case kCases[] = {
    {"receiver at 0x98 reading channel 1", {ChipKind::Adv7611, ChipBus::I2c0, 0x98, 1}, true, true},
    {"receiver on the odd strap", {ChipKind::Adv7611, ChipBus::I2c1, 0x9A, 0}, true, true},
    {"receiver where it never answers", {ChipKind::Adv7611, ChipBus::I2c0, 0x72}, true, false},
    {"transmitter on bus 1", {ChipKind::Adv7513, ChipBus::I2c1, 0x72}, true, true},
    {"transmitter at another address", {ChipKind::Adv7513, ChipBus::I2c0, 0x74}, true, false},
    {"codec at 0x34", {ChipKind::AudioCodec34, ChipBus::I2c0, 0x34}, true, true},
    {"codec on the SPI engine", {ChipKind::AudioCodec34, ChipBus::ChipSpi, 0x34}, true, false},
    {"SDI receiver on the SPI engine", {ChipKind::Gs2971, ChipBus::ChipSpi, 0, 0}, true, true},
    {"SDI receiver on a card without the engine", {ChipKind::Gs2971, ChipBus::ChipSpi, 0, 0}, false, false},
    {"SDI receiver on an I2C bus", {ChipKind::Gs2971, ChipBus::I2c0, 0x20}, true, false},
    {"GV7601 on the SPI engine reading channel 1", {ChipKind::Gv7601, ChipBus::ChipSpi, 0, 1}, true, true},
    {"GV7601 on an I2C bus", {ChipKind::Gv7601, ChipBus::I2c0, 0x20}, true, false},
    {"analog decoder at 0x42 reading channel 1", {ChipKind::Adv7181, ChipBus::I2c0, 0x42, 1}, false, true},
    {"analog decoder at another address", {ChipKind::Adv7181, ChipBus::I2c0, 0x40, 0}, false, false},
    {"genlock clock at 0xCE", {ChipKind::Genlock1983, ChipBus::I2c0, 0xCE}, false, true},
    {"genlock clock at another address", {ChipKind::Genlock1983, ChipBus::I2c0, 0xCC}, false, false},
    {"CS4265 codec on bus 1", {ChipKind::Cs4265, ChipBus::I2c1, 0x9C}, false, true},
    {"CS4265 codec on the SPI engine", {ChipKind::Cs4265, ChipBus::ChipSpi, 0x9C}, true, false},
    {"SAA7114 at 0x42", {ChipKind::Saa7114, ChipBus::I2c0, 0x42, 0}, false, true},
    {"SAA7113 at 0x48", {ChipKind::Saa7113, ChipBus::I2c0, 0x48, 1}, false, true},
    {"SAA7113 at the SAA7114's address", {ChipKind::Saa7113, ChipBus::I2c0, 0x42, 1}, false, false},
    {"TVP5147 at 0xB8", {ChipKind::Tvp5147, ChipBus::I2c0, 0xB8}, false, true},
    {"ADV7180 at 0x40", {ChipKind::Adv7180, ChipBus::I2c0, 0x40, 0}, false, true},
    {"ADV7180 at 0x42 on bus 1", {ChipKind::Adv7180, ChipBus::I2c1, 0x42, 1}, false, true},
    {"ADV7180 at 0x44", {ChipKind::Adv7180, ChipBus::I2c0, 0x44}, false, false},
    {"SAA7128 at 0x88", {ChipKind::Saa7128, ChipBus::I2c0, 0x88}, true, true},
    {"SAA7128 on the second strap", {ChipKind::Saa7128, ChipBus::I2c1, 0x8C}, true, true},
    {"SAA7128 where it never answers", {ChipKind::Saa7128, ChipBus::I2c0, 0x8A}, true, false},
    {"SAA7105 at 0x88", {ChipKind::Saa7105, ChipBus::I2c0, 0x88}, true, true},
    {"SAA7105 at 0x8C", {ChipKind::Saa7105, ChipBus::I2c0, 0x8C}, true, false},
    {"ADV7343 at 0x54", {ChipKind::Adv7343, ChipBus::I2c0, 0x54}, true, true},
    {"ADV7343 at 0x56", {ChipKind::Adv7343, ChipBus::I2c1, 0x56}, true, true},
    {"ADV7343 at 0x58", {ChipKind::Adv7343, ChipBus::I2c0, 0x58}, true, false},
    {"ADV7341 at 0x56", {ChipKind::Adv7341, ChipBus::I2c0, 0x56}, true, true},
    {"ADV7341 at 0x54", {ChipKind::Adv7341, ChipBus::I2c0, 0x54}, true, false},
    {"ADV7393 at 0x56", {ChipKind::Adv7393, ChipBus::I2c1, 0x56}, true, true},
    {"ADV7393 at 0x54", {ChipKind::Adv7393, ChipBus::I2c0, 0x54}, true, false},
    {"SDI transmitter on the SPI engine", {ChipKind::Gv7600, ChipBus::ChipSpi}, true, true},
    {"SDI transmitter on a card without the engine", {ChipKind::Gv7600, ChipBus::ChipSpi}, false, false},
    {"multi-format receiver at 0x40 reading channel 1", {ChipKind::Adv7842, ChipBus::I2c0, 0x40, 1}, true, true},
    {"multi-format receiver at another address", {ChipKind::Adv7842, ChipBus::I2c0, 0x98, 0}, true, false},
    {"HDMI/analog receiver on bus 1", {ChipKind::Adv7604, ChipBus::I2c1, 0x40, 0}, true, true},
    {"HDMI/analog receiver on the SPI engine", {ChipKind::Adv7604, ChipBus::ChipSpi, 0x40, 0}, true, false},
};

TEST(ChipFactory, RowsBuildTheirModelOnTheirBus) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new board for each row keeps a chip attached by an earlier row from answering the probes
    // of this one.
    Board board;
    // The pointer is type-erased, so the row's kind is the only clue to the concrete type, and
    // each cast below has to match it.
    std::shared_ptr<void> model = BuildChip(c.row, board.Wiring(c.spi_engine));
    // An ASSERT, because the code below dereferences the model. A mismatch leaves the test
    // function, so the rows after it are not run.
    ASSERT_EQ(model != nullptr, c.built);
    // SPI rows also get 0 here, but the index is used only under the check for an I2C bus at the
    // end of the loop.
    const int bus = c.row.bus == ChipBus::I2c1 ? 1 : 0;
    if (!c.built) {
      // A refusal must also leave nothing behind: neither bus may acknowledge the address and no
      // chip may have reached the SPI callback.
      EXPECT_FALSE(Answers(board.bus[0], c.row.address) || Answers(board.bus[1], c.row.address));
      EXPECT_EQ(board.spi, nullptr);
      continue;
    }
    // kNoInput is a marker and not an index, so it is turned into a null pointer before the array
    // is touched. A row with input 1 expects exactly &board.sources[1], so a model reading the
    // other channel fails.
    const SignalSource* input = c.row.input == ChipRow::kNoInput ? nullptr : &board.sources[c.row.input];
    // There is no default label, so compilers that warn about unhandled enumerators will point
    // here when a ChipKind is added.
    switch (c.row.kind) {
      case ChipKind::Adv7611:
        EXPECT_EQ(static_cast<Adv7611*>(model.get())->IoAddress(), c.row.address);
        EXPECT_EQ(static_cast<Adv7611*>(model.get())->Source(), input);
        break;
      case ChipKind::Gv7601:
        // SPI chips have no bus address to probe, so identity is checked instead: the chip given
        // to the callback must be the very object BuildChip returned.
        EXPECT_EQ(board.spi, static_cast<Gv7601*>(model.get()));
        EXPECT_EQ(static_cast<Gv7601*>(model.get())->Source(), input);
        break;
      case ChipKind::Gs2971:
        EXPECT_EQ(board.spi, static_cast<Gs2971*>(model.get()));
        EXPECT_EQ(static_cast<Gs2971*>(model.get())->Source(), input);
        break;
      case ChipKind::Adv7181:
        EXPECT_EQ(static_cast<Adv7181*>(model.get())->Source(), input);
        break;
      case ChipKind::Saa7114:
      case ChipKind::Saa7113:
        // Both kinds are read through the Saa7114 type, so the pointer held for a Saa7113 row must
        // be usable as a Saa7114.
        EXPECT_EQ(static_cast<Saa7114*>(model.get())->Source(), input);
        break;
      case ChipKind::Tvp5147:
        EXPECT_EQ(static_cast<Tvp5147*>(model.get())->Source(), input);
        break;
      case ChipKind::Adv7180:
        EXPECT_EQ(static_cast<Adv7180*>(model.get())->Source(), input);
        // This kind builds at both 0x40 and 0x42, so the model must report the address of its own
        // row.
        EXPECT_EQ(static_cast<Adv7180*>(model.get())->Address(), c.row.address);
        break;
      case ChipKind::Gv7600:
        EXPECT_EQ(board.spi, static_cast<Gv7600*>(model.get()));
        break;
      case ChipKind::Adv7842:
        EXPECT_EQ(static_cast<Adv7842*>(model.get())->Source(), input);
        break;
      case ChipKind::Adv7604:
        EXPECT_EQ(static_cast<Adv7604*>(model.get())->Source(), input);
        break;
      // For these kinds nothing is asked of the model itself; the bus probes below are their whole
      // check.
      case ChipKind::Adv7513:
      case ChipKind::AudioCodec34:
      case ChipKind::Genlock1983:
      case ChipKind::Cs4265:
      case ChipKind::Saa7128:
      case ChipKind::Saa7105:
      case ChipKind::Adv7343:
      case ChipKind::Adv7341:
      case ChipKind::Adv7393:
        break;
    }
    if (c.row.bus != ChipBus::ChipSpi) {
      EXPECT_TRUE(Answers(board.bus[bus], c.row.address));
      // The other bus must stay silent. For the row at 0x9A on I2c1, bus 1 acknowledges and bus 0
      // does not, which catches a model attached to the wrong bus or to both.
      EXPECT_FALSE(Answers(board.bus[1 - bus], c.row.address));
    }
  }
}

// ---- the analog decoders' front ends

void WriteRegister(I2cBus& bus, uint8_t address, uint8_t reg, uint8_t value) {
  // Address, register and value travel in one transaction. The acknowledgements are ignored, so a
  // write that nobody takes shows up only in a later reading.
  bus.Start();
  bus.WriteByte(address);
  bus.WriteByte(reg);
  bus.WriteByte(value);
  bus.Stop();
}

uint8_t ReadRegister(I2cBus& bus, uint8_t address, uint8_t reg) {
  bus.Start();
  bus.WriteByte(address);
  bus.WriteByte(reg);
  // A second Start without a Stop between turns the transfer round while keeping the register just
  // selected. The address goes out again with bit 0 set for reading, so 0x42 becomes 0x43.
  bus.Start();
  bus.WriteByte(static_cast<uint8_t>(address | 1));
  const uint8_t value = bus.ReadByte(false);
  bus.Stop();
  return value;
}

// A board naming its composite (NTSC), S-video (PAL) and component (1080i50) inputs; the row's
// input is the composite one.
struct AnalogBoard : Board {
  // The three inputs carry different modes, so a measured standard or line count tells which one
  // the decoder is looking at.
  SignalSource svideo, component;
  AnalogBoard() {
    sources[0].SetMode(0u);
    svideo.SetMode(1u);
    component.SetMode(31u);
  }
  // This hides Board::Wiring and its flag means something else: named inputs, not the SPI engine,
  // which is always left out here. The base method is not virtual, so a call through a Board
  // reference would get the other meaning.
  ChipWiring Wiring(bool named_inputs) {
    ChipWiring w = Board::Wiring(false);
    // With input unset, the model has only the row's own source to read, which is why the rows
    // naming no inputs expect Composite even after selecting S-video.
    if (named_inputs)
      w.input = [this](InputKind kind) -> const SignalSource* {
        return kind == InputKind::Composite ? &sources[0]
               : kind == InputKind::SVideo  ? &svideo
               : kind == InputKind::Component ? &component
                                              : nullptr;
      };
    return w;
  }
};

// The input a case expects to be measured; None stands for a selection with no signal behind it,
// which reads as zero.
enum class Front { Composite, Svideo, Component, None };

struct FrontCase {
  const char* name;
  ChipKind kind;
  bool named_inputs;  // false: a board that names no inputs (one source on every input)
  // Register and value pairs, sent in this order. The same register may appear twice, which lets a
  // case switch from one front end to another.
  std::vector<std::pair<uint8_t, uint8_t>> writes;
  Front measured;
};

// In the 7181 rows, each write to 0xC4 has bit 7 set, and the routing then outranks the input
// select: in "S-video table after composite" register 0x00 stays at 0x00, yet S-video is expected.
// Rows that write only 0x00 show the input select deciding alone.
const FrontCase kFrontCases[] = {
    // ADV7180: the input select, 0x00 bits 0-3.
    {"7180 composite C", ChipKind::Adv7180, true, {{0x00, 0x04}}, Front::Composite},
    {"7180 composite A", ChipKind::Adv7180, true, {{0x00, 0x01}}, Front::Composite},
    {"7180 S-video 1", ChipKind::Adv7180, true, {{0x00, 0x06}}, Front::Svideo},
    {"7180 S-video 0", ChipKind::Adv7180, true, {{0x00, 0x08}}, Front::Svideo},
    {"7180 S-video then composite", ChipKind::Adv7180, true, {{0x00, 0x06}, {0x00, 0x04}}, Front::Composite},
    {"7180 component, not wired", ChipKind::Adv7180, true, {{0x00, 0x09}}, Front::None},
    {"7180 S-video on a board naming no inputs", ChipKind::Adv7180, false, {{0x00, 0x06}}, Front::Composite},
    // ADV7181: the converters manual muxing routes, else the input select.
    {"7181 composite table", ChipKind::Adv7181, true, {{0x00, 0x00}, {0xC3, 0x01}, {0xC4, 0x80}}, Front::Composite},
    {"7181 S-video table after composite", ChipKind::Adv7181, true,
     {{0x00, 0x00}, {0xC3, 0x01}, {0xC4, 0x80}, {0xC3, 0xC2}, {0xC4, 0x80}}, Front::Svideo},
    {"7181 component table", ChipKind::Adv7181, true, {{0x00, 0x09}, {0xC3, 0x46}, {0xC4, 0xB5}}, Front::Component},
    {"7181 component, converters rerouted", ChipKind::Adv7181, true, {{0xC3, 0xC1}, {0xC4, 0xB2}}, Front::Component},
    {"7181 composite table after component", ChipKind::Adv7181, true,
     {{0x00, 0x09}, {0xC3, 0x46}, {0xC4, 0xB5}, {0x00, 0x00}, {0xC3, 0x01}, {0xC4, 0x80}}, Front::Composite},
    {"7181 input select S-video", ChipKind::Adv7181, true, {{0x00, 0x06}}, Front::Svideo},
    {"7181 input select component", ChipKind::Adv7181, true, {{0x00, 0x09}}, Front::Component},
    {"7181 input select composite", ChipKind::Adv7181, true, {{0x00, 0x05}}, Front::Composite},
    {"7181 S-video on a board naming no inputs", ChipKind::Adv7181, false, {{0xC3, 0xC2}, {0xC4, 0x80}},
     Front::Composite},
};

// The decoders measure the board input their front end takes: the ADV7180 the standard (NTSC, PAL),
// the ADV7181 the lines per field (262, 312, 562).
TEST(ChipFactory, AnalogDecodersMeasureTheInputTheirFrontEndTakes) {
  for (const FrontCase& c : kFrontCases) {
    SCOPED_TRACE(c.name);
    AnalogBoard board;
    // An address both decoder kinds accept, so one row shape serves the whole table.
    const uint8_t address = 0x42;
    std::shared_ptr<void> model = BuildChip({c.kind, ChipBus::I2c0, address, 0}, board.Wiring(c.named_inputs));
    ASSERT_NE(model, nullptr);
    I2cBus& bus = board.bus[0];
    for (const auto& [reg, value] : c.writes) WriteRegister(bus, address, reg, value);
    WriteRegister(bus, address, 0x86, 0x08);  // the standard identification on
    if (c.kind == ChipKind::Adv7180) {
      const uint8_t status = ReadRegister(bus, address, 0x10);
      // Bit 0 is set whenever a signal is expected, and bits 4 to 6 tell the standards apart: 0
      // for the NTSC composite input, 4 for the PAL S-video input.
      const uint8_t expected = c.measured == Front::None      ? 0x00
                               : c.measured == Front::Svideo  ? 0x41
                               : c.measured == Front::Composite ? 0x01
                                                                : 0x71;
      EXPECT_EQ(status, expected);
    } else {
      // The count is eleven bits wide: the low three bits of 0xB3 above the eight of 0xB4. For 312
      // (0x138) they hold 1 and 0x38. Each read is a complete transaction, so it does not matter
      // which operand is evaluated first.
      const uint32_t lines = (ReadRegister(bus, address, 0xB3) & 0x07) << 8 | ReadRegister(bus, address, 0xB4);
      const uint32_t expected = c.measured == Front::None      ? 0
                                : c.measured == Front::Svideo  ? 312
                                : c.measured == Front::Composite ? 262
                                                                 : 562;
      EXPECT_EQ(lines, expected);
    }
  }
}

}  // namespace
}  // namespace cardsim
