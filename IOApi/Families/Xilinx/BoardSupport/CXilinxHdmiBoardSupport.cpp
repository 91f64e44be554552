/*
 * Runs the HDMI boards: start-up on a shared I2C bus, output modes, input detection, and source
 * and output selection. Setting an output mode looks it up in one table and programs the clock
 * window, the HDMI and analog encoders and the 1983 chip from that row. Reading the input mode
 * also acts on it: the mode found by the source's chip is passed on to the FPGA, and tracked
 * values keep repeated reads from programming chips again. Source changes run with the channel
 * stopped and clear the tracked component mode. The model record decides the order and the
 * optional steps.
 */
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxHdmiBoardSupport.h"

#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Xilinx/XilinxSharedBus.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kOutputChannel = 1;
constexpr uint32_t kNtsc = 0;
constexpr uint32_t kPal = 1;
constexpr uint32_t kInternalSync = 128;
constexpr uint32_t kNeutral = 128;
constexpr uint32_t kDefaultMode = 31;
constexpr uint32_t kPictureChannels = 4;
constexpr uint32_t kModeBits = 0x5004;
constexpr uint32_t kSdBit = 8;
constexpr uint32_t kSdHdmiBit = 9;
constexpr uint32_t kWindowSd = 3;
constexpr uint32_t kWindowFractional = 1;
constexpr uint32_t kWindowInteger = 0;
constexpr uint32_t k1080p2398 = 37;

// One output mode: the ADV7513 (null: untouched), the ADV7341 or the ADV7393, the 1983 chip, and
// whether the rate is scaled by 1000/1001.
struct OutputSetup {
  uint32_t mode;
  // Null for the 720-line modes from 24 to 30 frames, where the ADV7513 keeps its previous set-up
  // while the other chips are programmed.
  uint32_t (CAdv7513::*hdmi)();
  uint32_t (CAdv7341::*adv7341)();
  uint32_t (CAdv7393::*adv7393)();
  void (CGenlock1983::*sdi)();
  // The encoders share one set-up for a whole rate and its fractional partner, so modes 12 and 13
  // both use SetMode720p30. Only the 1983 entry and this flag tell them apart.
  bool fractional;
};
// clang-format off
constexpr OutputSetup kOutputSetups[] = {
    {0,  &CAdv7513::SetModeNtsc,    &CAdv7341::SetModeNtsc,    &CAdv7393::SetModeNtscTable, &CGenlock1983::SetModeNtsc,      false},
    {1,  &CAdv7513::SetModePal,     &CAdv7341::SetModePal,     &CAdv7393::SetModePalTable,  &CGenlock1983::SetModePal,       false},
    {10, nullptr,                   &CAdv7341::SetMode720p24,  &CAdv7393::SetMode720p24,    &CGenlock1983::SetMode720p24,    false},
    {11, nullptr,                   &CAdv7341::SetMode720p25,  &CAdv7393::SetMode720p25,    &CGenlock1983::SetMode720p25,    false},
    {12, nullptr,                   &CAdv7341::SetMode720p30,  &CAdv7393::SetMode720p30,    &CGenlock1983::SetMode720p30,    false},
    {13, nullptr,                   &CAdv7341::SetMode720p30,  &CAdv7393::SetMode720p30,    &CGenlock1983::SetMode720p2997,  true},
    {14, &CAdv7513::SetMode720p50,  &CAdv7341::SetMode720p50,  &CAdv7393::SetMode720p50,    &CGenlock1983::SetMode720p50,    false},
    {15, &CAdv7513::SetMode720p60,  &CAdv7341::SetMode720p60,  &CAdv7393::SetMode720p60,    &CGenlock1983::SetMode720p60,    false},
    {16, &CAdv7513::SetMode720p60,  &CAdv7341::SetMode720p60,  &CAdv7393::SetMode720p60,    &CGenlock1983::SetMode720p5994,  true},
    {30, &CAdv7513::SetMode1080p25, &CAdv7341::SetMode1080p25, &CAdv7393::SetMode1080p25,   &CGenlock1983::SetMode1080p25,   false},
    {31, &CAdv7513::SetMode1080i50, &CAdv7341::SetMode1080i50, &CAdv7393::SetMode1080i50,   &CGenlock1983::SetMode1080i50,   false},
    {32, &CAdv7513::SetMode1080i60, &CAdv7341::SetMode1080i60, &CAdv7393::SetMode1080i60,   &CGenlock1983::SetMode1080i60,   false},
    {33, &CAdv7513::SetMode1080i60, &CAdv7341::SetMode1080i60, &CAdv7393::SetMode1080i60,   &CGenlock1983::SetMode1080i5994, true},
    {34, &CAdv7513::SetMode1080p30, &CAdv7341::SetMode1080p30, &CAdv7393::SetMode1080p30,   &CGenlock1983::SetMode1080p30,   false},
    {35, &CAdv7513::SetMode1080p30, &CAdv7341::SetMode1080p30, &CAdv7393::SetMode1080p30,   &CGenlock1983::SetMode1080p2997, true},
    {36, &CAdv7513::SetMode1080p24, &CAdv7341::SetMode1080p24, &CAdv7393::SetMode1080p24,   &CGenlock1983::SetMode1080p24,   false},
    {37, &CAdv7513::SetMode1080p24, &CAdv7341::SetMode1080p24, &CAdv7393::SetMode1080p24,   &CGenlock1983::SetMode1080p2398, true},
};
// clang-format on

