// Board support of the A7-FPGA card generation (card types 0x7000 to 0x7230): construction, the
// card's initialisation and clean-up, device open and close, versions, stored-settings replay and
// factory defaults, the output timing and output sync, and the operations the A7 streaming engine
// and command facade use. Operations not built here keep their root (or answer-0) behaviour.
#pragma once

#include <cstdint>

#include "IOApi/BoardSupport/CBoardSupport.h"
#include "IOApi/Foundation/CA7CardDevice.h"
#include "IOApi/Foundation/KernelShims.h"

namespace iosdk {

class CA7Fpga;
class CA7Iic;
class CBoardEeprom;
class CCardLockSet;
class CFlashProgrammer;

// Argument of ExecuteFlashCommand: command 0 erase, 1 program, 2 verify, 3 FPGA version.
struct FlashCommandRecord {
  uint32_t uiCommand;
  uint32_t uiOffset;
  uint64_t ullBuffer;
  uint32_t uiLength;
  uint32_t uiProgramLength;
};
static_assert(sizeof(FlashCommandRecord) == 24);

// Capture colour space and ring length of a capture channel.
struct A7ChannelFormat {
  uint32_t uiColorSpace;
  uint32_t uiBufferCount;
};

// Raster timing of one output video mode: the clock class (bits 8-9 of the output control
// register) and the words of the output timing registers 0x3040-0x3060 (0x305C: bits 0-16 only).
struct A7OutputTiming {
  uint8_t clockClass;
  uint32_t words[9];  // 0x3040, 0x3044, 0x3048, 0x304C, 0x3050, 0x3054, 0x3058, 0x305C, 0x3060
  // 0x3070: T2 (low half of 0x3040) × T3 (high half of 0x3044).
  constexpr uint32_t SamplesPerFrame() const { return (words[0] & 0xFFFF) * (words[1] >> 16); }
};
// The output timing of `mode` (every mode without a row of its own gets the 1080i 50 Hz row).
const A7OutputTiming& A7OutputTimingFor(uint32_t mode);

class CA7BoardSupport : public CBoardSupport {
 public:
  static constexpr uint32_t kChannels = 4;

  CA7BoardSupport(uint32_t cardIndex = 0, CA7CardDevice* cardDevice = nullptr, CA7Fpga* fpga = nullptr,
                  CCardLockSet* lockSet = nullptr, CBoardEeprom* eeprom = nullptr, CFlashProgrammer* flash = nullptr,
                  uint32_t captureChannels = 0, uint32_t playbackChannels = 0, CA7Iic* iic = nullptr);
  ~CA7BoardSupport() override;

  // ---- Card initialisation, open and close, versions.
  uint32_t SetHardwareContext(void* context, void* writeBackArea) override;
  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t OpenCardDevice(uint32_t reset) override;
  uint32_t CloseCardDevice(uint32_t last) override;
  uint32_t GetFpgaVersion(uint32_t* version) override;
  uint32_t RestoreBackedValue() override;
  uint32_t RestoreDefault() override;
  uint32_t ResetChannelSettings() override;
  uint32_t OpenCardFinish() override;
  // Card type and FPGA version check of a model's initialisation: the FPGA must report `type` or
  // `type` + 1 (any type without hardware), and a version below `versionLimit`.
  virtual uint32_t CheckCardType(uint32_t type, uint32_t versionLimit, const char* name);
  // Buffer windows and ring lengths of every channel from the device's per-channel table.
  virtual uint32_t ProgramChannelBuffers();

  // ---- Named events: opened with full access; no such event gives a null handle.
  HANDLE OpenNamedEvent(LPCWSTR name) override { return OpenEventW(EVENT_ALL_ACCESS, FALSE, name); }
  uint32_t CloseNamedEvent(HANDLE event) override { return CloseHandle(event) ? 1 : 0; }

