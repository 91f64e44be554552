// Board support of the two-channel ASI cards, Px5500asiio (0x5510) and Px5600asiio (0x5610): one
// class over a model record. No chips; the persisted packet length (one stored bit for both
// channels), the ring pointers of each channel (channel 0 its own, every other value channel 1's),
// the card watchdog, and on the Px5500asiio an FPGA version ceiling and the ASI lock as input
// status 0x24 (channel 0) and 0x34 (channel 1).
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxBoardSupport.h"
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

class CAsiTwinBoardSupport : public CPlxBoardSupport {
 public:
  static constexpr uint32_t kLockSource[2] = {0x24, 0x34};
  static constexpr uint32_t kAsiLocked = 5;
  static constexpr uint32_t kPacketLengthByte = 100;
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
  uint32_t GetCardType(uint32_t* type) override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  uint32_t CorrectPci() override;

  uint32_t StartTsCapture(uint32_t ch) override { return m_pAsiFpga->StartTsCapture(ch); }
  uint32_t StopTsCapture(uint32_t ch) override { return m_pAsiFpga->StopTsCapture(ch); }
  uint32_t TsSetAsiPacketLength(uint32_t mode, uint32_t ch) override;
  uint32_t TsGetAsiPacketLength(uint32_t* mode, uint32_t ch) override;
  uint32_t SetTsPlaybackGap(uint8_t low, uint8_t high, uint32_t) override {
    return m_pAsiFpga->SetTsPlaybackGap(low, high);
  }
  uint32_t SetRegister168High(uint16_t value, uint32_t) override { return m_pAsiFpga->SetRegister168High(value); }
  uint32_t GetAsiStatusBit7(uint32_t* out, uint32_t) override { return m_pAsiFpga->GetAsiStatusBit7(out); }
  uint32_t IsTsPlaybackRingFull(uint32_t ch) override;
  uint32_t IsTsPlaybackRingEmpty(uint32_t ch) override;
  uint32_t GetTsPlaybackFreeCount(uint32_t* n, uint32_t ch) override;
  uint32_t GetTsPlaybackWritePointer(uint32_t* p, uint32_t ch) override;
  uint32_t SetTsPlaybackWritePointer(uint32_t p, uint32_t ch) override;
  uint32_t GetTsPlaybackReadPointer(uint32_t* p, uint32_t ch) override;
  uint32_t CommitTsPlaybackWritePointer(uint32_t ch) override;
  uint32_t IsTsCaptureRingFull(uint32_t ch) override;
  uint32_t IsTsCaptureRingEmpty(uint32_t ch) override;
  uint32_t GetTsCaptureFillCount(uint32_t* n, uint32_t ch) override;
  uint32_t GetTsCaptureReadPointer(uint32_t* p, uint32_t ch) override;
  uint32_t SetTsCaptureReadPointer(uint32_t p, uint32_t ch) override;
  uint32_t CommitTsCaptureReadPointer(uint32_t ch) override;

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
  // Per channel: playback write pointer W and capture read pointer R.
  uint32_t m_auiPlaybackWrite[2] = {kPlaybackFirst[0], kPlaybackFirst[1]};
  uint32_t m_auiCaptureRead[2] = {kCaptureFirst[0], kCaptureFirst[1]};
  uint32_t m_uiCardType;

 private:
  static uint32_t slot(uint32_t ch) { return ch == 0 ? 0 : 1; }
  uint32_t card_playback_read(uint32_t ch);
  uint32_t card_capture_write(uint32_t ch);
};

}  // namespace iosdk
