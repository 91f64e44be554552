// Register map of the cards whose PCI interface is a bridge chip (card types 0x2000 and 0x5000 to
// 0x5610): the root layout, with the control registers A and B swapped for one subsystem pair, a
// second sync-input selection bit, the latched card time and the cached output bits of 0x6C.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CFpgaBase.h"

namespace iosdk {

namespace plx_regs {
inline constexpr uint32_t kCardTimeLow = 0x68;
inline constexpr uint32_t kCardTimeHigh = 0x100;
inline constexpr uint32_t kOutputBits = 0x6C;  // bits 0-3 from the cache; bit 7 the audio relay
inline constexpr uint32_t kWordF4 = 0xF4;
inline constexpr uint32_t kStatus = 0x14;
inline constexpr uint32_t kWord16C = 0x16C;
inline constexpr uint32_t kGenlockPhase = 0x388;
inline constexpr uint32_t kVideoCaptureQueue[2] = {0x94, 0x204};
inline constexpr uint32_t kVideoPlaybackQueue[2] = {0x98, 0x250};
inline constexpr uint32_t kVideoCaptureAddress[2] = {0x9C, 0x210};
inline constexpr uint32_t kAudioCaptureAddress[2] = {0xC8, 0x310};
inline constexpr uint32_t kPlaybackAddress[2][2] = {{0xBC, 0x110}, {0x254, 0x258}};
inline constexpr uint32_t kAudioPlaybackAddress[2][2] = {{0xE8, 0x114}, {0x350, 0x354}};
inline constexpr uint32_t kAudioPlaybackEC = 0xEC;  // bits 16-31 ref-to-lock, 0-15 lock-to-ref
inline constexpr fpga_root::ControlBit kCardTimeLatch = {fpga_root::ControlReg::A, 22};
inline constexpr fpga_root::ControlBit kSyncInput1 = {fpga_root::ControlReg::B, 12};
inline constexpr fpga_root::ControlBit kCompareInputHigh = {fpga_root::ControlReg::B, 25};
inline constexpr fpga_root::ControlBit kCompareInputLow = {fpga_root::ControlReg::B, 24};
}  // namespace plx_regs

class CPlxFpga : public CFpgaBase {
 public:
  CPlxFpga(CCardDeviceBase* device, CCardLockSet* lockSet) : CFpgaBase(device, lockSet) {}
  ~CPlxFpga() override {}

  uint32_t GetControlRegisterAddresses(uint32_t subsystemVendorId, uint32_t subsystemId, uint32_t* a, uint32_t* b,
                                       uint32_t* c, uint32_t* d) override;
  uint32_t SelectInternalSync() override;
  uint32_t SelectSyncFromInput0() override;
  uint32_t SelectSyncFromInput1() override;
  // The relay bit 7 of 0x6C as the cache writes carry it: as these last set it.
  uint32_t AudioRelayOn(uint32_t channel) override;
  uint32_t AudioRelayOff(uint32_t channel) override;

  uint32_t GetCardTimeLow(uint32_t* time);
  uint32_t GetCardTime(uint64_t* time);
  uint32_t ReadRegisterF4(uint32_t* value);
  uint32_t LoadRegister6C();
  uint32_t SetRegister6CBit0() { return write_cache_bit(0, true); }
  uint32_t SetRegister6CBit1() { return write_cache_bit(1, true); }
  uint32_t SetRegister6CBit2() { return write_cache_bit(2, true); }
  uint32_t SetRegister6CBit3() { return write_cache_bit(3, true); }
  uint32_t ClearRegister6CBit0() { return write_cache_bit(0, false); }
  uint32_t ClearRegister6CBit1() { return write_cache_bit(1, false); }
  uint32_t ClearRegister6CBit2() { return write_cache_bit(2, false); }
  uint32_t ClearRegister6CBit3() { return write_cache_bit(3, false); }
  uint32_t ReadRegister16C(uint32_t* value);
  // Writes 0 to the timing registers 0x40, 0x44 and 0x48.
  uint32_t ClearTimingRegisters();
  uint32_t ReadStatusRegister(uint32_t* value);
  void GetGenlockStatus(uint32_t* ref2Lock, uint32_t* lock2Ref);
  void SelectGenlockCompareInput(uint32_t input);

  // The per-channel buffer operations of this generation's engines (channel 1, any other channel 0).
  uint32_t GetVideoCaptureBufferState(uint32_t* state, uint32_t channel);
  uint32_t GetVideoPlaybackBufferState(uint32_t* state, uint32_t channel);
  // The per-buffer registers of the capture rings (buffers 0-7; others fail, nothing written):
  // the card time of video capture buffer `index` (its two stamp registers, 100-ns units), and the
  // 32-bit stamp register alone of a video or audio capture buffer (its number).
  uint32_t SetBufferAddressRegister(uint32_t index, uint64_t* stamp, uint32_t channel);
  uint32_t GetBufferAddressRegisters(uint32_t index, uint32_t* value, uint32_t channel);
  uint32_t SetAudioBufferAddressRegister(uint32_t index, uint32_t* value, uint32_t channel);
  uint32_t SetPlaybackBufferAddress(uint64_t value, uint32_t channel);
  uint32_t WritePlaybackBufferAddressLow(uint32_t value, uint32_t channel);
  uint32_t SetAudioPlaybackBufferAddress(uint64_t value, uint32_t channel);
  uint32_t WriteAudioPlaybackBufferAddressLow(uint32_t value, uint32_t channel);
  uint32_t WriteAudioPlaybackRegisterEC(uint32_t value, uint32_t channel);
  // Has no meaning on this generation: 0.
  uint32_t ReservedChannelQuery(uint32_t, void*) { return 0; }

  // Accesses through the mapped window stay inside the window's mapped length; others fail
  // without an access.
  uint32_t ReadRegister(uint32_t reg, uint32_t* value) override;
  uint32_t WriteRegister(uint32_t reg, uint32_t* value) override;

  uint32_t m_uiRegister6C = 0;

 private:
  uint32_t write_cache_bit(uint32_t bit, bool set);
};

}  // namespace iosdk
