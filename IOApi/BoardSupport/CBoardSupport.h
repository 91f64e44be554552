// Board-support interface: the per-card hardware operations of the card SDK.
//
// Every operation is virtual. The bodies here are the root defaults that need no component of the
// card; operations whose root behaviour drives the FPGA, the device I/O, the chips or the settings
// store answer 0 (failure) until the board-support framework supplies them. Results are 1 for
// success and 0 for failure unless a comment says otherwise.
#pragma once

#include <cstdint>

#include "IOApi/Facade/VideoModeInfo.h"
#include "IOApi/Foundation/KernelShims.h"

namespace iosdk {

// One chip-register request: {selector, register, value, result, device}.
struct ChipRegisterRequest {
  uint32_t uiSelector;
  uint32_t uiRegister;
  uint32_t uiValue;
  uint32_t uiResult;
  uint32_t uiDevice;
};
static_assert(sizeof(ChipRegisterRequest) == 20);

class CBoardSupport : public PoolObject {
 public:
  explicit CBoardSupport(uint32_t cardIndex = 0) : m_uiCardIndex(cardIndex) {}
  virtual ~CBoardSupport() {}

  CBoardSupport(const CBoardSupport&) = delete;
  CBoardSupport& operator=(const CBoardSupport&) = delete;

  // Takes the card's display name; keeps nothing.
  virtual uint32_t OpenDevice(CString /*name*/) { return 1; }
  // Puts the board support into no-hardware mode.
  virtual uint32_t EnableSimulation() {
    m_uiNoHardware = 1;
    return 1;
  }
  virtual uint32_t GetFpgaStatusWord(uint32_t* /*word*/) { return 0; }
  // One-time initialisation of the card (first open overall) and its clean-up (last close overall).
  virtual uint32_t CardDeviceInitial() { return 0; }
  virtual uint32_t CardDeviceUninitial() { return 0; }
  // Re-applies the settings kept in the board EEPROM.
  virtual uint32_t RestoreBackedValue() { return 0; }
  virtual uint32_t GetCardVersion(uint32_t* /*version*/) { return 0; }
  // Opens the card's device (resetting the card when `reset` is set), closes it, maps its windows.
  virtual uint32_t OpenCardDevice(uint32_t /*reset*/) { return 0; }
  virtual uint32_t CloseCardDevice(uint32_t /*last*/) { return 0; }
  virtual uint32_t MapPciBar() { return 0; }
  virtual uint32_t RestoreDefault() { return 0; }
  virtual uint32_t GetCardType(uint32_t* /*type*/) { return 0; }
  virtual uint32_t GetDriverVersion(uint32_t* /*version*/) { return 0; }
  virtual uint32_t GetBoardVersion(uint32_t* /*version*/) { return 0; }
  virtual uint32_t GetSerialNumber(uint32_t* /*serial*/) { return 0; }
  virtual uint32_t GetMainBoardChipSetType(uint32_t* /*type*/) { return 0; }
  virtual uint32_t VerifyUserData(uint32_t /*offset*/, uint32_t /*length*/, uint8_t* /*bytes*/) { return 0; }
  virtual uint32_t SetUserData(uint32_t /*offset*/, uint8_t /*value*/) { return 0; }
  // Root: 1, writes nothing.
  virtual uint32_t GetVideoMode(uint32_t* /*mode*/, uint32_t /*channel*/) { return 1; }
  // Root: writes 0 to the second value, returns 0.
  virtual uint32_t GetVideoModeEx(uint32_t* /*mode*/, uint32_t /*selector*/, uint32_t* second) {
    if (second) *second = 0;
    return 0;
  }
  virtual uint32_t GetVideoStandard(uint32_t* /*standard*/) { return 0; }
  virtual uint32_t SetVideoMode(uint32_t /*mode*/, uint32_t /*channel*/) { return 1; }
  virtual uint32_t SetVideoStandard(uint32_t /*standard*/) { return 0; }
  // Root: writes 0 to the second value, returns 0.
  virtual uint32_t GetCapVideoMode(uint32_t* /*mode*/, uint32_t /*channel*/, uint32_t* second) {
    if (second) *second = 0;
    return 0;
  }
  // Root: 1, writes nothing.
  virtual uint32_t GetCapVideoMode(uint32_t* /*mode*/, uint32_t /*channel*/) { return 1; }
  virtual uint32_t SetCapVideoMode(uint32_t /*mode*/, uint32_t /*channel*/, uint32_t /*flag*/) { return 1; }
  virtual uint32_t GetPlayVideoMode(uint32_t* /*mode*/, uint32_t /*channel*/) { return 1; }
  virtual uint32_t SetPlayVideoMode(uint32_t /*mode*/, uint32_t /*channel*/) { return 1; }
  virtual uint32_t GetSyncMode(uint32_t* /*source*/) { return 0; }
  virtual uint32_t SetSyncMode(uint32_t /*source*/) { return 0; }
  virtual uint32_t GetVideoInputStatus(uint32_t /*source*/, uint32_t* /*status*/) { return 0; }
  virtual uint32_t GetVideoSource(uint32_t /*channel*/, uint32_t* /*source*/) { return 0; }
  // With `manual` set the code becomes the manual source and the channel's source is reset first;
  // then the two-argument form decides.
  virtual uint32_t SetVideoSource(uint32_t channel, uint32_t source, uint32_t manual) {
    if (manual != 0) {
      m_aManualVideoSources = source;
      ResetVideoSource(channel);
    }
    return SetVideoSource(channel, source);
  }
  virtual uint32_t SetVideoSource(uint32_t /*channel*/, uint32_t /*source*/) { return 0; }
  virtual uint32_t ResetVideoSource(uint32_t /*channel*/) { return 0; }
  virtual uint32_t GetVideoOutput(uint32_t /*channel*/, uint32_t /*index*/, uint32_t* /*output*/) { return 0; }
  virtual uint32_t SetVideoOutput(uint32_t /*channel*/, uint32_t /*output*/) { return 0; }
  virtual uint32_t GetAudioSource(uint32_t /*channel*/, uint32_t* /*source*/) { return 0; }
  virtual uint32_t SetAudioSource(uint32_t /*channel*/, uint32_t /*source*/) { return 0; }
  virtual uint32_t GetAudioOutput(uint32_t /*channel*/, uint32_t /*index*/, uint32_t* /*output*/) { return 0; }
  virtual uint32_t SetAudioOutput(uint32_t /*channel*/, uint32_t /*output*/) { return 0; }
  // The mode last set for video relay `index` (0 to 3).
  virtual uint32_t GetVideoRelay(uint32_t index, uint32_t* mode) {
    if (index > 3 || mode == nullptr) return 0;
    *mode = m_auiVideoRelay[index];
    return 1;
  }
  virtual uint32_t SetRelay(uint32_t /*index*/, uint32_t /*mode*/) { return 0; }
  virtual uint32_t GetAudioRelay(uint32_t index, uint32_t* mode) {
    if (index > 3 || mode == nullptr) return 0;
    *mode = m_auiAudioRelay[index];
    return 1;
  }
  virtual uint32_t SetAudioRelay(uint32_t /*channel*/, uint32_t /*on*/) { return 0; }
  virtual uint32_t GetFpgaVersion(uint32_t* /*version*/) { return 0; }
  virtual uint32_t EnableVideoLoopback(uint32_t /*channel*/) { return 0; }
  virtual uint32_t DisableVideoLoopback(uint32_t /*channel*/) { return 0; }
  virtual uint32_t ChipRegisterAccess(ChipRegisterRequest* /*request*/, uint32_t /*count*/) { return 0; }
  // PCI configuration fix-up and the first open's serial-number/EDID update: nothing in the root.
  virtual uint32_t CorrectPci() { return 1; }
  virtual uint32_t GetBoardSerialNumber() { return 1; }
  virtual uint32_t CleanSdram() { return 1; }
  virtual uint32_t InitDmaOffset() { return 0; }
  // Register-access hand-over; the root keeps nothing.
  virtual uint32_t SetHardwareContext(void* /*context*/, void* /*writeBackArea*/) { return 1; }
  virtual uint32_t SetStoredByte63(uint32_t /*channel*/, uint8_t /*value*/) { return 0; }
  virtual uint32_t SetStoredByte64(uint8_t /*value*/) { return 0; }
  virtual uint32_t GetStoredByte65(uint32_t /*channel*/, uint8_t* /*value*/) { return 0; }
  virtual uint32_t GetStoredByte66(uint8_t* /*value*/) { return 0; }
  virtual uint32_t FlushSettingsCache() { return 1; }
  virtual uint32_t ResetChannelSettings() { return 0; }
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
  virtual uint32_t SetOutputSyncType(uint32_t /*type*/, uint32_t /*second*/) { return 0; }
  virtual uint32_t GetOutputSyncType(uint32_t* /*type*/, uint32_t* /*second*/, uint32_t /*third*/) { return 0; }
  virtual uint32_t OpenCardFinish() { return 0; }

