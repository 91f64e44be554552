// A7 board support: construction, the card's initialisation and clean-up, device open and close,
// versions, the replay of the stored settings and the factory defaults.
#include "IOApi/Families/A7/CA7BoardSupport.h"

#include <cstdio>

#include "Runtime/runtime.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Families/A7/CSpiFlashProgrammer.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/A7FpgaRegisters.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {

constexpr uint32_t kNoMode = 255;
constexpr uint32_t kNoSource = 0xFFFFFFFF;
constexpr uint32_t kRingLength = 8;
constexpr uint32_t kTimerPeriodMs = 5;
// timeSetEvent flag of a periodic timer.
constexpr UINT kTimePeriodic = 1;
constexpr uint32_t kUnwrittenVersion = 0xFFFFFFFF;
constexpr uint32_t kDefaultCardVersion = 0x10000;
// Factory defaults.
constexpr uint32_t kDefaultSyncSource = 128;
constexpr uint32_t kDefaultVideoMode = 31;
constexpr uint32_t kDefaultVideoSource = 35;
constexpr uint32_t kDefaultPicture = 128;
constexpr uint8_t kDefaultChromaPhase = 50;
constexpr uint32_t kDefaultCgOption85 = 146;
constexpr uint32_t kDefaultLinePhase = 128;
constexpr uint32_t kDefaultFieldPhase = 130;

const char* const kDecoderLines[4] = {" \n Decoder0 Initial", " \n Decoder1 Initial", " \n Decoder2 Initial",
                                      " \n Decoder3 Initial"};
const char* const kEncoderLines[4] = {" \n Encoder0 Initial", " \n Encoder1 Initial", " \n Encoder2 Initial",
                                      " \n Encoder3 Initial"};

}  // namespace

CA7BoardSupport::CA7BoardSupport(uint32_t cardIndex, CA7CardDevice* cardDevice, CA7Fpga* fpga, CCardLockSet* lockSet,
                                 CBoardEeprom* eeprom, CSpiFlashProgrammer* flash, uint32_t captureChannels,
                                 uint32_t playbackChannels, CA7Iic* iic)
    : CBoardSupport(cardIndex, cardDevice, fpga, lockSet, eeprom, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    flash),
      m_pCardDevice(cardDevice),
      m_pA7Fpga(fpga),
      m_pIic(iic),
      m_pSpiFlash(flash),
      m_nCaptureChannels(captureChannels),
      m_nPlaybackChannels(playbackChannels) {
  m_uiCardType = 0x1000;
  m_uiChipSetType = 0;
  // The card version comes from the lock set when there is one; CheckCardType later replaces it
  // with the version it reads.
  m_uiCardVersion = lockSet != nullptr ? lockSet->m_uiVersion : kDefaultCardVersion;
  m_uiCardVersion2 = 0;
  m_uiFpgaVersion = 0;
  m_uiDriverVersion = 0;
  m_uiNoHardware = 0;
  m_uiOpenIndex = 0;
  m_uiPalFlag = 1;
  m_uiStoreToEeprom = 1;
  m_uiRelayEnabled = 0;
  // Clears the per-channel buffer table of the device, so its real addresses have to be filled in
  // after this constructor and before ProgramChannelBuffers reads them.
  if (m_pCardDevice) {
    for (ChannelCardMemoryLayout& layout : m_pCardDevice->m_ChannelLayout)
      for (uint32_t& word : layout.words) word = 0;
  }
}

CA7BoardSupport::~CA7BoardSupport() {}

uint32_t CA7BoardSupport::SetHardwareContext(void* context, void* writeBackArea) {
  if (m_pCardDevice) m_pCardDevice->SetHardwareObject(context, writeBackArea);
  return 1;
}

// ---- versions and the card check ---------------------------------------------------------------

uint32_t CA7BoardSupport::GetFpgaVersion(uint32_t* version) {
  // Until a read succeeds, m_uiFpgaVersion keeps the constructor's 0, and the version tests in
  // CardDeviceInitial and RestoreBackedValue then take the path for older FPGAs. Call this before
  // them.
  if (m_pA7Fpga == nullptr || version == nullptr || !m_pA7Fpga->GetFpgaVersion(version)) return 0;
  m_uiFpgaVersion = *version;
  m_uiFpgaVersionTop = m_pA7Fpga->m_uiFpgaVersionTop;
  return 1;
}