const OutputSetup* FindOutput(uint32_t mode) {
  // A mode that is not in the table, such as 20, gives null, which callers take as unsupported.
  for (const OutputSetup& s : kOutputSetups)
    if (s.mode == mode) return &s;
  return nullptr;
}

}  // namespace

CXilinxHdmiBoardSupport::CXilinxHdmiBoardSupport(const XilinxModelRow& row, const XilinxHdmiBoardModel& model,
                                                 uint32_t cardNumber, CXilinxCardDevice* device,
                                                 CXilinxModelFpga* fpga, IIC_Oper* iic, CCardLockSet* lockSet,
                                                 CBoardEeprom* eeprom, CXilinxSpiFlashProgrammer* flash,
                                                 void* reserved, CDmaRequestQueue* dmaQueue)
    : CXilinxChipBoardSupport(row, cardNumber, device, fpga, iic, lockSet, eeprom, flash, reserved, dmaQueue),
      m_model(model) {}

void CXilinxHdmiBoardSupport::FillSlots() {
  // If both analog encoders exist the ADV7341 takes the slot. SetVideoOutput picks its encoder in
  // the same order, so the two must stay in step.
  FillCommonSlots(m_pAdv7341 ? static_cast<CVideoEncoderChip*>(m_pAdv7341) : m_pAdv7393);
  m_pDecoders[3] = m_pAdv7611;
  m_pEncoders[3] = m_pAdv7513;
  m_pAudioInputs[2] = m_pPlaceholderCodec;
  m_pAudioOutputs[2] = m_pPlaceholderCodec;
}

// ---- initialisation --------------------------------------------------------------------------------

bool CXilinxHdmiBoardSupport::accepts_type(uint32_t type) const {
  // Zero entries are skipped as unused places in the model's list. A type still 0 because no FPGA
  // answered is therefore not accepted by matching one of them.
  for (uint32_t t : m_model.types)
    if (t != 0 && t == type) return true;
  return false;
}

uint32_t CXilinxHdmiBoardSupport::CardDeviceInitial() {
  const char* prefix = Row().prefix;
  uint32_t type = 0;
  if (m_pFpga) m_pFpga->GetCardType(&type);
  // Without hardware any type is let through, as there is no card to identify.
  if (!accepts_type(type) && m_uiNoHardware == 0) {
    g_SdkLogger.WriteFormat("%s GetCardType Failed:Read  0x%x", prefix, type);
    return 0;
  }
  if (!fpga_below_ceiling(m_model.box_name)) return 0;
  // The channel numbers match the audio slots these objects get in FillSlots and FillCommonSlots:
  // 0, 1 and 2.
  if (m_pCs4265) m_pCs4265->SetChannel(0);
  if (m_pPlaceholderComponent) m_pPlaceholderComponent->SetChannel(1);
  if (m_pPlaceholderCodec) m_pPlaceholderCodec->SetChannel(2);
  CXilinxSharedBus bus(Row(), m_uiFpgaVersion, m_pCardDevice, m_pIic);
  // The bus must be taken before the first chip is set up. The bus object stays in scope until
  // initial_with_bus has returned, so the whole set-up runs inside its lifetime.
  if (!bus.Take()) {
    g_SdkLogger.WriteFormat("%s CardDeviceInitial Failed:I2C bus held by the card", prefix);
    ReportOpenFailure("CardDeviceInitial", IIC_Oper::kBusHeldReason);
    return 0;
  }
  return initial_with_bus();
}