  // ---- Per-channel operations the facade passes through (root bodies; the A7 branch overrides).
  // Pixel-format codes the card delivers: root {0} (16-bit 4:2:2); 0 on success.
  virtual uint32_t GetSupportedPixelFormats(uint32_t* list, uint32_t maxCount, uint32_t* count) {
    if (list && maxCount > 0) list[0] = 0;
    if (count) *count = 1;
    return 0;
  }
  // The channel's pixel-format code: root 0; 0 on success.
  virtual uint32_t GetHwColorSpace(uint32_t /*channel*/, uint32_t* format, uint32_t /*source*/, uint32_t /*useCurrentSource*/) {
    if (format) *format = 0;
    return 0;
  }
  virtual uint32_t SetHwColorSpace(uint32_t /*channel*/, uint32_t /*format*/) { return 0; }
  // Automatic source search state of a channel: 0 on success.
  virtual uint32_t StepAutoSource(uint32_t /*channel*/, uint32_t /*source*/) { return 0; }
  virtual uint32_t ResetAutoSource(uint32_t /*channel*/) { return 0; }
  virtual uint32_t SetAutoSourceFlag(uint32_t /*channel*/, uint32_t /*flag*/) { return 0; }
  virtual void SetAutoSourceState(uint32_t /*channel*/) {}
  virtual uint32_t IsVideoCaptureReady(uint32_t /*channel*/, uint32_t* /*ready*/) { return 0; }
  virtual uint32_t UpdateVideoGamut(uint32_t /*channel*/, uint32_t* /*gamut*/) { return 0; }
  // Filled buffers of a channel's ring; root 0 (failure).
  virtual uint32_t GetVideoCaptureFilledCount(uint32_t /*channel*/, uint32_t* /*count*/) { return 0; }
  virtual uint32_t GetAudioCaptureFilledCount(uint32_t /*channel*/, uint32_t* /*count*/) { return 0; }
  virtual uint32_t GetVideoPlaybackFilledCount(uint32_t /*channel*/, uint32_t* /*count*/) { return 0; }
  virtual uint32_t GetAudioPlaybackFilledCount(uint32_t /*channel*/, uint32_t* /*count*/) { return 0; }
  virtual uint32_t IsGlobalControlBit19Set() { return 0; }
  virtual uint32_t DoResetOutPutSynType() { return 1; }
  virtual uint32_t GetOutputSyncFlags(uint32_t* /*first*/, uint32_t* /*second*/) { return 0; }
  // ---- end of the facade's per-channel operations.

