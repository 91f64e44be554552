// Board support shared by the bridge-card models: the card's DMA channels on the bridge device,
// the BAR mapping that hands the FPGA its register window, the stored settings re-applied and
// defaulted, the card-memory pattern test over DMA, the card time, the genlock phase adjustment,
// forwarders of the FPGA's per-channel buffer operations and four settings bytes, and the
// transport-stream placeholders the ASI models fill.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CDmaRequestQueue.h"
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"
#include "IOApi/Families/Plx/CPlxFpga.h"

namespace iosdk {

class CPlxBoardSupport : public CBoardSupport {
 public:
  // The further programmer is not kept; the chip places go to the root.
  CPlxBoardSupport(uint32_t cardNumber, CPlxCardDevice* device, CPlxFpga* fpga, CCardLockSet* lockSet,
                   CBoardEeprom* eeprom, CFlashProgrammer* flash, void* furtherProgrammer,
                   CVideoDecoderChip* decoder0 = nullptr, CVideoDecoderChip* decoder1 = nullptr,
                   CVideoDecoderChip* decoder2 = nullptr, CVideoDecoderChip* decoder3 = nullptr,
                   CVideoEncoderChip* encoder0 = nullptr, CVideoEncoderChip* encoder1 = nullptr,
                   CVideoEncoderChip* encoder2 = nullptr, CVideoEncoderChip* encoder3 = nullptr,
                   CCardComponent* audioIn0 = nullptr, CCardComponent* audioIn1 = nullptr,
                   CCardComponent* audioIn2 = nullptr, CCardComponent* audioIn3 = nullptr,
                   CChipTestInterface* audioOut0 = nullptr, CChipTestInterface* audioOut1 = nullptr,
                   CChipTestInterface* audioOut2 = nullptr, CChipTestInterface* audioOut3 = nullptr,
                   CDmaRequestQueue* queue = nullptr);
  ~CPlxBoardSupport() override;

  uint32_t GetFpgaStatusWord(uint32_t* value) override;
  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreBackedValue() override;
  // The root's open of the device, then (first open) the DMA channels and their interrupts, and
  // always the two DMA notifications.
  uint32_t OpenCardDevice(uint32_t first) override;
  uint32_t CloseCardDevice(uint32_t last) override;
  // BAR 2 kept, BAR 3 the FPGA's register window.
  uint32_t MapPciBar() override;
  uint32_t UnmapPciBar(uint32_t last) override;
  uint32_t RestoreDefault() override;
  // 16 blocks of 1 MB written and read back over DMA channel 0.
  uint32_t TestSdram() override;
  uint32_t GetCardTime(uint64_t* time) override;

  // ---- forwarders to the FPGA and the settings store. The channel objects' ring operations:
  // request and release of a capture buffer are SetChannelBit5/ClearChannelBit5 (video) and
  // SetChannelBit9/ClearChannelBit9 (audio); a capture buffer's card time SetBufferAddressRegister
  // (video) and GetAudioCaptureBufferStamp (audio), its 32-bit number GetBufferAddressRegisters
  // (video) and SetAudioBufferAddressRegister (audio); the playback frame time and number
  // SetPlaybackBufferAddress / WritePlaybackBufferAddressLow (video) and
  // SetAudioPlaybackBufferAddress / WriteAudioPlaybackBufferAddressLow (audio); the audio playback
  // phase WriteAudioPlaybackRegisterEC.
  virtual uint32_t GetCardTimeLow(uint32_t* value);
  virtual uint32_t ReadRegisterF4(uint32_t* value);
  virtual uint32_t FlushAudioPlaybackBuffer(uint32_t channel);
  virtual uint32_t FlushVideoPlaybackBuffer(uint32_t channel);
  virtual uint32_t IsAudioCaptureBufferFull(uint32_t channel);
  virtual uint32_t IsAudioCaptureBufferEmpty(uint32_t channel);
  virtual uint32_t IsAudioPlaybackBufferFull(uint32_t channel);
  virtual uint32_t IsAudioPlaybackBufferEmpty(uint32_t channel);
  virtual uint32_t IsVideoCaptureBufferFull(uint32_t channel);
  virtual uint32_t IsVideoCaptureBufferEmpty(uint32_t channel);
  virtual uint32_t IsVideoPlaybackBufferFull(uint32_t channel);
  virtual uint32_t IsVideoPlaybackBufferEmpty(uint32_t channel);
  virtual uint32_t ReservedChannelQuery(uint32_t value, void* pointer);
  virtual uint32_t SetChannelBit5(uint32_t channel);
  virtual uint32_t ClearChannelBit5(uint32_t channel);
  virtual uint32_t GetVideoCaptureBufferFlag(uint32_t channel);
  virtual uint32_t GetVideoCaptureBufferReadNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetVideoCaptureBufferWriteNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetVideoCaptureBufferState(uint32_t* state, uint32_t channel);
  virtual uint32_t SetBufferAddressRegister(uint32_t index, uint64_t* stamp, uint32_t channel);
  virtual uint32_t GetBufferAddressRegisters(uint32_t index, uint32_t* value, uint32_t channel);
  virtual uint32_t AdvanceVideoCaptureBuffer(uint32_t channel);
  virtual uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint64_t* stamp, uint32_t channel);
  virtual uint32_t GetVideoPlaybackBufferReadNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetVideoPlaybackBufferWriteNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetVideoPlaybackBufferState(uint32_t* state, uint32_t channel);
  virtual uint32_t SetPlaybackBufferAddress(uint64_t value, uint32_t channel);
  virtual uint32_t WritePlaybackBufferAddressLow(uint32_t value, uint32_t channel);
  virtual uint32_t AdvanceVideoPlaybackBuffer(uint32_t channel);
  virtual uint32_t SetChannelBit9(uint32_t channel);
  virtual uint32_t ClearChannelBit9(uint32_t channel);
  virtual uint32_t GetAudioCaptureBufferFlag(uint32_t channel);
  virtual uint32_t GetAudioCaptureBufferReadNo(uint32_t* number, uint32_t channel);
  virtual uint32_t SetAudioBufferAddressRegister(uint32_t index, uint32_t* value, uint32_t channel);
  virtual uint32_t GetAudioCaptureBufferStamp(uint32_t index, uint64_t* stamp, uint32_t channel);
  virtual uint32_t AdvanceAudioCaptureBuffer(uint32_t channel);
  virtual uint32_t GetAudioPlaybackBufferReadNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetAudioPlaybackBufferWriteNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetAudioPlaybackBufferState(uint32_t* free, uint32_t channel);
  virtual uint32_t SetAudioPlaybackBufferAddress(uint64_t value, uint32_t channel);
  virtual uint32_t WriteAudioPlaybackBufferAddressLow(uint32_t value, uint32_t channel);
  virtual uint32_t WriteAudioPlaybackRegisterEC(uint32_t value, uint32_t channel);
  virtual uint32_t AdvanceAudioPlaybackBuffer(uint32_t channel);
  virtual uint32_t SetSetting94(uint32_t value);
  virtual uint32_t GetSetting94(uint32_t* value);
  virtual uint32_t SetSetting95(uint32_t value);
  virtual uint32_t GetSetting95(uint32_t* value);