uint32_t CXilinxHdmiBoardSupport::initial_with_bus() {
  // The 1983 chip is set up ahead of the version read and the I/O base's initialisation, and its
  // result is not tested.
  if (m_pSdi1983) m_pSdi1983->Initial();
  if (!initial_version_and_base(true)) return 0;
  // Some models need the codec set up again once the base's initialisation is through.
  if (m_model.codec_at_initial && m_pCs4265) m_pCs4265->Initial();
  if (legacy() && m_pAdv7611) m_pAdv7611->InitialFixedMap();
  enable_channels();
  if (m_pModelFpga) m_pModelFpga->WriteStartupControl();
  // Monitoring starts last, when the channels are enabled and the start-up control is written.
  if (m_pAdv7513) m_pAdv7513->StartMonitor();
  return 1;
}

uint32_t CXilinxHdmiBoardSupport::CardDeviceUninitial() {
  // The ADV7513, whose monitor was started last, is taken down first, while the bus has not yet
  // been released and the base is still up.
  if (m_pAdv7513) m_pAdv7513->Uninitial();
  CXilinxSharedBus::Release(Row(), m_uiFpgaVersion, m_pCardDevice, m_pIic);
  return XilinxIoCardBoardSupport::CardDeviceUninitial() ? 1 : 0;
}

uint32_t CXilinxHdmiBoardSupport::GetBoardSerialNumber() {
  CXilinxSharedBus bus(Row(), m_uiFpgaVersion, m_pCardDevice, m_pIic);
  if (!bus.Take()) {
    g_SdkLogger.WriteFormat("%s GetBoardSerialNumber: I2C bus held by the card, EDID not loaded", Row().prefix);
    // A bus that cannot be taken costs only the EDID, so the call still reports success and
    // opening the card can go on.
    return 1;
  }
  OutputDebugStringW(u"call in GetBoardSerialNumber");
  // The flag is true from FPGA version kEdidExVersion on, that version included.
  LoadEdidFromIdentity(m_pAdv7611, m_uiFpgaVersion >= kEdidExVersion);
  OutputDebugStringW(u"call out GetBoardSerialNumber");
  return 1;
}

uint8_t CXilinxHdmiBoardSupport::CheckVideoOutput() {
  if (m_pAdv7513 == nullptr) return 0;
  m_pAdv7513->CheckOutput();
  return 1;
}

uint32_t CXilinxHdmiBoardSupport::RestoreDefault() {
  SetSyncMode(kInternalSync);
  // The model decides whether the modes go before or after the sources; exactly one of the two
  // blocks runs.
  if (m_model.modes_before_sources) {
    // SetVideoMode accepts channel 0 without doing anything, so the output call below does the
    // work.
    SetVideoMode(kDefaultMode, 0);
    SetVideoMode(kDefaultMode, kOutputChannel);
  }
  SetVideoSource(0, m_model.default_video_source);
  SetAudioSource(0, m_model.default_audio_source);
  if (!m_model.modes_before_sources) {
    SetVideoMode(kDefaultMode, 0);
    SetVideoMode(kDefaultMode, kOutputChannel);
  }
  // Component output is valid in any mode. Composite or Y/C would be refused here, because the
  // default mode 31 is not an SD one.
  SetVideoOutput(0, kOutputYuv);
  SetAudioOutput(0, 0);
  // Each control is set on all four channels before the next control begins.
  for (uint32_t c = 0; c < kPictureChannels; c++) SetChannelContrast(c, kNeutral, 0);
  for (uint32_t c = 0; c < kPictureChannels; c++) SetChannelBrightness(c, kNeutral, 0);
  for (uint32_t c = 0; c < kPictureChannels; c++) SetChannelHue(c, kNeutral, 0);
  for (uint32_t c = 0; c < kPictureChannels; c++) SetChannelSaturation(c, kNeutral);
  SetChannelSaturationEx(0, 0, kNeutral, 0);
  SetChannelSaturationEx(0, 1, kNeutral, 0);
  SetChromaPhase(0);
  return 1;
}

uint32_t CXilinxHdmiBoardSupport::RestoreBackedValue() {
  if (!XilinxIoCardBoardSupport::RestoreBackedValue()) {
    g_SdkLogger.WriteFormat("%s RestoreBackedValue failed!!", Row().prefix);
    return 0;
  }
  reapply_output();
  return 1;
}

