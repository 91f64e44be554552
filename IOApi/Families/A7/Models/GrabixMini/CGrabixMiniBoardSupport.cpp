/*
 * Captures HDMI through an ADV7611 and SDI through a decoder block in the FPGA, and keeps the
 * colour conversion in step with the input. A mode query goes by the channel's source to
 * detect_sdi or detect_hdmi, which check lock, read the mode and program the FPGA; without lock
 * the stored mode is returned. Colour settings pass through SetHwColorSpace, which updates the
 * receiver, the gamut and the FPGA timing block in that order. m_uiColorApplied is shared by both
 * detectors and records that one of them has applied the colour space since initialisation.
 */
#include "IOApi/Families/A7/Models/GrabixMini/CGrabixMiniBoardSupport.h"

#include <cstring>

#include "Runtime/runtime.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CAudioCodec34.h"
#include "IOApi/Chips/CAudioCodecChip.h"
#include "IOApi/Chips/CCardComponent.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {

constexpr uint32_t kFpgaSdiBlock = 1;
const char kCardName[] = "TolvaneGrabixMini";

}  // namespace

CGrabixMiniBoardSupport::CGrabixMiniBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                                                 CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                                 uint32_t captureChannels, uint32_t playbackChannels)
    : CGrabixBoardSupport("CGrabixMiniBoardSupport::GetCapVideoMode", kCardName, cardIndex, device, fpga, iic, lockSet,
                          eeprom, flash, captureChannels, playbackChannels, kWideFrameStride, kAdv7611Maps) {
  // The SDI decoder takes slot 2 and the HDMI receiver slot 0. The member pointers own the chips;
  // the table entries only refer to them.
  m_pFpgaSdi = new CVideoDecoderChip(fpga, nullptr, nullptr, kFpgaSdiBlock);
  m_pDecoders[2] = m_pFpgaSdi;
  m_apDecoderNames[2] = "FPGA SDI receiver";
  m_pPlaceholder = new CCardComponent;
  m_pAdv7611 = new CAdv7611(fpga, iic, 0, 0);
  m_pDecoders[0] = m_pAdv7611;
  m_apDecoderNames[0] = "receiver ADV7611";
  m_pPlaceholderCodec = new CAudioCodecChip;
  m_pCodec = new CAudioCodec34(iic);
  m_pAudioInputs[1] = m_pCodec;
  m_pAudioOutputs[1] = m_pCodec;
}

CGrabixMiniBoardSupport::~CGrabixMiniBoardSupport() {
  delete m_pFpgaSdi;
  m_pFpgaSdi = nullptr;
  // Each table entry is cleared with its chip, since the base destructors run later and would
  // otherwise see a dangling pointer.
  m_pDecoders[2] = nullptr;
  delete m_pPlaceholder;
  m_pPlaceholder = nullptr;
  delete m_pPlaceholderCodec;
  m_pPlaceholderCodec = nullptr;
  delete m_pAdv7611;
  m_pAdv7611 = nullptr;
  m_pDecoders[0] = nullptr;
  delete m_pCodec;
  m_pCodec = nullptr;
  m_pAudioInputs[1] = nullptr;
  m_pAudioOutputs[1] = nullptr;
}

uint32_t CGrabixMiniBoardSupport::CardDeviceInitial() {
  if (!CheckCardType(kCardType, kA7FpgaVersionLimit, kCardName)) return 0;
  if (m_pCodec) m_pCodec->SetChannel(1);
  // The result is held back rather than tested, so the receiver settings and the flag reset below
  // take place even when the base initialisation returns 0.
  const uint32_t r = CA7AioBoardSupport::CardDeviceInitial();
  if (m_pAdv7611) {
    m_pAdv7611->SetTristate(0x80);
    m_pAdv7611->SetFreeRun(0x10);
  }
  // Makes the next successful detection apply the colour space again.
  m_uiColorApplied = 0;
  return r;
}

uint32_t CGrabixMiniBoardSupport::IsReceiverStable() { return m_pAdv7611 ? m_pAdv7611->IsInputStable() : 0; }

uint32_t CGrabixMiniBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  // A source other than SDI or HDMI selects no chip, which leaves *status as the caller set it.
  CVideoDecoderChip* chip = source == kSdiSource ? m_pFpgaSdi : source == kHdmiSource ? m_pAdv7611 : nullptr;
  if (chip && status) {
    *status = chip->GetLockStatus();
    chip->SetLockIndicator(*status);
  }
  return 1;
}

bool CGrabixMiniBoardSupport::locked(uint32_t source) {
  // Starting from 0 makes a missing chip or an unsupported source count as unlocked.
  uint32_t status = 0;
  GetVideoInputStatus(source, &status);
  return status != 0;
}

uint32_t CGrabixMiniBoardSupport::SetVideoSource(uint32_t channel, uint32_t source) {
  // Worked out before the base call, while the table still holds the previous source. A channel
  // out of range never counts as changed and goes straight to the base class.
  const bool changed = channel < kChannels && m_auiVideoSource[channel] != source;
  if (changed) {
    uint32_t space = 0;
    GetHwColorSpace(channel, &space, source, 0);
    SetHwColorSpace(channel, space);
  }
  const uint32_t r = CA7BoardSupport::SetVideoSource(channel, source);
  // The flag is updated only when the base class accepted a real switch; selecting the current
  // source again leaves it alone.
  if (r && changed) SetSdSdiFlag(source);
  return r;
}

