// A7 board support: capture geometry, video and audio sources, input lock status, sync source,
// capture buffers and colour formats.
#include "Runtime/runtime.h"
#include "IOApi/Families/A7/A7OutputRegisters.h"
#include "IOApi/Families/A7/CA7BoardSupport.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/A7FpgaRegisters.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace fa = fpga_addr;

namespace {

// The one mode that SetFpgaVideoMode_Capture refuses: it logs an error and returns 0 without
// writing the size or control register.
constexpr uint32_t kUndefinedMode = 120;
// Below this FPGA version capture is stopped while its geometry changes.
constexpr uint32_t kLiveGeometryVersion = 0x7041F;
// Below this FPGA version IsVideoCaptureReady reports a frame as ready without asking the FPGA.
constexpr uint32_t kFrameReadyVersion = 0x70449;
// Below this FPGA version the colour format calls fall back to CBoardSupport, whatever the board's
// traits say.
constexpr uint32_t kColorSpaceVersion = 0x7043E;
constexpr uint32_t kStopPauseMs = 10;
constexpr uint32_t kRestartPauseMs = 20;
constexpr uint32_t kGenlockSettleMs = 500;
constexpr uint32_t kInternalSync = 128;
// Bit 31 of a source number. SetVideoSource accepts such a source as a success and leaves the
// input as it is.
constexpr uint32_t kNoSourceBit = 0x80000000u;
// Size of one video ring entry at factor 1; SetChannelColorFormat doubles it for colour spaces 2
// and 7. A ring of eight entries thus takes 41472000 or 82944000 bytes of card memory.
constexpr uint32_t kFrameBytes = 5184000;
constexpr uint32_t kAudioAreaPerChannel = 0x3C000;  // eight audio blocks
constexpr uint32_t kRingLength = 8;
const char kCaptureName[] = "CA7BoardSupport::SetFpgaVideoMode_Capture";

// FPGA input code per input kind; 0 for a kind without an input.
constexpr uint32_t kInputCodes[16] = {1, 2, 3, 4, 0, 7, 7, 1, 3, 3, 3, 6, 0, 0, 0, 0};

// Kinds 4 and 12 to 15 leave the chip alone. ResetDecoder has already turned them away through the
// zeros in kInputCodes, so a new kind needs an entry in both places.
void select_input(CVideoDecoderChip* chip, uint32_t kind) {
  switch (kind) {
    case 0: chip->SelectCvbsInput(); break;
    case 1: chip->SelectYcInput(); break;
    case 2: chip->SelectYuvInput(); break;
    case 3: chip->SelectSdiInput(); break;
    case 5: chip->SelectHdmiInput(); break;
    case 6: chip->SelectKind6Input(); break;
    case 7: chip->SelectCvbs2Input(); break;
    case 8: chip->SelectYCvbsInput(); break;
    case 9: chip->SelectUCvbsInput(); break;
    case 10: chip->SelectVCvbsInput(); break;
    case 11: chip->SelectVgaInput(); break;
    default: break;
  }
}

}  // namespace

// ---- capture geometry --------------------------------------------------------------------------