uint32_t CA7BoardSupport::GetBoardVersion(uint32_t* version) {
  // With a settings store the base answers; without one the card version is reset to 0 as well,
  // and the call still succeeds.
  if (m_pEeprom != nullptr) return CBoardSupport::GetBoardVersion(version);
  if (version) *version = 0;
  m_uiCardVersion = 0;
  return 1;
}

uint32_t CA7BoardSupport::GetSerialNumber(uint32_t* serial) {
  uint32_t a = 0, b = 0, c = 0, d = 0, e = 0;
  if (!GetBoardIdentity(&a, &b, &c, &d, &e)) return 0;
  // The two masks don't overlap, so the addition can't carry: d = 0x12345678 and e = 0x9ABCDEF0
  // give 0x1234DEF0.
  if (serial) *serial = (d & 0xFFFF0000u) + (e & 0xFFFFu);
  return 1;
}

uint32_t CA7BoardSupport::CheckCardType(uint32_t type, uint32_t versionLimit, const char* name) {
  const char* text = name != nullptr ? name : "";
  uint32_t read = 0;
  GetCardType(&read);
  // For type 0x7000 a card reporting 0x7000 or 0x7001 passes and 0x7002 fails. `read` starts at 0,
  // so a type that could not be read is refused as well, unless there is no hardware.
  if (read != type && read != type + 1 && m_uiNoHardware == 0) {
    g_SdkLogger.WriteFormat("%s GetCardType Failed:Read  0x%x", text, read);
    return 0;
  }
  // The limit itself is already too new: with a limit of 0x70400, version 0x703FF passes and
  // 0x70400 is refused with a message to the user.
  if (m_uiFpgaVersion >= versionLimit) {
    CString message;
    message.Format("%s\n软件版本太低，不支持此板卡，请更新软件！\nFPGA版本号:%x,软件支持的最大版本号:%x", text,
                   m_uiFpgaVersion, versionLimit);
    AfxMessageBox(message);
    return 0;
  }
  uint32_t version = 0;
  if (!GetCardVersion(&version)) {
    g_SdkLogger.WriteFormat("%s CardDeviceInitial Failed:GetCardVersion", text);
    return 0;
  }
  m_uiCardVersion = version;
  m_uiCardVersion2 = version;
  return 1;
}

// ---- initialisation ----------------------------------------------------------------------------

