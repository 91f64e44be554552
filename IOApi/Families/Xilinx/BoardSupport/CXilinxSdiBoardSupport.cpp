/*
 * Drives a card with one input and one output channel, where the input is SDI through the FPGA
 * and, if the model has analog inputs, also the ADV7181. The input follows the signal: reading its
 * mode detects what arrives and reprograms the input when that differs from the tracked mode. The
 * output takes its mode from the caller, and one table row sets both the ADV7341 and the 1983
 * chip. Chip set-up comes first in a mode change, then the base's own mode change. Source changes
 * go through the shared helpers, which skip a source already set.
 */
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxSdiBoardSupport.h"

#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

// The only two modes accepted from composite and S-video. On the input they also cause the source
// to be selected again.
constexpr uint32_t kNtsc = 0;
constexpr uint32_t kPal = 1;

// Chip set-up per video mode: the ADV7181 on the input (null: nothing; modes 0 and 1 select the
// source again instead), the ADV7341 and the 1983 chip on the output.
struct ModeSetup {
  uint32_t mode;
  void (CVideoDecoderChip::*input)();
  uint32_t (CAdv7341::*encoder)();
  void (CGenlock1983::*sdi)();
};
// clang-format off
constexpr ModeSetup kModeSetups[] = {
    {0,  nullptr,                              &CAdv7341::SetModeNtsc,     &CGenlock1983::SetModeNtsc},
    {1,  nullptr,                              &CAdv7341::SetModePal,      &CGenlock1983::SetModePal},
    {10, nullptr,                              &CAdv7341::SetMode720p24,   &CGenlock1983::SetMode720p24},
    {11, &CVideoDecoderChip::SetMode720p25,    &CAdv7341::SetMode720p25,   &CGenlock1983::SetMode720p25},
    {12, &CVideoDecoderChip::SetMode720p30,    &CAdv7341::SetMode720p30,   &CGenlock1983::SetMode720p30},
    {13, &CVideoDecoderChip::SetMode720p30,    &CAdv7341::SetMode720p30,   &CGenlock1983::SetMode720p2997},
    {14, &CVideoDecoderChip::SetMode720p50,    &CAdv7341::SetMode720p50,   &CGenlock1983::SetMode720p50},
    {15, &CVideoDecoderChip::SetMode720p60,    &CAdv7341::SetMode720p60,   &CGenlock1983::SetMode720p60},
    {16, &CVideoDecoderChip::SetMode720p60,    &CAdv7341::SetMode720p60,   &CGenlock1983::SetMode720p5994},
    {30, &CVideoDecoderChip::SetMode1080p25,   &CAdv7341::SetMode1080p25,  &CGenlock1983::SetMode1080p25},
    {31, &CVideoDecoderChip::SetMode1080i50,   &CAdv7341::SetMode1080i50,  &CGenlock1983::SetMode1080i50},
    {32, &CVideoDecoderChip::SetMode1080i60,   &CAdv7341::SetMode1080i60,  &CGenlock1983::SetMode1080i60},
    {33, &CVideoDecoderChip::SetMode1080i60,   &CAdv7341::SetMode1080i60,  &CGenlock1983::SetMode1080i5994},
    {34, &CVideoDecoderChip::SetMode1080p30,   &CAdv7341::SetMode1080p30,  &CGenlock1983::SetMode1080p30},
    {35, &CVideoDecoderChip::SetMode1080p30,   &CAdv7341::SetMode1080p30,  &CGenlock1983::SetMode1080p2997},
    {36, &CVideoDecoderChip::SetMode1080p24,   &CAdv7341::SetMode1080p24,  &CGenlock1983::SetMode1080p24},
    {37, &CVideoDecoderChip::SetMode1080p24,   &CAdv7341::SetMode1080p24,  &CGenlock1983::SetMode1080p2398},
};
// clang-format on

