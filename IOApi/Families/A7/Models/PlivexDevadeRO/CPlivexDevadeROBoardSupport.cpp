/*
 * Drives a capture and playback board by owning its converter chips and publishing them in the
 * inherited decoder, encoder and audio tables. On the capture side the selected source decides
 * which chip is measured, and the result programs that chip and the FPGA capture path. On the
 * playback side a mode goes to the clock, the output chips and the FPGA render path. Cached modes
 * and sources suppress repeated programming, so code that must force a change first resets the
 * matching cache to kNone (255).
 */
#include "IOApi/Families/A7/Models/PlivexDevadeRO/CPlivexDevadeROBoardSupport.h"

#include <cstring>

#include "Runtime/pool_object.h"
#include "Runtime/runtime.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Chips/CAdv7181.h"
#include "IOApi/Chips/CAdv7341.h"
#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CCs4265.h"
#include "IOApi/Chips/CGenlock1983.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/CGrabixBoardSupport.h"
#include "IOApi/Families/A7/ChannelCardMemoryLayout.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

constexpr uint32_t kSdiBlock = 1;
constexpr uint32_t kAnalogLockBlock = 2;
constexpr uint32_t kAnalogRouting = 1;
constexpr uint32_t kChipWriteRead = 3;
constexpr uint32_t kChipRead = 131;
constexpr uint32_t kAnalogControl = 0x5004;
constexpr uint32_t kStartupPauseMs = 10;
constexpr uint32_t kEdidBytes = 256;
constexpr uint32_t kStepLimit = 2;

const CPlivexDevadeROBoardSupport::Texts kDevadeTexts = {
    "TolvanePlivexDevadeRO",
    "11111111111",
    "Devade RO SetVideoOutput Failed",
    "devade RO SetVideoOutput Failed:Output = %d",
    "CPlivexDevadeROBoardSupport::SetVideoOutput",
};

bool sd_mode(uint32_t mode) { return mode == 0 || mode == 1; }

// Takes the pointer by reference so that the member itself becomes null; a null chip is accepted.
template <typename T>
void delete_chip(T*& chip) {
  delete chip;
  chip = nullptr;
}

}  // namespace

CPlivexDevadeROBoardSupport::CPlivexDevadeROBoardSupport(uint32_t cardIndex, CA7CardDevice* device,
                                                         CPlivexDevadeROFpga* fpga, CA7Iic* iic, CCardLockSet* lockSet,
                                                         CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                                         uint32_t captureChannels, uint32_t playbackChannels)
    : CPlivexDevadeROBoardSupport(cardIndex, device, fpga, iic, lockSet, eeprom, flash, captureChannels,
                                  playbackChannels, kFrameBytes, kDevadeTexts) {}

// The Texts struct is copied but its strings are not, so the pointers passed in must outlive this
// object.
CPlivexDevadeROBoardSupport::CPlivexDevadeROBoardSupport(uint32_t cardIndex, CA7CardDevice* device,
                                                         CPlivexDevadeROFpga* fpga, CA7Iic* iic, CCardLockSet* lockSet,
                                                         CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                                         uint32_t captureChannels, uint32_t playbackChannels,
                                                         uint32_t frameBytes, const Texts& texts)
    : CA7AioBoardSupport(cardIndex, device, fpga, lockSet, eeprom, flash, captureChannels, playbackChannels, iic),
      m_pBoardFpga(fpga),
      m_pBoardDevice(device),
      m_texts(texts) {
  m_pSpiEncoder = new CVideoEncoderChip(fpga, nullptr, nullptr, 0);
  m_pEncoders[2] = m_pSpiEncoder;
  m_pAdv7513 = new CAdv7513(iic);
  m_pEncoders[0] = m_pAdv7513;
  m_pAdv7341 = new CAdv7341(iic);
  m_pEncoders[1] = m_pAdv7341;
  m_pSdi = new CVideoDecoderChip(fpga, nullptr, nullptr, kSdiBlock);
  m_pDecoders[2] = m_pSdi;
  m_pAdv7611 = new CAdv7611(fpga, iic, 0, 0);
  m_pDecoders[3] = m_pAdv7611;
  m_pAdv7181 = new CAdv7181(fpga, iic, kAnalogLockBlock, 0, kAnalogRouting);
  m_pDecoders[0] = m_pAdv7181;
  // One codec serves both directions, so the same pointer sits in the input and the output table
  // and is deleted once.
  m_pCs4265 = new CCs4265(iic);
  m_pAudioInputs[1] = m_pCs4265;
  m_pAudioOutputs[1] = m_pCs4265;
  m_p1983 = new CGenlock1983(iic);
  m_pDecoders[1] = m_p1983;
  m_apDecoderNames[0] = "decoder ADV7181";
  m_apDecoderNames[1] = "clock 1983";
  m_apDecoderNames[3] = "receiver ADV7611";
  m_apEncoderNames[0] = "transmitter ADV7513";
  m_apEncoderNames[1] = "encoder ADV7341";
  // The frame size is a parameter so that a derived board can lay out its channel memory
  // differently.
  if (device) FillChannelMemoryLayouts(device->m_ChannelLayout, captureChannels, playbackChannels, frameBytes);
}