uint32_t CA7BoardSupport::CardDeviceInitial() {
  // Forgets the modes programmed last. Since 255 stands for none, the next mode set on a channel
  // counts as a change and is programmed even if it equals the one used before.
  for (uint32_t c = 0; c < kChannels; ++c) {
    m_aRenderModes[c] = kNoMode;
    m_aCaptureModes[c] = kNoMode;
  }
  // Older FPGAs skip the per-channel windows. The result isn't checked, so a missing FPGA object
  // or card device doesn't fail the initialisation here.
  if (m_uiFpgaVersion >= a7_reg::kPerChannelVersion) ProgramChannelBuffers();
  m_uiTimerId = timeSetEvent(kTimerPeriodMs, 0, nullptr, reinterpret_cast<DWORD_PTR>(this), kTimePeriodic);
  for (uint32_t c = 0; c < kChannels; ++c) {
    m_auiVideoSource[c] = kNoSource;
    m_auiAudioSource[c] = kNoSource;
  }
  if (m_pFpga) {
    // The register addresses depend on the subsystem IDs of the board; without a device object
    // both IDs are passed as 0.
    uint32_t a = 0, b = 0, c = 0, d = 0;
    const uint32_t vendor = m_pDevice ? m_pDevice->m_uiSubsystemVendorId : 0;
    const uint32_t id = m_pDevice ? m_pDevice->m_uiSubsystemId : 0;
    m_pFpga->GetControlRegisterAddresses(vendor, id, &a, &b, &c, &d);
    m_pFpga->SetControlRegisterAddresses(a, b, c, d);
  }
  StopPlaybackChannel(0);
  // Decoders come before encoders, and empty slots are passed over. The first chip found
  // unreachable ends the initialisation with 0, leaving later chips untouched.
  for (uint32_t n = 0; n < 4; ++n) {
    OutputDebugStringA(kDecoderLines[n]);
    if (m_pDecoders[n]) {
      // What Initial returns is not looked at; a failure is recognised afterwards from the
      // time-outs counted by the I2C master.
      m_pDecoders[n]->Initial();
      char slot[12];
      std::snprintf(slot, sizeof slot, "Decoder%u", n);
      // The I2C master tells only of the chips on its bus (not of one on the SPI engine).
      if (m_pDecoders[n]->m_pA7Iic && !chip_initialised(m_apDecoderNames[n] ? m_apDecoderNames[n] : slot)) return 0;
    }
  }
  for (uint32_t n = 0; n < 4; ++n) {
    OutputDebugStringA(kEncoderLines[n]);
    if (m_pEncoders[n]) {
      m_pEncoders[n]->Initial();
      char slot[12];
      std::snprintf(slot, sizeof slot, "Encoder%u", n);
      if (m_pEncoders[n]->m_pA7Iic && !chip_initialised(m_apEncoderNames[n] ? m_apEncoderNames[n] : slot)) return 0;
    }
  }
  return 1;
}

bool CA7BoardSupport::chip_initialised(const char* chip, const char* step) const {
  // Passes when there is no I2C master or its time-out count is still below the limit, so a few
  // lost transactions don't stop the card from opening.
  if (!m_pIic || m_pIic->m_iTimeoutCount < CA7Iic::kDeadAfterTimeouts) return true;
  char reason[96];
  std::snprintf(reason, sizeof reason, "%s does not answer on the I2C bus", chip);
  ReportOpenFailure(step, reason);
  return false;
}

// Copies the device's table into the FPGA. For each ring the window and the length are set first
// and the load comes last; keep that order. Returns 0 without an FPGA object or a card device.
uint32_t CA7BoardSupport::ProgramChannelBuffers() {
  if (m_pA7Fpga == nullptr || m_pCardDevice == nullptr) return 0;
  using W = ChannelCardMemoryLayout;
  // Bounded by the table size too, so a larger channel count can't read past the layouts.
  for (uint32_t c = 0; c < m_nCaptureChannels && c < kChannelLayouts; ++c) {
    const uint32_t* w = m_pCardDevice->m_ChannelLayout[c].words;
    m_pA7Fpga->SetVideoCaptureBufferAddresses(w[W::kVideoCaptureBase], w[W::kVideoCaptureStride], c);
    m_pA7Fpga->SetVideoCaptureRingSize(kRingLength, c);
    m_pA7Fpga->LoadVideoCaptureRing(c);
    m_pA7Fpga->SetAudioCaptureBufferAddresses(w[W::kAudioCaptureBase], w[W::kAudioCaptureStride], c);
    m_pA7Fpga->SetAudioCaptureRingSize(kRingLength, c);
    m_pA7Fpga->LoadAudioCaptureRing(c);
  }
  for (uint32_t p = 0; p < m_nPlaybackChannels && p < kChannelLayouts; ++p) {
    // Playback channel p uses the same table entry as capture channel p; one entry holds the
    // windows of both directions.
    const uint32_t* w = m_pCardDevice->m_ChannelLayout[p].words;
    m_pA7Fpga->SetVideoPlaybackBufferAddresses(w[W::kVideoPlaybackBase], w[W::kVideoPlaybackStride], p);
    m_pA7Fpga->SetVideoPlaybackRingSize(kRingLength, p);
    m_pA7Fpga->LoadVideoPlaybackRing(p);
    m_pA7Fpga->SetAudioPlaybackBufferAddresses(w[W::kAudioPlaybackBase], w[W::kAudioPlaybackStride], p);
    m_pA7Fpga->SetAudioPlaybackRingSize(kRingLength, p);
    m_pA7Fpga->LoadAudioPlaybackRing(p);
  }
  return 1;
}

