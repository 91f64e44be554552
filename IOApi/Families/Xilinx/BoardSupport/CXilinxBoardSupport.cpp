// Xilinx board support: construction, card-level forwards, initialisation, restore and factory
// defaults, versions, device open and close, picture controls and the configuration flash.
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxBoardSupport.h"

#include "Runtime/runtime.h"
#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

constexpr uint32_t kUnwrittenVersion = 0xFFFFFFFF;
constexpr uint32_t kDefaultCardVersion = 0x10000;
constexpr uint32_t kRegister28Initial = 120;
constexpr uint32_t kSyncSettleMs = 200;
constexpr uint32_t kIdentification = 0x6008;

const WCHAR* const kDecoderInitial[4] = {u" \n Decoder0 Initial", u" \n Decoder1 Initial", u" \n Decoder2 Initial",
                                         u" \n Decoder3 Initial"};
const WCHAR* const kEncoderInitial[4] = {u" \n Encoder0 Initial", u" \n Encoder1 Initial", u" \n Encoder2 Initial",
                                         u" \n Encoder3 Initial"};

// Factory defaults.
constexpr uint32_t kDefaultSync = 128;  // internal
constexpr uint32_t kDefaultLockMode = 1;
constexpr uint32_t kDefaultMode = 31;  // 1080i50
constexpr uint32_t kDefaultSource = 0x23;  // decoder 2, SDI
constexpr uint32_t kDefaultCgOption87 = 1;
constexpr uint8_t kDefaultPicture = 128;
constexpr uint8_t kDefaultChromaPhase = 50;
constexpr uint32_t kDefaultCgOption85 = 146;
constexpr uint32_t kDefaultLinePhase = 128;
constexpr uint32_t kDefaultFieldPhase = 130;

}  // namespace

CXilinxBoardSupport::CXilinxBoardSupport(
    uint32_t cardIndex, CXilinxCardDevice* device, CXilinxFpga* fpga, CCardLockSet* lockSet, CBoardEeprom* eeprom,
    CVideoDecoderChip* decoder0, CVideoDecoderChip* decoder1, CVideoDecoderChip* decoder2,
    CVideoDecoderChip* decoder3, CVideoEncoderChip* encoder0, CVideoEncoderChip* encoder1,
    CVideoEncoderChip* encoder2, CVideoEncoderChip* encoder3, CCardComponent* audioIn0, CCardComponent* audioIn1,
    CCardComponent* audioIn2, CCardComponent* audioIn3, CChipTestInterface* audioOut0,
    CChipTestInterface* audioOut1, CChipTestInterface* audioOut2, CChipTestInterface* audioOut3,
    CXilinxSpiFlashProgrammer* flash, void* auxComponent)
    : CBoardSupport(cardIndex, device, fpga, lockSet, eeprom, decoder0, decoder1, decoder2, decoder3, encoder0,
                    encoder1, encoder2, encoder3, audioIn0, audioIn1, audioIn2, audioIn3, audioOut0, audioOut1,
                    audioOut2, audioOut3, flash),
      m_pCardDevice(device),
      m_pXilinxFpga(fpga),
      m_pSpiFlash(flash),
      m_pAuxComponent(auxComponent) {}

CXilinxBoardSupport::~CXilinxBoardSupport() {}

// ---- card-level forwards -----------------------------------------------------------------------

uint32_t CXilinxBoardSupport::EnableSimulation() {
  CBoardSupport::EnableSimulation();
  if (m_pXilinxFpga) m_pXilinxFpga->m_uiXilinxNoHardware = 1;
  return 1;
}

uint32_t CXilinxBoardSupport::SetChannelEnableA(uint32_t channel, uint32_t on) {
  if (m_pXilinxFpga == nullptr) return 0;
  return on ? m_pXilinxFpga->EnableAudioOutput(channel) : m_pXilinxFpga->DisableAudioOutput(channel);
}

uint32_t CXilinxBoardSupport::SetOutputChannelEnable(uint32_t channel, uint32_t on) {
  if (m_pXilinxFpga == nullptr) return 0;
  return on ? m_pXilinxFpga->EnableVideoOutput(channel) : m_pXilinxFpga->DisableVideoOutput(channel);
}

uint32_t CXilinxBoardSupport::WriteFpgaRegister(uint32_t reg, uint32_t* value) {
  return (m_pXilinxFpga && value) ? m_pXilinxFpga->WriteFpgaRegister(reg, value) : 0;
}

