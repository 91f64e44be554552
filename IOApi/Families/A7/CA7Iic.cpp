/*
 * Carries out I2C transfers through a set of FPGA registers, one data unit per transaction. Write,
 * Read and ReadEx take m_Lock and step through consecutive sub-addresses; the one-unit helpers
 * below them take no lock themselves. A transaction waits until its control bit is clear, stores a
 * command word, sets the control bit and waits for the same bit number in the status register. The
 * waits share one time-out counter, so an engine that keeps timing out is soon refused without
 * further polling.
 */
#include "IOApi/Bus/CA7Iic.h"

#include "Runtime/runtime.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {

// Positions in m_Registers, not register addresses; an array given to SetRegisterSet must follow
// this order.
constexpr uint32_t kControl = 0;
constexpr uint32_t kStatus = 1;
constexpr uint32_t kWriteCommand = 2;
constexpr uint32_t kReadCommand = 3;
// The same bit number serves in both registers: in control it requests the transfer, in status it
// is awaited as completion.
constexpr uint32_t kReadBit = 0;
constexpr uint32_t kWriteBit = 1;

}  // namespace

// The register numbers are copied here, so a later change to the address map is not picked up;
// without an FPGA object they stay 0.
CA7Iic::CA7Iic(CA7Fpga* fpga) : m_pFpga(fpga) {
  ClearRegisterSet();
  if (m_pFpga) {
    for (uint32_t i = 0; i < kRegisters; i++) m_Registers[i] = m_pFpga->m_FpgaAddressMap[fpga_addr::kIicRegister1 + i];
  }
}

CA7Iic::~CA7Iic() {}

// A null pointer leaves the present set in force. Zeroing the time-out count also lets waits run
// again after repeated time-outs had blocked them.
uint32_t CA7Iic::SetRegisterSet(const uint32_t* registers) {
  if (!registers) return 0;
  for (uint32_t i = 0; i < kRegisters; i++) m_Registers[i] = registers[i];
  m_iTimeoutCount = 0;
  return 1;
}

uint32_t CA7Iic::ClearRegisterSet() {
  for (uint32_t& r : m_Registers) r = 0;
  return 1;
}

// Returns 1 once the bit has the wanted value. The loop tests it only after its own re-read, so
// the first read never ends the wait, even when the bit already matches.
uint32_t CA7Iic::WaitRegBit(uint32_t reg, uint32_t bit, uint32_t value, uint32_t timeoutMs) {
  uint32_t word = 0;
  m_pFpga->ReadRegister(reg, &word);
  auto current = [&] { return (word >> (bit & 31)) & 1u; };
  // At this limit no wait can reach the reset at the end of the function, so the refusal lasts
  // until SetRegisterSet zeroes the count.
  if (m_iTimeoutCount >= kDeadAfterTimeouts) return 0;
  const DWORD start = GetTickCount();
  uint32_t polls = 0;
  uint32_t all_ones = 0;
  do {
    // A gone card answers nothing and its reads let no time pass: the wait ends at once.
    if (m_pFpga->card_gone()) return 0;
    // A register that keeps reading all ones while the wait goes on: the FPGA answers nothing, though
    // the card may still answer on the bus. The wait ends (not a time-out of the engine); a card that
    // has answered nothing for the wedge bound is let go, as a gone card is.
    all_ones = word == 0xFFFFFFFF ? all_ones + 1 : 0;
    if (all_ones >= kHungReads) {
      if (m_pFpga->m_device) m_pFpga->m_device->note_register_word(word);
      return 0;
    }
    // The unsigned difference stays right when the tick counter wraps. The poll limit ends the
    // wait even if the clock barely advances.
    if (GetTickCount() - start >= timeoutMs || polls++ >= kMaxPolls) {
      m_iTimeoutCount++;
      return 0;
    }
    Sleep(0);
    m_pFpga->ReadRegister(reg, &word);
  } while (current() != value);
  if (m_pFpga->m_device) m_pFpga->m_device->note_register_word(word);
  m_iTimeoutCount = 0;
  return 1;
}

uint32_t CA7Iic::WriteOneByte_new(uint8_t device, uint8_t sub, uint8_t data) {
  if (!WaitRegBit(m_Registers[kControl], kWriteBit, 0, kWaitMs)) {
    g_SdkLogger.WriteFormat("IIC_Oper WriteOneByte_new-WaitRegBit failed, Reg:0x%x,bit:0x%x,value:0x%x",
                            m_Registers[kControl], kWriteBit, 0u);
    return 0;
  }
  // Device goes in bits 0-7, sub-address in 8-15, data in 16-23: device 0xA0, sub 0x10, data 0x5A
  // give 0x005A10A0.
  const uint32_t command = device | static_cast<uint32_t>(sub) << 8 | static_cast<uint32_t>(data) << 16;
  if (!m_pFpga->m_pA7Device->SetGeneralRegister(m_Registers[kWriteCommand], command)) {
    g_SdkLogger.WriteFormat("IIC_Oper WriteOneByte_new-SetGeneralRegister failed, Reg:0x%x,value:0x%x",
                            m_Registers[kWriteCommand], command);
    return 0;
  }
  // The command word must already be in place when this bit is set.
  if (!m_pFpga->SetRegisterBit(m_Registers[kControl], kWriteBit, 1)) return 0;
  if (!WaitRegBit(m_Registers[kStatus], kWriteBit, 1, kWaitMs)) {
    g_SdkLogger.WriteFormat("IIC_Oper WriteOneByte_new-WaitRegBit failed, Reg:0x%x,bit:0x%x,value:0x%x",
                            m_Registers[kStatus], kWriteBit, 1u);
    return 0;
  }
  return 1;
}