uint32_t CA7BoardSupport::CardDeviceUninitial() {
  // The timer was given this object as its user data, so it is stopped before the base clean-up
  // begins.
  timeKillEvent(m_uiTimerId);
  return CBoardSupport::CardDeviceUninitial();
}

// ---- device open and close ---------------------------------------------------------------------

uint32_t CA7BoardSupport::OpenCardDevice(uint32_t reset) { return open_window_device(m_pCardDevice, reset); }

uint32_t CA7BoardSupport::CloseCardDevice(uint32_t last) { return close_window_device(m_pCardDevice, last); }

// ---- stored settings ---------------------------------------------------------------------------

uint32_t CA7BoardSupport::RestoreBackedValue() {
  uint32_t value = 0;
  // Newer FPGAs keep picture values per capture channel, so the replay runs over channels; older
  // ones keep them per decoder, so it runs over decoders 0 to 3.
  if (m_uiFpgaVersion >= a7_reg::kPictureScaleVersion) {
    for (uint32_t c = 0; c < m_nCaptureChannels; ++c) {
      // A value is written back only if it could be read. `value` is shared by all these calls,
      // and without the test a failed read could pass on the previous setting.
      if (GetVideoInputContrast(0, &value, c)) SetVideoInputContrast(0, value, c, 0);
      if (GetVideoInputBrightness(0, &value, c)) SetVideoInputBrightness(0, value, c, 0);
      if (GetVideoInputHue(0, &value, c)) SetVideoInputHue(0, value, c, 0);
      if (GetVideoInputSaturationEx(0, 0, &value, c)) SetVideoInputSaturationEx(0, 0, value, c, 0);
    }
  } else {
    if (GetVideoInputContrast(0, &value, 0)) SetVideoInputContrast(0, value, 0, 0);
    if (GetVideoInputBrightness(0, &value, 0)) SetVideoInputBrightness(0, value, 0, 0);
    if (GetVideoInputHue(0, &value, 0)) SetVideoInputHue(0, value, 0, 0);
    if (GetVideoInputSaturation(0, &value)) SetVideoInputSaturation(0, value, 0);
    for (uint32_t n = 1; n < 4; ++n)
      if (GetVideoInputContrast(n, &value, 0)) SetVideoInputContrast(n, value, 0, 0);
    for (uint32_t n = 1; n < 4; ++n)
      if (GetVideoInputBrightness(n, &value, 0)) SetVideoInputBrightness(n, value, 0, 0);
    for (uint32_t n = 1; n < 4; ++n)
      if (GetVideoInputHue(n, &value, 0)) SetVideoInputHue(n, value, 0, 0);
    for (uint32_t n = 1; n < 4; ++n)
      if (GetVideoInputSaturation(n, &value)) SetVideoInputSaturation(n, value, 0);
  }
  // Loop-back and output sync are restored before the sources and capture modes below.
  OpenCardFinish();
  for (uint32_t c = 0; c < m_nCaptureChannels; ++c) {
    // `source`, `audio` and `mode` start at 0 in each round, so a read that leaves them unset
    // replays 0 and not the previous channel's value.
    uint32_t source = 0;
    GetVideoSource(c, &source);
    // Names the base class to call its three-argument version directly, without virtual dispatch.
    CBoardSupport::SetVideoSource(c, source, 1);
    uint32_t audio = 0;
    GetAudioSource(c, &audio);
    SetAudioSource(c, audio);
    uint32_t mode = 0;
    GetCapVideoMode(&mode, c);
    SetCapVideoMode(mode, c, 1);
    // Runs only on card types with the trait, for source 2 and a mode above 1, and after the
    // source and mode have been set.
    if (traits().m_a7_restore_hook && source == 2 && mode != 0 && mode != 1) BoardFunction225(c, source, 1);
    // The third field carries the channel number; the record is written back only when the read
    // has filled it.
    EqSettings eq = {0, 0, c, 0, 0};
    if (GetDecoderOption(&eq)) SetDecoderOption(&eq);
  }
  return 1;
}