const ModeSetup* SetupOf(uint32_t mode) {
  // A mode without a row, such as 17, gives null. The input and output set-up report that as
  // unsupported, while program_1983 just does nothing.
  for (const ModeSetup& s : kModeSetups)
    if (s.mode == mode) return &s;
  return nullptr;
}

}  // namespace

// The card type starts as the row's own and is replaced once the initialisation has read and
// accepted one.
CXilinxSdiBoardSupport::CXilinxSdiBoardSupport(const XilinxModelRow& row, const XilinxSdiBoardModel& model,
                                               uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga,
                                               IIC_Oper* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                               CXilinxSpiFlashProgrammer* flash, void* reserved,
                                               CDmaRequestQueue* dmaQueue)
    : CXilinxChipBoardSupport(row, cardNumber, device, fpga, iic, lockSet, eeprom, flash, reserved, dmaQueue),
      m_uiBoardCardType(row.type),
      m_model(model) {}

// ---- initialisation --------------------------------------------------------------------------------

uint32_t CXilinxSdiBoardSupport::CardDeviceInitial() {
  const XilinxModelRow& row = Row();
  uint32_t type = 0;
  // Without an FPGA the type stays 0, so it goes through the same mismatch test as a wrong card.
  if (m_pFpga) m_pFpga->GetCardType(&type);
  // Two neighbouring types are accepted, the row's and the next one up. On a mismatch only the
  // no-hardware flag lets the initialisation go on, and it then continues with the row's type.
  if (type != row.type && type != row.type + 1) {
    if (m_uiNoHardware == 0) {
      g_SdkLogger.WriteFormat(m_model.type_message, row.prefix, type);
      return 0;
    }
    type = row.type;
  }
  m_uiBoardCardType = type;
  if (!fpga_below_ceiling(m_model.box_name)) return 0;
  if (m_pCs4265) m_pCs4265->SetChannel(0);
  if (m_pPlaceholderComponent) m_pPlaceholderComponent->SetChannel(1);
  if (!initial_version_and_base(false)) return 0;
  // Reached only after the version check and base initialisation succeed, so a failed start leaves
  // the channels without this enable.
  enable_channels();
  if (m_model.startup_control && m_pModelFpga) m_pModelFpga->WriteStartupControl();
  return 1;
}

uint32_t CXilinxSdiBoardSupport::CardDeviceUninitial() {
  return XilinxIoCardBoardSupport::CardDeviceUninitial() ? 1 : 0;
}

uint32_t CXilinxSdiBoardSupport::RestoreBackedValue() {
  if (XilinxIoCardBoardSupport::RestoreBackedValue()) return 1;
  g_SdkLogger.WriteFormat("%s RestoreBackedValue failed!!", Row().prefix);
  return 0;
}

uint32_t CXilinxSdiBoardSupport::RestoreDefault() {
  if (XilinxIoCardBoardSupport::RestoreDefault()) return 1;
  g_SdkLogger.WriteFormat("%s RestoreDefault failed!!", Row().prefix);
  return 0;
}

// ---- video modes -----------------------------------------------------------------------------------

uint32_t CXilinxSdiBoardSupport::input_source() {
  // A model without analog inputs has SDI as its one source, so the stored source is not
  // consulted.
  uint32_t source = kSourceFpgaSdi;
  if (m_model.analog) CBoardSupport::GetVideoSource(kInputChannel, &source);
  return source;
}

// Separates two kinds of failure. `known` is false only for a source that has no detector here; a
// missing chip or a failed detection returns false with `known` still true, which lets
// GetVideoMode fall back to the stored mode instead of reporting an error.
bool CXilinxSdiBoardSupport::detect_input_mode(uint32_t source, uint32_t* mode, bool* known) {
  *known = true;
  if (source == kSourceFpgaSdi) return m_pXilinxFpga && m_pXilinxFpga->GetSDIInputVideoMode(mode);
  if (source == kSourceYuv) return m_pAdv7181 && m_pAdv7181->GetInputVideoMode(mode);
  if (source == kSourceCvbs || source == kSourceYc) return m_pAdv7181 && m_pAdv7181->GetInputStandard(mode);
  *known = false;
  return false;
}

