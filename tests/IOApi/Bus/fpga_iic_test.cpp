// The register-0x60 byte engine of the root map, driving the simulated card's I2C buses (the
// card's 24C16 on bus 0).
#include <gtest/gtest.h>

#include "CardSim/Bus/I2cBus.h"
#include "CardSim/Chips/Eeprom24c16.h"
#include "tests/IOApi/Bus/fpga_fixture.h"

namespace {

using fpgatest::FpgaTest;
using fpgatest::Trace;
using fpgatest::WrittenValues;
using Strings = std::vector<std::string>;
using Values = std::vector<uint32_t>;

// A device that acknowledges its address and refuses every data byte.
class RefusingDevice : public cardsim::I2cTarget {
 public:
  // Bit 0, the direction bit, is masked off, so 0x40 for writing and 0x41 for reading both match.
  bool OnAddress(uint8_t address) override { return (address & 0xFE) == 0x40; }
  bool OnWrite(uint8_t) override { return false; }
  uint8_t OnRead(bool) override { return 0; }
  void OnStop() override {}
};

// The two helpers chain the engine's single steps into whole transfers. A step that returns 0 ends
// the sequence there, so after a refused sub-address the value byte is not sent.
class FpgaIic : public FpgaTest {
 protected:
  // The byte accessor's register write: start, sub-address, value with stop.
  uint32_t WriteDeviceRegister(uint8_t device, uint8_t sub, uint8_t value) {
    if (!fpga_->IicStart(device, 0)) return 0;
    if (!fpga_->IicWriteByte(device, sub)) return 0;
    return fpga_->IicWriteLastByte(device, &value);
  }
  // Its register read: start, sub-address, repeated start for reading, last byte, fetch.
  uint32_t ReadDeviceRegister(uint8_t device, uint8_t sub, uint8_t* value) {
    if (!fpga_->IicStart(device, 0)) return 0;
    if (!fpga_->IicWriteByte(device, sub)) return 0;
    // The sub-address goes out in the write direction, and the device is then addressed again for
    // reading without a stop in between, so it keeps the position just set.
    if (!fpga_->IicStart(device, 1)) return 0;
    if (!fpga_->IicReadLastByte(device)) return 0;
    // The read step returns success alone; the byte itself is taken afterwards from register 0x60.
    return fpga_->IicGetReadByte(value);
  }
};

// Flag and address go in; `written` lists the words the start is expected to write, empty when it
// refuses.
struct StartCase {
  uint8_t address;
  uint32_t read;
  uint32_t result;
  Values written;
};

TEST_P(FpgaIic, StartBuildsTheAddressWordFromTheReadFlag) {
  // The flag replaces bit 0 of the address: 0xA0 with 1 is sent as 0xA1, 0xA1 with 0 as 0xA0. The
  // address byte sits in bits 8 to 15 above the command 0x91. A flag of 2 is refused before any
  // write.
  const StartCase cases[] = {
      {0xA0, 1, 1, {0xA191}},
      {0xA1, 0, 1, {0xA091}},
      {0xA0, 2, 0, {}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.read);
    // Drops the accesses that ended the previous case's transaction, which would otherwise count
    // as this case's writes.
    model_->ClearLog();
    EXPECT_EQ(fpga_->IicStart(c.address, c.read), c.result);
    EXPECT_EQ(WrittenValues(model_->Log()), c.written);
    fpga_->IicReadLastByte(c.address);  // end the transaction
  }
}

TEST_P(FpgaIic, WriteByteWaitsForTheAcknowledgeBit) {
  // Bit 15 stays set for two reads and is clear on the third, so the write is the fourth access,
  // index 3 of the trace.
  model_->ScriptReads(0x60, {0x8000, 0x8000, 0});
  EXPECT_EQ(fpga_->IicWriteByte(0xA0, 0x5A), 1u);
  EXPECT_EQ(Trace(model_->Log()).at(3), "w60");
  EXPECT_EQ(WrittenValues(model_->Log()), (Values{0x5A11}));

  // With bit 15 stuck the wait before the write runs out, so the data word must not reach the
  // register.
  model_->StickRegister(0x60, 0x8000);
  model_->ClearLog();
  EXPECT_EQ(fpga_->IicWriteByte(0xA0, 0x5A), 0u);
  EXPECT_TRUE(WrittenValues(model_->Log()).empty());
  EXPECT_EQ(model_->Log().size(), 1 + iosdk::CFpgaBase::kIicWaitReads);
  uint8_t data = 0x5A;
  EXPECT_EQ(fpga_->IicWriteLastByte(0xA0, &data), 0u);
  EXPECT_TRUE(WrittenValues(model_->Log()).empty());
}

TEST_P(FpgaIic, WriteLastByteToARefusingDeviceFails) {
  RefusingDevice device;
  card_->I2c().Attach(&device);
  EXPECT_EQ(fpga_->IicStart(0x40, 0), 1u);
  uint8_t data = 0x33;
  EXPECT_EQ(fpga_->IicWriteLastByte(0x40, &data), 0u);
  // The data word does go out before the refusal shows. Its command is 0x51 where a plain byte has
  // 0x11: bit 6 marks the last byte.
  EXPECT_EQ(WrittenValues(model_->Log()), (Values{0x4091, 0x3351}));
  // The device is a local object, so the bus has to let go of its address before the test returns.
  card_->I2c().Detach(&device);
}

TEST_P(FpgaIic, GetReadByteTakesBitsSixteenToTwentyThree) {
  model_->ScriptReads(0x60, {0x00C30000});
  uint8_t data = 0;
  EXPECT_EQ(fpga_->IicGetReadByte(&data), 1u);
  EXPECT_EQ(data, 0xC3);
}

TEST_P(FpgaIic, EngineWaitsLastAByteTime) {
  int64_t start = kernelsim::now();
  EXPECT_EQ(fpga_->IicStart(0xA0, 0), 1u);
  EXPECT_GE(MicrosecondsSince(start), 100);
  EXPECT_LT(MicrosecondsSince(start), 200);
  fpga_->IicReadLastByte(0xA0);
}

TEST_P(FpgaIic, WriteAndReadSequencesStoreAndFetchAnEepromByte) {
  EXPECT_EQ(WriteDeviceRegister(0xA0, 0x10, 0x5C), 1u);
  EXPECT_EQ(card_->Eeprom().Peek(0x010), 0x5C);
  EXPECT_EQ(WriteDeviceRegister(0xA4, 0x11, 0x7E), 0u) << "the 24C16 is in its write cycle";
  EXPECT_EQ(card_->Eeprom().Peek(0x211), 0xFF);
  // Lets the simulated write cycle run out; without it the next write would be refused like the
  // one above.
  kernelsim::advance_ms(10);
  // Bits 1 to 3 of the device address choose a 256-byte block: 0xA4 gives 2, so sub-address 0x11
  // lands at 2 * 256 + 0x11 = 0x211.
  EXPECT_EQ(WriteDeviceRegister(0xA4, 0x11, 0x7E), 1u) << "block 2 of the 24C16";
  kernelsim::advance_ms(10);
  EXPECT_EQ(card_->Eeprom().Peek(0x211), 0x7E);
  uint8_t value = 0;
  EXPECT_EQ(ReadDeviceRegister(0xA0, 0x10, &value), 1u);
  EXPECT_EQ(value, 0x5C);
  EXPECT_EQ(ReadDeviceRegister(0xA4, 0x11, &value), 1u);
  EXPECT_EQ(value, 0x7E);
}

TEST_P(FpgaIic, AfterSelectingBusOneTheEngineDrivesBusOne) {
  // The chip gets the simulated clock, so its write cycle follows the same time as the rest of the
  // test.
  cardsim::Eeprom24c16 second{[] { return kernelsim::now(); }};
  card_->I2c1().Attach(&second);
  EXPECT_EQ(fpga_->SelectIicBus1(), 1u);
  EXPECT_EQ(model_->SelectedIicBus(), 1u);
  EXPECT_EQ(model_->Peek(0x90), 1u << 19);
  EXPECT_EQ(WriteDeviceRegister(0xA0, 0x20, 0x99), 1u);
  EXPECT_EQ(second.Peek(0x20), 0x99);
  // The same device address exists on both buses, so the untouched byte on bus 0 proves that the
  // selection took effect.
  EXPECT_EQ(card_->Eeprom().Peek(0x20), 0xFF);
  EXPECT_EQ(fpga_->SelectIicBus0(), 1u);
  EXPECT_EQ(model_->SelectedIicBus(), 0u);
  kernelsim::advance_ms(10);
  EXPECT_EQ(WriteDeviceRegister(0xA0, 0x20, 0x42), 1u);
  EXPECT_EQ(card_->Eeprom().Peek(0x20), 0x42);
  EXPECT_EQ(second.Peek(0x20), 0x99);
  card_->I2c1().Detach(&second);
}

TEST_P(FpgaIic, AbsentDeviceLeavesTheAcknowledgeBitSet) {
  // The start succeeds even though nobody answers. The missing acknowledge is noticed by the wait
  // at the beginning of the next step.
  EXPECT_EQ(fpga_->IicStart(0xB0, 0), 1u);
  EXPECT_EQ(fpga_->IicWriteByte(0xB0, 0x00), 0u);
  uint8_t value = 1;
  EXPECT_EQ(ReadDeviceRegister(0xB0, 0, &value), 0u);
}

TEST_P(FpgaIic, WithoutHardwareEveryWaitSucceedsAtOnce) {
  fpga_->m_uiNoHardware = 1;
  uint8_t value = 0x77;
  EXPECT_EQ(WriteDeviceRegister(0xB0, 0, 1), 1u);
  EXPECT_EQ(ReadDeviceRegister(0xB0, 0, &value), 1u);
  // The fetch overwrites the 0x77 with zero, so a caller sees success together with a zero byte.
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(model_->Log().empty());
}

// googletest runs a TEST_P body only when its suite is instantiated with parameters, so a new
// fixture needs a line of this kind too.
FPGA_PATHS(FpgaIic);

}  // namespace
