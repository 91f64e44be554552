// Board-support interface: the per-card hardware operations of the card SDK.
//
// One object per card object. It owns no component: the card model builds the device I/O, FPGA
// register map, lock set, settings store and flash programmer, the per-model board support builds
// the chips and fills the chip tables; the root only borrows the pointers. Every operation is
// virtual and the order below is the interface's slot order. The root bodies are the PCI-bridge
// generation's behaviour; the generation branches and the models override them. Results are 1 for
// success and 0 for failure unless a comment says otherwise. A chip table entry may be null (an
// absent part); an operation on an absent part is skipped with a fixed result. A value that a
// setter stores reaches the settings store only while the store flag is set.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CCardComponent.h"
#include "IOApi/Chips/CChipTestInterface.h"
#include "IOApi/Core/ChipRegisterRequest.h"
#include "IOApi/Core/VideoModeInfo.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CBoardEeprom;
class CCardDeviceBase;
class CCardLockSet;
class CFlashProgrammer;
class CFpgaBase;
class CVideoDecoderChip;
class CVideoEncoderChip;
class CWindowCardDevice;
struct EqSettings;

// Colour gamut of an HDMI decoder: decoder number, supported flag (filled by GetColorGamut),
// colour-space value and range mode (0 from the pixel format, or 1, 2, 3).
struct ColorGamutRecord {
  uint32_t uiDecoder;
  uint32_t uiSupported;
  uint32_t uiValue;
  uint32_t uiRangeMode;
};
static_assert(sizeof(ColorGamutRecord) == 16);

// A stored pin preference: kind (0 colour space, 1 resolution, 2 frame rate), write flag, channel,
// pin (0 capture, 1 preview) and the byte written or read.
struct PinSettingRequest {
  uint32_t uiKind;
  uint32_t uiWrite;
  uint32_t uiChannel;
  uint32_t uiPin;
  uint8_t value;
};
// The capture pin's form: no pin word.
struct CapturePinSettingRequest {
  uint32_t uiKind;
  uint32_t uiWrite;
  uint32_t uiChannel;
  uint8_t value;
};

class CBoardSupport : public PoolObject {
 public:
  CBoardSupport(uint32_t cardIndex = 0, CCardDeviceBase* device = nullptr, CFpgaBase* fpga = nullptr,
                CCardLockSet* lockSet = nullptr, CBoardEeprom* eeprom = nullptr, CVideoDecoderChip* decoder0 = nullptr,
                CVideoDecoderChip* decoder1 = nullptr, CVideoDecoderChip* decoder2 = nullptr,
                CVideoDecoderChip* decoder3 = nullptr, CVideoEncoderChip* encoder0 = nullptr,
                CVideoEncoderChip* encoder1 = nullptr, CVideoEncoderChip* encoder2 = nullptr,
                CVideoEncoderChip* encoder3 = nullptr, CCardComponent* audioIn0 = nullptr,
                CCardComponent* audioIn1 = nullptr, CCardComponent* audioIn2 = nullptr,
                CCardComponent* audioIn3 = nullptr, CChipTestInterface* audioOut0 = nullptr,
                CChipTestInterface* audioOut1 = nullptr, CChipTestInterface* audioOut2 = nullptr,
                CChipTestInterface* audioOut3 = nullptr, CFlashProgrammer* flash = nullptr);
  virtual ~CBoardSupport();

  CBoardSupport(const CBoardSupport&) = delete;
  CBoardSupport& operator=(const CBoardSupport&) = delete;