void CXilinxHdmiBoardSupport::reapply_output() {
  uint32_t output = 0;
  // If the stored output cannot be read, code 0 is selected instead of leaving the encoder as it
  // is.
  if (!GetVideoOutput(0, 1, &output)) output = 0;
  SetVideoOutput(0, output);
}

// ---- video modes -----------------------------------------------------------------------------------

void CXilinxHdmiBoardSupport::program_1983(uint32_t mode) {
  // An unknown mode or a missing chip makes this a no-op. It stands apart from the other chips
  // because a sync change has to program the 1983 chip alone.
  const OutputSetup* setup = FindOutput(mode);
  if (setup && m_pSdi1983) (m_pSdi1983->*setup->sdi)();
}

bool CXilinxHdmiBoardSupport::program_output_chips(uint32_t mode) {
  const OutputSetup* setup = FindOutput(mode);
  if (setup == nullptr) return false;
  if (m_model.clock_window && m_pXilinxFpga) {
    const bool sd = mode == kNtsc || mode == kPal;
    // SD is tested before the rate flag, since both SD rows carry false: mode 0 gives window 3,
    // mode 13 gives 1 and mode 12 gives 0. The window is chosen before any chip is programmed.
    m_pXilinxFpga->SelectAddressWindow(sd ? kWindowSd : setup->fractional ? kWindowFractional : kWindowInteger);
  }
  // SetVideoMode has already refused a board without an ADV7513, so the pointer is not tested
  // here. Mode 37 leaves that chip alone unless the model supports it, while the analog encoder
  // and the 1983 chip are still programmed.
  if (setup->hdmi && (mode != k1080p2398 || m_model.hdmi_1080p2398)) (m_pAdv7513->*setup->hdmi)();
  if (m_pAdv7341) (m_pAdv7341->*setup->adv7341)();
  if (m_pAdv7393) (m_pAdv7393->*setup->adv7393)();
  program_1983(mode);
  return true;
}

uint32_t CXilinxHdmiBoardSupport::SetVideoMode(uint32_t mode, uint32_t channel) {
  if (channel >= kChannels) {
    g_SdkLogger.WriteFormat("%s SetVideoMode failed: channel %d", Row().prefix, channel);
    return 0;
  }
  // The input's mode is not set but detected, in GetVideoMode, so a request for channel 0 succeeds
  // without effect.
  if (channel == 0) return 1;
  // Asking for the current mode programs nothing, which spares the running output an interruption.
  if (mode == m_uiOutputMode) return 1;
  if (m_pAdv7513 == nullptr) return 0;
  m_pAdv7513->SetCurrentVideoMode(mode);
  if (!program_output_chips(mode)) return 0;
  if (mode == kNtsc || mode == kPal) reapply_output();
  // The base comes last, so a mode the table does not know fails before the base hears of it.
  return XilinxIoCardBoardSupport::SetVideoMode(mode, kOutputChannel);
}

void CXilinxHdmiBoardSupport::follow_input_mode(uint32_t mode, uint32_t source) {
  const bool older = legacy();
  // Callers may poll GetVideoMode, so the FPGA is changed only when the detected mode differs from
  // the one in use.
  if (mode != m_uiInputMode) {
    VideoModeInfo info{};
    GetVideoModeInfo(mode, 0, &info);
    // On newer cards HDMI input forces this to 1 even for SD: PAL over HDMI passes 1, while PAL
    // from another source passes the mode's own flag.
    const uint32_t seventh = source == kSourceHdmi && !older ? 1 : info.not_sd_television;
    ChangeFpgaVideoMode(mode, info.width, info.height, info.interlaced, info.frame_rate, seventh);
  }
  // The bits below are written even when the mode is unchanged, because the source may have
  // changed alone. Going from composite PAL to HDMI PAL keeps mode 1 but must turn bit 8 from 1 to
  // 0.
  if (older || (mode != kNtsc && mode != kPal) || m_pCardDevice == nullptr) return;
  m_pCardDevice->SetRegisterBit(kModeBits, kSdBit, source == kSourceHdmi ? 0 : 1);
  m_pCardDevice->SetRegisterBit(kModeBits, kSdHdmiBit, 0);
}

