/*
 * Selects inputs, measures their modes and programs chips and FPGA for a capture board with two
 * possible chip sets. It starts with the ADV7842, ADV7180 and GV7601; once GetFpgaVersion reads
 * revision 18 or later, the ADV7180 goes and the FPGA's SDI receiver takes over the GV7601's table
 * entry. NewChipSet and OwnPaths then pick the branch wherever the hardware differs.
 * GetVideoModeFromDecoder sends each source to a detect function, which checks the lock, measures,
 * programs the result and falls back to the stored mode when there is nothing to measure.
 */
#include "IOApi/Families/A7/Models/GrabixAIO/CGrabixAIOBoardSupport.h"

#include <cstring>

#include "Runtime/runtime.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Chips/CAdv7180.h"
#include "IOApi/Chips/CAdv7842.h"
#include "IOApi/Chips/CAudioCodec34.h"
#include "IOApi/Chips/CCardComponent.h"
#include "IOApi/Chips/CGv7601.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

constexpr uint32_t kDecoderBlock = 0;
constexpr uint32_t kAnalogBlock = 1;
constexpr uint32_t kSdiBlock = 2;
// This is a block number for the chip constructor, not an index into m_pDecoders: the FPGA
// receiver is block 1 but sits in entry 2, where the GV7601 was.
constexpr uint32_t kFpgaSdiBlock = 1;
constexpr uint32_t kRgb = 7;
constexpr uint32_t kChipRead = 128;
constexpr uint32_t kChipCodecWrite = 193;
// The VGA modes sharing a line count with another mode: 1280 x 768, 1360 x 768, 1366 x 768,
// 1600 x 1200, 1400 x 1050, 1680 x 1050, 1920 x 1200.
constexpr uint32_t kAmbiguousVga[] = {102, 105, 106, 107, 108, 112, 115};
// detect_yuv splits on this value: mode 44 still uses the plain component input setup, mode 45
// switches the ADV7842 to YUVAuto.
constexpr uint32_t kLastStandardYuvMode = 44;

// A line count alone cannot tell these modes apart, so SetCapVideoMode lets the caller fix one by
// hand and detect_vga can be told not to overwrite it.
bool ambiguous_vga(uint32_t mode) {
  for (uint32_t m : kAmbiguousVga)
    if (m == mode) return true;
  return false;
}

}  // namespace

CGrabixAIOBoardSupport::CGrabixAIOBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                                               CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                               uint32_t captureChannels, uint32_t playbackChannels)
    : CGrabixBoardSupport("CGrabixAIOBoardSupport::GetCapVideoMode", "TolvaneGrabixAIO", cardIndex, device, fpga, iic,
                          lockSet, eeprom, flash, captureChannels, playbackChannels, kWideFrameStride, kAdv7842Maps) {
  // The older chip set is built unconditionally; GetFpgaVersion exchanges the parts later. Each
  // chip is held twice, by its own member, which owns it, and by its m_pDecoders entry.
  m_pAdv7180 = new CAdv7180(fpga, iic, kAnalogBlock);
  m_pDecoders[1] = m_pAdv7180;
  m_pGv7601 = new CGv7601(fpga, m_pSpi, kSdiBlock);
  m_pDecoders[2] = m_pGv7601;
  m_pAdv7842 = new CAdv7842(fpga, iic, kDecoderBlock);
  m_pDecoders[0] = m_pAdv7842;
  m_apDecoderNames[0] = "receiver ADV7842";
  m_apDecoderNames[1] = "decoder ADV7180";
  m_apDecoderNames[2] = "receiver GV7601";
}

CGrabixAIOBoardSupport::~CGrabixAIOBoardSupport() {
  delete m_pAdv7842;
  m_pAdv7842 = nullptr;
  delete m_pAdv7180;
  m_pAdv7180 = nullptr;
  delete m_pGv7601;
  m_pGv7601 = nullptr;
  delete m_pCodec;
  m_pCodec = nullptr;
  delete m_pFpgaSdi;
  m_pFpgaSdi = nullptr;
  delete m_pPlaceholder;
  m_pPlaceholder = nullptr;
  // The tables still point at the chips deleted above, so they are cleared before the base
  // destructors run.
  for (auto*& d : m_pDecoders) d = nullptr;
  m_pAudioInputs[1] = nullptr;
  m_pAudioOutputs[1] = nullptr;
}