  // ---- Picture controls of a video input (decoder number, value, hardware channel, HDMI flag).
  // They keep their values in the settings store: 0 until a board support supplies them.
  virtual uint32_t GetVideoInputContrast(uint32_t /*decoder*/, uint32_t* /*value*/, uint32_t /*channel*/) { return 0; }
  virtual uint32_t GetVideoInputBrightness(uint32_t /*decoder*/, uint32_t* /*value*/, uint32_t /*channel*/) {
    return 0;
  }
  virtual uint32_t GetVideoInputHue(uint32_t /*decoder*/, uint32_t* /*value*/, uint32_t /*channel*/) { return 0; }
  virtual uint32_t SetVideoInputContrast(uint32_t /*decoder*/, uint32_t /*value*/, uint32_t /*channel*/,
                                         uint32_t /*hdmi*/) {
    return 0;
  }
  virtual uint32_t SetVideoInputBrightness(uint32_t /*decoder*/, uint32_t /*value*/, uint32_t /*channel*/,
                                           uint32_t /*hdmi*/) {
    return 0;
  }
  virtual uint32_t SetVideoInputHue(uint32_t /*decoder*/, uint32_t /*value*/, uint32_t /*channel*/, uint32_t /*hdmi*/) {
    return 0;
  }
  virtual uint32_t GetVideoInputSaturation(uint32_t /*decoder*/, uint32_t* /*value*/) { return 0; }
  virtual uint32_t SetVideoInputSaturation(uint32_t /*decoder*/, uint32_t /*value*/, uint32_t /*hdmi*/) { return 0; }
  // Sub id 0 or 1: which of the decoder's two stored saturation values.
  virtual uint32_t GetVideoInputSaturationEx(uint32_t /*decoder*/, uint32_t /*subId*/, uint32_t* /*value*/,
                                             uint32_t /*channel*/) {
    return 0;
  }
  virtual uint32_t SetVideoInputSaturationEx(uint32_t /*decoder*/, uint32_t /*subId*/, uint32_t /*value*/,
                                             uint32_t /*channel*/, uint32_t /*hdmi*/) {
    return 0;
  }