CPlivexDevadeROBoardSupport::~CPlivexDevadeROBoardSupport() {
  delete_chip(m_pAdv7181);
  delete_chip(m_pAdv7611);
  delete_chip(m_pSdi);
  delete_chip(m_pAdv7513);
  delete_chip(m_pAdv7341);
  delete_chip(m_pSpiEncoder);
  delete_chip(m_p1983);
  delete_chip(m_pCs4265);
  // The tables hold copies of the pointers just deleted; they are cleared here because the base
  // destructor runs after this body.
  for (auto*& d : m_pDecoders) d = nullptr;
  for (auto*& e : m_pEncoders) e = nullptr;
  m_pAudioInputs[1] = nullptr;
  m_pAudioOutputs[1] = nullptr;
}

// ---- open and close

uint32_t CPlivexDevadeROBoardSupport::CardDeviceInitial() {
  // A failed card type check ends the open before a channel is enabled or a chip is started.
  if (!CheckCardType(kCardType, kA7FpgaVersionLimit, m_texts.cardName)) return 0;
  SetOutputChannelEnable(0, 1);
  SetChannelEnableA(0, 1);
  const uint32_t r = CA7AioBoardSupport::CardDeviceInitial();
  // The transmitter monitor starts after the base initialization, and the startup control is
  // written 10 ms later. The result returned is that of the base call, whatever these steps do.
  if (m_pAdv7513) m_pAdv7513->StartMonitor();
  Sleep(kStartupPauseMs);
  if (m_pBoardFpga) m_pBoardFpga->WriteStartupControl();
  return r;
}

uint32_t CPlivexDevadeROBoardSupport::CardDeviceUninitial() {
  // The transmitter is shut down first, before the base class tears down the card.
  if (m_pAdv7513) m_pAdv7513->Uninitial();
  return CA7AioBoardSupport::CardDeviceUninitial();
}

// SetPlayVideoMode returns early when the mode equals m_aRenderModes[p], so without `forget` an
// unchanged mode gets its reset bits pulsed but no new chip programming. The mode is fetched
// before the cache is cleared, so that clearing cannot affect what is replayed.
void CPlivexDevadeROBoardSupport::replay_playback(bool forget) {
  for (uint32_t p = 0; p < playback_channels(); ++p) {
    uint32_t mode = kNone;
    GetPlayVideoMode(&mode, p);
    if (forget) m_aRenderModes[p] = kNone;
    SetPlayVideoMode(mode, p);
    SetChannelResetBits(p);
  }
}

uint32_t CPlivexDevadeROBoardSupport::RestoreBackedValue() {
  CA7BoardSupport::RestoreBackedValue();
  replay_playback(false);
  return 1;
}

uint32_t CPlivexDevadeROBoardSupport::RestoreDefault() {
  CA7BoardSupport::RestoreDefault();
  // Clears the cache first; otherwise SetAudioSource would return early if the default source was
  // also the last one selected, and the codec would not be set up again.
  m_uiLastAudioSource = kNone;
  SetAudioSource(0, kDefaultAudioSource);
  replay_playback(false);
  return 1;
}

uint32_t CPlivexDevadeROBoardSupport::AfterCardOpen() {
  uint32_t loop = 0;
  GetStoredByte104(0, &loop);
  if (loop != 0) SetOutputLoopMode(0, 1);
  return 1;
}

// ---- capture modes

bool CPlivexDevadeROBoardSupport::locked(uint32_t source) {
  uint32_t status = 0;
  // Both a successful query and a nonzero status are needed, so a failed query counts as unlocked.
  return GetVideoInputStatus(source, &status) && status != 0;
}