CA7SourcePathFpga* CGrabixAIOBoardSupport::path_fpga() const {
  // The card class builds the model's register map with the source-path operations.
  return static_cast<CA7SourcePathFpga*>(m_pModelFpga);
}

// Brings the chip set in line with the FPGA revision. It can be called repeatedly: each part is
// built or removed only if that has not happened yet, so a second call finds the codec and the
// receiver present and changes nothing.
uint32_t CGrabixAIOBoardSupport::GetFpgaVersion(uint32_t* version) {
  // A failed read is no version: the chip set stays as built.
  const uint32_t read = CGrabixBoardSupport::GetFpgaVersion(version);
  if (!read || !NewChipSet()) return read;
  if (m_pCodec == nullptr) {
    m_pCodec = new CAudioCodec34(m_pIic);
    if (m_pCodec) {
      m_pAudioInputs[1] = m_pCodec;
      m_pAudioOutputs[1] = m_pCodec;
      m_pCodec->SetChannel(1);
    }
  }
  // From here on composite and S-video belong to the ADV7842. Every user of m_pAdv7180 must
  // therefore accept a null pointer, and the table entry and its name are cleared with it.
  if (m_pAdv7180) {
    delete m_pAdv7180;
    m_pAdv7180 = nullptr;
    m_pDecoders[1] = nullptr;
    m_apDecoderNames[1] = nullptr;
  }
  if (m_pFpgaSdi) return 1;
  m_pFpgaSdi = new CVideoDecoderChip(m_pModelFpga, nullptr, nullptr, kFpgaSdiBlock);
  // A call after a failed receiver builds the receiver again, not a second placeholder.
  if (m_pPlaceholder == nullptr) m_pPlaceholder = new CCardComponent;
  // Only the table entry moves to the FPGA receiver. The GV7601 object stays alive behind
  // m_pGv7601 until the destructor, and SetVideoSource can still select its input.
  m_pDecoders[2] = m_pFpgaSdi;
  m_apDecoderNames[2] = "FPGA SDI receiver";
  return 1;
}

uint32_t CGrabixAIOBoardSupport::CardDeviceInitial() {
  if (!CheckCardType(kCardType, kA7FpgaVersionLimit, "TolvaneGrabixAIO")) return 0;
  // The address is switched before the base initialisation, so anything that step sends to the
  // ADV7180 already goes to the new one.
  if (m_pAdv7180) m_pAdv7180->UseAddress42();
  // Clearing the flag lets color_step apply the colour space once more after each initialisation.
  m_uiColorApplied = 0;
  const uint32_t r = CA7AioBoardSupport::CardDeviceInitial();
  if (NewChipSet() && m_pAdv7842) m_pAdv7842->SetDefaultEq();
  return r;
}

uint32_t CGrabixAIOBoardSupport::AfterCardOpen() {
  if (m_pCodec) m_pCodec->Initial();
  return 1;
}

// When the model drives the input paths itself, stability is asked of the FPGA, otherwise of the
// ADV7842. The detect functions use the answer to decide whether to measure again or report the
// last mode.
uint32_t CGrabixAIOBoardSupport::IsReceiverStable() {
  if (!OwnPaths()) return m_pAdv7842 ? m_pAdv7842->IsInputStable() : 0;
  return m_pModelFpga ? path_fpga()->IsInputStable() : 0;
}

uint32_t CGrabixAIOBoardSupport::GetSelectedAnalogInput() const {
  if (m_pAdv7842 == nullptr) return CAdv7842::kNoInput;
  // The selected input is read under the chip's own lock, as another thread may be switching it.
  CSingleLock lock(&m_pAdv7842->m_InputLock, TRUE);
  return m_pAdv7842->m_ulSelectedInput;
}

// ---- inputs