uint32_t CXilinxBoardSupport::ReadFpgaRegister(uint32_t reg, uint32_t* value) {
  return (m_pXilinxFpga && value) ? m_pXilinxFpga->ReadFpgaRegister(reg, value) : 0;
}

uint32_t CXilinxBoardSupport::TestFpgaRegisters() {
  return m_pXilinxFpga ? m_pXilinxFpga->TestFpgaRegisters() : 0;
}

uint32_t CXilinxBoardSupport::ForwardFpga33() {
  if (m_pXilinxFpga == nullptr) return 0;
  uint32_t bit = 0;
  m_pXilinxFpga->GetRegisterBit(kIdentification, 0, &bit);
  return bit == 1 ? 1 : 0;
}

uint32_t CXilinxBoardSupport::SetHardwareContext(void* context, void* writeBackArea) {
  return m_pCardDevice ? m_pCardDevice->SetHardwareContext(context, writeBackArea) : 0;
}

uint32_t CXilinxBoardSupport::SetCaptureModeRegister(uint32_t channel, uint32_t value) {
  return m_pXilinxFpga ? m_pXilinxFpga->SetCaptureModeRegister(channel, value) : 0;
}

uint32_t CXilinxBoardSupport::GetCaptureModeRegister(uint32_t channel, uint32_t* value) {
  return (m_pXilinxFpga && value) ? m_pXilinxFpga->GetCaptureModeRegister(channel, value) : 0;
}

uint32_t CXilinxBoardSupport::SetPlaybackModeRegister(uint32_t channel, uint32_t value) {
  return m_pXilinxFpga ? m_pXilinxFpga->SetPlaybackModeRegister(channel, value) : 0;
}

uint32_t CXilinxBoardSupport::GetPlaybackModeRegister(uint32_t channel, uint32_t* value) {
  return (m_pXilinxFpga && value) ? m_pXilinxFpga->GetPlaybackModeRegister(channel, value) : 0;
}

uint32_t CXilinxBoardSupport::SetLoopBackMode(uint8_t enable) {
  return m_pXilinxFpga ? m_pXilinxFpga->SetLoopBackMode(enable) : 0;
}

uint32_t CXilinxBoardSupport::GetLoopBackMode(uint8_t* enable) {
  return (m_pXilinxFpga && enable) ? m_pXilinxFpga->GetLoopBackMode(enable) : 0;
}

// ---- initialisation ------------------------------------------------------------------------------

uint32_t CXilinxBoardSupport::CardDeviceInitial() {
  m_uiOutputMode = kNoTrackedValue;
  m_uiInputMode = kNoTrackedValue;
  m_uiLastVideoSource = kNoTrackedValue;
  m_uiLastAudioSource = kNoTrackedValue;
  if (m_pXilinxFpga) {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    const uint32_t vendor = m_pCardDevice ? m_pCardDevice->m_uiSubsystemVendorId : 0;
    const uint32_t id = m_pCardDevice ? m_pCardDevice->m_uiSubsystemId : 0;
    m_pXilinxFpga->GetControlRegisterAddresses(vendor, id, &a, &b, &c, &d);
    m_pXilinxFpga->SetControlRegisterAddresses(a, b, c, d);
    m_pXilinxFpga->ResetCardLogic(0);
  }
  for (uint32_t n = 0; n < 4; ++n) {
    OutputDebugStringW(kDecoderInitial[n]);
    if (m_pDecoders[n]) m_pDecoders[n]->Initial();
  }
  for (uint32_t n = 0; n < 4; ++n) {
    OutputDebugStringW(kEncoderInitial[n]);
    if (m_pEncoders[n]) m_pEncoders[n]->Initial();
  }
  WriteRegister28(kRegister28Initial);
  return 1;
}

uint32_t CXilinxBoardSupport::CardDeviceUninitial() {
  for (CVideoEncoderChip* chip : m_pEncoders)
    if (chip) chip->Uninitial();
  for (uint32_t channel = 0; channel < 4; ++channel) SetRelay(channel, 0);
  for (uint32_t channel = 0; channel < 4; ++channel) SetAudioRelay(channel, 0);
  return 1;
}