  // ---- Output timing, output sync, routing.
  // Programs output channel `channel` (0-3) for `mode`: a running channel is stopped around it.
  virtual uint32_t SetFpgaVideoMode_Render(uint32_t channel, uint32_t mode);
  uint32_t SetPlayVideoMode(uint32_t mode, uint32_t channel) override;
  uint32_t GetPlayVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t SetOutputChannelEnable(uint32_t channel, uint32_t on) override;
  virtual uint32_t SetChannelResetBits(uint32_t channel);
  uint32_t SetOutputSyncType(uint32_t type, uint32_t channel) override;
  uint32_t GetOutputSyncType(uint32_t* type, uint32_t* loopMode, uint32_t channel) override;
  uint32_t DoResetOutPutSynType() override;
  uint32_t BoardFunction216() override;
  uint32_t BoardFunction218(uint32_t* first, uint32_t* second) override;
  uint32_t BoardFunction224(uint32_t* record) override;
  uint32_t SetLinePhase(uint32_t phase) override;
  uint32_t SetFieldPhase(uint32_t phase) override;
  uint32_t GetLinePhase(uint32_t* phase) override;
  uint32_t GetFieldPhase(uint32_t* phase) override;
  uint32_t SetVideoOutput(uint32_t channel, uint32_t output) override;
  uint32_t GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* output) override;
  uint32_t SetAudioOutput(uint32_t channel, uint32_t output) override;
  uint32_t GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* output) override;
  // Output sync hook of the models; nothing here.
  virtual uint32_t BoardFunction231(uint32_t /*mode*/, uint32_t /*type*/, uint32_t /*flag*/) { return 1; }
  // Standard the reference input (decoder 1) reports; 0xFFFFFFFF without decoder 1.
  virtual uint32_t GetReferenceStandard(uint32_t* standard);

  // ---- Capture modes, sources, sync, colour formats.
  // Starts capture on `channel` (0-3) and programs its geometry for `mode` when it changed; 1 when
  // programmed or unchanged, 0 for a mode without a description (120) or a channel above 3.
  virtual uint32_t SetFpgaVideoMode_Capture(uint32_t channel, uint32_t mode);
  virtual uint32_t SetChannelScanMode(uint32_t channel, uint32_t value);
  uint32_t SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t flag) override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel) override;
  using CBoardSupport::GetCapVideoMode;
  using CBoardSupport::SetVideoSource;
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override;
  // Decoder input and the FPGA's input code for `source`; 0 for a source outside the table.
  virtual uint32_t ResetDecoder(uint32_t channel, uint32_t source);
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  uint32_t SetSyncMode(uint32_t source) override;
  uint32_t SetAudioSource(uint32_t channel, uint32_t source) override;
  // Colour format and buffer windows of capture channel `channel` (0-3).
  virtual uint32_t SetChannelColorFormat(uint32_t channel, uint32_t colorSpace);
  // Capture windows of `channel` on its playback buffers (loop-back) or back on its own.
  virtual uint32_t SetChannelLoopback(uint32_t channel, uint8_t loop);
  uint32_t SetOutputLoopMode(uint32_t channel, uint8_t loop) override;
  uint32_t GetInputCapability(uint32_t* formats, uint32_t maximum, uint32_t* count) override;
  uint32_t GetHwColorSpace(uint32_t channel, uint32_t* space, uint32_t source, uint32_t useCurrentSource) override;
  uint32_t SetHwColorSpace(uint32_t channel, uint32_t space) override;
  uint32_t IsVideoCaptureReady(uint32_t channel, uint32_t* ready) override;

  // ---- Card-memory transfers.
  // Card memory to the driver's DMA area: engine, driver buffer, offset in it, card address, length.
  virtual uint32_t StartDmaWrite(uint32_t /*engine*/, uint32_t /*driverBuffer*/, uint32_t /*offset*/,
                                 uint32_t /*cardAddress*/, uint32_t /*length*/) {
    return 0;
  }
  // The driver's DMA area to a host buffer.
  virtual uint32_t DmaWrite(void* /*buffer*/, uint32_t /*driverBuffer*/, uint32_t /*offset*/, uint32_t /*length*/) {
    return 0;
  }
  // A host buffer to card memory.
  virtual uint32_t DmaToCard(void* /*buffer*/, uint32_t /*length*/, uint32_t /*cardAddress*/) { return 0; }
  virtual uint32_t IsDmaToHostIdle(uint32_t /*engine*/) { return 0; }
  virtual uint32_t IsDmaToCardIdle(uint32_t /*engine*/) { return 0; }

  // ---- Tests, status.
  uint32_t TestSdram() override { return 0; }
  uint32_t TestSdramBuffers(uint32_t /*argument*/) override { return 0; }
  uint32_t ForwardFpga33() override { return 0; }

  // ---- Configuration flash.
  virtual uint32_t SPIRead(uint32_t* /*address*/, uint32_t* /*buffer*/) { return 0; }
  virtual uint32_t SPIWrite(uint32_t* /*address*/, uint32_t /*value*/) { return 0; }
  virtual uint32_t SPIFlush(uint32_t* /*address*/) { return 0; }
  virtual uint32_t ExecuteFlashCommand(FlashCommandRecord* /*record*/) { return 0; }
  using CBoardSupport::SPIFlush;
  using CBoardSupport::SPIRead;
  using CBoardSupport::SPIWrite;

  // ---- Playback ring counters and the card clock's low word.
  uint32_t GetVideoPlaybackBufferfullNumber(uint32_t* /*count*/, uint32_t /*channel*/) override { return 0; }
  uint32_t GetAudioPlaybackBufferfullNumber(uint32_t* /*count*/, uint32_t /*channel*/) override { return 0; }
  // Returns 1 and writes nothing.
  virtual uint32_t BoardFunction248(uint64_t* /*time*/) { return 1; }

  // The card's device I/O (not owned); its per-channel buffer table places the rings in card memory.
  CA7CardDevice* m_pCardDevice;
  CA7Fpga* m_pA7Fpga;
  CA7Iic* m_pIic;
  uint32_t m_ulFpgaStatusWord = 0;
  // Output sync type the user set last.
  uint32_t m_ulUserSynValue = 0;
  // Output video mode last programmed per output channel; 255 = none.
  uint32_t m_aRenderModes[kChannels] = {255, 255, 255, 255};
  // Capture video mode last programmed per capture channel; 255 = none.
  uint32_t m_aCaptureModes[kChannels] = {255, 255, 255, 255};
  A7ChannelFormat m_aChannelFormats[kChannels] = {{0, 8}, {0, 8}, {0, 8}, {0, 8}};
  uint32_t m_uiTimerId = 0;
  uint32_t m_nCaptureChannels;
  uint32_t m_nPlaybackChannels;
  uint32_t m_bOutputChannelEnabled = 0;
  // Top byte of the FPGA version register, kept by GetFpgaVersion.
  uint32_t m_uiFpgaVersionTop = 0;

 protected:
  // The channel's capture or output channel count, bounded by the four-entry members.
  uint32_t capture_channels() const { return m_nCaptureChannels < kChannels ? m_nCaptureChannels : kChannels; }
  uint32_t playback_channels() const { return m_nPlaybackChannels < kChannels ? m_nPlaybackChannels : kChannels; }
  // Programs the channel's capture video and audio rings from the device's table.
  void program_capture_rings(uint32_t channel);
  // Cards whose capture colour space is selectable (from FPGA 0x7043E).
  bool selectable_color_space(bool capabilityList) const;
};

}  // namespace iosdk
