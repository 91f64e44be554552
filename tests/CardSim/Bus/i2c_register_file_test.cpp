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

}  // namespace