  // ---- transport-stream operations the ASI models fill: 1 here, nothing written
  virtual uint32_t StartTsCapture(uint32_t) { return 1; }
  virtual uint32_t StopTsCapture(uint32_t) { return 1; }
  virtual uint32_t TsSetAsiPacketLength(uint32_t, uint32_t) { return 1; }
  virtual uint32_t TsGetAsiPacketLength(uint32_t*, uint32_t) { return 1; }
  virtual uint32_t SetTsPlaybackGap(uint8_t, uint8_t, uint32_t) { return 1; }
  virtual uint32_t SetRegister168High(uint16_t, uint32_t) { return 1; }
  virtual uint32_t ReservedTsOperation(uint32_t) { return 1; }
  virtual uint32_t GetAsiStatusBit7(uint32_t*, uint32_t) { return 1; }
  virtual uint32_t IsTsPlaybackRingFull(uint32_t) { return 1; }
  virtual uint32_t IsTsPlaybackRingEmpty(uint32_t) { return 1; }
  virtual uint32_t GetTsPlaybackFreeCount(uint32_t*, uint32_t) { return 1; }
  virtual uint32_t GetTsPlaybackWritePointer(uint32_t*, uint32_t) { return 1; }
  virtual uint32_t SetTsPlaybackWritePointer(uint32_t, uint32_t) { return 1; }
  virtual uint32_t GetTsPlaybackReadPointer(uint32_t*, uint32_t) { return 1; }
  virtual uint32_t CommitTsPlaybackWritePointer(uint32_t) { return 1; }
  virtual uint32_t IsTsCaptureRingFull(uint32_t) { return 1; }
  virtual uint32_t IsTsCaptureRingEmpty(uint32_t) { return 1; }
  virtual uint32_t GetTsCaptureFillCount(uint32_t*, uint32_t) { return 1; }
  virtual uint32_t GetTsCaptureReadPointer(uint32_t*, uint32_t) { return 1; }
  virtual uint32_t SetTsCaptureReadPointer(uint32_t, uint32_t) { return 1; }
  virtual uint32_t ReservedTsQuery(uint32_t*, uint32_t) { return 1; }
  virtual uint32_t CommitTsCaptureReadPointer(uint32_t) { return 1; }

  // Moves the field phase by the measured reference offset when genlock is the sync source and
  // locked; refuses a phase outside 1..254. The command facade calls it.
  uint32_t GenlockPhaseAdjust();
  // Points the FPGA's genlock comparison at the decoder of `source`.
  uint32_t SelectGenlockInput(uint32_t source);

  static constexpr uint32_t kSdramBlocks = 16;
  static constexpr uint32_t kSdramBlockBytes = 0x100000;
  static constexpr uint32_t kSdramFill = 0x55AA55AA;
  static constexpr uint32_t kFieldPhaseMax = 254;
  static constexpr uint32_t kGenlockSettleMs = 500;

  CPlxCardDevice* m_pPlxDevice;
  CPlxFpga* m_pPlxFpga;
  CDmaRequestQueue* m_pDmaQueue;
  uint64_t m_ullBar2Address = 0;

 protected:
  // Shows a message box with the formatted text.
  static void ShowMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

}  // namespace iosdk
