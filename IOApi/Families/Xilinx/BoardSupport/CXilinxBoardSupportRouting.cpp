// Xilinx board support: video and audio sources, sync reference, input status, relays, chip
// register access and the chip self-test.
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxBoardSupport.h"

#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

// Source codes: chip number * 16 + kind.
constexpr uint32_t kStoreOnlyBit = 0x80000000u;
constexpr uint32_t kLastVideoKind = 10;
constexpr uint32_t kLastAudioKind = 3;
constexpr uint32_t kInternalSync = 128;
constexpr uint32_t kSourceChannels = 4;

enum : uint32_t {
  kKindCvbs = 0,
  kKindYc = 1,
  kKindYuv = 2,
  kKindSdi = 3,
  kKindNone = 4,
  kKindHdmi = 5,
  kKind6 = 6,
  kKindCvbs2 = 7,
  kKindYCvbs = 8,
  kKindUCvbs = 9,
  kKindVCvbs = 10,
};

// Component input on decoder 0 follows channel 0's stored mode.
struct ComponentSetup {
  uint32_t mode;
  void (CVideoDecoderChip::*setup)();
};
constexpr ComponentSetup kComponentSetups[] = {
    {0, &CVideoDecoderChip::SelectYuvInput},      {1, &CVideoDecoderChip::SelectYuvInput},
    {11, &CVideoDecoderChip::SetMode720p25},      {12, &CVideoDecoderChip::SetMode720p30},
    {13, &CVideoDecoderChip::SetMode720p2997},    {14, &CVideoDecoderChip::SetMode720p50},
    {15, &CVideoDecoderChip::SetMode720p60},      {16, &CVideoDecoderChip::SetMode720p5994},
    {30, &CVideoDecoderChip::SetMode1080p25},     {31, &CVideoDecoderChip::SetMode1080i50},
    {32, &CVideoDecoderChip::SetMode1080i60},     {33, &CVideoDecoderChip::SetMode1080i5994},
    {34, &CVideoDecoderChip::SetMode1080p30},     {35, &CVideoDecoderChip::SetMode1080p2997},
    {36, &CVideoDecoderChip::SetMode1080p24},     {37, &CVideoDecoderChip::SetMode1080p2398},
};

// Sync sources: the kinds of each decoder's group that select its reference.
bool IsSyncKind(uint32_t decoder, uint32_t kind) {
  switch (kind) {
    case 0: case 1: case 2: case 3: case 7: return true;
    case 4: return decoder < 3;
    default: return false;
  }
}

// Chip register selectors.
constexpr uint32_t kWriteDecoder = 0;    // 0-2
constexpr uint32_t kWriteEncoder = 16;   // 16-19
constexpr uint32_t kReadDecoder = 128;   // 128-130
constexpr uint32_t kReadEncoder = 144;   // 144-147
constexpr uint32_t kFpgaRead = 160;
constexpr uint32_t kFpgaWrite = 161;
constexpr uint32_t kDecoderSelectors = 3;
constexpr uint32_t kEncoderSelectors = 4;

const WCHAR* const kDecoderIicError[4] = {u"Video Decoder 0 IIC Test Error!", u"Video Decoder 1 IIC Test Error!",
                                          u"Video Decoder 2 IIC Test Error!", u"Video Decoder 3 IIC Test Error!"};
const WCHAR* const kEncoderIicError[4] = {u"Video Encoder 0 IIC Test Error!", u"Video Encoder 1 IIC Test Error!",
                                          u"Video Encoder 2 IIC Test Error!", u"Video Encoder 3 IIC Test Error!"};

bool InGroup(uint32_t selector, uint32_t base, uint32_t count, uint32_t* part) {
  if (selector < base || selector >= base + count) return false;
  *part = selector - base;
  return true;
}

}  // namespace

// ---- sources -------------------------------------------------------------------------------------

uint32_t CXilinxBoardSupport::SetVideoSource(uint32_t channel, uint32_t source) {
  // Four entries in the current-source table.
  if (channel >= kSourceChannels) return 0;
  if (m_pEeprom) m_pEeprom->GetVideoMode(0, &m_uiStoredInputMode);
  if (source & kStoreOnlyBit) return 1;
  const uint32_t n = source / 16;
  const uint32_t kind = source % 16;
  if (n > 3 || kind > kLastVideoKind) return 0;
  if (kind == kKindNone) return 1;
  CVideoDecoderChip* chip = m_pDecoders[n];
  if (chip == nullptr) return 0;
  if (m_pFpga) m_pFpga->SetVideoSourceRoute(channel, n);
  bool analog = true;
  switch (kind) {
    case kKindCvbs: chip->SelectCvbsInput(); break;
    case kKindYc: chip->SelectYcInput(); break;
    case kKindYuv:
      if (n != 0) {
        chip->SelectYuvInput();
        break;
      }
      for (const ComponentSetup& s : kComponentSetups) {
        if (s.mode != m_uiStoredInputMode) continue;
        (chip->*s.setup)();
        break;
      }
      break;
    case kKindSdi: chip->SelectSdiInput(); analog = false; break;
    case kKindHdmi:
      if (n < 3) chip->SelectHdmiInput();
      analog = false;
      break;
    case kKind6: chip->SelectKind6Input(); analog = false; break;
    case kKindCvbs2: chip->SelectCvbs2Input(); break;
    case kKindYCvbs: chip->SelectYCvbsInput(); break;
    case kKindUCvbs: chip->SelectUCvbsInput(); break;
    case kKindVCvbs: chip->SelectVCvbsInput(); break;
  }
  if (analog) RestorePictureSettings();
  const uint32_t low = source & 0xFF;
  if (CBoardEeprom* store = store_for_write()) store->SetVideoSource(channel, low);
  m_auiVideoSource[channel] = low;
  return 1;
}