uint32_t CXilinxSdiBoardSupport::GetVideoMode(uint32_t* mode, uint32_t channel) {
  const char* prefix = Row().prefix;
  if (channel > kOutputChannel) {
    g_SdkLogger.WriteFormat("%s GetVideoMode failed: channel %d", prefix, channel);
    return 0;
  }
  if (channel == kOutputChannel) return CXilinxBoardSupport::GetVideoMode(mode, channel);
  const uint32_t source = input_source();
  uint32_t detected = 0;
  bool known = true;
  if (!detect_input_mode(source, &detected, &known)) {
    if (!known) {
      g_SdkLogger.WriteFormat("%s GetVideoMode failed,input channel:videosource %d", prefix, source);
      return 0;
    }
    return CXilinxBoardSupport::GetVideoMode(mode, channel);
  }
  if (mode) *mode = detected;
  // A read can therefore reprogram the input, even when the caller passes a null `mode`. The
  // result is not passed on: the detected mode is reported either way.
  if (detected != m_uiInputMode) SetVideoMode(detected, kInputChannel);
  return 1;
}

// Returns false only when composite or S-video is asked for a mode other than 0 or 1. If the
// detected mode differs from the request, the detected one replaces it and `result` becomes 0, yet
// the return is still true. For example, asking for 32 while SDI carries 31 programs 31 and
// SetVideoMode returns 0. When detection fails, the requested mode stands.
bool CXilinxSdiBoardSupport::check_input_mode(uint32_t source, uint32_t* mode, uint32_t* result) {
  const char* prefix = Row().prefix;
  const char* kind = nullptr;
  if (source == kSourceFpgaSdi) {
    kind = "SDI";
  } else if (source == kSourceCvbs || source == kSourceYc) {
    if (*mode != kNtsc && *mode != kPal) return false;
    kind = "YC/CVBS";
  } else if (source == kSourceYuv) {
    kind = "YUV";
  } else {
    return true;
  }
  uint32_t detected = 0;
  bool known = true;
  if (detect_input_mode(source, &detected, &known) && detected != *mode) {
    g_SdkLogger.WriteFormat("%s SetVideoMode Failed:%s VideoSource, GetMode=%d SetMode=%d", prefix, kind, detected,
                            *mode);
    *mode = detected;
    *result = 0;
  }
  return true;
}

bool CXilinxSdiBoardSupport::program_input_chip(uint32_t mode, bool* reselect) {
  const ModeSetup* setup = SetupOf(mode);
  if (setup == nullptr) return false;
  if (mode == kNtsc || mode == kPal) *reselect = true;
  // Mode 10 also has no input function: it is accepted, but the ADV7181 is left as it was.
  if (setup->input && m_pAdv7181) (m_pAdv7181->*setup->input)();
  return true;
}

void CXilinxSdiBoardSupport::program_1983(uint32_t mode) {
  const ModeSetup* setup = SetupOf(mode);
  if (setup && m_pSdi1983) (m_pSdi1983->*setup->sdi)();
}

// Fails only for a mode outside the table. A chip that is absent is skipped and still counts as
// success.
bool CXilinxSdiBoardSupport::program_output_chips(uint32_t mode) {
  const ModeSetup* setup = SetupOf(mode);
  if (setup == nullptr) return false;
  if (m_pAdv7341) (m_pAdv7341->*setup->encoder)();
  program_1983(mode);
  return true;
}