uint32_t CPlivexDevadeROBoardSupport::GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) {
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  uint32_t m = 0;
  switch (source) {
    case kYuvSource:
      if (m_pAdv7181 == nullptr || !m_pAdv7181->GetInputVideoMode(&m)) return stored_mode(mode, channel);
      // Reprograms the decoder on a change of mode. SetVideoSource and BoardFunction225 set
      // m_uiAnalogMode to kNone on a manual selection, which makes the next measurement pass this
      // test.
      if (m != m_uiAnalogMode) {
        g_SdkLogger.WriteFormat(" DevadeRO GetVideoModeFromDecoder  uiGetMode=%d ", m);
        m_pAdv7181->SetVideoMode(m);
      }
      if (sd_mode(m) && m_pBoardDevice) {
        m_pBoardDevice->SetRegisterBit(kAnalogControl, 8, 1);
        m_pBoardDevice->SetRegisterBit(kAnalogControl, 9, 0);
      }
      m_uiAnalogMode = m;
      break;
    case kCvbsSource:
    // Composite and S-video take the mode from the detected standard, with no lock test and no
    // cached mode.
    case kYcSource:
      if (m_pAdv7181 == nullptr || !m_pAdv7181->GetInputStandard(&m)) return stored_mode(mode, channel);
      break;
    case kSdiSource:
      if (!locked(kSdiSource) || m_pSdi == nullptr || !m_pSdi->GetSdiVideoMode(&m)) return stored_mode(mode, channel);
      break;
    case kHdmiSource: {
      if (!locked(kHdmiSource) || m_pAdv7611 == nullptr) return stored_mode(mode, channel);
      uint32_t width = 0, height = 0, interlaced = 0;
      uint8_t rate = 0;
      if (!m_pAdv7611->GetInputVideoMode(&m, &width, &height, &rate, &interlaced)) return stored_mode(mode, channel);
      m_pAdv7611->ReSetInterrupt();
      // The receiver is programmed on a change of mode, while the scan mode below is set after
      // each successful measurement: 1 for modes 0 and 1, otherwise 0.
      if (m != m_uiHdmiMode) {
        m_pAdv7611->SetVideoMode(m);
        m_uiHdmiMode = m;
      }
      SetChannelScanMode(channel, sd_mode(m) ? 1 : 0);
      break;
    }
    // An unserved source returns 0 with *mode untouched; GetCapVideoMode then falls back to the
    // stored mode.
    default:
      g_SdkLogger.WriteFormat(m_texts.unservedSource, source);
      return 0;
  }
  if (mode) *mode = m;
  SetFpgaVideoMode_Capture(channel, m);
  return 1;
}

// `answered` tells whether GetVideoModeFromDecoder succeeded, not whether a signal was measured:
// with no lock on a served source that method returns the stored mode's result, which is normally
// passed on here as success. An out-of-range channel returns 0 with `answered` at 0.
uint32_t CPlivexDevadeROBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* answered) {
  if (answered) *answered = 0;
  if (channel >= m_nCaptureChannels) {
    g_SdkLogger.WriteFormat("%s GetCapVideoMode failed: channel %d", m_texts.cardName, channel);
    return 0;
  }
  const uint32_t measured = GetVideoModeFromDecoder(mode, channel);
  if (answered) *answered = measured;
  return measured ? 1 : stored_mode(mode, channel);
}

uint32_t CPlivexDevadeROBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel) {
  uint32_t answered = 0;
  return GetCapVideoMode(mode, channel, &answered);
}

uint32_t CPlivexDevadeROBoardSupport::SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t /*flag*/) {
  // Writes the EEPROM when the mode differs from the current capture mode, which avoids needless
  // writes. Without an EEPROM, or for a channel out of range, nothing is stored and the result is
  // still 1.
  if (m_pEeprom && channel < kChannels && mode != m_aCaptureModes[channel]) m_pEeprom->SetCapVideoMode(channel, mode);
  return 1;
}

uint32_t CPlivexDevadeROBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  // Component status is worked out below by running a measurement. The component case of
  // GetVideoModeFromDecoder must therefore not call locked(), which would come back here and
  // recurse without end.
  if (source != kYuvSource) return CA7BoardSupport::GetVideoInputStatus(source, status);
  if (status == nullptr || m_pAdv7181 == nullptr) return 0;
  uint32_t m = 0;
  // Run for its programming of the decoder and capture path; the mode it returns is overwritten by
  // the stored one after the pause. That stored mode then picks the SD or the HD lock indicator.
  GetVideoModeFromDecoder(&m, 0);
  Sleep(1);
  stored_mode(&m, 0);
  *status = sd_mode(m) ? m_pAdv7181->GetLockStatus() : m_pAdv7181->GetHdLockStatus();
  m_pAdv7181->SetLockIndicator(*status);
  return 1;
}

// ---- sources