uint32_t CXilinxBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* locked) {
  const uint32_t n = source / 16;
  const uint32_t kind = source % 16;
  const bool tested = kind <= kKindSdi || kind == kKindHdmi || kind == kKindCvbs2;
  if (n > 3 || !tested || m_pDecoders[n] == nullptr) return 0;
  if (locked) *locked = m_pDecoders[n]->GetLockStatus() != 0 ? 1 : 0;
  return 1;
}

// The code is checked before anything is stored.
uint32_t CXilinxBoardSupport::SetAudioSource(uint32_t channel, uint32_t source) {
  if (channel >= kSourceChannels) return 0;
  const uint32_t n = source / 16;
  const uint32_t kind = source % 16;
  if (n > 3 || kind > kLastAudioKind || m_pAudioInputs[n] == nullptr) return 0;
  const uint32_t low = source & 0xFF;
  if (CBoardEeprom* store = store_for_write()) store->SetAudioSource(channel, low);
  if (m_pFpga) m_pFpga->SetAudioSourceRoute(channel, n);
  m_pAudioInputs[n]->SetSource(kind);
  m_auiAudioSource[channel] = low;
  return 1;
}

// ---- sync and relays -----------------------------------------------------------------------------

uint32_t CXilinxBoardSupport::SetSyncMode(uint32_t source) {
  SetOutputChannelEnable(0, 0);
  if (CBoardEeprom* store = store_for_write()) store->SetSyncMode(source);
  if (source == kInternalSync) {
    if (m_pFpga) m_pFpga->SelectInternalSync();
    if (m_pDecoders[1]) m_pDecoders[1]->DisableGenlockOutput();
  } else if (source / 16 <= 3 && IsSyncKind(source / 16, source % 16)) {
    const uint32_t n = source / 16;
    if (m_pFpga) {
      switch (n) {
        case 0: m_pFpga->SelectSyncFromInput0(); break;
        case 1: m_pFpga->SelectSyncFromInput1(); break;
        case 2: m_pFpga->SelectSyncFromInput2(); break;
        default: m_pFpga->SelectSyncFromInput3(); break;
      }
    }
    if (m_pDecoders[n]) m_pDecoders[n]->EnableGenlockOutput();
  }
  SetOutputChannelEnable(0, 1);
  return 1;
}

uint32_t CXilinxBoardSupport::SetRelay(uint32_t channel, uint32_t on) {
  if (on > 1 || channel > 3 || m_pFpga == nullptr) return 0;
  uint32_t ok = 0;
  if (on == 1) {
    ok = m_pFpga->VideoRelayOn(channel);
    OutputDebugStringW(u"set video relay on! ");
  } else {
    ok = m_pFpga->VideoRelayOff(channel);
    OutputDebugStringW(u"set video relay off! ");
  }
  if (!ok) return 0;
  m_auiVideoRelay[channel] = on;
  return 1;
}

// ---- chip access and self-tests ------------------------------------------------------------------

uint32_t CXilinxBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t /*count*/) {
  if (request == nullptr) return 0;
  const uint32_t selector = request->uiSelector;
  uint32_t part = 0;
  uint32_t value = 0;
  if (InGroup(selector, kWriteDecoder, kDecoderSelectors, &part) ||
      InGroup(selector, kReadDecoder, kDecoderSelectors, &part)) {
    CVideoDecoderChip* chip = m_pDecoders[part];
    if (chip == nullptr) return 0;
    if (selector < kReadDecoder) chip->WriteRegister(request->uiRegister, request->uiValue);
    chip->ReadRegister(request->uiRegister, &value);
    request->uiResult = value & 0xFF;
    return 1;
  }
  if (InGroup(selector, kWriteEncoder, kEncoderSelectors, &part) ||
      InGroup(selector, kReadEncoder, kEncoderSelectors, &part)) {
    CVideoEncoderChip* chip = m_pEncoders[part];
    if (chip == nullptr) return 0;
    if (selector < kReadEncoder) chip->WriteRegister(request->uiRegister, request->uiValue);
    chip->ReadRegister(request->uiRegister, &value);
    request->uiResult = value & 0xFF;
    return 1;
  }
  if (m_pCardDevice == nullptr || (selector != kFpgaRead && selector != kFpgaWrite)) return 0;
  if (selector == kFpgaWrite) m_pCardDevice->WriteRegister(request->uiRegister, request->uiValue);
  m_pCardDevice->ReadRegister(request->uiRegister, &value);
  request->uiResult = value;
  return 1;
}

uint32_t CXilinxBoardSupport::TestChipIic() {
  uint32_t result = 1;
  for (uint32_t n = 0; n < 4; ++n) {
    if (m_pDecoders[n] && !m_pDecoders[n]->RegTest()) {
      AfxTrace(kDecoderIicError[n]);
      g_SdkLogger.Write(kDecoderIicError[n]);
      result = 0;
    }
  }
  for (uint32_t n = 0; n < 4; ++n) {
    if (m_pEncoders[n] && !m_pEncoders[n]->RegTest()) {
      AfxTrace(kEncoderIicError[n]);
      g_SdkLogger.Write(kEncoderIicError[n]);
      result = 0;
    }
  }
  return result;
}

}  // namespace iosdk