uint32_t CGrabixMiniBoardSupport::GetHwColorSpace(uint32_t channel, uint32_t* space, uint32_t source,
                                                  uint32_t useCurrentSource) {
  return hdmi_color_space(channel, space, source, useCurrentSource);
}

void CGrabixMiniBoardSupport::write_timing(uint32_t channel) {
  if (m_pAdv7611 == nullptr || m_pA7Fpga == nullptr) return;
  // Zeroed so that any field the receiver does not fill in reaches the FPGA as 0.
  InputTimingInfo timing = {};
  m_pAdv7611->GetInputTiming(&timing);
  uint32_t words[9];
  // The nine words make 36 bytes. The assertion stops the build if the timing structure changes
  // size, since the copy would then lose fields or read past its end.
  static_assert(sizeof timing == sizeof words);
  std::memcpy(words, &timing, sizeof words);
  m_pA7Fpga->WriteChannelBlock(channel, words);
}

uint32_t CGrabixMiniBoardSupport::SetHwColorSpace(uint32_t channel, uint32_t space) {
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  // Colour spaces other than 0 apply to HDMI only: a request for 2 while SDI is selected sends 0
  // to the receiver, the gamut and the base class.
  if (source != kHdmiSource) space = 0;
  if (m_pAdv7611) m_pAdv7611->SetVideoChannelFormat(space);
  ColorGamutRecord gamut = {};
  gamut.uiDecoder = channel;
  // The channel's gamut record is fetched first and passed back with the new space, rather than
  // sending an empty record.
  GetColorGamut(&gamut);
  SetColorGamut(&gamut, space, 0);
  // Comes after the format change so that the FPGA gets the timing read with the new format in
  // place.
  write_timing(channel);
  return CA7BoardSupport::SetHwColorSpace(channel, space);
}

uint32_t CGrabixMiniBoardSupport::GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) {
  if (channel >= kChannels) return 0;
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  if (source == kSdiSource) return detect_sdi(mode, channel);
  if (source == kHdmiSource) return detect_hdmi(mode, channel);
  return stored_mode(mode, channel);
}

uint32_t CGrabixMiniBoardSupport::detect_sdi(uint32_t* mode, uint32_t channel) {
  uint32_t m = 0;
  // The tests run left to right, so the chip is asked for a mode only if it exists and is locked.
  // There is no cached path: each locked query reads the mode again.
  if (m_pFpgaSdi == nullptr || !locked(kSdiSource) || !m_pFpgaSdi->GetSdiVideoMode(&m)) return stored_mode(mode, channel);
  SetFpgaVideoMode_Capture(channel, m);
  if (mode) *mode = m;
  m_uiSdiMode = m;
  // Done once after initialisation, by whichever detector succeeds first; later SDI queries skip
  // it and source changes are handled by SetVideoSource.
  if (m_uiColorApplied == 0) {
    uint32_t space = 0;
    GetHwColorSpace(channel, &space, kSdiSource, 0);
    SetHwColorSpace(channel, space);
    m_uiColorApplied = 1;
  }
  // Modes 0 and 1 set the scan mode to 1. Other SDI modes leave it as it was, whereas detect_hdmi
  // puts it back to 0.
  if (m == 0 || m == 1) SetChannelScanMode(channel, 1);
  return 1;
}

uint32_t CGrabixMiniBoardSupport::detect_hdmi(uint32_t* mode, uint32_t channel) {
  if (m_pAdv7611 == nullptr || !locked(kHdmiSource)) return stored_mode(mode, channel);
  // A new measurement is due on the first locked query or when IsInputStable is nonzero. It holds
  // the caller for at least 300 + 100 ms.
  if (m_pAdv7611->IsInputStable() || m_uiHdmiDetected == 0) {
    Sleep(kMeasurePauseMs);
    uint32_t m = 0, width = 0, height = 0, interlaced = 0;
    uint8_t rate = 0;
    if (!m_pAdv7611->GetInputVideoMode(&m, &width, &height, &rate, &interlaced)) return stored_mode(mode, channel);
    m_pAdv7611->ReSetInterrupt();
    // The result is cached only after GetInputVideoMode succeeds, so a failure keeps the previous
    // mode and flag.
    m_uiHdmiMode = m;
    m_uiHdmiDetected = 1;
    store_measured(channel, width, height, rate, interlaced);
    Sleep(kSettlePauseMs);
    uint32_t space = 0;
    GetHwColorSpace(channel, &space, kHdmiSource, 0);
    SetHwColorSpace(channel, space);
    // SetHwColorSpace has just written the timing once. The first time round only the flag is set;
    // on later measurements the timing is read and written a second time.
    if (m_uiColorApplied)
      write_timing(channel);
    else
      m_uiColorApplied = 1;
  }
  if (mode) *mode = m_uiHdmiMode;
  // Runs on the cached path too, so every locked query programs the FPGA with the last measured
  // mode, even if SDI was captured in between.
  SetFpgaVideoMode_Capture(channel, m_uiHdmiMode);
  SetChannelScanMode(channel, 0);
  return 1;
}

uint32_t CGrabixMiniBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  return chip_register_access(request, count, true);
}

uint32_t CGrabixMiniBoardSupport::GetBoardSerialNumber() {
  // The result is 1 whatever load_edid does.
  load_edid(m_pAdv7611);
  return 1;
}

}  // namespace iosdk