uint32_t CPlivexDevadeROBoardSupport::SetVideoSource(uint32_t channel, uint32_t source, uint32_t manual) {
  if (manual != 0) m_uiAnalogMode = kNone;
  // m_uiLastVideoSource is shared by the channels. If channel 0 selects 35 and channel 1 then asks
  // for 35, this test fails and the per-channel comparison below makes the selection for channel
  // 1, without calling NewVideoSource.
  if (source != m_uiLastVideoSource) {
    const uint32_t r = CBoardSupport::SetVideoSource(channel, source, manual);
    m_uiLastVideoSource = source;
    NewVideoSource(channel, source);
    return r;
  }
  if (channel < kChannels && m_auiVideoSource[channel] != source) return CBoardSupport::SetVideoSource(channel, source, 1);
  return 1;
}

// Selects even when the source is unchanged. It neither reads nor updates m_uiLastVideoSource and
// does not call NewVideoSource.
uint32_t CPlivexDevadeROBoardSupport::BoardFunction225(uint32_t channel, uint32_t source, uint32_t manual) {
  if (manual != 0) m_uiAnalogMode = kNone;
  return CBoardSupport::SetVideoSource(channel, source, manual);
}

// Gives composite, component and S-video two steps in that order, selecting the source on its
// first step. Calls with sources 0, 0, 2, 2, 1, 1 select on the first, third and fifth; the
// seventh finds the three counters at 2 and clears them. A source whose predecessor has not had
// its two steps changes nothing. Other sources return 4.
uint32_t CPlivexDevadeROBoardSupport::StepAutoSource(uint32_t channel, uint32_t source) {
  if (source != kCvbsSource && source != kYcSource && source != kYuvSource) return 4;
  if (m_uiCvbsSteps >= kStepLimit && m_uiYuvSteps >= kStepLimit && m_uiYcSteps >= kStepLimit) {
    m_uiCvbsSteps = m_uiYuvSteps = m_uiYcSteps = 0;
    return 0;
  }
  if (source == kCvbsSource) {
    if (m_uiCvbsSteps == 0) SetVideoSource(channel, kCvbsSource, 1);
    m_uiCvbsSteps++;
  } else if (source == kYuvSource && m_uiCvbsSteps >= kStepLimit) {
    if (m_uiYuvSteps == 0) SetVideoSource(channel, kYuvSource, 1);
    m_uiYuvSteps++;
  } else if (source == kYcSource && m_uiYuvSteps >= kStepLimit) {
    if (m_uiYcSteps == 0) SetVideoSource(channel, kYcSource, 1);
    m_uiYcSteps++;
  }
  return 0;
}

uint32_t CPlivexDevadeROBoardSupport::ResetAutoSource(uint32_t /*channel*/) { return 0; }

uint32_t CPlivexDevadeROBoardSupport::SetAudioSource(uint32_t channel, uint32_t source) {
  if (source == m_uiLastAudioSource) return 1;
  // The codec is initialized again before a changed selection, and NewAudioSource runs even if the
  // base call refuses the source.
  if (m_pCs4265) m_pCs4265->Initial();
  const uint32_t r = CA7BoardSupport::SetAudioSource(channel, source);
  NewAudioSource(source);
  // A refused source is not remembered: asking for it again tries again.
  if (r) m_uiLastAudioSource = source;
  return r;
}

// ---- output

void CPlivexDevadeROBoardSupport::program_output(uint32_t mode, uint32_t channel) {
  // Missing chips are skipped, and the FPGA render timing is set after the external chips.
  if (m_p1983) m_p1983->SetVideoMode(mode);
  if (m_pAdv7513) {
    m_pAdv7513->SetCurrentVideoMode(mode);
    m_pAdv7513->SetVideoMode(mode);
  }
  if (m_pAdv7341) m_pAdv7341->SetVideoMode(mode);
  SetFpgaVideoMode_Render(channel, mode);
}

uint32_t CPlivexDevadeROBoardSupport::SetPlayVideoMode(uint32_t mode, uint32_t channel) {
  if (channel >= kChannels) return 0;
  // A mode that is already current returns success without touching the hardware; replay_playback
  // clears this entry when it has to force programming.
  if (mode == m_aRenderModes[channel]) return 1;
  program_output(mode, channel);
  CA7BoardSupport::SetPlayVideoMode(mode, channel);
  return 1;
}

uint32_t CPlivexDevadeROBoardSupport::SetSyncMode(uint32_t mode) {
  CA7BoardSupport::SetSyncMode(mode);
  uint32_t m = kNone;
  // The clock is given the current playback mode again after the base class has taken the new sync
  // mode. With no playback mode (255) it is left alone.
  if (GetPlayVideoMode(&m, 0) && m != kNone && m_p1983) m_p1983->SetVideoMode(m);
  return 1;
}