uint32_t CA7BoardSupport::SetFpgaVideoMode_Capture(uint32_t channel, uint32_t mode) {
  // The mode memory has four entries.
  if (channel >= kChannels || m_pA7Fpga == nullptr || m_pCardDevice == nullptr) return 0;
  // Capture is started before the mode is compared, so a call with the mode already in force still
  // starts the channel.
  StartCaptureChannel(channel);
  if (mode == m_aCaptureModes[channel]) return 1;
  VideoModeInfo info;
  GetVideoModeInfo(mode, channel, &info);
  if (mode == kUndefinedMode) {
    g_SdkLogger.WriteFormat(" Error!!!!!!! %s  No Define Width = %d Height =%d", kCaptureName, info.width, info.height);
    return 0;
  }
  // On an older FPGA the channel is stopped before the size and control registers change and
  // started again at the end; from version 0x7041F on the registers are written while capture
  // runs.
  const bool stopped = m_uiFpgaVersion < kLiveGeometryVersion;
  if (stopped) {
    StopCaptureChannel(channel);
    Sleep(kStopPauseMs);
  }
  // The size register moves with the FPGA's layout (0x5054 on the older one, where 0x5008 is the
  // ring status).
  const uint32_t size = m_pA7Fpga->m_FpgaAddressMap.channel_register(fa::kVideoCaptureSize, fa::kVideoCaptureStride,
                                                                    channel);
  // Width goes in the upper 16 bits and height in the lower 16: 1920 by 1080 is written as
  // 0x07800438.
  m_pCardDevice->SetGeneralRegister(size, info.width << 16 | info.height);
  const uint32_t control = m_pA7Fpga->m_FpgaAddressMap.channel_register(fa::kVideoCaptureControl, fa::kVideoCaptureStride,
                                                                       channel);
  m_pA7Fpga->SetRegisterBit(control, a7_cap::kInterlacedBit, info.interlaced ? 1 : 0);
  SetChannelScanMode(channel, info.not_sd_television == 0 ? 1 : 0);
  // The store comes before the update of m_aCaptureModes because the test compares with the old
  // mode; with the two steps swapped the new mode would not be stored.
  if (CBoardEeprom* store = store_for_write())
    if (mode != m_aCaptureModes[channel]) store->SetCapVideoMode(channel, mode);
  m_aCaptureModes[channel] = mode;
  if (stopped) {
    // The start is issued twice with a pause before each, so on an older FPGA a mode change blocks
    // the caller for at least 50 ms, counting the pause after the stop.
    for (int i = 0; i < 2; ++i) {
      Sleep(kRestartPauseMs);
      StartCaptureChannel(channel);
    }
  }
  g_SdkLogger.WriteFormat(" %s  No Define Width = %d Height =%d", kCaptureName, info.width, info.height);
  return 1;
}

uint32_t CA7BoardSupport::SetChannelScanMode(uint32_t channel, uint32_t value) {
  return m_pA7Fpga ? m_pA7Fpga->SetChannelScanMode(channel, value) : 0;
}

// Records the mode without programming the FPGA; SetFpgaVideoMode_Capture does that. The mode
// comes first here, while the store takes the channel first. The result is 1 even when there is no
// store to write to.
uint32_t CA7BoardSupport::SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t /*flag*/) {
  if (CBoardEeprom* store = store_for_write()) store->SetCapVideoMode(channel, mode);
  return 1;
}

// Without an EEPROM *mode keeps the value the caller gave it and the result is still 1, so callers
// should set it beforehand.
uint32_t CA7BoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel) {
  if (m_pEeprom && mode) m_pEeprom->GetCapVideoMode(channel, mode);
  return 1;
}

// ---- video source ------------------------------------------------------------------------------

uint32_t CA7BoardSupport::SetVideoSource(uint32_t channel, uint32_t source) {
  if (channel >= kChannels) return 0;
  // A source already in force returns at once, without another decoder or FPGA switch. The
  // remembered source changes further down, and only while m_uiStoreToEeprom is set.
  if (source == m_auiVideoSource[channel]) return 1;
  // The default of 1 lets a board without an EEPROM take any source. When the setting reads 0, the
  // one source accepted is the one held in m_aManualVideoSources.
  uint8_t anySource = 1;
  if (m_pEeprom) m_pEeprom->GetChannelSetting239(channel, &anySource);
  if (anySource == 0 && source != m_aManualVideoSources) {
    g_SdkLogger.WriteFormat("%s  failed: ManualSource = %d, Source= %d", "CA7BoardSupport::SetVideoSource",
                            m_aManualVideoSources, source);
    return 0;
  }
  // This must come before ResetDecoder, which would see a decoder number far above 3 and report
  // failure.
  if (source & kNoSourceBit) return 1;
  if (!ResetDecoder(channel, source)) return 0;
  // The hardware has been switched by now. With m_uiStoreToEeprom at 0 neither the EEPROM nor the
  // remembered sources change, so a repeat of the same call goes through to the decoder again.
  if (m_uiStoreToEeprom != 0) {
    if (m_pEeprom) m_pEeprom->SetVideoSource(channel, source);
    m_auiVideoSource[channel] = source;
    m_aManualVideoSources = source;
  }
  return 1;
}