// Goes through the ordinary setters and ignores their results, so it returns 1 even if one of them
// fails. Derived supports call it first and then add their own defaults.
uint32_t CA7BoardSupport::RestoreDefault() {
  SetSyncMode(kDefaultSyncSource);
  SetLockMode(0, 1);
  SetVideoMode(kDefaultVideoMode, 0);
  SetVideoMode(kDefaultVideoMode, 1);
  SetVideoSource(0, kDefaultVideoSource);
  SetCgOption87(1);
  // The four loops address decoders 0 to 3 with channel 0. Where the FPGA adjusts the picture per
  // channel, all four writes go to channel 0 with the same value.
  for (uint32_t n = 0; n < 4; ++n) SetVideoInputContrast(n, kDefaultPicture, 0, 0);
  for (uint32_t n = 0; n < 4; ++n) SetVideoInputBrightness(n, kDefaultPicture, 0, 0);
  for (uint32_t n = 0; n < 4; ++n) SetVideoInputHue(n, kDefaultPicture, 0, 0);
  for (uint32_t n = 0; n < 4; ++n) SetVideoInputSaturation(n, kDefaultPicture, 0);
  SetChromaPhase(kDefaultChromaPhase);
  SetCgOption85(kDefaultCgOption85);
  SetLinePhase(kDefaultLinePhase);
  SetFieldPhase(kDefaultFieldPhase);
  ReservedFunction190(0);
  SetDdcStillFrame(0, 0);
  for (uint32_t c = 0; c < m_nCaptureChannels; ++c) {
    SetHwColorSpace(c, 0);
    SetAudioDelay(c, 0);
    DisableVideoLoopback(c);
    SetOutputSyncType(0, c);
  }
  return 1;
}

// Writes defaults to the settings store only and calls no hardware setter of this class;
// RestoreBackedValue is what carries stored settings to the card. Returns 0 without a store.
uint32_t CA7BoardSupport::ResetChannelSettings() {
  if (m_pEeprom == nullptr) return 0;
  // The cache is off while the defaults are written. Its earlier state is put back afterwards, not
  // simply switched on, so a store that ran without it stays that way.
  const uint32_t cached = m_pEeprom->m_CacheEnabled;
  m_pEeprom->m_CacheEnabled = 0;
  for (uint32_t c = 0; c < m_nCaptureChannels; ++c) {
    m_pEeprom->SetChannelSetting239(c, 1);
    m_pEeprom->SetDeinterlace(c, 1);
    m_pEeprom->SetFlip(c, 0);
    m_pEeprom->SetVideoCutTopX(c, 0);
    m_pEeprom->SetVideoCutBottomX(c, 0);
    m_pEeprom->SetVideoCutTopY(c, 0);
    m_pEeprom->SetVideoCutBottomY(c, 0);
    // Colour space, resolution and frame rate are stored separately for pins 0 and 1 of each
    // channel.
    for (uint32_t pin = 0; pin < 2; ++pin) {
      m_pEeprom->SetPinColorSpace(c, 0, pin);
      m_pEeprom->SetPinResolution(c, 0, pin);
      m_pEeprom->SetPinFrameRate(c, 0, pin);
    }
    m_pEeprom->SetSetting102(c, 0);
    m_pEeprom->SetSetting101(c, 0);
  }
  m_pEeprom->m_CacheEnabled = cached;
  return 1;
}

uint32_t CA7BoardSupport::OpenCardFinish() {
  // Both start at 0, so if the stored values can't be read, loop-back is switched off and sync
  // type 0 is used.
  uint32_t type = 0, loop = 0;
  GetOutputSyncType(&type, &loop, 0);
  if (loop == 1)
    EnableVideoLoopback(0);
  else
    DisableVideoLoopback(0);
  // Only types 0, 1 and 3 are replayed; a stored 2 or 7, for example, becomes 0.
  if (type != 0 && type != 1 && type != 3) type = 0;
  SetOutputSyncType(type, 0);
  return 1;
}

}  // namespace iosdk