uint32_t CGrabixAIOBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  if (status == nullptr) return 0;
  // The lock indicator belongs to the chip that was asked. The ADV7842 is the default, the older
  // analog branch changes it to the ADV7180, and the SDI branches return before the shared call at
  // the end.
  CVideoDecoderChip* indicator = m_pAdv7842;
  switch (source) {
    case kSdiSource:
      // The FPGA's own paths are tested before the chip set, so below version 0x70300 the SDI lock
      // comes from the FPGA whatever the revision byte says.
      if (OwnPaths()) {
        if (m_pModelFpga == nullptr) return 0;
        *status = path_fpga()->GetInputLockStatus();
        return 1;
      }
      if (NewChipSet()) {
        if (m_pFpgaSdi == nullptr) return 0;
        *status = m_pFpgaSdi->GetLockStatus();
        m_pFpgaSdi->SetLockIndicator(*status);
        return 1;
      }
      if (m_pGv7601 == nullptr) return 0;
      *status = m_pGv7601->GetLockStatus();
      return 1;
    case kCvbsSource:
    case kYcSource:
      if (NewChipSet()) {
        if (m_pAdv7842 == nullptr) return 0;
        const uint32_t selected = GetSelectedAnalogInput();
        *status = m_pAdv7842->GetLockStatus();
        // One chip serves both analog inputs here, so its lock counts only for the input it is
        // switched to. With composite selected (1), a query for S-video (17) gets status 0 even
        // while composite is locked.
        const bool matches = (selected == 1 && source == kCvbsSource) || (selected == 2 && source == kYcSource);
        if (!matches) *status = 0;
      } else {
        if (m_pAdv7180 == nullptr) return 0;
        indicator = m_pAdv7180;
        *status = m_pAdv7180->GetLockStatus();
      }
      break;
    case kYuvSource:
      if (m_pAdv7842 == nullptr) return 0;
      *status = m_pAdv7842->GetYuvLockStatus();
      break;
    case kVgaSource:
      if (m_pAdv7842 == nullptr) return 0;
      *status = m_pAdv7842->GetAnalogLockStatus();
      break;
    case kHdmiSource:
      if (m_pAdv7842 == nullptr) return 0;
      *status = m_pAdv7842->GetHdmiLockStatus();
      break;
    default:
      return 0;
  }
  indicator->SetLockIndicator(*status);
  return 1;
}

// Below FPGA 0x70300 the model switches the chip input and the FPGA path itself; newer versions
// leave it all to the base. An unknown source returns 0 before path, store or cached source
// change.
uint32_t CGrabixAIOBoardSupport::SetVideoSource(uint32_t channel, uint32_t source) {
  if (!OwnPaths()) return CA7BoardSupport::SetVideoSource(channel, source);
  if (channel >= kChannels) return 0;
  // A source with the top bit set is accepted without any effect, as is the one already selected.
  if (m_auiVideoSource[channel] == source || (source & 0x80000000u)) return 1;
  // Path 0 carries the three ADV7842 inputs, path 1 the ADV7180 and path 2 the GV7601.
  uint32_t path = 0;
  switch (source) {
    case kHdmiSource:
      if (m_pAdv7842) m_pAdv7842->SelectHdmiInput();
      break;
    case kYuvSource:
      if (m_pAdv7842) m_pAdv7842->SelectYuvInput();
      break;
    case kVgaSource:
      if (m_pAdv7842) m_pAdv7842->SelectVgaInput();
      break;
    case kCvbsSource:
      if (m_pAdv7180) m_pAdv7180->SelectCvbsInput();
      path = 1;
      break;
    case kYcSource:
      if (m_pAdv7180) m_pAdv7180->SelectYcInput();
      path = 1;
      break;
    case kSdiSource:
      if (m_pGv7601) m_pGv7601->SelectSdiInput();
      path = 2;
      break;
    default:
      return 0;
  }
  if (m_pModelFpga) path_fpga()->SelectVideoInputPath(path);
  if (CBoardEeprom* store = store_for_write()) store->SetVideoSource(channel, source);
  // The cached source is updated last, since the test at the top skips all the work once it
  // matches.
  m_auiVideoSource[channel] = source;
  return 1;
}