uint32_t CXilinxBoardSupport::RestoreBackedValue() {
  uint32_t value = 0;
  GetSyncMode(&value);
  SetSyncMode(value);
  Sleep(kSyncSettleMs);
  for (uint32_t channel = 0; channel < 2; ++channel) {
    GetVideoMode(&value, channel);
    SetVideoMode(value, channel);
  }
  restore_routing_and_phases(value);
  for (uint32_t channel = 0; channel < 4; ++channel) {
    GetVideoInputContrast(channel, &value, 0);
    SetChannelContrast(channel, static_cast<uint8_t>(value), 0);
  }
  for (uint32_t channel = 0; channel < 4; ++channel) {
    GetVideoInputBrightness(channel, &value, 0);
    SetChannelBrightness(channel, static_cast<uint8_t>(value), 0);
  }
  for (uint32_t channel = 0; channel < 4; ++channel) {
    GetVideoInputHue(channel, &value, 0);
    SetChannelHue(channel, static_cast<uint8_t>(value), 0);
  }
  for (uint32_t channel = 0; channel < 4; ++channel) {
    GetVideoInputSaturation(channel, &value);
    SetChannelSaturation(channel, static_cast<uint8_t>(value));
  }
  restore_chroma_and_auto_start(value);
  return 1;
}

uint32_t CXilinxBoardSupport::RestoreDefault() {
  if (m_pXilinxFpga) m_pXilinxFpga->ResetCardLogic(0);
  SetSyncMode(kDefaultSync);
  SetLockMode(0, kDefaultLockMode);
  SetVideoMode(kDefaultMode, 0);
  SetVideoMode(kDefaultMode, 1);
  SetVideoSource(0, kDefaultSource);
  SetCgOption87(kDefaultCgOption87);
  for (uint32_t channel = 0; channel < 4; ++channel) SetChannelContrast(channel, kDefaultPicture, 0);
  for (uint32_t channel = 0; channel < 4; ++channel) SetChannelBrightness(channel, kDefaultPicture, 0);
  for (uint32_t channel = 0; channel < 4; ++channel) SetChannelHue(channel, kDefaultPicture, 0);
  for (uint32_t channel = 0; channel < 4; ++channel) SetChannelSaturation(channel, kDefaultPicture);
  SetChromaPhase(kDefaultChromaPhase);
  SetCgOption85(kDefaultCgOption85);
  SetLinePhase(kDefaultLinePhase);
  SetFieldPhase(kDefaultFieldPhase);
  return 1;
}

// ---- device open and close ---------------------------------------------------------------------

uint32_t CXilinxBoardSupport::OpenCardDevice(uint32_t reset) { return open_window_device(m_pCardDevice, reset); }

uint32_t CXilinxBoardSupport::CloseCardDevice(uint32_t last) { return close_window_device(m_pCardDevice, last); }

// ---- versions and identity ---------------------------------------------------------------------

uint32_t CXilinxBoardSupport::GetCardVersion(uint32_t* version) {
  uint32_t v = 0;
  if (!GetBoardVersion(&v)) v = 0;
  if (v == kUnwrittenVersion) v = kDefaultCardVersion;
  if (version) *version = v;
  m_uiCardVersion = v;
  return 1;
}

uint32_t CXilinxBoardSupport::GetBoardVersion(uint32_t* version) {
  if (m_pEeprom == nullptr) {
    if (version) *version = 0;
    m_uiCardVersion = 0;
    return 0;
  }
  uint8_t bytes[4] = {0, 0, 0, 0};
  m_pEeprom->GetBoardVersion(bytes);
  uint32_t v = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  if (v == kUnwrittenVersion) v = m_uiCardVersion;
  if (version) *version = v;
  m_uiCardVersion = v;
  return 1;
}

uint32_t CXilinxBoardSupport::SetBoardVersion(uint32_t version) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8),
                            static_cast<uint8_t>(version >> 16), 0};
  uint8_t back[4] = {0, 0, 0, 0};
  if (m_pEeprom) {
    m_pEeprom->SetBoardVersion(bytes);
    m_pEeprom->GetBoardVersion(back);
  }
  for (int i = 0; i < 4; ++i)
    if (back[i] != bytes[i]) return 0;
  return 1;
}

uint32_t CXilinxBoardSupport::GetSerialNumber(uint32_t* serial) {
  if (m_pEeprom == nullptr) return 0;
  uint32_t a = 0, b = 0, c = 0, d = 0, e = 0;
  if (!m_pEeprom->GetBoardIdentity(&a, &b, &c, &d, &e)) return 0;
  if (serial) *serial = (d & 0xFFFF0000u) + (e & 0xFFFFu);
  return 1;
}

