// The register-file I2C device on a bus, driven byte by byte.
#include <gtest/gtest.h>

#include "CardSim/Bus/I2cBus.h"
#include "CardSim/Bus/I2cRegisterFile.h"

namespace {

using cardsim::I2cRegisterFile;
using Access = I2cRegisterFile::Access;

class RegisterFileDevice : public ::testing::Test {
 protected:
  void SetUp() override { bus_.Attach(&device_); }
  bool Write(uint8_t sub, std::vector<uint8_t> bytes) {
    bus_.Start();
    bool ok = bus_.WriteByte(0x40) && bus_.WriteByte(sub);
    for (uint8_t b : bytes) ok = bus_.WriteByte(b) && ok;
    bus_.Stop();
    return ok;
  }
  std::vector<uint8_t> Read(uint8_t sub, size_t n) {
    bus_.Start();
    bus_.WriteByte(0x40);
    bus_.WriteByte(sub);
    bus_.Start();
    bus_.WriteByte(0x41);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; i++) out.push_back(bus_.ReadByte(i + 1 < n));
    bus_.Stop();
    return out;
  }

  cardsim::I2cBus bus_;
  I2cRegisterFile device_{0x40};
};

TEST_F(RegisterFileDevice, AutoIncrementsAndWrapsAt256) {
  EXPECT_TRUE(Write(0xFE, {1, 2, 3}));
  EXPECT_EQ(device_.Peek(0xFE), 1);
  EXPECT_EQ(device_.Peek(0xFF), 2);
  EXPECT_EQ(device_.Peek(0x00), 3);
  EXPECT_EQ(Read(0xFF, 2), (std::vector<uint8_t>{2, 3}));
  EXPECT_EQ(device_.Log(), (std::vector<Access>{{true, 0xFE, 1}, {true, 0xFF, 2}, {true, 0x00, 3},
                                                {false, 0xFF, 2}, {false, 0x00, 3}}));
  EXPECT_EQ(device_.Stops(), 2u);
}

TEST_F(RegisterFileDevice, AnswersOnlyItsOwnAddress) {
  bus_.Start();
  EXPECT_FALSE(bus_.WriteByte(0x42));
  bus_.Stop();
  EXPECT_EQ(bus_.AddressNacks(), 1u);
}

TEST_F(RegisterFileDevice, NakFaultsCountTransactionsAndBytes) {
  device_.NakAddressAfter(1);
  EXPECT_TRUE(Write(0x10, {5}));
  EXPECT_FALSE(Write(0x10, {6}));
  EXPECT_EQ(device_.Peek(0x10), 5);
  device_.NakAddressAfter(I2cRegisterFile::kForever);
  device_.NakDataAfter(2);  // the sub-address and one data byte
  EXPECT_FALSE(Write(0x20, {7, 8}));
  EXPECT_EQ(device_.Peek(0x20), 7);
  EXPECT_EQ(device_.Peek(0x21), 0);
}


// A chip of two maps: map 1 answers where map 0's register 0x10 places it.
class TwoMapChip : public I2cRegisterFile {
 public:
  TwoMapChip() : I2cRegisterFile(0x40, 2) {}
  std::vector<Access> hooked;

 protected:
  int MapAt(uint8_t address) const override {
    if (address == Address()) return 0;
    return Peek(0, 0x10) != 0 && address == (Peek(0, 0x10) & 0xFE) ? 1 : -1;
  }
  void RegisterWritten(int map, uint8_t reg, uint8_t value) override { hooked.push_back({true, reg, value, map}); }
  uint8_t RegisterRead(int map, uint8_t reg) override { return map == 1 ? static_cast<uint8_t>(~Peek(1, reg)) : Peek(0, reg); }
};

TEST(RegisterFileMaps, PlacedMapsKeepTheirOwnRegistersAndFaults) {
  cardsim::I2cBus bus;
  TwoMapChip chip;
  bus.Attach(&chip);
  auto write = [&](uint8_t address, uint8_t reg, uint8_t value) {
    bus.Start();
    bool ok = bus.WriteByte(address) && bus.WriteByte(reg) && bus.WriteByte(value);
    bus.Stop();
    return ok;
  };
  auto read = [&](uint8_t address, uint8_t reg) {
    bus.Start();
    bus.WriteByte(address);
    bus.WriteByte(reg);
    bus.Start();
    bus.WriteByte(address | 1);
    const uint8_t v = bus.ReadByte(false);
    bus.Stop();
    return v;
  };
  EXPECT_FALSE(write(0x60, 0x01, 0xAA));  // not placed yet
  EXPECT_TRUE(write(0x40, 0x10, 0x60));
  EXPECT_TRUE(write(0x60, 0x01, 0xAA));
  EXPECT_EQ(chip.Peek(1, 0x01), 0xAA);
  EXPECT_EQ(chip.Peek(0, 0x01), 0x00);
  EXPECT_EQ(read(0x60, 0x01), 0x55);  // the model's answer
  EXPECT_EQ(chip.hooked, (std::vector<Access>{{true, 0x10, 0x60, 0}, {true, 0x01, 0xAA, 1}}));
  EXPECT_EQ(chip.Log().back(), (Access{false, 0x01, 0x55, 1}));
  chip.NakAddressAfter(0);
  EXPECT_FALSE(write(0x60, 0x01, 0x00));
  EXPECT_EQ(chip.Peek(1, 0x01), 0xAA);
}

}  // namespace