uint32_t CGrabixAIOBoardSupport::SetAudioSource(uint32_t channel, uint32_t source) {
  if (!OwnPaths()) return CA7BoardSupport::SetAudioSource(channel, source);
  if (channel >= kChannels) return 0;
  if (m_auiAudioSource[channel] == source) return 1;
  // Audio source 3 takes path 0, 17 takes path 1 and 34 takes path 2; any other value is refused
  // with nothing changed.
  uint32_t path = 0;
  switch (source) {
    case 3: path = 0; break;
    case 17: path = 1; break;
    case 34: path = 2; break;
    default: return 0;
  }
  if (m_pModelFpga) path_fpga()->SelectAudioInputPath(path);
  if (CBoardEeprom* store = store_for_write()) store->SetAudioSource(channel, source);
  m_auiAudioSource[channel] = source;
  return 1;
}

// Composite and S-video are handled here because the chip serving them depends on the chip set:
// the chip input is selected again, then the FPGA's channel input (1 composite, 2 S-video) and its
// route. Without an FPGA object the result is 0, although the chip has been switched by then.
uint32_t CGrabixAIOBoardSupport::ResetDecoder(uint32_t channel, uint32_t source) {
  if (source == kCvbsSource || source == kYcSource) {
    CVideoDecoderChip* chip = NewChipSet() && m_pAdv7842 ? static_cast<CVideoDecoderChip*>(m_pAdv7842)
                                                         : static_cast<CVideoDecoderChip*>(m_pAdv7180);
    if (chip) {
      if (source == kCvbsSource)
        chip->SelectCvbsInput();
      else
        chip->SelectYcInput();
    }
    if (m_pA7Fpga == nullptr) return 0;
    m_pA7Fpga->SelectChannelInput(channel, source == kCvbsSource ? 1 : 2);
    m_pA7Fpga->SetChannelInputRoute(channel, channel);
    return 1;
  }
  const uint32_t r = CA7BoardSupport::ResetDecoder(channel, source);
  if (source == kHdmiSource) {
    // After the base reset the equaliser settings of the HDMI input are read and written back, so
    // the receiver runs with them again.
    EqSettings eq = {};
    eq.channel = channel;
    GetDecoderOption(&eq);
    SetDecoderOption(&eq);
  }
  return r;
}

void CGrabixAIOBoardSupport::SetAutoSourceState(uint32_t channel) {
  if (m_pAdv7842) m_pAdv7842->LockInit();
  CGrabixBoardSupport::SetAutoSourceState(channel);
}

// Tries composite for two steps, then S-video for two. Calls with steps 0, 0, 1, 1 select
// composite on the first and S-video on the third, and bring both counters to 2; the next call
// only clears them. Step 1 does nothing until composite has had its two turns, and a step above 1
// answers 4.
uint32_t CGrabixAIOBoardSupport::StepAutoSource(uint32_t channel, uint32_t step) {
  if (step > 1) return 4;
  if (m_uiCvbsSteps >= 2 && m_uiYcSteps >= 2) {
    m_uiCvbsSteps = 0;
    m_uiYcSteps = 0;
    return 0;
  }
  if (step == 0) {
    if (m_uiCvbsSteps == 0) CBoardSupport::SetVideoSource(channel, kCvbsSource, 1);
    m_uiCvbsSteps++;
  } else if (m_uiCvbsSteps >= 2) {
    if (m_uiYcSteps == 0) CBoardSupport::SetVideoSource(channel, kYcSource, 1);
    m_uiYcSteps++;
  }
  return 0;
}

uint32_t CGrabixAIOBoardSupport::ResetAutoSource(uint32_t /*channel*/) {
  m_uiCvbsSteps = 0;
  m_uiYcSteps = 0;
  return 0;
}

uint32_t CGrabixAIOBoardSupport::SetAutoSourceFlag(uint32_t /*channel*/, uint32_t flag) {
  // While the flag is set, detect_vga leaves the chip and the current VGA mode alone when it
  // measures a mode with an ambiguous line count. It applies to the whole board, not to one
  // channel.
  m_bVGAUserDefineMode = flag;
  return 0;
}

// ---- colour space

uint32_t CGrabixAIOBoardSupport::GetHwColorSpace(uint32_t channel, uint32_t* space, uint32_t source,
                                                 uint32_t useCurrentSource) {
  return hdmi_color_space(channel, space, source, useCurrentSource);
}