// ---- stored settings -----------------------------------------------------------------------------

uint32_t CXilinxBoardSupport::SetAutoStartFlag(uint32_t flag, uint32_t store) {
  if (store != 0 && m_pEeprom) m_pEeprom->SetAutoStartFlag(flag);
  return 1;
}

uint32_t CXilinxBoardSupport::GetVideoMode(uint32_t* mode, uint32_t channel) {
  if (channel > 1) return 0;
  if (m_pEeprom && mode) m_pEeprom->GetVideoMode(channel, mode);
  return 1;
}

uint32_t CXilinxBoardSupport::GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* output) {
  if (index > 3) return 0;
  if (m_pEeprom && output) m_pEeprom->GetVideoOutput(channel, index, output);
  return 1;
}

uint32_t CXilinxBoardSupport::GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* output) {
  if (index > 3) return 0;
  if (m_pEeprom && output) m_pEeprom->GetAudioOutput(channel, index, output);
  return 1;
}

uint32_t CXilinxBoardSupport::GetChromaPhase(uint32_t* phase) {
  return (m_pEeprom && phase) ? m_pEeprom->GetSetting61(phase) : 1;
}

uint32_t CXilinxBoardSupport::GetLinePhase(uint32_t* phase) {
  return (m_pEeprom && phase) ? m_pEeprom->GetLinePhase(phase) : 1;
}

uint32_t CXilinxBoardSupport::GetCgOption84(uint32_t* value) {
  return (m_pEeprom && value) ? m_pEeprom->GetSetting64(value) : 1;
}

uint32_t CXilinxBoardSupport::GetCgOption86(uint32_t* value) {
  return (m_pEeprom && value) ? m_pEeprom->GetSetting65(value) : 1;
}

// ---- picture controls ----------------------------------------------------------------------------

uint32_t CXilinxBoardSupport::RestorePictureSettings() {
  uint32_t value = 0;
  for (uint32_t channel = 0; channel < 4; ++channel) {
    GetVideoInputContrast(channel, &value, 0);
    SetChannelContrast(channel, static_cast<uint8_t>(value), 0);
  }
  for (uint32_t channel = 0; channel < 4; ++channel) {
    GetVideoInputBrightness(channel, &value, 0);
    SetChannelBrightness(channel, static_cast<uint8_t>(value), 0);
  }
  for (uint32_t channel = 0; channel < 4; ++channel) {
    GetVideoInputHue(channel, &value, 0);
    SetChannelHue(channel, static_cast<uint8_t>(value), 0);
  }
  for (uint32_t sub = 0; sub < 2; ++sub) {
    for (uint32_t channel = 0; channel < 4; ++channel) {
      GetVideoInputSaturationEx(channel, sub, &value, 0);
      SetChannelSaturationEx(channel, sub, static_cast<uint8_t>(value), 0);
    }
  }
  return 1;
}

uint32_t CXilinxBoardSupport::SetChannelContrast(uint32_t channel, uint8_t value, uint32_t /*ignored*/) {
  if (channel < 4) {
    if (m_pDecoders[channel] == nullptr) return 1;
    m_pDecoders[channel]->SetContrast(value);
  }
  if (CBoardEeprom* store = store_for_write()) store->SetContrast(channel, value);
  return 1;
}

uint32_t CXilinxBoardSupport::SetChannelBrightness(uint32_t channel, uint8_t value, uint32_t /*ignored*/) {
  if (channel < 4) {
    if (m_pDecoders[channel] == nullptr) return 1;
    m_pDecoders[channel]->SetBrightness(value);
  }
  if (CBoardEeprom* store = store_for_write()) store->SetBrightness(channel, value);
  return 1;
}

uint32_t CXilinxBoardSupport::SetChannelHue(uint32_t channel, uint8_t value, uint32_t /*ignored*/) {
  if (channel < 4) {
    if (m_pDecoders[channel] == nullptr) return 1;
    m_pDecoders[channel]->SetHue(value);
  }
  if (CBoardEeprom* store = store_for_write()) store->SetHue(channel, value);
  return 1;
}

uint32_t CXilinxBoardSupport::SetChannelSaturationEx(uint32_t channel, uint32_t subId, uint8_t value,
                                                     uint32_t /*ignored*/) {
  if (channel < 4) {
    if (m_pDecoders[channel] == nullptr) return 1;
    m_pDecoders[channel]->SetSaturationEx(value, subId);
  }
  if (m_uiStoreToEeprom != 0) {
    if (subId > 1) return 0;
    if (m_pEeprom) m_pEeprom->SetSaturation(channel, subId != 0 ? 1 : 0, value);
  }
  return 1;
}