// Runs one read transaction and hands back the raw status word, which carries the completion bit
// in its low byte and the data from bit 8 up.
uint32_t CA7Iic::read_status(uint8_t device, uint8_t sub, uint32_t* status) {
  if (!WaitRegBit(m_Registers[kControl], kReadBit, 0, kWaitMs)) {
    g_SdkLogger.WriteFormat("IIC_Oper ReadOneByte_new-WaitRegBit failed, Reg:0x%x,bit:0x%x,value:0x%x",
                            m_Registers[kControl], kReadBit, 0u);
    return 0;
  }
  const uint32_t command = device | static_cast<uint32_t>(sub) << 8;
  if (!m_pFpga->m_pA7Device->SetGeneralRegister(m_Registers[kReadCommand], command)) {
    g_SdkLogger.WriteFormat("IIC_Oper ReadOneByte_new-SetGeneralRegister failed, Reg:0x%x,value:0x%x",
                            m_Registers[kReadCommand], command);
    return 0;
  }
  if (!m_pFpga->SetRegisterBit(m_Registers[kControl], kReadBit, 1)) return 0;
  if (!WaitRegBit(m_Registers[kStatus], kReadBit, 1, kWaitMs)) {
    g_SdkLogger.WriteFormat("IIC_Oper ReadOneByte_new-WaitRegBit failed, Reg:0x%x,bit:0x%x,value:0x%x",
                            m_Registers[kStatus], kReadBit, 1u);
    return 0;
  }
  // WaitRegBit reports only success, so the word is fetched again here for its data bits.
  if (!m_pFpga->m_pA7Device->GetGeneralRegister(m_Registers[kStatus], status)) {
    g_SdkLogger.WriteFormat("IIC_Oper ReadOneByte_new-GetGeneralRegister failed, Reg:0x%x", m_Registers[kStatus]);
    return 0;
  }
  return 1;
}

// Keeps bits 8-15 of the status: 0x00003C01 yields 0x3C. On failure *data is left untouched.
uint32_t CA7Iic::ReadOneByte_new(uint8_t device, uint8_t sub, uint8_t* data) {
  uint32_t status = 0;
  if (!read_status(device, sub, &status)) return 0;
  *data = static_cast<uint8_t>(status >> 8);
  return 1;
}

// Keeps all 24 bits above the low byte: status 0x12345601 yields 0x00123456.
uint32_t CA7Iic::ReadOneWide(uint8_t device, uint8_t sub, uint32_t* data) {
  uint32_t status = 0;
  if (!read_status(device, sub, &status)) return 0;
  *data = status >> 8;
  return 1;
}

// The sub-address wraps at 8 bits: sub 0xFE with count 4 writes 0xFE, 0xFF, 0x00, 0x01. A failed
// byte does not stop the loop, so a result of 0 can still mean that other bytes were written.
// Count 0 succeeds, even with null data.
uint32_t CA7Iic::Write(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count) {
  if (count && !data) return 0;
  m_Lock.Lock();
  uint32_t result = 1;
  for (uint32_t i = 0; i < count; i++) {
    if (!WriteOneByte_new(device, static_cast<uint8_t>(sub + i), data[i])) {
      g_SdkLogger.WriteFormat("A7 IIC WriteOneByte failed2 address=%x,Sub=%x ", device, sub);
      result = 0;
    }
  }
  m_Lock.Unlock();
  return result;
}

uint32_t CA7Iic::Read(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count) {
  if (count && !data) return 0;
  m_Lock.Lock();
  uint32_t result = 1;
  for (uint32_t i = 0; i < count; i++) {
    if (!ReadOneByte_new(device, static_cast<uint8_t>(sub + i), &data[i])) {
      g_SdkLogger.WriteFormat("A7 IIC Read failed2 address=%x,Sub=%x ", device, sub);
      // The whole buffer is overwritten, bytes already read included, yet the loop goes on: if
      // byte 1 of 3 fails, byte 0 becomes 0xFF and byte 2 may still receive data.
      for (uint32_t j = 0; j < count; j++) data[j] = 0xFF;
      result = 0;
    }
  }
  m_Lock.Unlock();
  return result;
}

uint32_t CA7Iic::ReadEx(uint8_t device, uint8_t sub, uint32_t* data, uint8_t count) {
  if (count && !data) return 0;
  m_Lock.Lock();
  uint32_t result = 1;
  for (uint32_t i = 0; i < count; i++) {
    if (!ReadOneWide(device, static_cast<uint8_t>(sub + i), &data[i])) {
      g_SdkLogger.WriteFormat("A7 IIC Read failed2 address=%x,Sub=%x ", device, sub);
      // A value from ReadOneWide has a zero top byte, so this marker cannot be mistaken for data.
      for (uint32_t j = 0; j < count; j++) data[j] = 0xFFFFFFFFu;
      result = 0;
    }
  }
  m_Lock.Unlock();
  return result;
}

}  // namespace iosdk