void CGrabixAIOBoardSupport::write_timing(uint32_t channel) {
  if (m_pAdv7842 == nullptr || m_pA7Fpga == nullptr) return;
  InputTimingInfo timing = {};
  m_pAdv7842->GetInputTiming(&timing);
  // Nine 32-bit words, 36 bytes, are taken from the start of InputTimingInfo, so the order of its
  // first fields is what the FPGA block receives. Inserting a field there would shift the words.
  uint32_t words[9];
  std::memcpy(words, &timing, sizeof words);
  m_pA7Fpga->WriteChannelBlock(channel, words);
}

uint32_t CGrabixAIOBoardSupport::SetHwColorSpace(uint32_t channel, uint32_t space) {
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  // Only HDMI keeps the requested colour space; any other source is forced to 0, and SDI passes
  // that 0 on to the ADV7842 as well.
  if (source != kHdmiSource) space = 0;
  if ((source == kHdmiSource || source == kSdiSource) && m_pAdv7842) m_pAdv7842->ApplyHwColorSpace(space);
  ColorGamutRecord gamut = {};
  gamut.uiDecoder = channel;
  // The channel's current gamut is read first, so that SetColorGamut applies the new space with
  // the existing values.
  GetColorGamut(&gamut);
  SetColorGamut(&gamut, space, 0);
  if (NewChipSet() && source == kHdmiSource) write_timing(channel);
  return CA7BoardSupport::SetHwColorSpace(channel, space);
}

// Runs once per initialisation on the newer chip set, whichever detect function gets here first. A
// channel out of range borrows channel 0's source instead of reading past the array.
void CGrabixAIOBoardSupport::color_step(uint32_t channel) {
  if (!NewChipSet() || m_uiColorApplied) return;
  uint32_t space = 0;
  GetHwColorSpace(channel, &space, m_auiVideoSource[channel < kChannels ? channel : 0], 0);
  SetHwColorSpace(channel, space);
  m_uiColorApplied = 1;
}

// ---- capture modes

uint32_t CGrabixAIOBoardSupport::SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t flag) {
  if (mode == kUnmeasuredYuvMode) {
    if (m_pAdv7842) m_pAdv7842->SetSourceVideoMode(CAdvMultiReceiver::kSourceYuv, kUnmeasuredYuvMode);
    m_uiYuvMode = kUnmeasuredYuvMode;
    SetFpgaVideoMode_Capture(0, kUnmeasuredYuvMode);
  } else if (ambiguous_vga(mode)) {
    if (m_pAdv7842) {
      m_pAdv7842->SetSourceVideoMode(CAdvMultiReceiver::kSourceVga, mode);
      m_pAdv7842->ReSetInterrupt();
    }
    m_uiVgaMode = mode;
    m_uiReportedVgaMode = mode;
    SetFpgaVideoMode_Capture(channel, mode);
  }
  // The EEPROM is written only if the mode differs from the remembered one or the flag forces it,
  // which spares needless writes.
  if (m_pEeprom && channel < kChannels && (flag != 0 || m_aCaptureModes[channel] != mode))
    m_pEeprom->SetCapVideoMode(channel, mode);
  return 1;
}

// A status query that fails counts as no lock. The query also updates the chip's lock indicator on
// most paths, so this is more than a plain read.
bool CGrabixAIOBoardSupport::locked(uint32_t source) {
  uint32_t status = 0;
  return GetVideoInputStatus(source, &status) && status != 0;
}

uint32_t CGrabixAIOBoardSupport::GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) {
  if (channel >= kChannels) return 0;
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  switch (source) {
    case kCvbsSource:
    case kYcSource: return detect_analog(mode, channel);
    case kSdiSource: return detect_sdi(mode, channel);
    case kHdmiSource: return detect_hdmi(mode, channel);
    case kVgaSource: return detect_vga(mode, channel);
    case kYuvSource: return detect_yuv(mode, channel);
    default: return 0;
  }
}