uint32_t CA7BoardSupport::ResetDecoder(uint32_t channel, uint32_t source) {
  // A source packs the decoder number above a four-bit input kind: source 21 is decoder 1 with
  // kind 5, which selects its HDMI input and FPGA input code 7.
  const uint32_t number = source / 16;
  const uint32_t kind = source % 16;
  // All checks are made before any chip is touched, so a refused source leaves the decoder and the
  // FPGA as they were.
  if (number > 3 || kInputCodes[kind] == 0 || m_pA7Fpga == nullptr) return 0;
  // A missing decoder chip is no error: the FPGA input is still selected and routed, and the call
  // returns 1.
  if (CVideoDecoderChip* chip = decoder(number)) select_input(chip, kind);
  m_pA7Fpga->SelectChannelInput(channel, kInputCodes[kind]);
  m_pA7Fpga->SetChannelInputRoute(channel, channel);
  char line[96];
  sprintf_s(line, sizeof(line), "%s, source = %d", "CA7BoardSupport::ResetDecoder", source);
  g_SdkLogger.WriteFormat("%s", line);
  OutputDebugStringA(line);
  return 1;
}

uint32_t CA7BoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  const uint32_t number = source / 16;
  const uint32_t kind = source % 16;
  // Kinds 6, 8, 9 and 10 can be selected by ResetDecoder but have no status here; for them the
  // call returns 0 and *status is not written.
  const bool tested = kind <= 3 || kind == 5 || kind == 7 || kind == 11;
  if (number > 3 || !tested || status == nullptr) return 0;
  CVideoDecoderChip* chip = decoder(number);
  if (chip == nullptr) return 0;
  *status = chip->GetLockStatus();
  // The status just read is handed back to the chip, so a status query also updates the lock
  // indicator; boards with the m_a7_lock_report trait get a second notification.
  chip->SetLockIndicator(*status);
  if (traits().m_a7_lock_report) chip->OnLockStatus(*status);
  return 1;
}

// ---- sync source -------------------------------------------------------------------------------

uint32_t CA7BoardSupport::SetSyncMode(uint32_t source) {
  // The choice is stored first, before it is known which encoders or decoders are present.
  if (CBoardEeprom* store = store_for_write()) store->SetSyncMode(source);
  for (uint32_t n = 0; n < 4; ++n) {
    CVideoEncoderChip* chip = encoder(n);
    if (chip == nullptr) continue;
    if (source == kInternalSync)
      chip->SetInternalSync();
    else
      chip->SetExternalSync(0);
  }
  // Decoder 1 supplies the genlock reference. On a board without it the encoders alone are set and
  // the call still succeeds.
  CVideoDecoderChip* reference = decoder(1);
  if (reference == nullptr) return 1;
  if (source == kInternalSync)
    reference->DisableGenlockOutput();
  else
    reference->EnableGenlockOutput();
  // Split as ResetDecoder splits a source, 16 to 19 are decoder 1 with kinds 0 to 3, the reference
  // decoder itself. Its genlock is reset after a wait of 500 ms, which blocks the caller.
  if (source >= 16 && source <= 19) {
    Sleep(kGenlockSettleMs);
    reference->ResetGenlock();
  }
  return 1;
}

// ---- audio source ------------------------------------------------------------------------------

