// Board support of the two-channel ASI cards, Px5500asiio (0x5510) and Px5600asiio (0x5610): one
// class over a model record. No chips; the persisted packet length (one stored bit for both
// channels), the ring pointers of each channel (channel 0 its own, every other value channel 1's),
// the card watchdog, and on the Px5500asiio an FPGA version ceiling and the ASI lock as input
// status 0x24 (channel 0) and 0x34 (channel 1).
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/Models/Asi/CAsiBoardSupport.h"
#include "IOApi/Families/Plx/Models/Asi/CAsiFpga.h"

namespace iosdk {

class CGpioIicMaster;

struct AsiTwinBoard {
  uint32_t type;
  // FPGA versions from this one are refused with the version text (0: no ceiling).
  uint32_t fpgaCeiling;
  const char* textName;
  // The watchdog goes off at initialisation.
  bool watchdogOffAtInit;
  // Input status 0x24/0x34 reads the ASI lock (else the root's answer).
  bool asiInputStatus;
  // The latched read takes a select argument.
  bool latchSelect;
};
inline constexpr AsiTwinBoard kPx5500asiioBoard = {0x5510, 0x50200, "PX5500ASI", true, true, false};
inline constexpr AsiTwinBoard kPx5600asiioBoard = {0x5610, 0, "PX5600ASI", false, false, true};

class CAsiTwinBoardSupport : public CAsiBoardSupport {
 public:
  static constexpr uint32_t kLockSource[2] = {0x24, 0x34};
  static constexpr uint32_t kAsiLocked = 5;
  static constexpr uint32_t kPlaybackFirst[2] = {0x1FA400, 0x5FA400};
  static constexpr uint32_t kCaptureFirst[2] = {0x65400, 0x465400};

  CAsiTwinBoardSupport(const AsiTwinBoard& board, uint32_t cardNumber, CPlxCardDevice* device, CAsiTwinFpga* fpga,
                       CGpioIicMaster* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom, CFlashProgrammer* epcs,
                       void* jtag, CDmaRequestQueue* queue);
  ~CAsiTwinBoardSupport() override {}

  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreBackedValue() override { return CBoardSupport::RestoreBackedValue(); }
  uint32_t RestoreDefault() override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  uint32_t CorrectPci() override;

  uint32_t StartTsCapture(uint32_t ch) override { return m_pAsiFpga->StartTsCapture(ch); }
  uint32_t StopTsCapture(uint32_t ch) override { return m_pAsiFpga->StopTsCapture(ch); }
  uint32_t SetTsPlaybackGap(uint8_t low, uint8_t high, uint32_t) override {
    return m_pAsiFpga->SetTsPlaybackGap(low, high);
  }
  uint32_t SetRegister168High(uint16_t value, uint32_t) override { return m_pAsiFpga->SetRegister168High(value); }
  uint32_t GetAsiStatusBit7(uint32_t* out, uint32_t) override { return m_pAsiFpga->GetAsiStatusBit7(out); }

  virtual uint32_t TsGetAsiStatus(uint32_t* status, uint32_t ch) { return m_pAsiFpga->TsGetAsiStatus(status, ch); }
  virtual uint32_t TsSetAsiOutputMode(uint32_t mode, uint32_t ch) { return m_pAsiFpga->TsSetAsiOutputMode(mode, ch); }
  // Keeps no mode: 1, *mode untouched.
  virtual uint32_t TsGetAsiOutputMode(uint32_t*, uint32_t) { return 1; }
  virtual uint32_t TsSetAsiCodeRateTrackStart(uint32_t mode, uint32_t ch) {
    return m_pAsiFpga->TsSetAsiCodeRateTrackStart(mode, ch);
  }
  virtual uint32_t SetCardWatchDogDuration(uint32_t time) { return m_pAsiFpga->SetCardWatchDogDuration(time); }
  virtual uint32_t GetCardWatchDogDuration(uint32_t* time) { return m_pAsiFpga->GetCardWatchDogDuration(time); }
  virtual uint32_t RaiseControlCBit6() { return m_pAsiFpga->RaiseControlCBit6(); }
  virtual uint32_t CardWatchDogEnable(uint32_t on) { return m_pAsiFpga->CardWatchDogEnable(on); }
  virtual uint32_t LatchAndReadRegisters54And58(uint32_t* a, uint32_t* b, uint32_t select = 0) {
    return m_pAsiFpga->LatchAndReadRegisters54And58(a, b, m_rBoard.latchSelect ? select : 0);
  }
  virtual uint32_t ReadStatusRegister14(uint32_t* v) { return m_pAsiFpga->ReadStatusRegister14(v); }
  virtual uint32_t ReadRegister170(uint32_t* v) { return m_pAsiFpga->ReadRegister170(v); }

  uint32_t TsReservedQuery(uint32_t*) { return 1; }
  uint32_t SetRegister170ChannelBit(uint32_t ch) { return m_pAsiFpga->SetRegister170ChannelBit(ch); }
  uint32_t ClearRegister170ChannelBit(uint32_t ch) { return m_pAsiFpga->ClearRegister170ChannelBit(ch); }

  const AsiTwinBoard& m_rBoard;
  CAsiTwinFpga* m_pAsiFpga;
  CGpioIicMaster* m_pIic;
  uint32_t m_uiCardType;

 protected:
  // Channel 0 its own slot, every other value channel 1's.
  uint32_t Slot(uint32_t ch) const override { return ch == 0 ? 0 : 1; }
  uint32_t WritePacketLengthBit(uint32_t mode, uint32_t ch) override {
    return m_pAsiFpga->TsSetAsiPacketLength(mode, ch);
  }
  uint32_t ReadCardPlaybackPointer(uint32_t* p, uint32_t ch) override {
    return m_pAsiFpga->GetTsPlaybackReadPointer(p, ch);
  }
  uint32_t ReadCardCaptureWritePointer(uint32_t* c, uint32_t ch) override {
    return m_pAsiFpga->GetTsCaptureWritePointer(c, ch);
  }
  uint32_t WritePlaybackWritePointer(uint32_t p, uint32_t ch) override {
    return m_pAsiFpga->SetTsPlaybackWritePointer(p, ch);
  }
  uint32_t WriteCaptureReadPointer(uint32_t p, uint32_t ch) override {
    return m_pAsiFpga->SetTsCaptureReadPointer(p, ch);
  }
  uint32_t StrobePlaybackCommit(uint32_t ch) override { return m_pAsiFpga->CommitTsPlaybackWritePointer(ch); }
  uint32_t StrobeCaptureCommit(uint32_t ch) override { return m_pAsiFpga->CommitTsCaptureReadPointer(ch); }
};

}  // namespace iosdk
