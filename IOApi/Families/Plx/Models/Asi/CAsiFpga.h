// FPGA register maps of the ASI cards: the one-channel Px5000asiio (card type 0x5100, with the
// board variants 0x5110 and 0x5111 in its card-type register) and the two-channel Px5500asiio and
// Px5600asiio (0x5510, 0x5610; one class, the differences as a model record). Both add the
// transport-stream registers: packet length, output mode, ASI status, code-rate tracking and the
// card-memory ring pointers with their commit strobes; the two-channel maps the card watchdog.
// A strobe is three read-modify-writes of its bit (0, 1, 0). Version-gated operations read the
// FPGA version at every call, the 0x5100's type-gated ones the card-type register.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxFpga.h"

namespace iosdk {

namespace asi_regs {
inline constexpr uint32_t kStatus14 = 0x14;
inline constexpr uint32_t kLatched54 = 0x54;
inline constexpr uint32_t kLatched58 = 0x58;
inline constexpr uint32_t kGap168 = 0x168;  // pacing gap (0x5100) or watchdog x 100 (twins)
inline constexpr uint32_t kStatus16C = 0x16C;
inline constexpr uint32_t kMode170 = 0x170;
inline constexpr uint32_t kWords380 = 0x380;  // nine words to 0x3A0
inline constexpr uint32_t kNewMapVersion = 0x50103;
// Ring pointers: the one-channel map's, and the twins' per channel (channel 0 old / new map).
inline constexpr uint32_t kCaptureWrite = 0x204;
inline constexpr uint32_t kPlaybackRead = 0x250;
inline constexpr uint32_t kCaptureRead = 0x260;
inline constexpr uint32_t kPlaybackWrite = 0x264;
inline constexpr uint32_t kCaptureWrite0 = 0x94;
inline constexpr uint32_t kPlaybackRead0 = 0x98;
inline constexpr uint32_t kCaptureRead0Old = 0x254;
inline constexpr uint32_t kCaptureRead0New = 0x268;
inline constexpr uint32_t kPlaybackWrite0Old = 0x258;
inline constexpr uint32_t kPlaybackWrite0New = 0x26C;
inline constexpr uint32_t kWatchdogScale = 100;
inline constexpr uint32_t kTwinChannelLimit = 7;
}  // namespace asi_regs

// Board variants of the 0x5100 card in its card-type register.
constexpr bool IsAsiAnalogVariant(uint32_t type) { return type == 0x5110 || type == 0x5111; }

// What is common to the three maps: the sync selector (A4, B12), B17 of the route chip object,
// the audio route bit B16, the status and latched reads.
class CAsiFpgaCommon : public CPlxFpga {
 public:
  CAsiFpgaCommon(CCardDeviceBase* device, CCardLockSet* lockSet) : CPlxFpga(device, lockSet) {}
  ~CAsiFpgaCommon() override {}

  uint32_t SelectInternalSync() override { return selector(0, 0); }
  uint32_t SelectSyncFromInput0() override { return selector(1, 0); }
  uint32_t SelectSyncFromInput1() override { return selector(1, 1); }
  uint32_t SelectSyncFromInput2() override { return selector(0, 1); }

  virtual uint32_t ClearControlBBit17() { return bit(fpga_root::ControlReg::B, 17, 0); }
  virtual uint32_t SetControlBBit17() { return bit(fpga_root::ControlReg::B, 17, 1); }
  virtual uint32_t TsCaptureReserved() { return 1; }
  virtual uint32_t TsPlaybackReserved() { return 1; }
  virtual uint32_t GetAsiStatusBit7(uint32_t* value);
  // One read of 0x380 + 4 x index (index 0-8; others 0).
  uint32_t ReadWord380(uint32_t index, uint32_t* value);
  // Strobe A22, then 0x54 and 0x58 (select non-zero: 0x380 and 0x384).
  uint32_t LatchAndReadRegisters54And58(uint32_t* first, uint32_t* second, uint32_t select = 0);
  virtual uint32_t ReadStatusRegister14(uint32_t* value) { return read(asi_regs::kStatus14, value); }
  virtual uint32_t ReadRegister170(uint32_t* value) { return read(asi_regs::kMode170, value); }