uint32_t CXilinxSdiBoardSupport::SetVideoMode(uint32_t mode, uint32_t channel) {
  const char* prefix = Row().prefix;
  if (channel > kOutputChannel) {
    g_SdkLogger.WriteFormat("%s SetVideoMode failed: channel %d", prefix, channel);
    return 0;
  }
  // The tracked mode is compared before any detection, so repeating the current mode returns 1
  // without touching a chip.
  if (mode == (channel == kInputChannel ? m_uiInputMode : m_uiOutputMode)) return 1;
  uint32_t result = 1;
  bool reselect = false;
  uint32_t source = 0;
  if (channel == kOutputChannel) {
    if (!program_output_chips(mode)) {
      g_SdkLogger.WriteFormat("%s SetVideoMode Failed: output channel not support mode %d", prefix, mode);
      return 0;
    }
  } else {
    source = input_source();
    // Must run before the chip set-up and the base call, because it may change `mode` to the
    // detected one that both then use.
    if (!check_input_mode(source, &mode, &result)) return 0;
    if (m_model.analog && !program_input_chip(mode, &reselect)) {
      g_SdkLogger.WriteFormat("%s SetVideoMode Failed: input channel not support mode %d", prefix, mode);
      return 0;
    }
  }
  // A failure here is recorded but does not stop the reselection below.
  if (!XilinxIoCardBoardSupport::SetVideoMode(mode, channel)) {
    g_SdkLogger.WriteFormat("%s SetVideoMode Failed:XilinxIoCardBoardSupport SetVideoMode Failed", prefix);
    result = 0;
  }
  if (reselect) {
    // Forgets the last source; otherwise SetVideoSource would see the same source, return 1 at
    // once and select nothing.
    m_uiLastVideoSource = kNoTrackedValue;
    if (!SetVideoSource(kInputChannel, source)) {
      g_SdkLogger.WriteFormat("%s SetVideoMode Failed:SetVideoSource Failed", prefix);
      result = 0;
    }
  }
  return result;
}

// ---- sync, status, sources ------------------------------------------------------------------------

uint32_t CXilinxSdiBoardSupport::SetSyncMode(uint32_t mode) {
  // Only the 1983 chip is programmed again for the stored output mode; the ADV7341 is not touched.
  return SetSyncModeThenOutput(mode, [this](uint32_t output) { program_1983(output); });
}

uint32_t CXilinxSdiBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* locked) {
  if (source == kSourceFpgaSdi) return m_pModelFpga ? m_pModelFpga->GetSdiLockBit(locked) : 0;
  const bool analog_source = source == kSourceCvbs || source == kSourceYc || source == kSourceYuv;
  if (!m_model.analog || !(analog_source || source == kSourceSdi1983)) {
    g_SdkLogger.WriteFormat("%s GetVideoInputStatus Failed: Source %d", Row().prefix, source);
    return 0;
  }
  // Stays 0 when the chip concerned is absent, so the caller gets "not locked" with a return of 1.
  uint32_t status = 0;
  if (source == kSourceSdi1983) {
    // The 1983 chip has no FPGA status of its own: its reference detection answers.
    if (m_pSdi1983) status = m_pSdi1983->IsSignalPresent();
  } else if (m_pAdv7181) {
    uint32_t stored = 0;
    if (source == kSourceYuv && m_pEeprom) m_pEeprom->GetVideoMode(kInputChannel, &stored);
    // Component can carry standard or high definition, so its stored mode picks the lock test: 1
    // uses GetLockStatus, 31 uses GetHdLockStatus. Without an EEPROM, `stored` remains 0 and the
    // standard test is used.
    const bool standard = source != kSourceYuv || stored == kNtsc || stored == kPal;
    status = standard ? m_pAdv7181->GetLockStatus() : m_pAdv7181->GetHdLockStatus();
  }
  if (locked) *locked = status;
  return 1;
}

uint32_t CXilinxSdiBoardSupport::SetVideoSource(uint32_t channel, uint32_t source) {
  return SetVideoSourceOnce(channel, source);
}

uint32_t CXilinxSdiBoardSupport::SetAudioSource(uint32_t channel, uint32_t source) {
  return SetAudioSourceAfterCodec(m_pCs4265, channel, source);
}

uint32_t CXilinxSdiBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  // Without a codec, even codec requests go on to the base.
  if (m_pCs4265 && IsCodecRequest(request)) return CodecRegisterAccess(*m_pCs4265, request);
  return CXilinxBoardSupport::ChipRegisterAccess(request, count);
}

}  // namespace iosdk