  // ---- Graphics overlay and video output.
  // Pulse and state of the CG control line, through the FPGA register map: 0 until supplied.
  virtual uint32_t PulseCgControl() { return 0; }
  virtual uint32_t GetCgControlState(uint32_t* /*state*/) { return 0; }
  // Re-lays the channel's playback buffers for loop mode; root: nothing, 0.
  virtual uint32_t SetOutputLoopMode(uint32_t /*channel*/, uint8_t /*enable*/) { return 0; }
  // The FPGA's loop-back bit (Xilinx I/O boards); root: nothing, 0.
  virtual uint32_t SetLoopBackMode(uint8_t /*enable*/) { return 0; }
  virtual uint32_t GetLoopBackMode(uint8_t* /*enable*/) { return 0; }
  // The channel's stored loop-back flag (settings byte (channel << 8) | 237); 1 also without a
  // settings store, the value then unchanged.
  virtual uint32_t GetStoredLoopBackMode(uint32_t /*channel*/, uint32_t* /*value*/) { return 1; }
  virtual uint32_t CheckVideoOutput() { return 1; }
  virtual uint32_t IsVideoOutputChanged() { return 0; }
  virtual uint32_t ResetVideoOutput() { return 1; }
  virtual uint32_t GetVideoOutputStatus(uint32_t* status) {
    if (status) *status = 0;
    return 1;
  }

  // ---- Video-mode descriptor and the measured input.
  // All seven words of the record; root: the record of a mode without a row, 0.
  virtual uint32_t GetVideoModeInfo(uint32_t /*mode*/, uint32_t /*channel*/, VideoModeInfo* out) {
    if (out) {
      out->width = 1920;
      out->height = 1080;
      out->frame_rate = 25.0f;
      out->frame_period = 400000;
      out->interlaced = 1;
      out->is_1001 = 0;
      out->reserved = 1;
    }
    return 0;
  }
  // Measured input of hardware channel 0 to 3 (rate in whole frames per second); 0 until supplied.
  virtual uint32_t GetInputVideoFormat(uint32_t /*channel*/, uint32_t* /*width*/, uint32_t* /*height*/,
                                       uint8_t* /*rate*/, uint32_t* /*interlaced*/) {
    return 0;
  }

