/*
 * Adds the SDI receiver, the SPI video encoder and the 1983 clock to the common playout board
 * support. The constructor enters the chips in the base class's encoder and decoder tables.
 * Capture modes are read from the SDI receiver, while a playback mode goes to the clock first and
 * then to the two base classes. Both restore calls end by replaying the playback modes.
 */
#include "IOApi/Families/A7/Models/PlivexSDIII/CPlivexSDIIIBoardSupport.h"

#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CGenlock1983.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {

constexpr uint32_t kSdiBlock = 0;
constexpr uint32_t kSdiReceiverSlot = 2;

// Source codes that count as the SDI input; sdi_capture_mode receives this test as a callback. All
// four have 3 in their low four bits.
bool sdi_code(uint32_t source) { return source == 3 || source == 19 || source == 35 || source == 51; }

}  // namespace

CPlivexSDIIIBoardSupport::CPlivexSDIIIBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga,
                                                   CA7Iic* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                                   CSpiFlashProgrammer* flash, uint32_t captureChannels,
                                                   uint32_t playbackChannels)
    : CA7PlayoutBoardSupport({kCardType, "TolvanePlivexSDIII", kFrameBytes, true}, cardIndex, device, fpga, iic,
                             lockSet, eeprom, flash, captureChannels, playbackChannels) {
  // The chips created here are deleted by this class's destructor; the base tables hold the same
  // pointers.
  m_pSpiEncoder = new CVideoEncoderChip(fpga, nullptr, nullptr, 0);
  m_pEncoders[2] = m_pSpiEncoder;
  m_pSdi = new CVideoDecoderChip(fpga, nullptr, nullptr, kSdiBlock);
  m_pDecoders[kSdiReceiverSlot] = m_pSdi;
  m_p1983 = new CGenlock1983(iic);
  m_pDecoders[1] = m_p1983;
  m_apDecoderNames[1] = "clock 1983";
}

CPlivexSDIIIBoardSupport::~CPlivexSDIIIBoardSupport() {
  delete m_pSpiEncoder;
  m_pSpiEncoder = nullptr;
  delete m_pSdi;
  m_pSdi = nullptr;
  delete m_p1983;
  m_p1983 = nullptr;
}

// Sets each playback channel to its own mode again and resets it. Where that mode is already the
// current one, SetPlayVideoMode returns early and only the reset takes effect.
void CPlivexSDIIIBoardSupport::replay_playback() {
  for (uint32_t p = 0; p < playback_channels(); ++p) {
    uint32_t mode = kNone;
    GetPlayVideoMode(&mode, p);
    SetPlayVideoMode(mode, p);
    SetChannelResetBits(p);
  }
}

uint32_t CPlivexSDIIIBoardSupport::RestoreBackedValue() {
  CA7BoardSupport::RestoreBackedValue();
  replay_playback();
  return 1;
}

// The replay comes last, so it works with the mode that stands after the base has restored its
// defaults.
uint32_t CPlivexSDIIIBoardSupport::RestoreDefault() {
  CA7BoardSupport::RestoreDefault();
  SetAudioSource(0, kDefaultAudioSource);
  replay_playback();
  return 1;
}

uint32_t CPlivexSDIIIBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* answered) {
  return sdi_capture_mode(m_pSdi, sdi_code, mode, channel, answered);
}

uint32_t CPlivexSDIIIBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel) {
  uint32_t answered = 0;
  return GetCapVideoMode(mode, channel, &answered);
}

uint32_t CPlivexSDIIIBoardSupport::SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t /*flag*/) {
  return store_capture_mode(mode, channel);
}

uint32_t CPlivexSDIIIBoardSupport::SetPlayVideoMode(uint32_t mode, uint32_t channel) {
  if (channel >= kChannels) return 0;
  if (mode == m_aRenderModes[channel]) return 1;
  // The clock gets the new mode before the base classes handle it. Both are called by name, as an
  // unqualified call would re-enter this override.
  if (m_p1983) m_p1983->SetVideoMode(mode);
  CA7PlayoutBoardSupport::SetPlayVideoMode(mode, channel);
  CA7BoardSupport::SetPlayVideoMode(mode, channel);
  return 1;
}

uint32_t CPlivexSDIIIBoardSupport::SetSyncMode(uint32_t mode) {
  CA7BoardSupport::SetSyncMode(mode);
  uint32_t m = kNone;
  // Sets the clock directly after a sync change: SetPlayVideoMode would return early because the
  // mode is unchanged. Nothing is set while no mode is known.
  if (GetPlayVideoMode(&m, 0) && m != kNone && m_p1983) m_p1983->SetVideoMode(m);
  return 1;
}

uint32_t CPlivexSDIIIBoardSupport::BoardFunction141() {
  if (m_pAdv7513 == nullptr) return 0;
  m_pAdv7513->CheckOutput();
  return 1;
}

}  // namespace iosdk