uint32_t CA7BoardSupport::SetAudioSource(uint32_t channel, uint32_t source) {
  if (channel >= kChannels) return 0;
  if (source == m_auiAudioSource[channel]) return 1;
  // Same packing as for video: source 18 is audio input chip 1 with kind 2, which the FPGA gets as
  // input 3 because its inputs are passed counting from 1.
  const uint32_t number = source / 16;
  const uint32_t kind = source % 16;
  if (number > 3 || kind > 3) return 0;
  if (m_pAudioInputs[number]) m_pAudioInputs[number]->SetSource(kind);
  if (m_pA7Fpga) {
    m_pA7Fpga->SelectAudioInput(channel, kind + 1);
    m_pA7Fpga->SetAudioInputRoute(channel, channel);
  }
  if (CBoardEeprom* store = store_for_write()) store->SetAudioSource(channel, source);
  // Unlike the video source, this is remembered whether or not the store was written, so a
  // repeated call returns early in both cases.
  m_auiAudioSource[channel] = source;
  return 1;
}

// ---- capture buffers and colour formats --------------------------------------------------------

void CA7BoardSupport::program_capture_rings(uint32_t channel) {
  using W = ChannelCardMemoryLayout;
  // The addresses come from the channel's layout words, so SetChannelColorFormat and
  // SetChannelLoopback must fill in all four before they call this. Each ring gets its addresses
  // and length first and is loaded last.
  const uint32_t* w = m_pCardDevice->m_ChannelLayout[channel].words;
  m_pA7Fpga->SetVideoCaptureBufferAddresses(w[W::kVideoCaptureBase], w[W::kVideoCaptureStride], channel);
  m_pA7Fpga->SetVideoCaptureRingSize(kRingLength, channel);
  m_pA7Fpga->LoadVideoCaptureRing(channel);
  m_pA7Fpga->SetAudioCaptureBufferAddresses(w[W::kAudioCaptureBase], w[W::kAudioCaptureStride], channel);
  m_pA7Fpga->SetAudioCaptureRingSize(kRingLength, channel);
  m_pA7Fpga->LoadAudioCaptureRing(channel);
}

uint32_t CA7BoardSupport::SetChannelColorFormat(uint32_t channel, uint32_t colorSpace) {
  // The format memory has four entries.
  if (channel >= kChannels || m_pA7Fpga == nullptr || m_pCardDevice == nullptr) return 0;
  // Colour spaces other than 2, 7 and 8 get code 0 with a single-size frame. Colour space 8 has
  // its own code but keeps the single size.
  uint32_t code = 0, factor = 1;
  if (colorSpace == 2) {
    code = 1;
    factor = 2;
  } else if (colorSpace == 7) {
    code = 2;
    factor = 2;
  } else if (colorSpace == 8) {
    code = 16;
  }
  const uint32_t frame = kFrameBytes * factor;
  using W = ChannelCardMemoryLayout;
  uint32_t* w = m_pCardDevice->m_ChannelLayout[channel].words;
  // Video rings lie one after another by channel, and the audio areas follow the video space of
  // all capture channels. For colour space 2 on channel 1 of 4, a frame is 10368000 bytes, the
  // video base 82944000 and the audio base 331776000 + 245760 = 332021760.
  w[W::kVideoCaptureBase] = kRingLength * frame * channel;
  w[W::kVideoCaptureStride] = frame;
  w[W::kAudioCaptureBase] = kRingLength * frame * m_nCaptureChannels + kAudioAreaPerChannel * channel;
  w[W::kAudioCaptureStride] = kAudioBlockBytes;
  program_capture_rings(channel);
  m_aChannelFormats[channel] = {colorSpace, kRingLength};
  m_pA7Fpga->WriteRegisterField(a7_cap::kFormat + a7_cap::kChannelStride * channel, code, 0, a7_cap::kFormatWidth);
  return 1;
}