  // Takes the card's display name; keeps nothing.
  virtual uint32_t OpenDevice(CString name);
  // No-hardware mode for this object, the lock set, the device I/O, the FPGA and the store.
  virtual uint32_t EnableSimulation();
  virtual uint32_t EnableCardInterrupt();
  virtual uint32_t DisableCardInterrupt();
  virtual uint32_t SetControlBit13();
  virtual uint32_t StartPlaybackChannel(uint32_t channel);
  virtual uint32_t StopPlaybackChannel(uint32_t channel);
  virtual uint32_t StopCaptureChannel(uint32_t channel);
  virtual uint32_t StartCaptureChannel(uint32_t channel);
  // Enable bit of a capture or output channel; root: no such bit, 0.
  virtual uint32_t SetChannelEnableA(uint32_t /*channel*/, uint32_t /*on*/) { return 0; }
  virtual uint32_t SetOutputChannelEnable(uint32_t /*channel*/, uint32_t /*on*/) { return 0; }
  virtual uint32_t SetControlBit19();
  virtual uint32_t ClearControlBit19();
  virtual uint32_t GetFpgaStatusWord(uint32_t* word);
  virtual uint32_t WriteRegister28(uint32_t value);
  virtual uint32_t SetControlBit29();
  virtual uint32_t ClearControlBit29();
  // First-open initialisation of FPGA and chips, and its counterpart at the last close; 1.
  virtual uint32_t CardDeviceInitial();
  virtual uint32_t CardDeviceUninitial();
  // Re-applies the stored settings; 1.
  virtual uint32_t RestoreBackedValue();
  virtual uint32_t GetCardVersion(uint32_t* version);
  // Opens the device of the card index (resetting the card when `reset` is set), closes it.
  virtual uint32_t OpenCardDevice(uint32_t reset);
  virtual uint32_t CloseCardDevice(uint32_t last);
  // Maps the card-memory window (BAR 2) and the FPGA window (BAR 3), and unmaps them.
  virtual uint32_t MapPciBar();
  virtual uint32_t UnmapPciBar(uint32_t last);
  // Factory defaults, applied (and so stored); 1.
  virtual uint32_t RestoreDefault();
  virtual uint32_t ResetDevice();
  virtual uint32_t RegisterCardInterrupt();
  virtual HANDLE OpenNamedEvent(LPCWSTR name);
  virtual uint32_t CloseNamedEvent(HANDLE event);
  virtual uint32_t GetCardMemoryAddress(uint64_t* address);
  virtual uint32_t GetCardType(uint32_t* type);
  virtual uint32_t GetDriverVersion(uint32_t* version);
  virtual uint32_t GetBoardVersion(uint32_t* version);
  virtual uint32_t SetBoardVersion(uint32_t version);
  virtual uint32_t SetBoardIdentity(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
  virtual uint32_t GetBoardIdentity(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e);
  virtual uint32_t GetSerialNumber(uint32_t* serial);
  virtual uint32_t GetMainBoardChipSetType(uint32_t* type);

  // ---- Picture controls of decoder 0 to 3. The root programs the decoder and stores the value;
  // the getters read the store. The hardware channel and HDMI flag are read by the A7 branch.
  virtual uint32_t GetVideoInputContrast(uint32_t decoder, uint32_t* value, uint32_t channel);
  virtual uint32_t SetVideoInputContrast(uint32_t decoder, uint32_t value, uint32_t channel, uint32_t hdmi);
  virtual uint32_t GetVideoInputBrightness(uint32_t decoder, uint32_t* value, uint32_t channel);
  virtual uint32_t SetVideoInputBrightness(uint32_t decoder, uint32_t value, uint32_t channel, uint32_t hdmi);
  virtual uint32_t GetVideoInputHue(uint32_t decoder, uint32_t* value, uint32_t channel);
  virtual uint32_t SetVideoInputHue(uint32_t decoder, uint32_t value, uint32_t channel, uint32_t hdmi);
  // Sub id 0 or 1: which of the decoder's two stored saturation values.
  virtual uint32_t GetVideoInputSaturationEx(uint32_t decoder, uint32_t subId, uint32_t* value, uint32_t channel);
  virtual uint32_t GetVideoInputSaturation(uint32_t decoder, uint32_t* value);
  virtual uint32_t SetVideoInputSaturationEx(uint32_t decoder, uint32_t subId, uint32_t value, uint32_t channel,
                                             uint32_t hdmi);
  virtual uint32_t SetVideoInputSaturation(uint32_t decoder, uint32_t value, uint32_t hdmi);

  virtual uint32_t GetAutoStartFlag(uint8_t* flag);
  virtual uint32_t SetAutoStartFlag(uint32_t flag, uint32_t store);
  virtual uint32_t VerifyUserData(uint32_t offset, uint32_t length, uint8_t* bytes);
  virtual uint32_t SetUserData(uint32_t offset, uint8_t value);
  // Root: 1, writes nothing.
  virtual uint32_t GetVideoMode(uint32_t* /*mode*/, uint32_t /*channel*/) { return 1; }
  // Root: writes 0 to the detected word, returns 0.
  virtual uint32_t GetVideoModeEx(uint32_t* /*mode*/, uint32_t /*channel*/, uint32_t* detected) {
    if (detected) *detected = 0;
    return 0;
  }
  virtual uint32_t GetVideoStandard(uint32_t* standard);
  virtual uint32_t SetVideoMode(uint32_t /*mode*/, uint32_t /*channel*/) { return 1; }
  // 0 NTSC, any other value PAL, on FPGA, decoders and encoders.
  virtual uint32_t SetVideoStandard(uint32_t standard);
  // Root: writes 0 to the detected word, returns 0.
  virtual uint32_t GetCapVideoMode(uint32_t* /*mode*/, uint32_t /*channel*/, uint32_t* detected) {
    if (detected) *detected = 0;
    return 0;
  }
  // Root: 1, writes nothing.
  virtual uint32_t GetCapVideoMode(uint32_t* /*mode*/, uint32_t /*channel*/) { return 1; }
  virtual uint32_t SetCapVideoMode(uint32_t /*mode*/, uint32_t /*channel*/, uint32_t /*flag*/) { return 1; }
  virtual uint32_t GetPlayVideoMode(uint32_t* /*mode*/, uint32_t /*channel*/) { return 1; }
  virtual uint32_t SetPlayVideoMode(uint32_t /*mode*/, uint32_t /*channel*/) { return 1; }
  virtual uint32_t GetSyncMode(uint32_t* source);
  // Sync (genlock) source: 0x80 internal, otherwise a decoder's source code.
  virtual uint32_t SetSyncMode(uint32_t source);
  // Lock status of an input; codes without a lock test succeed and leave `status` untouched.
  virtual uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status);
  virtual uint32_t GetVideoSource(uint32_t channel, uint32_t* source);
  // With `manual` set the code becomes the manual source and the channel's source is reset first;
  // then the two-argument form decides.
  virtual uint32_t SetVideoSource(uint32_t channel, uint32_t source, uint32_t manual);
  // Source code: decoder number * 16 + input kind; bit 31 set: stored only.
  virtual uint32_t SetVideoSource(uint32_t channel, uint32_t source);
  virtual uint32_t ResetVideoSource(uint32_t channel);
  virtual uint32_t GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* output);
  virtual uint32_t SetVideoOutput(uint32_t channel, uint32_t output);
  virtual uint32_t GetLockMode(uint32_t index, uint32_t* mode);
  virtual uint32_t SetLockMode(uint32_t index, uint32_t mode);
  virtual uint32_t GetAudioSource(uint32_t channel, uint32_t* source);
  virtual uint32_t SetAudioSource(uint32_t channel, uint32_t source);
  virtual uint32_t GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* output);
  virtual uint32_t SetAudioOutput(uint32_t channel, uint32_t output);
  virtual uint32_t GetChromaPhase(uint32_t* phase);
  virtual uint32_t SetChromaPhase(uint8_t phase);
  virtual uint32_t GetLinePhase(uint32_t* phase);
  virtual uint32_t SetLinePhase(uint32_t phase);
  virtual uint32_t GetFieldPhase(uint32_t* phase);
  virtual uint32_t SetFieldPhase(uint32_t phase);
  virtual uint32_t GetCgOption84(uint32_t* value);
  virtual uint32_t SetCgOption85(uint32_t value);
  virtual uint32_t GetCgOption86(uint32_t* value);
  virtual uint32_t SetCgOption87(uint32_t value);
  // Pulse and state of the CG control line; the state is the result.
  virtual uint32_t PulseCgControl();
  virtual uint32_t GetCgControlState(uint32_t* state);

  // ---- Configuration flash, through the flash programmer.
  virtual uint32_t ReadFlashToBuffer(uint8_t* buffer, uint32_t length);
  virtual uint32_t ReadFlashToFile(CString name);
  virtual uint32_t ProgramFlashFromBuffer(uint8_t* buffer, uint32_t length);
  virtual uint32_t ProgramFlashFromFile(CString name);
  virtual uint32_t VerifyFlashWithBuffer(uint8_t* buffer, uint32_t length);
  virtual uint32_t VerifyFlashWithFile(CString name);
  virtual uint32_t ProgramAndVerifyFlashFromBuffer(uint8_t* buffer, uint32_t length);
  virtual uint32_t ProgramAndVerifyFlashFromFile(CString name);
  virtual uint32_t ReconfigureFpga();
  virtual uint32_t GetFlashProgress(uint32_t* state, uint32_t* percent);
  virtual uint32_t ReconfigureFpgaNoWait();

  virtual uint32_t WaitCardInterrupt();
  virtual uint32_t WaitCardNotification();
  // Relay modes 0 off, 1 on, channels 0 to 3.
  virtual uint32_t GetVideoRelay(uint32_t channel, uint32_t* mode);
  virtual uint32_t SetRelay(uint32_t channel, uint32_t mode);
  virtual uint32_t GetAudioRelay(uint32_t channel, uint32_t* mode);
  virtual uint32_t SetAudioRelay(uint32_t channel, uint32_t mode);

  // ---- Card-memory transfers (branches): (engine, driver buffer, offset in it, card address,
  // length) and (host buffer, driver buffer, offset, length).
  virtual uint32_t StartDmaWrite(uint32_t /*engine*/, uint32_t /*driverBuffer*/, uint32_t /*offset*/,
                                 uint32_t /*cardAddress*/, uint32_t /*length*/) {
    return 1;
  }
  virtual uint32_t StartDmaRead(uint32_t /*engine*/, uint32_t /*driverBuffer*/, uint32_t /*offset*/,
                                uint32_t /*cardAddress*/, uint32_t /*length*/) {
    return 1;
  }
  virtual uint32_t DmaWrite(void* /*buffer*/, uint32_t /*driverBuffer*/, uint32_t /*offset*/, uint32_t /*length*/) {
    return 1;
  }
  virtual uint32_t DmaRead(void* /*buffer*/, uint32_t /*driverBuffer*/, uint32_t /*offset*/, uint32_t /*length*/) {
    return 1;
  }
  virtual uint32_t DmaToCard(void* /*buffer*/, uint32_t, uint32_t) { return 1; }
  virtual uint32_t DmaFromCard(void* /*buffer*/, uint32_t, uint32_t) { return 1; }

  // ---- Self-tests.
  // Card-memory test over the window MapPciBar kept; needs a window of kSdramTestBytes.
  virtual uint32_t TestSdram();
  virtual uint32_t TestSdramBuffers(uint32_t) { return 1; }
  virtual uint32_t WriteFpgaRegister(uint32_t /*reg*/, uint32_t* /*value*/) { return 1; }
  virtual uint32_t ReadFpgaRegister(uint32_t /*reg*/, uint32_t* /*value*/) { return 1; }
  virtual uint32_t TestFpgaRegisters();
  virtual uint32_t TestChipIic();
  virtual uint32_t TestEeprom();

  virtual uint32_t GetFpgaVersion(uint32_t* version);
  virtual uint32_t EnableVideoLoopback(uint32_t channel);
  virtual uint32_t DisableVideoLoopback(uint32_t channel);
  // Chip and FPGA register pass-through by selector. It trusts its caller: selectors 0-2, 16-18
  // and 242 write any register of the chip or FPGA they name; requests from outside are checked
  // where they enter the driver.
  virtual uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count);
  virtual uint32_t SetControlDBit12(uint32_t value);
  virtual uint32_t ForwardFpga100(uint32_t value);
  virtual uint32_t GetStatusBit4();
  virtual uint32_t ForwardFpga33();
  // PCI configuration fix-up and the first open's serial-number/EDID update: nothing in the root.
  virtual uint32_t CorrectPci() { return 1; }
  virtual uint32_t GetBoardSerialNumber() { return 1; }
  virtual uint32_t CleanSdram() { return 1; }
  // The stored user table: byte `index` below 32 and the signature word in front of it.
  virtual uint32_t SetTableByte(uint32_t index, uint8_t value);
  virtual uint32_t GetTableByte(uint32_t index, uint8_t* value);
  virtual uint32_t GetSignatureWord(uint32_t* word);
  virtual uint32_t SetSignatureWord(uint32_t word);
  virtual uint32_t InitDmaOffset();
  // Register-access hand-over; the root keeps nothing.
  virtual uint32_t SetHardwareContext(void* /*context*/, void* /*writeBackArea*/) { return 1; }
  // Video-output supervision of the models: check (1), changed (0), reset (1), status word (0).
  virtual uint32_t BoardFunction141() { return 1; }
  virtual uint32_t BoardFunction142() { return 0; }
  virtual uint32_t BoardFunction143() { return 1; }
  virtual uint32_t BoardFunction144(uint32_t* value) {
    if (value) *value = 0;
    return 1;
  }
  virtual uint32_t SetCaptureModeRegister(uint32_t /*channel*/, uint32_t /*value*/) { return 1; }
  virtual uint32_t GetCaptureModeRegister(uint32_t /*channel*/, uint32_t* value) {
    if (value) *value = 0;
    return 1;
  }
  virtual uint32_t SetPlaybackModeRegister(uint32_t /*channel*/, uint32_t /*value*/) { return 1; }
  virtual uint32_t GetPlaybackModeRegister(uint32_t /*channel*/, uint32_t* value) {
    if (value) *value = 0;
    return 1;
  }
  // The FPGA's loop-back bit (Xilinx I/O boards); root: nothing, 0.
  virtual uint32_t SetLoopBackMode(uint8_t /*enable*/) { return 0; }
  virtual uint32_t GetLoopBackMode(uint8_t* /*enable*/) { return 0; }
  // Automatic input-selection switches: per channel and card-wide.
  virtual uint32_t SetStoredByte63(uint32_t channel, uint8_t value);
  virtual uint32_t SetStoredByte64(uint8_t value);
  virtual uint32_t GetStoredByte65(uint32_t channel, uint8_t* value);
  virtual uint32_t GetStoredByte66(uint8_t* value);
  virtual uint32_t AccessCapturePinSetting(CapturePinSettingRequest* request);
  virtual uint32_t AccessPinSetting(PinSettingRequest* request);
  // PCI Express link record {speed as f32, width} (A7 branch); root 0.
  virtual uint32_t ReservedFunction157(uint32_t* /*record*/) { return 0; }
  virtual uint32_t FlushSettingsCache();
  // Raw settings bytes at (channel << 8) | offset.
  virtual uint32_t WriteSettingByte(uint32_t address, uint8_t* bytes, uint32_t count);
  virtual uint32_t ReadSettingByte(uint32_t address, uint8_t* bytes, uint32_t count);
  // Channel 0's per-pin and picture-geometry settings back to their defaults, verified; 1/0.
  virtual uint32_t ResetChannelSettings();
  virtual uint32_t WriteBlock1024(uint8_t* block);
  virtual uint32_t ReadBlock1024(uint8_t* block);
  // Lock state of the reference input: decoder 1's signal presence (0 without decoder 1).
  virtual uint32_t ForwardChip55();
  virtual uint32_t SetDeviceHandle(HANDLE handle);
  virtual uint32_t FpgaFunction208(uint32_t value);
  virtual uint32_t SetCardVersionWords(uint32_t value);
  // Measured input of hardware channel 0 to 3 (rate in whole frames per second).
  virtual uint32_t GetInputVideoFormat(uint32_t channel, uint32_t* width, uint32_t* height, uint8_t* rate,
                                       uint32_t* interlaced);
  // All seven words of the record for `mode`; 0 (with the default record) for a mode without a row.
  virtual uint32_t GetVideoModeInfo(uint32_t mode, uint32_t channel, VideoModeInfo* info);
  // Root: null handle, 0.
  virtual uint32_t GetFieldInterruptEvent(HANDLE* event, LPCWSTR /*name*/) {
    if (event) *event = nullptr;
    return 0;
  }
  // Root: 0 time, 0.
  virtual uint32_t GetCardTime(uint64_t* time) {
    if (time) *time = 0;
    return 0;
  }
  virtual uint32_t GetVideoPlaybackBufferfullNumber(uint32_t* /*count*/, uint32_t /*channel*/) { return 0; }
  virtual uint32_t GetAudioPlaybackBufferfullNumber(uint32_t* /*count*/, uint32_t /*channel*/) { return 0; }
  virtual uint32_t CgFunction176(uint32_t /*value*/) { return 0; }
  virtual uint32_t CgFunction177(uint32_t* /*value*/) { return 0; }
  virtual uint32_t CgFunction178(uint32_t* /*value*/) { return 0; }
  virtual uint32_t CgFunction179(uint32_t /*value*/) { return 0; }
  // One word of the configuration flash at *address (branches).
  virtual uint32_t SPIRead(uint32_t* /*address*/, uint32_t* /*buffer*/) { return 0; }
  virtual uint32_t SPIWrite(uint32_t* /*address*/, uint32_t /*value*/) { return 0; }
  virtual uint32_t SPIFlush(uint32_t* /*address*/) { return 0; }
  virtual void SetAutoSourceState(uint32_t /*channel*/) {}
  // RegLogTest of every present part; stops at the first failure.
  virtual uint32_t RegLogTestAll(uint32_t mode, CString& log);
  // Diagnose of every present part, all of them; their texts appended to `report` in part order.
  virtual uint32_t DiagnoseAll(CString* report);
  virtual uint32_t SetOutputSyncType(uint32_t /*type*/, uint32_t /*flag*/) { return 0; }
  virtual uint32_t GetOutputSyncType(uint32_t* /*type*/, uint32_t* /*second*/, uint32_t /*third*/) { return 0; }
  // FPGA register 0x6074 bit 31, and its DMA enable bit of index 0 (A7 branch); root 0.
  virtual uint32_t ReservedFunction190(uint32_t /*value*/) { return 0; }
  virtual uint32_t ReservedFunction191(uint32_t /*value*/, uint32_t /*index*/) { return 0; }
  // Pixel-format codes the card delivers: root {0} (16-bit 4:2:2); 0 on success.
  virtual uint32_t GetInputCapability(uint32_t* formats, uint32_t maximum, uint32_t* count) {
    if (formats && maximum > 0) formats[0] = 0;
    if (count) *count = 1;
    return 0;
  }
  // The channel's pixel-format code: root 0; 0 on success.
  virtual uint32_t GetHwColorSpace(uint32_t /*channel*/, uint32_t* space, uint32_t /*source*/,
                                   uint32_t /*useCurrentSource*/) {
    if (space) *space = 0;
    return 0;
  }
  virtual uint32_t SetHwColorSpace(uint32_t /*channel*/, uint32_t /*space*/) { return 0; }
  // Re-lays the channel's playback buffers for loop mode; root: nothing, 0.
  virtual uint32_t SetOutputLoopMode(uint32_t /*channel*/, uint8_t /*enable*/) { return 0; }
  // Automatic source search state of a channel: 0 on success.
  virtual uint32_t StepAutoSource(uint32_t /*channel*/, uint32_t /*value*/) { return 0; }
  virtual uint32_t ResetAutoSource(uint32_t /*channel*/) { return 0; }
  virtual uint32_t SetAutoSourceFlag(uint32_t /*channel*/, uint32_t /*flag*/) { return 0; }
  // Horizontal capture window record {channel, enable, flag, start, width} (A7 branch); root 0.
  virtual uint32_t ReservedFunction199(uint32_t* /*record*/) { return 0; }
  virtual uint32_t ReservedFunction200(uint32_t* /*record*/) { return 0; }
  // Asks decoder n whether it can switch colour space: 0 after asking, 1 without the decoder.
  virtual uint32_t ForwardDecoder56(uint32_t* result, uint32_t decoder);
  virtual uint32_t SetColorGamut(ColorGamutRecord* record, uint32_t pixelFormat, uint32_t useStoredFormat);
  virtual uint32_t GetColorGamut(ColorGamutRecord* record);
  // Pixel-clock divider of decoder 0 to 3; a decoder without one ignores it.
  virtual uint32_t ForwardDecoder59(uint32_t decoder, uint32_t value);
  virtual uint32_t ForwardDecoder60(uint32_t decoder, uint32_t* value);
  // Filled buffers of a channel's video capture, audio capture, video playback and audio playback
  // ring (A7 branch); root 0.
  virtual uint32_t BoardFunction206(uint32_t /*channel*/, uint32_t* /*count*/) { return 0; }
  virtual uint32_t BoardFunction207(uint32_t /*channel*/, uint32_t* /*count*/) { return 0; }
  virtual uint32_t BoardFunction208(uint32_t /*channel*/, uint32_t* /*count*/) { return 0; }
  virtual uint32_t BoardFunction209(uint32_t /*channel*/, uint32_t* /*count*/) { return 0; }
  // Equaliser of the decoder the record's channel word names (also the store's channel block).
  virtual uint32_t SetDecoderOption(EqSettings* record);
  virtual uint32_t GetDecoderOption(EqSettings* record);
  virtual uint32_t SetAudioDelay(uint32_t channel, uint32_t delay);
  virtual uint32_t GetAudioDelay(uint32_t channel, uint32_t* delay);
  virtual uint32_t IsVideoCaptureReady(uint32_t /*channel*/, uint32_t* /*ready*/) { return 0; }
  virtual uint32_t UpdateVideoGamut(uint32_t decoder, uint32_t* gamut);
  // Global control bit 19 (A7 branch); root 0.
  virtual uint32_t BoardFunction216() { return 0; }
  virtual uint32_t DoResetOutPutSynType() { return 1; }
  // Output sync state pair (A7 branch); root 0, nothing written.
  virtual uint32_t BoardFunction218(uint32_t* /*first*/, uint32_t* /*second*/) { return 0; }
  virtual uint32_t SetStoredOutputSyncType(uint32_t channel, uint32_t type);
  virtual uint32_t GetStoredByte102(uint32_t channel, uint32_t* type);
  virtual uint32_t SetStoredLoopBackMode(uint32_t channel, uint32_t mode);
  // The channel's stored loop-back flag; 1 also without a store, the value then unchanged.
  virtual uint32_t GetStoredByte104(uint32_t channel, uint32_t* mode);
  virtual uint32_t OpenCardFinish() { return 0; }
  // Output timing record for sync type 3 (A7 branch); root 0.
  virtual uint32_t BoardFunction224(uint32_t* /*record*/) { return 0; }
  virtual uint32_t BoardFunction225(uint32_t, uint32_t, uint32_t) { return 0; }
  virtual uint32_t SetDdcStillFrame(uint32_t channel, uint32_t value);

  // Bytes of the card memory TestSdram covers.
  static constexpr uint32_t kSdramTestBytes = 0x800000;

  // ---- State (declaration order of the interface; the branches add theirs after it).
  uint32_t m_uiNotificationRegistered = 0;
  CCardDeviceBase* m_pDevice;
  CFpgaBase* m_pFpga;
  CCardLockSet* m_pLockSet;
  CBoardEeprom* m_pEeprom;
  CFlashProgrammer* m_pFlash;
  CVideoDecoderChip* m_pDecoders[4];
  CVideoEncoderChip* m_pEncoders[4];
  CCardComponent* m_pAudioInputs[4];
  CChipTestInterface* m_pAudioOutputs[4];
  // Relay modes last set (0 off, 1 on).
  uint32_t m_auiVideoRelay[4] = {0, 0, 0, 0};
  uint32_t m_auiAudioRelay[4] = {0, 0, 0, 0};
  CString m_strCardName;
  // Index of the card among the cards of its type; OpenCardDevice opens the device of this index.
  uint32_t m_uiCardIndex = 0;
  // Card-type code; the base card's open stores the real code.
  uint32_t m_uiCardType = 0x1000;
  // PCI device id of the card OpenCardDevice found; the base card reads it after the open.
  uint32_t m_uiDeviceCardCode = 0;
  uint32_t m_uiChipSetType = 0;
  uint32_t m_uiCardVersion;
  uint32_t m_uiCardVersion2 = 0;
  // FPGA version of the last successful GetFpgaVersion (0 until then).
  uint32_t m_uiFpgaVersion = 0;
  uint32_t m_uiDriverVersion = 0;
  uint32_t m_uiNoHardware = 0;
  uint32_t m_uiOpenIndex = 0;
  // Card-memory window (BAR 2) kept by MapPciBar; 0 while unmapped.
  uint64_t m_ullCardMemoryAddress = 0;
  uint32_t m_uiPalFlag = 1;
  // When nonzero every setter also writes the settings EEPROM.
  uint32_t m_uiStoreToEeprom = 1;
  // Source codes last selected per channel (low byte; 255 after ResetVideoSource).
  uint32_t m_auiVideoSource[4] = {0, 0, 0, 0};
  uint32_t m_auiAudioSource[4] = {0, 0, 0, 0};
  // Video source chosen manually (255: none).
  uint32_t m_aManualVideoSources = 255;
  // Set by the base card for cards opened with their relays on.
  uint32_t m_uiRelayEnabled = 0;
  // Measured input format per channel; the per-model board supports update it.
  uint32_t m_auiInputWidth[4] = {1920, 1920, 1920, 1920};
  uint32_t m_auiInputHeight[4] = {1080, 1080, 1080, 1080};
  uint8_t m_aucInputRate[4] = {60, 60, 60, 60};
  uint32_t m_auiInputInterlaced[4] = {0, 0, 0, 0};

 protected:
  // The store when it exists and the store flag is set.
  CBoardEeprom* store_for_write() const { return m_uiStoreToEeprom != 0 ? m_pEeprom : nullptr; }
  CVideoDecoderChip* decoder(uint32_t n) const { return n < 4 ? m_pDecoders[n] : nullptr; }
  CVideoEncoderChip* encoder(uint32_t n) const { return n < 4 ? m_pEncoders[n] : nullptr; }
  // Steps of RestoreBackedValue, each setting set again from its getter: the video and audio
  // sources of channel 0, the stored video and audio outputs, the lock modes, line and field phases
  // and CG options 84/86 (into 85/87); and the chroma phase and the auto-start flag (not stored).
  // `value` is the caller's scratch word: a getter that writes nothing leaves what it held.
  void restore_routing_and_phases(uint32_t& value);
  void restore_chroma_and_auto_start(uint32_t& value);
  // The steps after any device open: the device's card code noted (and given to the lock set), the
  // card reset when `reset` is set, and the settle pause of `settleMs`; 1.
  uint32_t finish_open(CCardDeviceBase* device, uint32_t reset, uint32_t settleMs);
  // Open and close of a register-window device (the A7 and Xilinx families): try, open, then
  // finish_open with their shorter settle pause; unmap the BARs, then close.
  uint32_t open_window_device(CWindowCardDevice* device, uint32_t reset);
  uint32_t close_window_device(CWindowCardDevice* device, uint32_t last);
};

}  // namespace iosdk