uint32_t CXilinxHdmiBoardSupport::GetVideoMode(uint32_t* mode, uint32_t channel) {
  if (channel >= kChannels) {
    g_SdkLogger.WriteFormat("%s GetVideoMode failed: channel %d", Row().prefix, channel);
    return 0;
  }
  // The output's mode is the kept one; only the input goes through detection.
  if (channel == kOutputChannel) return CXilinxBoardSupport::GetVideoMode(mode, kOutputChannel);
  uint32_t source = 0;
  CBoardSupport::GetVideoSource(0, &source);
  uint32_t m = 0;
  bool found = false;
  if (source == kSourceYuv) {
    found = m_pAdv7181 && m_pAdv7181->GetInputVideoMode(&m);
    // The decoder is programmed only when the mode differs from the last one tracked.
    // SetVideoSource clears that value, so the first detection after a source change programs it
    // again.
    if (found && m != m_uiComponentMode) m_pAdv7181->SetVideoMode(m);
  } else if (source == kSourceCvbs || source == kSourceYc) {
    found = m_pAdv7181 && m_pAdv7181->GetInputStandard(&m);
  } else if (source == kSourceSdi && m_model.sdi) {
    found = m_pXilinxFpga && m_pXilinxFpga->GetSDIInputVideoMode(&m);
  } else if (source == kSourceHdmi) {
    if (m_pAdv7611 == nullptr) return 0;
    found = m_pAdv7611->GetInputVideoMode(&m, nullptr, nullptr, nullptr, nullptr);
    // Only legacy cards need the receiver told its mode, and m_uiAdv7611Mode limits that to real
    // changes.
    if (found && legacy() && m != m_uiAdv7611Mode) {
      m_pAdv7611->SetVideoMode(m);
      m_uiAdv7611Mode = m;
    }
  }
  // No signal, a missing decoder or an unhandled source all end here with the base's answer, and
  // neither the FPGA nor the tracked values change.
  if (!found) return CXilinxBoardSupport::GetVideoMode(mode, 0);
  follow_input_mode(m, source);
  // The result pointer may be null; the FPGA has then still followed the input.
  if (mode) *mode = m;
  // The tracked value is updated only now, after the comparison above has used the old one.
  if (source == kSourceYuv) m_uiComponentMode = m;
  if (source == kSourceCvbs || source == kSourceYc) m_uiAnalogStandard = m;
  return 1;
}

// ---- sync, status, sources, outputs ----------------------------------------------------------------

uint32_t CXilinxHdmiBoardSupport::SetSyncMode(uint32_t mode) {
  // Models without sync programs report success and leave the mode unapplied.
  if (!m_model.sync_programs) return 1;
  // The callback lets the shared sync step have the 1983 chip programmed again for the output mode
  // it passes in.
  return SetSyncModeThenOutput(mode, [this](uint32_t output) { program_1983(output); });
}

uint32_t CXilinxHdmiBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  if (source == kSourceSdi && m_model.sdi) return m_pModelFpga ? m_pModelFpga->GetSdiLockBit(status) : 0;
  if (source == kSourceCvbs || source == kSourceYc) {
    if (status) *status = m_pAdv7181 ? m_pAdv7181->GetLockStatus() : 0;
    return 1;
  }
  if (source == kSourceYuv) {
    uint32_t stored = 0;
    if (m_pEeprom) m_pEeprom->GetVideoMode(0, &stored);
    uint32_t value = 0;
    if (m_pAdv7181)
      value = stored == kNtsc || stored == kPal ? m_pAdv7181->GetLockStatus() : m_pAdv7181->GetHdLockStatus();
    if (status) *status = value;
    return 1;
  }
  if (source == kSourceHdmi) {
    // The range includes its lower end and excludes its upper one. Inside it the lock comes from
    // an FPGA bit, so the receiver is not asked; outside it the ADV7611 is read directly.
    if (m_uiFpgaVersion >= Row().bus_share_gate && m_uiFpgaVersion < kHdmiLockBitBelow)
      return m_pModelFpga ? m_pModelFpga->GetHdmiLockBit(status) : 0;
    if (status) *status = m_pAdv7611 ? m_pAdv7611->GetLockStatus() : 0;
    return 1;
  }
  // The caller's status is left untouched for an unsupported source.
  g_SdkLogger.WriteFormat("%s GetVideoInputStatus Failed: Unsupport Source %d", Row().prefix, source);
  return 0;
}

