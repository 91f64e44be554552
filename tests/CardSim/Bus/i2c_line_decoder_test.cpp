// The line decoder on its own: SDA/SCL levels in, bus traffic and its log out.
#include <gtest/gtest.h>

#include "CardSim/Bus/I2cLineDecoder.h"
#include "CardSim/Bus/I2cRegisterFile.h"

namespace {

using cardsim::I2cLineDecoder;
using Byte = I2cLineDecoder::Byte;

class LineDecoder : public ::testing::Test {
 protected:
  void SetUp() override { bus_.Attach(&device_); }
  void Set(bool sda, bool scl) {
    sda_ = sda;
    scl_ = scl;
    decoder_.Lines(sda_, scl_);
  }
  void Start() {
    Set(true, true);
    Set(false, true);
    Set(false, false);
  }
  void Stop() {
    Set(false, false);
    Set(false, true);
    Set(true, true);
  }
  void Bit(bool b) {
    Set(b, false);
    Set(b, true);
    Set(b, false);
  }
  // Eight bits and the acknowledge clock; true when SDA read low on it.
  bool Send(uint8_t byte) {
    for (int i = 7; i >= 0; i--) Bit(byte >> i & 1);
    Set(true, false);
    Set(true, true);
    const bool acked = !(sda_ && decoder_.DeviceSda());
    Set(true, false);
    return acked;
  }
  uint8_t Receive(bool ack) {
    uint8_t byte = 0;
    Set(true, false);
    for (int i = 0; i < 8; i++) {
      Set(true, true);
      byte = static_cast<uint8_t>(byte << 1 | (decoder_.DeviceSda() ? 1 : 0));
      Set(true, false);
    }
    Bit(!ack);
    return byte;
  }

  cardsim::I2cBus bus_;
  cardsim::I2cRegisterFile device_{0x40};
  I2cLineDecoder decoder_{[this] { return &bus_; }};
  bool sda_ = true;
  bool scl_ = true;
};

TEST_F(LineDecoder, DecodesAWriteAndARegisterRead) {
  Start();
  EXPECT_TRUE(Send(0x40));
  EXPECT_TRUE(Send(0x07));
  EXPECT_TRUE(Send(0xA5));
  Stop();
  EXPECT_EQ(device_.Peek(7), 0xA5);
  Start();
  Send(0x40);
  Send(0x07);
  Start();
  Send(0x41);
  EXPECT_EQ(Receive(false), 0xA5);
  Stop();
  ASSERT_EQ(decoder_.Transactions().size(), 2u);
  const auto& read = decoder_.Transactions()[1];
  EXPECT_EQ(read.starts, 2u);
  EXPECT_TRUE(read.stopped);
  EXPECT_EQ(read.bytes, (std::vector<Byte>{{0x40, false, true}, {0x07, false, true}, {0x41, false, true},
                                            {0xA5, true, false}}));
  EXPECT_EQ(decoder_.Errors(), std::vector<std::string>{});
}

TEST_F(LineDecoder, ReportsProtocolErrors) {
  Set(true, false);
  Set(true, true);  // a clock on the idle bus: no error
  Stop();           // a stop with no transaction
  Start();
  Bit(true);
  Bit(false);
  Stop();  // inside a byte
  EXPECT_EQ(decoder_.Errors(), (std::vector<std::string>{"stop without start", "stop inside a byte"}));
}

}  // namespace
