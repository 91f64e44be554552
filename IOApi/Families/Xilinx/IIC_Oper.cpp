/*
 * Reads and writes bytes in the registers of devices on the card's IIC bus, driving the bus
 * through FPGA registers. Read and Write take the lock and handle one byte at a time: ask for the
 * bus if arbitration is on, transfer the byte, give the bus back. The FPGA version picks the
 * engine for each byte. The older one is stepped through address, register and data phases by
 * separate commands, while the newer one takes the whole transfer in a single command word. Both
 * rest on the same bit helpers, which poll a register a limited number of times.
 */
#include "IOApi/Bus/IIC_Oper.h"

#include "Runtime/runtime.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Xilinx/CXilinxFpga.h"

namespace iosdk {

using namespace xilinx_regs;

namespace {

// One-byte engine command bits and status bits.
constexpr uint32_t kGo = 0x01;
constexpr uint32_t kNoAck = 0x08;
constexpr uint32_t kSend = 0x10;
constexpr uint32_t kReceive = 0x20;
constexpr uint32_t kStop = 0x40;
constexpr uint32_t kStart = 0x80;
// Bit 8 is the lowest bit of the address byte, which a command carries in bits 8 to 15; on the IIC
// bus that bit selects reading.
constexpr uint32_t kReadFlag = 1u << 8;
// Status positions, valid when the register is read. In a written command the same positions, 9
// and 15, belong to the byte being sent.
constexpr uint32_t kBusyBit = 9;
constexpr uint32_t kNotAckedBit = 15;
constexpr uint32_t kReceivedShift = 16;
// Word engine bits.
constexpr uint32_t kWordReadBit = 0;
// The read and write bits have the same positions in the control register, where they start a
// transfer, and in the status register, where they report its end.
constexpr uint32_t kWordWriteBit = 1;

}  // namespace

// Arbitration is on from the start, so each byte asks for the bus until the member is changed.
IIC_Oper::IIC_Oper(CXilinxFpga* fpga, uint32_t /*ignored*/) : m_pFpga(fpga), m_uiArbitration(1) {}

IIC_Oper::~IIC_Oper() {}

// Without an FPGA object the card does not count as gone; the register helpers below then fail
// with 0 instead.
bool IIC_Oper::card_gone() const { return m_pFpga && m_pFpga->card_gone(); }

uint32_t IIC_Oper::general_read(uint32_t reg, uint32_t* value) {
  return m_pFpga && m_pFpga->m_pXilinxDevice ? m_pFpga->m_pXilinxDevice->GetGeneralRegister(reg, value) : 0;
}

uint32_t IIC_Oper::general_write(uint32_t reg, uint32_t value) {
  return m_pFpga && m_pFpga->m_pXilinxDevice ? m_pFpga->m_pXilinxDevice->SetGeneralRegister(reg, value) : 0;
}

// ---------------------------------------------------------------- bit primitives

uint32_t IIC_Oper::GetRegBit(uint32_t reg, uint32_t bit, uint32_t* value) {
  // On a failed read the caller's value is left untouched, so callers set it beforehand to what a
  // failure should look like.
  uint32_t word = 0;
  if (!general_read(reg, &word)) {
    g_SdkLogger.WriteFormat("IIC_Oper GetRegBit failed, Reg:0x%x,bit:0x%x", reg, bit);
    return 0;
  }
  *value = (word >> (bit & 31)) & 1u;
  return 1;
}

uint32_t IIC_Oper::SetRegBit(uint32_t reg, uint32_t bit, uint32_t value) {
  // Read, change, write back: the other bits of the register keep their values. The steps are not
  // atomic, so callers on the transfer path rely on the lock held by Read and Write.
  uint32_t word = 0;
  if (!general_read(reg, &word)) {
    g_SdkLogger.WriteFormat("IIC_Oper SetRegBit failed1, Reg:0x%x,bit:0x%x", reg, bit);
    return 0;
  }
  // Only 0 and 1 are accepted; any other value returns 0 with nothing written.
  if (value == 1) {
    word |= 1u << (bit & 31);
  } else if (value == 0) {
    word &= ~(1u << (bit & 31));
  } else {
    return 0;
  }
  if (!general_write(reg, word)) {
    g_SdkLogger.WriteFormat("IIC_Oper SetRegBit failed2, Reg:0x%x,,bit:0x%x,val:0x%x", reg, bit, word);
    return 0;
  }
  return 1;
}

uint32_t IIC_Oper::WaitRegBit(uint32_t reg, uint32_t bit, uint32_t expected, uint32_t count) {
  uint32_t value = 0;
  GetRegBit(reg, bit, &value);
  uint32_t polls = 0;
  while (value != expected && polls < count && !card_gone()) {
    // Only gives up the time slice, so the limit is a number of polls and not a fixed time. With a
    // count of 3, a match on the first or second repeat gives 1, while using all three repeats
    // gives 0.
    Sleep(0);
    GetRegBit(reg, bit, &value);
    polls++;
  }
  return polls < count ? 1 : 0;
}

// ---------------------------------------------------------------- transfers

bool IIC_Oper::request_bus() {
  // The request line is active low: 0 asks for the bus, and Read and Write set it to 1 after each
  // byte.
  SetRegBit(kIicBusRequest, kIicBusRequestBit, 0);
  // Starts as busy, so a failed register read counts as a bus that is taken.
  uint32_t busy = 1;
  GetRegBit(kIicBusBusy, kIicBusBusyBit, &busy);
  // If the previous request ended with the bus still busy, this one looks once and does not wait,
  // so a bus that stays taken costs the long wait only the first time.
  const uint32_t most = m_bus_held ? 0 : kArbitrationPolls;
  const LONGLONG until = now_100ns() + kArbitrationWait;
  // The clock limit is needed beside the poll count because Sleep(1) can last much longer than a
  // millisecond.
  for (uint32_t polls = 0; busy && polls < most && now_100ns() < until && !card_gone(); polls++) {
    Sleep(1);
    GetRegBit(kIicBusBusy, kIicBusBusyBit, &busy);
  }
  // Remembers a busy bus for the next call. A vanished card does not count as one.
  m_bus_held = busy != 0 && !card_gone();
  return busy == 0;
}

uint32_t IIC_Oper::Write(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t length) {
  // A null pointer is accepted only with length 0, which then succeeds without any bus traffic.
  if (length && !data) return 0;
  if (card_gone()) return 0;
  m_Lock.Lock();
  for (uint32_t i = 0; i < length; i++) {
    // The register address wraps at 8 bits: starting at 0xFE, four bytes go to 0xFE, 0xFF, 0x00
    // and 0x01. Bytes sent before a failure stay written.
    const uint8_t at = static_cast<uint8_t>(sub + i);
    if (m_uiArbitration && !request_bus()) {
      g_SdkLogger.WriteFormat("IIC_Oper Write failed1 address=%x,Sub=%x ", device, at);
      m_Lock.Unlock();
      return 0;
    }
    // A local copy, because the byte methods take a non-const pointer and the caller's data is
    // const.
    uint8_t byte = data[i];
    if (!WriteByteAt(device, at, &byte)) {
      g_SdkLogger.WriteFormat("IIC_Oper Write failed2 address=%x,Sub=%x ", device, at);
      m_Lock.Unlock();
      return 0;
    }
    // Releasing after every byte lets the other user of the bus in during a long transfer.
    if (m_uiArbitration) SetRegBit(kIicBusRequest, kIicBusRequestBit, 1);
  }
  m_Lock.Unlock();
  return 1;
}

uint32_t IIC_Oper::Read(uint8_t device, uint8_t sub, uint8_t* data, uint8_t length) {
  if (length && !data) return 0;
  if (card_gone()) {
    // A buffer read from a vanished card is filled with 0xFF, so the caller does not see stale
    // content.
    for (uint32_t j = 0; j < length; j++) data[j] = 0xFF;
    return 0;
  }
  m_Lock.Lock();
  for (uint32_t i = 0; i < length; i++) {
    const uint8_t at = static_cast<uint8_t>(sub + i);
    if (m_uiArbitration && !request_bus()) {
      g_SdkLogger.WriteFormat("IIC_Oper Read failed1 address=%x,Sub=%x ", device, at);
      m_Lock.Unlock();
      return 0;
    }
    if (!ReadByteAt(device, at, &data[i])) {
      // Overwrites the whole buffer, including bytes already read, so a partial result cannot be
      // mistaken for data.
      for (uint32_t j = 0; j < length; j++) data[j] = 0xFF;
      g_SdkLogger.WriteFormat("IIC_Oper Read failed2 address=%x,Sub=%x ", device, at);
      m_Lock.Unlock();
      return 0;
    }
    if (m_uiArbitration) SetRegBit(kIicBusRequest, kIicBusRequestBit, 1);
  }
  m_Lock.Unlock();
  return 1;
}

uint32_t IIC_Oper::WriteByteAt(uint8_t device, uint8_t sub, uint8_t* data) {
  // The version is checked for each byte. Without an FPGA object the one-byte engine is chosen,
  // and its first register write fails.
  if (m_pFpga && m_pFpga->m_uiFpgaVersion >= kWordEngineVersion) return WriteOneByte_new(device, sub, data);
  return WriteOneByte(device, sub, data);
}

uint32_t IIC_Oper::ReadByteAt(uint8_t device, uint8_t sub, uint8_t* data) {
  if (m_pFpga && m_pFpga->m_uiFpgaVersion >= kWordEngineVersion) return ReadOneByte_new(device, sub, data);
  return ReadOneByte(device, sub, data);
}

// ---------------------------------------------------------------- one-byte engine

uint32_t IIC_Oper::WriteIicAddress(uint8_t device, uint32_t read) {
  // For device 0xA0 the finished command is 0xA091 for writing and 0xA191 for reading. The read
  // bit is set or cleared explicitly, so device 0xA1 gives the same two commands.
  uint32_t command = static_cast<uint32_t>(device) << 8;
  if (read == 1) {
    command |= kReadFlag;
  } else if (read == 0) {
    command &= ~kReadFlag;
  } else {
    return 0;
  }
  command |= kStart | kSend | kGo;
  if (!general_write(kIicOneByteEngine, command)) return 0;
  if (!WaitRegBit(kIicOneByteEngine, kBusyBit, 0, kWaitPolls)) {
    g_SdkLogger.WriteFormat("IIC_Oper WriteIicAddress WaitRegBit failed, Reg:0x%x,bit:0x%x,value:0x%x",
                            kIicOneByteEngine, kBusyBit, 0u);
    return 0;
  }
  return 1;
}

uint32_t IIC_Oper::WriteRegAddress(uint8_t /*device*/, uint8_t sub) {
  // Checks that the device acknowledged the address byte before the next one is sent.
  if (!WaitRegBit(kIicOneByteEngine, kNotAckedBit, 0, kWaitPolls)) {
    g_SdkLogger.WriteFormat("IIC_Oper WriteRegAddress WaitRegBit failed, Reg:0x%x,bit:0x%x,value:0x%x",
                            kIicOneByteEngine, kNotAckedBit, 0u);
    return 0;
  }
  // No start bit, since the transfer opened by WriteIicAddress is still running. Register 0x10
  // gives 0x1011.
  if (!general_write(kIicOneByteEngine, static_cast<uint32_t>(sub) << 8 | kSend | kGo)) return 0;
  if (!WaitRegBit(kIicOneByteEngine, kBusyBit, 0, kWaitPolls)) {
    g_SdkLogger.WriteFormat("IIC_Oper WriteRegAddress WaitRegBit failed, Reg:0x%x,bit:0x%x,value:0x%x",
                            kIicOneByteEngine, kBusyBit, 0u);
    return 0;
  }
  return 1;
}

uint32_t IIC_Oper::WriteData(uint8_t /*device*/, uint8_t* data) {
  if (!WaitRegBit(kIicOneByteEngine, kNotAckedBit, 0, kWaitPolls)) {
    g_SdkLogger.WriteFormat("IIC_Oper WriteData WaitRegBit failed1, Reg:0x%x,bit:0x%x,value:0x%x", kIicOneByteEngine,
                            kNotAckedBit, 0u);
    return 0;
  }
  // This is the last byte of a write, so it carries the stop bit: data 0x5A gives 0x5A51.
  if (!general_write(kIicOneByteEngine, static_cast<uint32_t>(*data) << 8 | kStop | kSend | kGo)) return 0;
  if (!WaitRegBit(kIicOneByteEngine, kBusyBit, 0, kWaitPolls)) {
    g_SdkLogger.WriteFormat("IIC_Oper WriteData WaitRegBit failed2, Reg:0x%x,bit:0x%x,value:0x%x", kIicOneByteEngine,
                            kBusyBit, 0u);
    return 0;
  }
  // The first check concerned the register address; this one is for the data byte itself and makes
  // sense only after the engine is no longer busy.
  if (!WaitRegBit(kIicOneByteEngine, kNotAckedBit, 0, kWaitPolls)) {
    g_SdkLogger.WriteFormat("IIC_Oper WriteData WaitRegBit failed3, Reg:0x%x,bit:0x%x,value:0x%x", kIicOneByteEngine,
                            kNotAckedBit, 0u);
    return 0;
  }
  return 1;
}

uint32_t IIC_Oper::SetRdAckSto(uint8_t /*device*/) {
  // Receives one byte, leaves it unacknowledged and stops, which is how an IIC master tells the
  // device that no more bytes are wanted. The command is 0x69.
  if (!general_write(kIicOneByteEngine, kReceive | kNoAck | kStop | kGo)) return 0;
  if (!WaitRegBit(kIicOneByteEngine, kBusyBit, 0, kWaitPolls)) {
    g_SdkLogger.WriteFormat("IIC_Oper SetRdAckSto WaitRegBit failed, Reg:0x%x,bit:0x%x,value:0x%x", kIicOneByteEngine,
                            kBusyBit, 0u);
    return 0;
  }
  return 1;
}

uint32_t IIC_Oper::ReadReceiveData(uint8_t* data) {
  uint32_t word = 0;
  // Must follow SetRdAckSto, which waits until the engine has finished receiving. The byte lies in
  // bits 16 to 23, so 0x005A0000 gives 0x5A.
  general_read(kIicOneByteEngine, &word);
  *data = static_cast<uint8_t>(word >> kReceivedShift);
  return 1;
}

uint32_t IIC_Oper::WriteOneByte(uint8_t device, uint8_t sub, uint8_t* data) {
  // The chain ends at the first step that fails, and that step's message is logged. Only the last
  // step, WriteData, sends the stop.
  const char* failed = nullptr;
  if (!WriteIicAddress(device, 0)) {
    failed = "IIC_Oper WriteOneByte WriteIicAddress0 failed address=%x,Sub=%x ";
  } else if (!WriteRegAddress(device, sub)) {
    failed = "IIC_Oper WriteOneByte WriteRegAddress failed address=%x,Sub=%x ";
  } else if (!WriteData(device, data)) {
    failed = "IIC_Oper WriteOneByte WriteData failed address=%x,Sub=%x ";
  }
  if (!failed) return 1;
  g_SdkLogger.WriteFormat(failed, device, sub);
  return 0;
}

uint32_t IIC_Oper::ReadOneByte(uint8_t device, uint8_t sub, uint8_t* data) {
  const char* failed = nullptr;
  // The register address has to be sent in a write phase first. The second WriteIicAddress then
  // issues a new start with the read bit, without a stop between the two, and SetRdAckSto ends the
  // transfer.
  if (!WriteIicAddress(device, 0)) {
    failed = "IIC_Oper ReadOneByte WriteIicAddress0 failed address=%x,Sub=%x ";
  } else if (!WriteRegAddress(device, sub)) {
    failed = "IIC_Oper ReadOneByte WriteRegAddress failed address=%x,Sub=%x ";
  } else if (!WriteIicAddress(device, 1)) {
    failed = "IIC_Oper ReadOneByte WriteIicAddress1 failed address=%x,Sub=%x ";
  } else if (!SetRdAckSto(device)) {
    failed = "IIC_Oper ReadOneByte ProSetRdAckSto failed address=%x,Sub=%x ";
  } else if (!ReadReceiveData(data)) {
    failed = "IIC_Oper ReadOneByte ReadReceiveData failed address=%x,Sub=%x ";
  }
  if (!failed) return 1;
  g_SdkLogger.WriteFormat(failed, device, sub);
  return 0;
}

// ---------------------------------------------------------------- word engine

uint32_t IIC_Oper::WriteOneByte_new(uint8_t device, uint8_t sub, uint8_t* data) {
  // The write bit in the control register must be 0 first, so that an earlier command is not
  // overwritten while it is pending.
  if (!WaitRegBit(kIicWordControl, kWordWriteBit, 0, kWaitPolls)) {
    g_SdkLogger.WriteFormat("IIC_Oper WriteOneByte_new-WaitRegBit failed, Reg:0x%x,bit:0x%x,value:0x%x",
                            kIicWordControl, kWordWriteBit, 0u);
    return 0;
  }
  // Device in the low byte, then register, then data: 0xA0, 0x10 and 0x5A give 0x005A10A0.
  const uint32_t command = device | static_cast<uint32_t>(sub) << 8 | static_cast<uint32_t>(*data) << 16;
  if (!general_write(kIicWordWrite, command)) {
    g_SdkLogger.WriteFormat("IIC_Oper WriteOneByte_new-SetGeneralRegister failed, Reg:0x%x,value:0x%x", kIicWordWrite,
                            command);
    return 0;
  }
  // Starts the transfer, so the command word has to be in its register before this.
  if (!SetRegBit(kIicWordControl, kWordWriteBit, 1)) return 0;
  if (!WaitRegBit(kIicWordStatus, kWordWriteBit, 1, kWaitPolls)) {
    g_SdkLogger.WriteFormat("IIC_Oper WriteOneByte_new-WaitRegBit failed, Reg:0x%x,bit:0x%x,value:0x%x",
                            kIicWordStatus, kWordWriteBit, 1u);
    return 0;
  }
  return 1;
}

uint32_t IIC_Oper::ReadOneByte_new(uint8_t device, uint8_t sub, uint8_t* data) {
  if (!WaitRegBit(kIicWordControl, kWordReadBit, 0, kWaitPolls)) {
    g_SdkLogger.WriteFormat("IIC_Oper ReadOneByte_new-WaitRegBit failed, Reg:0x%x,bit:0x%x,value:0x%x",
                            kIicWordControl, kWordReadBit, 0u);
    return 0;
  }
  // Same layout as a write without the data byte: device 0xA0 and register 0x10 give 0x10A0.
  const uint32_t command = device | static_cast<uint32_t>(sub) << 8;
  if (!general_write(kIicWordRead, command)) {
    g_SdkLogger.WriteFormat("IIC_Oper ReadOneByte_new-SetGeneralRegister failed, Reg:0x%x,value:0x%x", kIicWordRead,
                            command);
    return 0;
  }
  if (!SetRegBit(kIicWordControl, kWordReadBit, 1)) return 0;
  if (!WaitRegBit(kIicWordStatus, kWordReadBit, 1, kWaitPolls)) {
    g_SdkLogger.WriteFormat("IIC_Oper ReadOneByte_new-WaitRegBit failed, Reg:0x%x,bit:0x%x,value:0x%x",
                            kIicWordStatus, kWordReadBit, 1u);
    return 0;
  }
  uint32_t word = 0;
  // Reads the status again because WaitRegBit returns no word. The done flag is bit 0 and the
  // received byte sits in bits 8 to 15, so 0x5A01 gives 0x5A.
  if (!general_read(kIicWordStatus, &word)) {
    g_SdkLogger.WriteFormat("IIC_Oper ReadOneByte_new-GetGeneralRegister failed, Reg:0x%x", kIicWordStatus);
    return 0;
  }
  *data = static_cast<uint8_t>(word >> 8);
  return 1;
}

}  // namespace iosdk