 protected:
  uint32_t bit(fpga_root::ControlReg reg, uint32_t b, uint32_t value) {
    SetRegisterBit(control_address(reg), b, value);
    return 1;
  }
  uint32_t strobe(fpga_root::ControlReg reg, uint32_t b) {
    bit(reg, b, 0);
    bit(reg, b, 1);
    return bit(reg, b, 0);
  }
  uint32_t mode_bit(uint32_t b, uint32_t value) {
    SetRegisterBit(asi_regs::kMode170, b, value);
    return 1;
  }
  uint32_t read(uint32_t reg, uint32_t* value) {
    if (value) ReadRegister(reg, value);
    return 1;
  }
  uint32_t write(uint32_t reg, uint32_t value) {
    WriteRegister(reg, &value);
    return 1;
  }
  bool new_map() {
    uint32_t version = 0;
    GetFpgaVersion(&version);
    return version >= asi_regs::kNewMapVersion;
  }

 private:
  uint32_t selector(uint32_t a4, uint32_t b12) {
    bit(fpga_root::ControlReg::A, 4, a4);
    return bit(fpga_root::ControlReg::B, 12, b12);
  }
};

class CPx5000asiioFpga : public CAsiFpgaCommon {
 public:
  CPx5000asiioFpga(CCardDeviceBase* device, CCardLockSet* lockSet) : CAsiFpgaCommon(device, lockSet) {}
  ~CPx5000asiioFpga() override {}

  // 0x5111 swaps A and B whatever the ids.
  uint32_t GetControlRegisterAddresses(uint32_t subsystemVendorId, uint32_t subsystemId, uint32_t* a, uint32_t* b,
                                       uint32_t* c, uint32_t* d) override;
  uint32_t VideoRelayOn(uint32_t channel) override { return video_relay(channel, 1); }
  uint32_t VideoRelayOff(uint32_t channel) override { return video_relay(channel, 0); }
  uint32_t AudioRelayOn(uint32_t channel) override { return audio_relay(channel, 1); }
  uint32_t AudioRelayOff(uint32_t channel) override { return audio_relay(channel, 0); }
  uint32_t SetVideoSourceRoute(uint32_t channel, uint32_t route) override;
  uint32_t SetAudioSourceRoute(uint32_t channel, uint32_t route) override;
  uint32_t RouteOption55(uint32_t input) override;

  virtual uint32_t SelectAudioRoute1();
  virtual uint32_t SelectAudioRoute0();
  virtual uint32_t StartTsCapture() { return bit(fpga_root::ControlReg::C, 4, 1); }
  virtual uint32_t StopTsCapture() { return bit(fpga_root::ControlReg::C, 4, 0); }
  virtual uint32_t TsSetAsiPacketLength(uint32_t mode);
  virtual uint32_t TsGetAsiStatus(uint32_t* status);
  virtual uint32_t TsSetAsiOutputMode(uint32_t mode);
  virtual uint32_t SetTsCaptureReadPointer(uint32_t pointer) { return write(asi_regs::kCaptureRead, pointer); }
  virtual uint32_t GetTsCaptureWritePointer(uint32_t* pointer) { return read(asi_regs::kCaptureWrite, pointer); }
  virtual uint32_t CommitTsCaptureReadPointer() { return strobe(fpga_root::ControlReg::C, 0); }
  virtual uint32_t SetTsPlaybackWritePointer(uint32_t pointer) { return write(asi_regs::kPlaybackWrite, pointer); }
  virtual uint32_t GetTsPlaybackReadPointer(uint32_t* pointer) { return read(asi_regs::kPlaybackRead, pointer); }
  virtual uint32_t CommitTsPlaybackWritePointer() { return strobe(fpga_root::ControlReg::C, 2); }
  virtual uint32_t SetTsPlaybackGap(uint8_t low, uint8_t high);
  virtual uint32_t SetRegister168High(uint16_t value);
  virtual uint32_t TsSetAsiCodeRateTrackStart(uint32_t mode) { return mode_bit(6, mode == 1 ? 1 : 0); }

  uint32_t ReadRegister16C(uint32_t* value) { return read(asi_regs::kStatus16C, value); }
  uint32_t SetRegister170ChannelBit(uint32_t channel) { return channel_bit(channel, 1); }
  uint32_t ClearRegister170ChannelBit(uint32_t channel) { return channel_bit(channel, 0); }
  uint32_t SetControlABit6ClearBit5();

