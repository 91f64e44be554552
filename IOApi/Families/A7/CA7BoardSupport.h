// Board support of the A7-FPGA card generation (card types 0x7000 to 0x7230): construction, the
// card's initialisation and clean-up, device open and close, versions, stored-settings replay and
// factory defaults, the output timing and output sync, and the operations the A7 streaming engine
// and command facade use. Operations not built here keep their root (or answer-0) behaviour.
#pragma once

#include <cstdint>

#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Core/CardTypeTraits.h"
#include "IOApi/Families/A7/CA7CardDevice.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CA7Fpga;
class CA7Iic;
class CBoardEeprom;
class CCardLockSet;
class CSpiFlashProgrammer;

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
                  CCardLockSet* lockSet = nullptr, CBoardEeprom* eeprom = nullptr, CSpiFlashProgrammer* flash = nullptr,
                  uint32_t captureChannels = 0, uint32_t playbackChannels = 0, CA7Iic* iic = nullptr);
  ~CA7BoardSupport() override;

  // ---- Card initialisation, open and close, versions.
  uint32_t SetHardwareContext(void* context, void* writeBackArea) override;
  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t OpenCardDevice(uint32_t reset) override;
  uint32_t CloseCardDevice(uint32_t last) override;
  uint32_t GetFpgaVersion(uint32_t* version) override;
  // Without a settings store the board version, and so the card version, is 0.
  uint32_t GetBoardVersion(uint32_t* version) override;
  // The identity's fourth word's high half plus the low half of its fifth.
  uint32_t GetSerialNumber(uint32_t* serial) override;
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

  // ---- Picture controls: on FPGA 0x7030A and later the FPGA adjusts the picture per channel and
  // the value is stored under the channel; before, and on the types whose flag selects the decoder,
  // the decoder named by the first argument does it and the value is stored under the decoder.
  uint32_t GetVideoInputContrast(uint32_t decoder, uint32_t* value, uint32_t channel) override;
  uint32_t SetVideoInputContrast(uint32_t decoder, uint32_t value, uint32_t channel, uint32_t flag) override;
  uint32_t GetVideoInputBrightness(uint32_t decoder, uint32_t* value, uint32_t channel) override;
  uint32_t SetVideoInputBrightness(uint32_t decoder, uint32_t value, uint32_t channel, uint32_t flag) override;
  uint32_t GetVideoInputHue(uint32_t decoder, uint32_t* value, uint32_t channel) override;
  uint32_t SetVideoInputHue(uint32_t decoder, uint32_t value, uint32_t channel, uint32_t flag) override;
  uint32_t GetVideoInputSaturationEx(uint32_t decoder, uint32_t component, uint32_t* value, uint32_t channel) override;
  uint32_t GetVideoInputSaturation(uint32_t decoder, uint32_t* value) override;
  uint32_t SetVideoInputSaturationEx(uint32_t decoder, uint32_t component, uint32_t value, uint32_t channel,
                                     uint32_t flag) override;
  uint32_t SetVideoInputSaturation(uint32_t decoder, uint32_t value, uint32_t flag) override;

  // ---- Relays and loop-back.
  uint32_t SetRelay(uint32_t channel, uint32_t state) override;
  uint32_t EnableVideoLoopback(uint32_t channel) override;
  uint32_t DisableVideoLoopback(uint32_t channel) override;

  // ---- Self-tests.
  uint32_t TestFpgaRegisters() override;
  uint32_t TestChipIic() override;

  // ---- Register pass-through. These trust their caller: they reach any FPGA register (the DMA
  // engines included), any card register and any device on the card's I2C bus (the settings
  // EEPROM included). Requests from outside the driver are checked where they enter it.
  uint32_t WriteFpgaRegister(uint32_t reg, uint32_t* value) override;
  uint32_t ReadFpgaRegister(uint32_t reg, uint32_t* value) override;
  // Targets 0-3/16-19 write and read back a decoder/encoder register, 128-131/144-147 read one
  // (128 at device 0x92, or without decoder 0, reads the card's I2C bus), 160/161 read/write a
  // card register, 176/177 the audio component 1, 208/209 one byte on the card's I2C bus.
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;

  // ---- Card-memory transfers over the FPGA's DMA engines.
  // Card memory to driver buffer `driverBuffer` (card to host) and back (host to card).
  uint32_t StartDmaWrite(uint32_t engine, uint32_t driverBuffer, uint32_t offset, uint32_t cardAddress,
                         uint32_t length) override;
  uint32_t StartDmaRead(uint32_t engine, uint32_t driverBuffer, uint32_t offset, uint32_t cardAddress,
                        uint32_t length) override;
  // A driver buffer into a host buffer (DmaWrite) and a host buffer into a driver buffer (DmaRead),
  // through the card device.
  uint32_t DmaWrite(void* buffer, uint32_t driverBuffer, uint32_t offset, uint32_t length) override;
  uint32_t DmaRead(void* buffer, uint32_t driverBuffer, uint32_t offset, uint32_t length) override;
  virtual uint32_t IsDmaToHostIdle(uint32_t engine);
  virtual uint32_t IsDmaToCardIdle(uint32_t engine);
  // Card memory at `cardAddress` into `buffer` through engine 0 and driver buffer 0.
  uint32_t DmaFromCard(void* buffer, uint32_t length, uint32_t cardAddress) override;
  // `buffer` into card memory: one transfer on engine 0, or on the types that split them, the two
  // halves on engines 0 and 1. 1 only when every transfer was done.
  uint32_t DmaToCard(void* buffer, uint32_t length, uint32_t cardAddress) override;
  // One host-to-card transfer: hand over, start, wait for the engine. Every idle wait gives up after
  // kDmaIdleLimitMs.
  virtual uint32_t TransferToCard(void* buffer, uint32_t length, uint32_t cardAddress, uint32_t offset,
                                  uint32_t engine, uint32_t driverBuffer);
  static constexpr uint32_t kDmaIdleLimitMs = 1000;

  // ---- Configuration flash.
  uint32_t ReadFlashToBuffer(uint8_t* buffer, uint32_t length) override;
  uint32_t ReadFlashToFile(CString name) override;
  uint32_t ProgramFlashFromFile(CString name) override;
  uint32_t VerifyFlashWithFile(CString name) override;
  uint32_t ProgramAndVerifyFlashFromBuffer(uint8_t* buffer, uint32_t length) override;
  uint32_t ProgramAndVerifyFlashFromFile(CString name) override;
  virtual uint32_t ProgramFlashImageAt(uint8_t* buffer, uint32_t length, uint32_t offset);
  virtual uint32_t VerifyFlashImageAt(uint8_t* buffer, uint32_t length, uint32_t offset);
  // One flash word at *address; a null address is refused.
  uint32_t SPIRead(uint32_t* address, uint32_t* buffer) override;
  uint32_t SPIWrite(uint32_t* address, uint32_t value) override;
  uint32_t SPIFlush(uint32_t* address) override;
  // Erase, program, verify or FPGA version by the record; a null record, or a buffer command
  // without a buffer or a length, is refused.
  virtual uint32_t ExecuteFlashCommand(FlashCommandRecord* record);

  // The card-memory tests of the A7 model cards are CA7AioBoardSupport's.
  uint32_t TestSdramBuffers(uint32_t /*write*/) override { return 0; }

  // ---- Forwarders to the FPGA register map and the card device.
  uint32_t GetFpgaStatusWord(uint32_t* word) override;
  uint32_t SetChannelEnableA(uint32_t channel, uint32_t enable) override;
  uint32_t ForwardFpga33() override;
  uint32_t ForwardChip55() override;
  uint32_t SetCaptureModeRegister(uint32_t channel, uint32_t value) override;
  uint32_t GetCaptureModeRegister(uint32_t channel, uint32_t* value) override;
  uint32_t SetPlaybackModeRegister(uint32_t channel, uint32_t value) override;
  uint32_t GetPlaybackModeRegister(uint32_t channel, uint32_t* value) override;
  // PCI Express link {speed as f32, width} on FPGA 0x70310 and later.
  uint32_t ReservedFunction157(uint32_t* record) override;
  virtual uint32_t ForwardFpga219(uint32_t* record) { return ReservedFunction157(record); }
  uint32_t ReservedFunction190(uint32_t value) override;
  uint32_t ReservedFunction191(uint32_t value, uint32_t index) override;
  uint32_t ReservedFunction199(uint32_t* record) override;
  uint32_t ReservedFunction200(uint32_t* record) override;
  uint32_t BoardFunction206(uint32_t channel, uint32_t* count) override;
  uint32_t BoardFunction207(uint32_t channel, uint32_t* count) override;
  uint32_t BoardFunction208(uint32_t channel, uint32_t* count) override;
  uint32_t BoardFunction209(uint32_t channel, uint32_t* count) override;
  // Card register 0x1034 := 0x7000.
  virtual uint32_t WriteRegister1034();
  virtual uint32_t ClearVideoCaptureBit6(uint32_t channel);
  virtual uint32_t ClearAudioCaptureBit6(uint32_t channel);

  // ---- Playback ring counters and the card clock's low word.
  uint32_t GetVideoPlaybackBufferfullNumber(uint32_t* /*count*/, uint32_t /*channel*/) override { return 0; }
  uint32_t GetAudioPlaybackBufferfullNumber(uint32_t* /*count*/, uint32_t /*channel*/) override { return 0; }
  // Returns 1 and writes nothing.
  virtual uint32_t BoardFunction248(uint64_t* /*time*/) { return 1; }

  // The card's device I/O (not owned); its per-channel buffer table places the rings in card memory.
  CA7CardDevice* m_pCardDevice;
  CA7Fpga* m_pA7Fpga;
  CA7Iic* m_pIic;
  CSpiFlashProgrammer* m_pSpiFlash;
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
  // The chips of the decoder and encoder slots as a failed initialisation names them; null: the
  // slot's name ("Decoder0").
  const char* m_apDecoderNames[4] = {};
  const char* m_apEncoderNames[4] = {};

 protected:
  // False, with a trace line naming `chip`, when the I2C master gave up on its bus (time-outs in a
  // row) while the chip was initialised: its initialisation failed as a whole. A single lost
  // transaction does not count.
  bool chip_initialised(const char* chip, const char* step = "CardDeviceInitial") const;
  // The card type's row of the trait table.
  const CardTypeTraits& traits() const { return CardTypeTraitsOf(m_uiCardType); }
  // The channel's capture or output channel count, bounded by the four-entry members.
  uint32_t capture_channels() const { return m_nCaptureChannels < kChannels ? m_nCaptureChannels : kChannels; }
  uint32_t playback_channels() const { return m_nPlaybackChannels < kChannels ? m_nPlaybackChannels : kChannels; }
  // Programs the channel's capture video and audio rings from the device's table.
  void program_capture_rings(uint32_t channel);
  // Cards whose capture colour space is selectable (from FPGA 0x7043E).
  bool selectable_color_space(bool capabilityList) const;
  // Picture-control path: the FPGA's (a channel above 3 is refused), a decoder's, or none for an
  // absent decoder.
  enum class PicturePath { kFpga, kDecoder, kAbsentDecoder, kRefused };
  PicturePath picture_path(uint32_t decoder, uint32_t channel, uint32_t flag) const;
  template <class OnFpga, class OnDecoder, class OnStore>
  uint32_t set_picture(uint32_t decoder, uint32_t channel, uint32_t flag, OnFpga onFpga, OnDecoder onDecoder,
                       OnStore onStore);
  // Polls the engine's idle test until it passes; 0 after kDmaIdleLimitMs on the kernel clock.
  uint32_t wait_dma_idle(bool toHost, uint32_t engine);
  // The flash programmer opened for one word, or null.
  CSpiFlashProgrammer* open_flash();
};

}  // namespace iosdk