// Loop-back is done through memory addresses: the capture rings are pointed at the channel's
// playback buffers, so capture and playback share the same card memory.
uint32_t CA7BoardSupport::SetChannelLoopback(uint32_t channel, uint8_t loop) {
  if (channel >= kChannels || m_pA7Fpga == nullptr || m_pCardDevice == nullptr) return 0;
  using W = ChannelCardMemoryLayout;
  uint32_t* w = m_pCardDevice->m_ChannelLayout[channel].words;
  if (loop) {
    w[W::kVideoCaptureBase] = w[W::kVideoPlaybackBase];
    w[W::kAudioCaptureBase] = w[W::kAudioPlaybackBase];
  } else {
    // Leaving loop-back puts the bases back to the layout that SetChannelColorFormat computes for
    // factor 1; channel 2 gets video base 82944000.
    w[W::kVideoCaptureBase] = kRingLength * kFrameBytes * channel;
    w[W::kAudioCaptureBase] = kRingLength * kFrameBytes * m_nCaptureChannels + kAudioAreaPerChannel * channel;
  }
  w[W::kVideoCaptureStride] = kFrameBytes;
  w[W::kAudioCaptureStride] = kAudioBlockBytes;
  program_capture_rings(channel);
  return 1;
}

uint32_t CA7BoardSupport::SetOutputLoopMode(uint32_t channel, uint8_t loop) {
  SetChannelLoopback(channel, loop);
  // Every playback channel has its current mode read and set again and its reset bits set after
  // the rings moved, not just the channel whose loop changed.
  for (uint32_t p = 0; p < m_nPlaybackChannels; ++p) {
    uint32_t mode = 0;
    GetPlayVideoMode(&mode, p);
    SetPlayVideoMode(mode, p);
    SetChannelResetBits(p);
  }
  return 0;
}

// The FPGA version is a condition for both questions. One trait governs the list of formats and
// another the reading and setting of the colour space, so a board may have one without the other.
bool CA7BoardSupport::selectable_color_space(bool capabilityList) const {
  if (m_uiFpgaVersion < kColorSpaceVersion) return false;
  return capabilityList ? traits().m_a7_color_list : traits().m_a7_color_select;
}

uint32_t CA7BoardSupport::GetInputCapability(uint32_t* formats, uint32_t maximum, uint32_t* count) {
  if (!selectable_color_space(true)) return CBoardSupport::GetInputCapability(formats, maximum, count);
  static constexpr uint32_t kFull[] = {0, 2, 7, 8};
  static constexpr uint32_t kPlain[] = {0, 8};
  const bool full = traits().m_a7_full_formats;
  const uint32_t* list = full ? kFull : kPlain;
  const uint32_t n = full ? 4 : 2;
  // Here 0 means success and 4 a missing or too small array. Nothing is written in that case,
  // *count included: a full board asked with room for 3 entries returns 4.
  if (formats == nullptr || n > maximum) return 4;
  for (uint32_t i = 0; i < n; ++i) formats[i] = list[i];
  if (count) *count = n;
  return 0;
}

uint32_t CA7BoardSupport::GetHwColorSpace(uint32_t channel, uint32_t* space, uint32_t source,
                                          uint32_t useCurrentSource) {
  if (!selectable_color_space(false)) return CBoardSupport::GetHwColorSpace(channel, space, source, useCurrentSource);
  // Stays 0 when there is no EEPROM, so the caller then reads colour space 0.
  uint8_t byte = 0;
  if (m_pEeprom) m_pEeprom->GetHwColorSpace(channel, &byte);
  if (space) *space = byte;
  return 0;
}

uint32_t CA7BoardSupport::SetHwColorSpace(uint32_t channel, uint32_t space) {
  if (!selectable_color_space(false)) return CBoardSupport::SetHwColorSpace(channel, space);
  // Two formats remain: 2 and 7 become 7, everything else 0. The reduced value is also what is
  // stored, so after setting 2, GetHwColorSpace reads back 7.
  const uint32_t normalised = (space == 2 || space == 7) ? 7 : 0;
  SetChannelColorFormat(channel, normalised);
  if (CBoardEeprom* store = store_for_write()) store->SetHwColorSpace(channel, normalised);
  return 0;
}

uint32_t CA7BoardSupport::IsVideoCaptureReady(uint32_t channel, uint32_t* ready) {
  if (ready == nullptr) return 0;
  if (m_uiFpgaVersion < kFrameReadyVersion) {
    *ready = 1;
    return 1;
  }
  return m_pA7Fpga ? m_pA7Fpga->IsVideoFrameReady(channel, ready) : 0;
}

}  // namespace iosdk
