/*
 * Reads and writes the FPGA registers of the bridge cards by adding their own addresses and
 * control bits to the base class's access. The ReadRegister and WriteRegister calls made here
 * reach the overrides below, which first check the offset against the length of BAR 3. Register
 * 0x6C is written from a cached copy, which the relay calls and the bit setters share and
 * LoadRegister6C fills from the card.
 */
#include "IOApi/Families/Plx/CPlxFpga.h"

#include <initializer_list>

namespace iosdk {

using namespace plx_regs;

uint32_t CPlxFpga::GetControlRegisterAddresses(uint32_t subsystemVendorId, uint32_t subsystemId, uint32_t* a,
                                               uint32_t* b, uint32_t* c, uint32_t* d) {
  const bool swapped = subsystemVendorId == 0x5456 && subsystemId == 0x2000;
  *a = swapped ? 0x90 : 0x10;
  *b = swapped ? 0x10 : 0x90;
  *c = 0x200;
  *d = 0x300;
  return 1;
}

// Two bits pick the source: 0,0 is internal, 1,0 is input 0 and 1,1 is input 1, so a change writes
// both.
uint32_t CPlxFpga::SelectInternalSync() {
  set_control_bit(fpga_root::kSyncFromInput0, 0);
  set_control_bit(kSyncInput1, 0);
  return 1;
}

uint32_t CPlxFpga::SelectSyncFromInput0() {
  set_control_bit(fpga_root::kSyncFromInput0, 1);
  set_control_bit(kSyncInput1, 0);
  return 1;
}

uint32_t CPlxFpga::SelectSyncFromInput1() {
  set_control_bit(fpga_root::kSyncFromInput0, 1);
  set_control_bit(kSyncInput1, 1);
  return 1;
}

// Channel 0 also records the relay bit in the cache; otherwise the next write_cache_bit would send
// the old relay level back to 0x6C.
uint32_t CPlxFpga::AudioRelayOn(uint32_t channel) {
  if (channel == 0) m_uiRegister6C |= 1u << fpga_root::kAudioRelayBit;
  return CFpgaBase::AudioRelayOn(channel);
}

uint32_t CPlxFpga::AudioRelayOff(uint32_t channel) {
  if (channel == 0) m_uiRegister6C &= ~(1u << fpga_root::kAudioRelayBit);
  return CFpgaBase::AudioRelayOff(channel);
}

uint32_t CPlxFpga::GetCardTimeLow(uint32_t* time) {
  pulse_control_bit(kCardTimeLatch);
  ReadRegister(kCardTimeLow, time);
  return 1;
}

// One latch pulse serves both halves, so they belong to the same moment: high 2 and low 5 give
// 0x200000005. The locals start from the caller's value, so a refused read leaves its half as it
// was.
uint32_t CPlxFpga::GetCardTime(uint64_t* time) {
  pulse_control_bit(kCardTimeLatch);
  uint32_t low = static_cast<uint32_t>(*time);
  uint32_t high = static_cast<uint32_t>(*time >> 32);
  ReadRegister(kCardTimeLow, &low);
  ReadRegister(kCardTimeHigh, &high);
  *time = static_cast<uint64_t>(high) << 32 | low;
  return 1;
}

uint32_t CPlxFpga::ReadRegisterF4(uint32_t* value) {
  ReadRegister(kWordF4, value);
  return 1;
}

uint32_t CPlxFpga::ClearTimingRegisters() {
  for (uint32_t reg : {fpga_root::kWindow40, fpga_root::kWindow44, fpga_root::kWindow48}) {
    uint32_t zero = 0;
    WriteRegister(reg, &zero);
  }
  return 1;
}

uint32_t CPlxFpga::LoadRegister6C() {
  ReadRegister(kOutputBits, &m_uiRegister6C);
  return 1;
}

// Sends the whole cached word without reading the card: cache 0x80 with bit 2 set writes 0x84. The
// cache starts at 0, so LoadRegister6C has to come first if bits already set on the card are to
// survive.
uint32_t CPlxFpga::write_cache_bit(uint32_t bit, bool set) {
  if (set) {
    m_uiRegister6C |= 1u << bit;
  } else {
    m_uiRegister6C &= ~(1u << bit);
  }
  uint32_t value = m_uiRegister6C;
  WriteRegister(kOutputBits, &value);
  return 1;
}

uint32_t CPlxFpga::ReadRegister16C(uint32_t* value) {
  ReadRegister(kWord16C, value);
  return 1;
}

uint32_t CPlxFpga::ReadStatusRegister(uint32_t* value) {
  ReadRegister(kStatus, value);
  return 1;
}

void CPlxFpga::GetGenlockStatus(uint32_t* ref2Lock, uint32_t* lock2Ref) {
  uint32_t word = 0;
  ReadRegister(kGenlockPhase, &word);
  *ref2Lock = word >> 16;
  *lock2Ref = word & 0xFFFF;
}

// The high and low bits become 0,1 for input 0, 0,0 for input 1, 1,0 for input 2 and 1,1 for other
// values.
void CPlxFpga::SelectGenlockCompareInput(uint32_t input) {
  uint32_t high = 1;
  uint32_t low = 1;
  if (input == 0) {
    high = 0;
    low = 1;
  } else if (input == 1) {
    high = 0;
    low = 0;
  } else if (input == 2) {
    high = 1;
    low = 0;
  }
  set_control_bit(kCompareInputHigh, high);
  set_control_bit(kCompareInputLow, low);
}

namespace {
uint32_t ch(uint32_t channel) { return channel == 1 ? 1 : 0; }
constexpr uint32_t kBufferRegisters = 8;
constexpr uint64_t kTimeUnit = 100;
}  // namespace

// The sum is made in 64 bits so that a large offset cannot wrap. With a length of 0x400, offset
// 0x3FC passes and 0x400 is refused. Without a mapped base, hardware or a device the check is
// skipped.
uint32_t CPlxFpga::ReadRegister(uint32_t reg, uint32_t* value) {
  if (m_register_base && !m_uiNoHardware && m_device) {
    uint64_t length = 0;
    if (!m_device->GetBarLength(3, &length) || uint64_t(reg) + 4 > length) return 0;
  }
  return CFpgaBase::ReadRegister(reg, value);
}

uint32_t CPlxFpga::WriteRegister(uint32_t reg, uint32_t* value) {
  if (m_register_base && !m_uiNoHardware && m_device) {
    uint64_t length = 0;
    if (!m_device->GetBarLength(3, &length) || uint64_t(reg) + 4 > length) return 0;
  }
  return CFpgaBase::WriteRegister(reg, value);
}

// {read number, write number, full flag}.
static void queue_state(CFpgaBase* fpga, uint32_t reg, uint32_t* state) {
  // For 0x80000905 the state is read 7 (9 is capped), write 5, full 1; a refused read gives three
  // zeros.
  uint32_t word = 0;
  fpga->ReadRegister(reg, &word);
  uint32_t read = (word >> 8) & 0xFF;
  state[0] = read > 7 ? 7 : read;
  state[1] = word & 0xFF;
  state[2] = word >> 31;
}

uint32_t CPlxFpga::GetVideoCaptureBufferState(uint32_t* state, uint32_t channel) {
  if (!state) return 0;
  queue_state(this, kVideoCaptureQueue[ch(channel)], state);
  return 1;
}

uint32_t CPlxFpga::GetVideoPlaybackBufferState(uint32_t* state, uint32_t channel) {
  if (!state) return 0;
  queue_state(this, kVideoPlaybackQueue[ch(channel)], state);
  return 1;
}

uint32_t CPlxFpga::SetBufferAddressRegister(uint32_t index, uint64_t* stamp, uint32_t channel) {
  if (index >= kBufferRegisters || !stamp) return 0;
  return GetVideoCaptureBufferTimeStamp(index, stamp, ch(channel));
}

// Registers lie 4 bytes apart: index 7 on channel 1 reads 0x210 + 0x1C = 0x22C.
uint32_t CPlxFpga::GetBufferAddressRegisters(uint32_t index, uint32_t* value, uint32_t channel) {
  if (index >= kBufferRegisters || !value) return 0;
  return ReadRegister(kVideoCaptureAddress[ch(channel)] + 4 * index, value);
}

uint32_t CPlxFpga::SetAudioBufferAddressRegister(uint32_t index, uint32_t* value, uint32_t channel) {
  if (index >= kBufferRegisters || !value) return 0;
  return ReadRegister(kAudioCaptureAddress[ch(channel)] + 4 * index, value);
}

// The division drops the remainder, so 1999 is written as 19; the low-word writer below does not
// divide.
uint32_t CPlxFpga::SetPlaybackBufferAddress(uint64_t value, uint32_t channel) {
  return WriteRegister64(kPlaybackAddress[ch(channel)][0], kPlaybackAddress[ch(channel)][1], value / kTimeUnit);
}

uint32_t CPlxFpga::WritePlaybackBufferAddressLow(uint32_t value, uint32_t channel) {
  return WriteRegister(kPlaybackAddress[ch(channel)][0], &value);
}

uint32_t CPlxFpga::SetAudioPlaybackBufferAddress(uint64_t value, uint32_t channel) {
  return WriteRegister64(kAudioPlaybackAddress[ch(channel)][0], kAudioPlaybackAddress[ch(channel)][1], value / kTimeUnit);
}

uint32_t CPlxFpga::WriteAudioPlaybackBufferAddressLow(uint32_t value, uint32_t channel) {
  return WriteRegister(kAudioPlaybackAddress[ch(channel)][0], &value);
}

uint32_t CPlxFpga::WriteAudioPlaybackRegisterEC(uint32_t value, uint32_t /*channel*/) {
  return WriteRegister(kAudioPlaybackEC, &value);
}

}  // namespace iosdk