// Runs the change with a channel stopped and returns its result. Models without
// pause_given_channel stop channel 0, whichever channel was asked for.
template <typename Change>
uint32_t CXilinxHdmiBoardSupport::paused(bool audio, uint32_t channel, Change change) {
  return WithChannelStopped(audio, m_model.pause_given_channel ? channel : 0, change);
}

uint32_t CXilinxHdmiBoardSupport::SetVideoSource(uint32_t channel, uint32_t source) {
  return SetVideoSourceOnce(channel, source, [&] {
    // Cleared before the switch, so that a mode tracked for the old source cannot pass for the new
    // one's.
    m_uiComponentMode = kNoTrackedValue;
    const uint32_t result =
        paused(false, channel, [&] { return CXilinxBoardSupport::SetVideoSource(channel, source); });
    // The reset waits until the switch has succeeded and the paused section is over.
    if (result && source == kSourceHdmi && m_model.reset_cp_on_hdmi && m_pAdv7611)
      m_pAdv7611->ResetCpControl(channel);
    return result;
  });
}

uint32_t CXilinxHdmiBoardSupport::SetAudioSource(uint32_t channel, uint32_t source) {
  return SetAudioSourceOnce(channel, source, [&] {
    return paused(true, channel, [&] {
      // The codec is set up again while the audio is stopped and before the new source is chosen.
      if (m_pCs4265) m_pCs4265->Initial();
      return CXilinxBoardSupport::SetAudioSource(channel, source);
    });
  });
}

uint32_t CXilinxHdmiBoardSupport::SetVideoOutput(uint32_t channel, uint32_t output) {
  const char* prefix = Row().prefix;
  const bool messages = m_model.output_messages;
  // If the read fails, this start value matches neither SD mode, so composite and Y/C are refused.
  uint32_t mode = kNoTrackedValue;
  CXilinxBoardSupport::GetVideoMode(&mode, kOutputChannel);
  CVideoEncoderChip* encoder = m_pAdv7341 ? static_cast<CVideoEncoderChip*>(m_pAdv7341) : m_pAdv7393;
  if (encoder == nullptr) {
    if (messages) g_SdkLogger.WriteFormat("%s SetVideoOutput Failed1", prefix);
    return 0;
  }
  if (output == kOutputCvbs || output == kOutputYc) {
    // Composite and Y/C exist only in the SD modes: with mode 31 this returns 0 and leaves the
    // encoder, the store and the route alone.
    if (mode != kNtsc && mode != kPal) {
      if (messages)
        g_SdkLogger.WriteFormat("%s SetVideoOutput Failed:Output = %d,VideoMode = %d", prefix, output, mode);
      return 0;
    }
    // The ADV7393 has one selection for both composite and Y/C, while the ADV7341 tells them
    // apart. With no ADV7393 the ADV7341 must be present, as a board with neither has already
    // returned.
    if (m_pAdv7393)
      m_pAdv7393->SelectCompositeOutput();
    else if (output == kOutputCvbs)
      m_pAdv7341->SelectCvbsOutput();
    else
      m_pAdv7341->SelectYcOutput();
  } else if (output == kOutputYuv) {
    if (m_pAdv7393)
      m_pAdv7393->SelectComponentOutput();
    else
      m_pAdv7341->SelectYuvOutput();
  } else if (messages) {
    // An HDMI-only output needs no selection where the board keeps quiet about unknown codes.
    g_SdkLogger.WriteFormat("%s SetVideoOutput Failed:Output = %d", prefix, output);
    return 0;
  }
  // Reached only by accepted outputs, so a refused one is not stored and does not come back at the
  // next restore. The store is null when writing is not allowed, and the route is still set.
  if (CBoardEeprom* store = store_for_write()) store->SetVideoOutput(channel, 1, output);
  if (m_pFpga) m_pFpga->SetVideoOutputRoute(channel, 1);
  return 1;
}

uint32_t CXilinxHdmiBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  if (request == nullptr) return 0;
  if (IsCodecRequest(request)) return m_pCs4265 ? CodecRegisterAccess(*m_pCs4265, request) : 0;
  // Receiver requests go on even with a null receiver, so ReceiverRegisterAccess has to deal with
  // that; the codec, in contrast, is tested here.
  if (IsReceiverRequest(request)) return ReceiverRegisterAccess(m_pAdv7611, request);
  return CXilinxBoardSupport::ChipRegisterAccess(request, count);
}

}  // namespace iosdk
