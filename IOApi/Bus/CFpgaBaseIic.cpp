// CFpgaBase: the I2C master in register 0x60 (line interface and byte engine) and the bus select.
#include "IOApi/Bus/CFpgaBase.h"

namespace iosdk {

using namespace fpga_root;

// Strobe bit 3 (1, then 0) and wait, bounded, for the FPGA's latch-done bit 5.
uint32_t CFpgaBase::LatchIicLines() {
  // Without hardware the latch counts as done at once, so the line calls succeed without the
  // strobe and the wait.
  if (m_uiNoHardware) return 1;
  uint32_t word = 0;
  ReadRegister(kIic, &word);
  word |= 1u << kIicStrobeBit;
  WriteRegister(kIic, &word);
  // Clearing the strobe in the same word keeps the line bits unchanged across both writes, and
  // leaves the strobe low so that the next latch can raise it again.
  word &= ~(1u << kIicStrobeBit);
  WriteRegister(kIic, &word);
  for (uint32_t reads = 0; reads < kLatchWaitReads; reads++) {
    poll_pause();
    ReadRegister(kIic, &word);
    // The shift binds tighter than the mask: with done bit 5, a word of 0x20 gives 1.
    if (word >> kIicLatchDoneBit & 1u) return 1;
  }
  return 0;
}

// Plain read, one bit changed, write back, latch.
uint32_t CFpgaBase::iic_line_bit(uint32_t bit, uint32_t set) {
  uint32_t word = 0;
  ReadRegister(kIic, &word);
  if (set) {
    word |= 1u << bit;
  } else {
    word &= ~(1u << bit);
  }
  WriteRegister(kIic, &word);
  return LatchIicLines();
}

uint32_t CFpgaBase::SetIicDataRelease(uint32_t release) { return iic_line_bit(kIicDataReleaseBit, release != 0); }

uint32_t CFpgaBase::SetIicData(uint32_t level) {
  // The master must stop releasing the data line before its output level can count, so this is
  // latched as a separate step first.
  SetIicDataRelease(0);
  return iic_line_bit(kIicDataOutBit, level != 0);
}

uint32_t CFpgaBase::GetIicData(uint32_t* level) {
  // Releasing the line first lets the input bit show what the device drives instead of the
  // master's own level.
  SetIicDataRelease(1);
  uint32_t word = 0;
  ReadRegister(kIic, &word);
  *level = word >> kIicDataInBit & 1u;
  return LatchIicLines();
}

uint32_t CFpgaBase::SetIicClock(uint32_t level) { return iic_line_bit(kIicClockBit, level != 0); }

uint32_t CFpgaBase::IicStart(uint8_t address, uint32_t read) {
  // The command is built from zero, not read back, so it replaces the whole register. A read value
  // other than 0 or 1 returns 0 before anything is written.
  uint32_t command = static_cast<uint32_t>(address) << kIicByteShift;
  if (read == 1) {
    command |= kIicReadFlag;
  } else if (read == 0) {
    command &= ~kIicReadFlag;
  } else {
    return 0;
  }
  command |= kIicStartCommand;
  WriteRegister(kIic, &command);
  return WaitRegisterBit(kIic, kIicBusyBit, 0, kIicWaitReads);
}

uint32_t CFpgaBase::IicWriteByte(uint8_t /*address*/, uint8_t data) {
  // The acknowledge checked here belongs to the previous address or byte; this byte's own is left
  // to the next call.
  if (!WaitRegisterBit(kIic, kIicNotAckedBit, 0, kIicWaitReads)) return 0;
  uint32_t command = static_cast<uint32_t>(data) << kIicByteShift | kIicWriteCommand;
  WriteRegister(kIic, &command);
  return WaitRegisterBit(kIic, kIicBusyBit, 0, kIicWaitReads);
}

uint32_t CFpgaBase::IicWriteLastByte(uint8_t /*address*/, uint8_t* data) {
  if (!WaitRegisterBit(kIic, kIicNotAckedBit, 0, kIicWaitReads)) return 0;
  uint32_t command = static_cast<uint32_t>(*data) << kIicByteShift | kIicWriteLastCommand;
  WriteRegister(kIic, &command);
  // No later call checks the last byte's acknowledge, so it is tested here, once the engine is no
  // longer busy.
  if (!WaitRegisterBit(kIic, kIicBusyBit, 0, kIicWaitReads)) return 0;
  return WaitRegisterBit(kIic, kIicNotAckedBit, 0, kIicWaitReads);
}

uint32_t CFpgaBase::IicReadLastByte(uint8_t /*address*/) {
  uint32_t command = kIicReadLastCommand;
  WriteRegister(kIic, &command);
  return WaitRegisterBit(kIic, kIicBusyBit, 0, kIicWaitReads);
}

// Call this after IicReadLastByte, which runs the transfer but does not return the byte.
uint32_t CFpgaBase::IicGetReadByte(uint8_t* data) {
  uint32_t word = 0;
  ReadRegister(kIic, &word);
  *data = static_cast<uint8_t>(word >> kIicReceivedShift);
  return 1;
}

uint32_t CFpgaBase::SelectIicBus1() {
  set_control_bit(kIicBus1, 1);
  return 1;
}

uint32_t CFpgaBase::SelectIicBus0() {
  set_control_bit(kIicBus1, 0);
  return 1;
}

}  // namespace iosdk