uint32_t CXilinxBoardSupport::SetChannelSaturation(uint32_t channel, uint8_t value) {
  if (channel < 4) {
    if (m_pDecoders[channel] == nullptr) return 1;
    m_pDecoders[channel]->SetSaturation(value);
  }
  if (CBoardEeprom* store = store_for_write()) store->SetSaturation(channel, 0, value);
  return 1;
}

// ---- configuration flash -------------------------------------------------------------------------

template <typename Load, typename Run>
uint32_t CXilinxBoardSupport::flash_image(Load load, Run run, uint32_t offset) {
  if (m_pSpiFlash == nullptr) return 0;
  load(m_pSpiFlash);
  m_pSpiFlash->SetStartOffset(offset);
  return run(m_pSpiFlash);
}

uint32_t CXilinxBoardSupport::second_region_image(bool program, const CString* file, uint8_t* buffer,
                                                  uint32_t length, const char* failure) {
  const uint32_t result = flash_image(
      [&](CXilinxSpiFlashProgrammer* f) {
        if (file)
          f->LoadImageFromFile(*file);
        else
          f->LoadImageFromBuffer(buffer, length);
      },
      [&](CXilinxSpiFlashProgrammer* f) { return program ? f->ProgramAndVerify() : f->Verify(); },
      kXilinxSecondRegion);
  if (result == 0 && failure) g_SdkLogger.WriteFormat("%s", failure);
  return result;
}

uint32_t CXilinxBoardSupport::ReadFlashToBuffer(uint8_t* buffer, uint32_t length) {
  return flash_image([&](CXilinxSpiFlashProgrammer* f) { f->LoadImageFromBuffer(buffer, length); },
                     [](CXilinxSpiFlashProgrammer* f) { return f->ReadToImage(); });
}

uint32_t CXilinxBoardSupport::ReadFlashToFile(CString name) {
  return flash_image([&](CXilinxSpiFlashProgrammer* f) { f->LoadImageFromFile(name); },
                     [](CXilinxSpiFlashProgrammer* f) { return f->ReadToImage(); });
}

uint32_t CXilinxBoardSupport::ProgramFlashFromBuffer(uint8_t* buffer, uint32_t length) {
  return flash_image([&](CXilinxSpiFlashProgrammer* f) { f->LoadImageFromBuffer(buffer, length); },
                     [](CXilinxSpiFlashProgrammer* f) { return f->Program(); });
}

uint32_t CXilinxBoardSupport::ProgramFlashFromFile(CString name) {
  return flash_image([&](CXilinxSpiFlashProgrammer* f) { f->LoadImageFromFile(name); },
                     [](CXilinxSpiFlashProgrammer* f) { return f->Program(); });
}

uint32_t CXilinxBoardSupport::VerifyFlashWithBuffer(uint8_t* buffer, uint32_t length) {
  return flash_image([&](CXilinxSpiFlashProgrammer* f) { f->LoadImageFromBuffer(buffer, length); },
                     [](CXilinxSpiFlashProgrammer* f) { return f->Verify(); });
}

uint32_t CXilinxBoardSupport::VerifyFlashWithFile(CString name) {
  return flash_image([&](CXilinxSpiFlashProgrammer* f) { f->LoadImageFromFile(name); },
                     [](CXilinxSpiFlashProgrammer* f) { return f->Verify(); });
}

uint32_t CXilinxBoardSupport::ProgramAndVerifyFlashFromBuffer(uint8_t* buffer, uint32_t length) {
  return flash_image([&](CXilinxSpiFlashProgrammer* f) { f->LoadImageFromBuffer(buffer, length); },
                     [](CXilinxSpiFlashProgrammer* f) { return f->ProgramAndVerify(); });
}

uint32_t CXilinxBoardSupport::ProgramAndVerifyFlashFromFile(CString name) {
  return flash_image([&](CXilinxSpiFlashProgrammer* f) { f->LoadImageFromFile(name); },
                     [](CXilinxSpiFlashProgrammer* f) { return f->ProgramAndVerify(); });
}

uint32_t CXilinxBoardSupport::EraseConfigurationFlash() { return m_pSpiFlash ? m_pSpiFlash->BulkErase() : 0; }

}  // namespace iosdk