  // ---- Operations of the card-parameter commands.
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
  // Lock state of the reference input; root: no decoder 1 to ask, 0.
  virtual uint32_t GetSyncLockState() { return 0; }
  // Settings bytes at (channel << 8) | offset: 0 until a settings store is supplied.
  virtual uint32_t WriteSettingByte(uint32_t /*address*/, uint8_t* /*buffer*/, uint32_t /*length*/) { return 0; }
  virtual uint32_t ReadSettingByte(uint32_t /*address*/, uint8_t* /*buffer*/, uint32_t /*length*/) { return 0; }
  // Enable bit of a capture or output channel; root: no such bit, 0.
  virtual uint32_t SetInputChannelEnable(uint32_t /*channel*/, uint32_t /*on*/) { return 0; }
  virtual uint32_t SetOutputChannelEnable(uint32_t /*channel*/, uint32_t /*on*/) { return 0; }
  // Pin preference record {kind, set flag, channel, pin, value}: 0 until a settings store is supplied.
  virtual uint32_t AccessPinPreference(uint32_t* /*record*/) { return 0; }
  virtual uint32_t GetPcieLink(uint32_t* /*record*/) { return 0; }
  virtual uint32_t SetControlBit31(uint32_t /*value*/) { return 0; }
  virtual uint32_t SetDmaEnable(uint32_t /*value*/, uint32_t /*channel*/) { return 0; }
  // Window record {channel, flag, flag, value, value}.
  virtual uint32_t GetChannelWindow(uint32_t* /*record*/) { return 0; }
  virtual uint32_t SetChannelWindow(uint32_t* /*record*/) { return 0; }
  // Root has no decoders: 1 (decoder absent) for 0 to 3, 0 for another index.
  virtual uint32_t IsColorSpaceSupported(uint32_t* /*out*/, uint32_t decoder) { return decoder < 4 ? 1 : 0; }
  virtual uint32_t SetColorGamut(uint32_t* /*record*/, uint32_t /*first*/, uint32_t /*second*/) { return 0; }
  virtual uint32_t GetColorGamut(uint32_t* /*record*/) { return 0; }
  // Pixel-clock divider of decoder 0 to 3; a decoder without one ignores it.
  virtual uint32_t SetPllDivider(uint32_t /*decoder*/, uint32_t /*value*/) { return 1; }
  virtual uint32_t GetPllDivider(uint32_t /*decoder*/, uint32_t* /*value*/) { return 1; }
  // Equaliser record {first word, type, decoder, value}: stored, so 0 until a store is supplied.
  virtual uint32_t SetDecoderOption(uint32_t* /*record*/) { return 0; }
  virtual uint32_t GetDecoderOption(uint32_t* /*record*/) { return 0; }
  virtual uint32_t SetChannelWord(uint32_t* /*record*/) { return 0; }
  // The stored user table: marker word (settings bytes 136-139) and byte `index` below 32 (byte
  // 140 + index); 0 until a settings store is supplied.
  virtual uint32_t GetUserTableMarker(uint32_t* /*marker*/) { return 0; }
  virtual uint32_t GetUserTableByte(uint32_t /*index*/, uint8_t* /*value*/) { return 0; }

  // Relay modes last set (0 off, 1 on).
  uint32_t m_auiVideoRelay[4] = {0, 0, 0, 0};
  uint32_t m_auiAudioRelay[4] = {0, 0, 0, 0};
  CString m_strCardName;
  // Index of the card among the cards of its type; the base card stores its open index here.
  uint32_t m_uiCardIndex = 0;
  // Card-type code; the base card's open stores the real code.
  uint32_t m_uiCardType = 0x1000;
  // Code reported by the card's device object when the device is opened.
  uint32_t m_uiDeviceCardCode = 0;
  uint32_t m_uiNoHardware = 0;
  // FPGA version of the last successful GetFpgaVersion (0 until then); the capability queries read it.
  uint32_t m_uiFpgaVersion = 0;
  // When nonzero every setter also writes the settings EEPROM.
  uint32_t m_uiStoreToEeprom = 1;
  // Video source chosen manually (255: none).
  uint32_t m_aManualVideoSources = 255;
  // Set by the base card for cards opened with their relays on.
  uint32_t m_uiRelayEnabled = 0;
};

}  // namespace iosdk