// Without a lock or a readable standard the stored mode is reported and nothing is programmed.
uint32_t CGrabixAIOBoardSupport::detect_analog(uint32_t* mode, uint32_t channel) {
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  uint32_t m = 0;
  if (NewChipSet()) {
    if (m_pAdv7842 == nullptr) return 0;
    if (!locked(source)) return stored_mode(mode, channel);
    if (!m_pAdv7842->GetInputStandard(&m)) return stored_mode(mode, channel);
    // The chip is programmed only when the standard changes. m_uiAnalogMode starts at 255, so a
    // first measurement of, say, mode 0 differs and is applied.
    if (m != m_uiAnalogMode) m_pAdv7842->SetSourceVideoMode(0, m);
  } else {
    if (m_pAdv7180 == nullptr) return 0;
    if (!locked(source)) return stored_mode(mode, channel);
    if (!m_pAdv7180->GetInputStandard(&m)) return stored_mode(mode, channel);
    if (m != m_uiAnalogMode) m_pAdv7180->SetVideoMode(m);
  }
  SetFpgaVideoMode_Capture(channel, m);
  if (mode) *mode = m;
  m_uiAnalogMode = m;
  color_step(channel);
  if (m == 0 || m == 1) SetChannelScanMode(channel, 1);
  return 1;
}

uint32_t CGrabixAIOBoardSupport::detect_sdi(uint32_t* mode, uint32_t channel) {
  if (!locked(kSdiSource)) return stored_mode(mode, channel);
  uint32_t m = 0;
  if (NewChipSet()) {
    if (m_pFpgaSdi == nullptr || !m_pFpgaSdi->GetSdiVideoMode(&m)) return stored_mode(mode, channel);
  } else {
    if (m_pGv7601 == nullptr || !m_pGv7601->GetInputVideoMode(&m)) return stored_mode(mode, channel);
    // Only the GV7601 has to be told a new mode; the FPGA receiver is just read.
    if (m != m_uiSdiMode) m_pGv7601->SetVideoMode(m);
  }
  SetFpgaVideoMode_Capture(channel, m);
  if (mode) *mode = m;
  m_uiSdiMode = m;
  color_step(channel);
  if (m == 0 || m == 1) SetChannelScanMode(channel, 1);
  return 1;
}

uint32_t CGrabixAIOBoardSupport::detect_hdmi(uint32_t* mode, uint32_t channel) {
  if (m_pAdv7842 == nullptr || !locked(kHdmiSource)) return stored_mode(mode, channel);
  // A new measurement is taken while the receiver is stable, or until the first one has succeeded.
  // Otherwise the last measured mode is reported again and the hardware is left alone.
  if (IsReceiverStable() || m_uiHdmiDetected == 0) {
    uint32_t m = 0, width = 0, height = 0, interlaced = 0;
    uint8_t rate = 0;
    if (!m_pAdv7842->GetInputHDMIMode(&m, &width, &height, &rate, &interlaced)) return stored_mode(mode, channel);
    m_pAdv7842->ReSetInterrupt();
    m_uiHdmiMode = m;
    m_uiHdmiDetected = 1;
    store_measured(channel, width, height, rate, interlaced);
    if (NewChipSet()) {
      uint32_t space = 0;
      GetHwColorSpace(channel, &space, kHdmiSource, 0);
      SetHwColorSpace(channel, space);
      // The first pass only marks the colour space as applied. On later passes with RGB the timing
      // is written once more, after SetHwColorSpace has finished with the base's colour-space
      // step.
      if (m_uiColorApplied == 0)
        m_uiColorApplied = 1;
      else if (space == kRgb)
        write_timing(channel);
    }
    SetFpgaVideoMode_Capture(channel, m_uiHdmiMode);
    SetChannelScanMode(channel, 0);
  }
  if (mode) *mode = m_uiHdmiMode;
  return 1;
}

uint32_t CGrabixAIOBoardSupport::detect_vga(uint32_t* mode, uint32_t channel) {
  if (m_pAdv7842 == nullptr || !locked(kVgaSource)) return stored_mode(mode, channel);
  if (IsReceiverStable() || m_uiVgaDetected == 0) {
    uint32_t m = 0;
    if (!m_pAdv7842->GetInputVGAMode(&m)) return stored_mode(mode, channel);
    // Example: mode 102 measured with the user flag set gives apply 0, so m_uiVgaMode keeps its
    // value; mode 102 with the flag clear, or a mode outside the ambiguous list, gives 1 and is
    // programmed.
    const uint32_t apply = ambiguous_vga(m) && m_bVGAUserDefineMode ? 0 : 1;
    g_SdkLogger.WriteFormat("m_bVGAUserDefineMode=%d  bSetVGAMode=%d mode = %d, VIDEO_SOURCE_DECODER_0_VGA  2222222自动获取制式",
                            m_bVGAUserDefineMode, apply, m);
    if (apply) {
      m_pAdv7842->SetSourceVideoMode(CAdvMultiReceiver::kSourceVga, m);
      m_pAdv7842->ReSetInterrupt();
      m_uiVgaMode = m;
      m_uiVgaDetected = 1;
      SetFpgaVideoMode_Capture(channel, m);
    }
    color_step(channel);
  }
  m_uiReportedVgaMode = m_uiVgaMode;
  if (mode) *mode = m_uiVgaMode;
  return 1;
}

