// Board support of the Px5000asiio (0x5100, with the analog variants 0x5110 and 0x5111): the chips
// of the board's type (TVP5147, SAA7128 and the shadow audio device; or two ADV7180s, the ADV7343,
// the route object and the audio placeholder), the persisted packet length, the ring pointers of
// its one ASI channel, the sync source with its lock wait, and the ASI lock as input status 0x24.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CAdv7180.h"
#include "IOApi/Chips/CAdv7343.h"
#include "IOApi/Chips/CSaa7128.h"
#include "IOApi/Chips/CTvp5147.h"
#include "IOApi/Families/Plx/CPlxShadowAudioDevice.h"
#include "IOApi/Families/Plx/Models/Asi/CAsiAudioPlaceholder.h"
#include "IOApi/Families/Plx/Models/Asi/CAsiBoardSupport.h"
#include "IOApi/Families/Plx/Models/Asi/CAsiFpga.h"
#include "IOApi/Families/Plx/Models/Asi/CPx5000asiioVideoRoute.h"

namespace iosdk {

class CGpioIicMaster;

// Owns the chips it creates, but not the FPGA map or the I2C master, which must outlive it. The
// chip members stay null until CardDeviceInitial has run.
class CPx5000asiioBoardSupport : public CAsiBoardSupport {
 public:
  // As a sync mode the same number splits into group 2 and kind 4, so SetSyncMode takes it as
  // input 2.
  static constexpr uint32_t kAsiStatusSource = 0x24;
  // Compared with the low four bits of the ASI status word; the higher bits are ignored.
  static constexpr uint32_t kAsiLocked = 5;
  // Also the mode SetSyncMode falls back to, and stores, when the wanted input does not lock.
  static constexpr uint32_t kInternal = 0x80;
  // From this board version on, the ADV7343 is created with 0x56 and 0x57 instead of its default
  // addresses.
  static constexpr uint32_t kAdv7343MovedBoard = 0x20100;
  // Milliseconds, waited before the lock polls and again before a genlock reset.
  static constexpr uint32_t kSyncSettleMs = 500;
  // Each poll is preceded by a sleep of one millisecond, so this is also the rough limit of the
  // polling in milliseconds.
  static constexpr uint32_t kSyncLockPolls = 500;
  // With a single channel, both playback entries handed to CAsiBoardSupport carry this value, and
  // both capture entries the next one.
  static constexpr uint32_t kPlaybackFirst = 0x5FA400;
  static constexpr uint32_t kCaptureFirst = 0x465400;

  CPx5000asiioBoardSupport(uint32_t cardNumber, CPlxCardDevice* device, CPx5000asiioFpga* fpga, CGpioIicMaster* iic,
                           CCardLockSet* lockSet, CBoardEeprom* eeprom, CFlashProgrammer* epcs, void* jtag,
                           CDmaRequestQueue* queue);
  ~CPx5000asiioBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreBackedValue() override;
  uint32_t RestoreDefault() override;
  uint32_t SetSyncMode(uint32_t mode) override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  uint32_t SetAudioSource(uint32_t channel, uint32_t source) override;
  uint32_t CorrectPci() override;

  // The FPGA calls take no channel, so the channel argument is dropped here and in the forwards
  // below.
  uint32_t StartTsCapture(uint32_t) override { return m_pAsiFpga->StartTsCapture(); }
  uint32_t StopTsCapture(uint32_t) override { return m_pAsiFpga->StopTsCapture(); }
  uint32_t SetTsPlaybackGap(uint8_t low, uint8_t high, uint32_t) override {
    return m_pAsiFpga->SetTsPlaybackGap(low, high);
  }
  uint32_t SetRegister168High(uint16_t value, uint32_t) override { return m_pAsiFpga->SetRegister168High(value); }
  uint32_t GetAsiStatusBit7(uint32_t* out, uint32_t) override { return m_pAsiFpga->GetAsiStatusBit7(out); }