uint32_t CPlivexDevadeROBoardSupport::SetVideoOutput(uint32_t channel, uint32_t output) {
  uint32_t m = kNone;
  // The mode comes from playback channel 0, whichever channel was passed in.
  GetPlayVideoMode(&m, 0);
  if (m_pAdv7341 == nullptr) {
    g_SdkLogger.WriteFormat("%s", m_texts.noEncoder);
    return 0;
  }
  uint32_t ok = 0;
  if (output == kCvbsOutput || output == kYcOutput) {
    // Composite and S-video need an SD mode: output 16 is selected in mode 1 but refused in mode
    // 2, while component (18) is accepted in either.
    if (sd_mode(m)) {
      if (output == kCvbsOutput)
        m_pAdv7341->SelectCvbsOutput();
      else
        m_pAdv7341->SelectYcOutput();
      ok = 1;
    } else {
      g_SdkLogger.WriteFormat("Ru7120 SetVideoOutput Failed:Output = %d,VideoMode = %d", output, m);
    }
  } else if (output == kYuvOutput) {
    m_pAdv7341->SelectYuvOutput();
    ok = 1;
  } else {
    g_SdkLogger.WriteFormat(m_texts.badOutput, output);
    return 0;
  }
  // The choice is stored and routed after the encoder accepted it, so a refused output does not
  // replace the stored one.
  if (ok) {
    if (CBoardEeprom* store = store_for_write()) store->SetVideoOutput(channel, 1, output);
    if (m_pBoardFpga) m_pBoardFpga->SetVideoOutputRoute(channel, 1);
  }
  g_SdkLogger.WriteFormat("%s:Output = %d,VideoMode = %d", m_texts.outputDone, output, m);
  return ok;
}

uint32_t CPlivexDevadeROBoardSupport::BoardFunction141() {
  if (m_pAdv7513 == nullptr) return 0;
  m_pAdv7513->CheckOutput();
  return 1;
}

// ---- chip access and EDID

uint32_t CPlivexDevadeROBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  if (request == nullptr) return 0;
  const uint32_t chip = request->uiSelector;
  // Other selectors go to the base class with `count`. The two handled here serve the single
  // request pointed to and ignore `count`.
  if (chip != kChipWriteRead && chip != kChipRead) return CA7BoardSupport::ChipRegisterAccess(request, count);
  const GrabixDecoderMaps& maps = CGrabixBoardSupport::kAdv7611Maps;
  bool own = false;
  for (size_t i = 0; i < maps.count; ++i) own = own || request->uiDevice == maps.maps[i];
  if (!own || m_pAdv7611 == nullptr) return 0;
  // Selector 3 writes and then continues into the read, so uiResult holds what the register
  // returns after the write.
  if (chip == kChipWriteRead) m_pAdv7611->WriteDeviceRegister(request->uiDevice, request->uiRegister, request->uiValue);
  uint32_t value = 0;
  m_pAdv7611->ReadDeviceRegister(request->uiDevice, request->uiRegister, &value);
  request->uiResult = value;
  return 1;
}

uint32_t CPlivexDevadeROBoardSupport::GetBoardSerialNumber() {
  uint32_t first = 0, valid = 0, product = 0, date = 0, serial = 0;
  GetBoardIdentity(&first, &valid, &product, &date, &serial);
  auto* block = static_cast<uint8_t*>(sdk_pool_alloc(kEdidBytes));
  // Without the block there is nothing to load.
  if (block == nullptr) return 1;
  // Zeroed so that byte 8 has a defined value even if the read fills nothing.
  std::memset(block, 0, kEdidBytes);
  ReadBlock1024(block);
  // The top byte of the date is the year and the next one the week: 0x150A0000 gives year 21, week
  // 10.
  const uint32_t year = date >> 24;
  const uint8_t week = static_cast<uint8_t>((date >> 16) & 0xFF);
  if (m_pAdv7611) {
    // Byte 8 decides whether the stored block is loaded with the identity values or UpdateEdidEx
    // is called without it. Both take the low 16 bits of the serial number, so 0x12345 is passed
    // as 0x2345.
    if (block[8] == 0x52)
      m_pAdv7611->WriteEdidBuffer(block, product, serial & 0xFFFF, year, week);
    else
      m_pAdv7611->UpdateEdidEx(product, serial & 0xFFFF, year, week);
  }
  pool_free(block);
  return 1;
}

}  // namespace iosdk