uint32_t CGrabixAIOBoardSupport::detect_yuv(uint32_t* mode, uint32_t channel) {
  uint32_t m = 0;
  stored_mode(&m, channel);
  // The stored mode is looked at before any measurement: mode 47 is never measured, so once chosen
  // it stays until another mode is stored.
  if (m == kUnmeasuredYuvMode) {
    if (m_pAdv7842) m_pAdv7842->SetSourceVideoMode(CAdvMultiReceiver::kSourceVga, kUnmeasuredYuvMode);
    g_SdkLogger.WriteFormat("%s, %d ,mode = %d,该制式不自动获取制式", "CGrabixAIOBoardSupport::GetVideoModeFromDecoder",
                            __LINE__, kUnmeasuredYuvMode);
  } else {
    if (m_pAdv7842 == nullptr || !locked(kYuvSource)) return stored_mode(mode, channel);
    if (IsReceiverStable() || m_uiYuvDetected == 0) {
      if (!m_pAdv7842->GetInputYUVMode(&m)) return stored_mode(mode, channel);
      if (m <= kLastStandardYuvMode) {
        // m_iYuvConfig remembers the input setup: -1 none yet, 0 plain, 1 automatic. The input is
        // set up again only when a measurement crosses the limit, as from mode 44 to 45, and
        // always on the first one.
        if (m_iYuvConfig != 0) m_pAdv7842->SelectYuvInput();
        m_iYuvConfig = 0;
      } else {
        if (m_iYuvConfig != 1) m_pAdv7842->YUVAuto();
        m_iYuvConfig = 1;
      }
      m_pAdv7842->SetSourceVideoMode(CAdvMultiReceiver::kSourceYuv, m);
      m_pAdv7842->ReSetInterrupt();
      m_uiYuvMode = m;
      m_uiYuvDetected = 1;
      color_step(channel);
      SetFpgaVideoMode_Capture(channel, m_uiYuvMode);
    }
  }
  m_uiYuvMode = m;
  if (mode) *mode = m;
  return 1;
}

// ---- chip access and EDID

uint32_t CGrabixAIOBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  if (request == nullptr) return 0;
  if (request->uiSelector == kChipCodecWrite && m_pCodec == nullptr) {
    // Without a codec the request goes on as any chip other than 0 and 128 does.
    return CA7BoardSupport::ChipRegisterAccess(request, count);
  }
  // On the older chip set a read of this address is answered with the constant 4864 and never
  // reaches the bus.
  if (request->uiSelector == kChipRead && request->uiDevice == kSensorAddress && !NewChipSet()) {
    request->uiResult = kOldSensorAnswer;
    return 1;
  }
  return chip_register_access(request, count, true);
}

// Despite its name, this loads the ADV7842's EDID from the block and identity that read_edid_block
// delivers. A block recognised by own_edid is written whole; otherwise only product, serial, year
// and week are updated. The result is 1 in either case.
uint32_t CGrabixAIOBoardSupport::GetBoardSerialNumber() {
  EdidIdentity id;
  uint8_t* block = read_edid_block(256, &id);
  // Without the block there is nothing to load.
  if (block == nullptr) return 1;
  if (m_pAdv7842) {
    if (own_edid(block))
      m_pAdv7842->WriteEdidBuffer(block, id.product, id.serial, id.year, id.week);
    else
      m_pAdv7842->UpdateEdid(id.product, id.serial, id.year, id.week);
  }
  // The block belongs to this function once read, so it is released even when there is no ADV7842
  // to load.
  free_edid_block(block);
  return 1;
}

}  // namespace iosdk