  virtual uint32_t TsGetAsiStatus(uint32_t* status, uint32_t) { return m_pAsiFpga->TsGetAsiStatus(status); }
  virtual uint32_t TsSetAsiOutputMode(uint32_t mode, uint32_t) { return m_pAsiFpga->TsSetAsiOutputMode(mode); }
  virtual uint32_t TsGetAsiOutputMode(uint32_t* mode, uint32_t);
  virtual uint32_t TsSetAsiCodeRateTrackStart(uint32_t mode, uint32_t) {
    return m_pAsiFpga->TsSetAsiCodeRateTrackStart(mode);
  }
  virtual uint32_t GetStoredSetting222(uint32_t* value);
  virtual uint32_t SetStoredSetting222(uint32_t value);
  virtual uint32_t LatchAndReadRegisters54And58(uint32_t* a, uint32_t* b) {
    return m_pAsiFpga->LatchAndReadRegisters54And58(a, b);
  }
  virtual uint32_t ReadStatusRegister14(uint32_t* v) { return m_pAsiFpga->ReadStatusRegister14(v); }
  // Returns 1 whatever the FPGA call reports, unlike the neighbouring register reads, which pass
  // its result on.
  virtual uint32_t ReadRegister16C(uint32_t* v) {
    m_pAsiFpga->ReadRegister16C(v);
    return 1;
  }
  virtual uint32_t ReadRegister170(uint32_t* v) { return m_pAsiFpga->ReadRegister170(v); }

  // Answers 1 without touching the hardware or writing through the pointer.
  uint32_t TsReservedQuery(uint32_t*) { return 1; }
  uint32_t SetRegister170ChannelBit(uint32_t ch) { return m_pAsiFpga->SetRegister170ChannelBit(ch); }
  uint32_t ClearRegister170ChannelBit(uint32_t ch) { return m_pAsiFpga->ClearRegister170ChannelBit(ch); }

  // Follows m_uiCardType, so before CardDeviceInitial has read the type it answers for a 0x5100.
  bool AnalogVariant() const { return IsAsiAnalogVariant(m_uiCardType); }

  // The same object the base receives, kept under its own type to reach the ASI calls.
  CPx5000asiioFpga* m_pAsiFpga;
  // Handed to each I2C chip that CardDeviceInitial creates.
  CGpioIicMaster* m_pIic;
  // This and the chip pointers below are filled according to the card type, so a chip of the other
  // variant is null and needs a check before use.
  CTvp5147* m_pTvp5147 = nullptr;
  CAdv7180* m_pAdv7180First = nullptr;
  CAdv7180* m_pAdv7180Second = nullptr;
  CVideoDecoderChip* m_pSaa7113 = nullptr;
  CVideoEncoderChip* m_pSaa7105 = nullptr;
  CSaa7128* m_pSaa7128 = nullptr;
  CAdv7343* m_pAdv7343 = nullptr;
  CPx5000asiioVideoRoute* m_pAudioRoute = nullptr;
  CAsiAudioPlaceholder* m_pPlaceholder = nullptr;
  CPlxShadowAudioDevice* m_pShadowAudio = nullptr;
  // Replaced by the type read from the FPGA, or set to 0x5100 when an unknown type is accepted
  // without hardware.
  uint32_t m_uiCardType = 0x5100;

 protected:
  // One ASI channel: every channel argument is slot 0.
  uint32_t Slot(uint32_t) const override { return 0; }
  uint32_t WritePacketLengthBit(uint32_t mode, uint32_t) override { return m_pAsiFpga->TsSetAsiPacketLength(mode); }
  uint32_t ReadCardPlaybackPointer(uint32_t* p, uint32_t) override { return m_pAsiFpga->GetTsPlaybackReadPointer(p); }
  uint32_t ReadCardCaptureWritePointer(uint32_t* c, uint32_t) override {
    return m_pAsiFpga->GetTsCaptureWritePointer(c);
  }
  // Writing a ring pointer and committing it are separate FPGA calls; StrobePlaybackCommit is the
  // second step for this one, StrobeCaptureCommit for the capture read pointer.
  uint32_t WritePlaybackWritePointer(uint32_t p, uint32_t) override {
    return m_pAsiFpga->SetTsPlaybackWritePointer(p);
  }
  uint32_t WriteCaptureReadPointer(uint32_t p, uint32_t) override { return m_pAsiFpga->SetTsCaptureReadPointer(p); }
  uint32_t StrobePlaybackCommit(uint32_t) override { return m_pAsiFpga->CommitTsPlaybackWritePointer(); }
  uint32_t StrobeCaptureCommit(uint32_t) override { return m_pAsiFpga->CommitTsCaptureReadPointer(); }

 private:
  // Can be called repeatedly, as initialisation, uninitialisation and the destructor each do so.
  void DeleteChips();
};

}  // namespace iosdk