 private:
  uint32_t card_type() {
    uint32_t type = 0;
    GetCardType(&type);
    return type;
  }
  uint32_t video_relay(uint32_t channel, uint32_t on);
  uint32_t audio_relay(uint32_t channel, uint32_t on);
  uint32_t channel_bit(uint32_t channel, uint32_t value);
};

// What sets the Px5600asiio's map apart from the Px5500asiio's.
struct AsiTwinMap {
  uint32_t type;
  // Channel 1's video relay is B20 from FPGA version 0x50103 (else always D0).
  bool relayB20FromNewMap;
  // The watchdog enable takes any value (non-zero: on); else only 0 and 1.
  bool watchdogAnyValue;
};
inline constexpr AsiTwinMap kPx5500asiioMap = {0x5510, false, false};
inline constexpr AsiTwinMap kPx5600asiioMap = {0x5610, true, true};

class CAsiTwinFpga : public CAsiFpgaCommon {
 public:
  CAsiTwinFpga(CCardDeviceBase* device, CCardLockSet* lockSet, const AsiTwinMap& map)
      : CAsiFpgaCommon(device, lockSet), m_rMap(map) {}
  ~CAsiTwinFpga() override {}

  uint32_t VideoRelayOn(uint32_t channel) override { return video_relay(channel, 1); }
  uint32_t VideoRelayOff(uint32_t channel) override { return video_relay(channel, 0); }
  // The selector is the first argument.
  uint32_t SetVideoSourceRoute(uint32_t selector, uint32_t route) override;
  uint32_t SetAudioSourceRoute(uint32_t selector, uint32_t route) override;
  uint32_t RouteOption55(uint32_t input) override;

  virtual uint32_t SelectAudioRoute1() { return bit(fpga_root::ControlReg::B, 16, 1); }
  virtual uint32_t SelectAudioRoute0() { return bit(fpga_root::ControlReg::B, 16, 0); }
  virtual uint32_t StartTsCapture(uint32_t channel) { return capture_enable(channel, 1); }
  virtual uint32_t StopTsCapture(uint32_t channel) { return capture_enable(channel, 0); }
  virtual uint32_t TsSetAsiPacketLength(uint32_t mode, uint32_t channel);
  virtual uint32_t TsGetAsiStatus(uint32_t* status, uint32_t channel);
  virtual uint32_t TsSetAsiOutputMode(uint32_t mode, uint32_t channel);
  virtual uint32_t SetTsCaptureReadPointer(uint32_t pointer, uint32_t channel);
  virtual uint32_t GetTsCaptureWritePointer(uint32_t* pointer, uint32_t channel);
  virtual uint32_t CommitTsCaptureReadPointer(uint32_t channel);
  virtual uint32_t SetTsPlaybackWritePointer(uint32_t pointer, uint32_t channel);
  virtual uint32_t GetTsPlaybackReadPointer(uint32_t* pointer, uint32_t channel);
  virtual uint32_t CommitTsPlaybackWritePointer(uint32_t channel);
  // No pacing register on these maps: 1, no access.
  virtual uint32_t SetTsPlaybackGap(uint8_t, uint8_t) { return 1; }
  virtual uint32_t SetRegister168High(uint16_t) { return 1; }
  virtual uint32_t TsSetAsiCodeRateTrackStart(uint32_t mode, uint32_t channel);
  virtual uint32_t SetCardWatchDogDuration(uint32_t duration) {
    return write(asi_regs::kGap168, duration * asi_regs::kWatchdogScale);
  }
  virtual uint32_t GetCardWatchDogDuration(uint32_t* duration);
  virtual uint32_t RaiseControlCBit6();
  virtual uint32_t CardWatchDogEnable(uint32_t enable);

  uint32_t SetRegister170ChannelBit(uint32_t channel) { return channel_bit(channel, 1); }
  uint32_t ClearRegister170ChannelBit(uint32_t channel) { return channel_bit(channel, 0); }

  const AsiTwinMap& m_rMap;

 private:
  uint32_t video_relay(uint32_t channel, uint32_t on);
  uint32_t capture_enable(uint32_t channel, uint32_t on);
  uint32_t channel_bit(uint32_t channel, uint32_t value);
};

class CPx5500asiioFpga : public CAsiTwinFpga {
 public:
  CPx5500asiioFpga(CCardDeviceBase* device, CCardLockSet* lockSet) : CAsiTwinFpga(device, lockSet, kPx5500asiioMap) {}
};

class CPx5600asiioFpga : public CAsiTwinFpga {
 public:
  CPx5600asiioFpga(CCardDeviceBase* device, CCardLockSet* lockSet) : CAsiTwinFpga(device, lockSet, kPx5600asiioMap) {}
};

}  // namespace iosdk
