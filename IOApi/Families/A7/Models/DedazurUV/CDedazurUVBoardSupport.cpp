/*
 * Plays video out through a card whose SPI video encoder and FPGA SDI receiver are built here and
 * placed in entry 2 of the encoder and decoder tables. Capture mode calls go through shared
 * helpers, and the three numbered board functions forward to the ADV7513, answering 0 when that
 * chip is absent. A restore reads back each playback channel's mode and sets it again.
 */
#include "IOApi/Families/A7/Models/DedazurUV/CDedazurUVBoardSupport.h"

#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {

constexpr uint32_t kSdiBlock = 0;

// The SDI input in any of the source code's banks.
bool sdi_source(uint32_t source) { return source % 16 == 3; }

}  // namespace

CDedazurUVBoardSupport::CDedazurUVBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                                               CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                               uint32_t captureChannels, uint32_t playbackChannels)
    : CA7PlayoutBoardSupport({kCardType, "TolvaneDedazurUV", kFrameBytes, false}, cardIndex, device, fpga, iic,
                             lockSet, eeprom, flash, captureChannels, playbackChannels) {
  // m_pSpiEncoder and m_pSdi own the two chips, and the destructor deletes them through these
  // members. The table entries are second pointers to the same objects.
  m_pSpiEncoder = new CVideoEncoderChip(fpga, nullptr, nullptr, 0);
  m_pEncoders[2] = m_pSpiEncoder;
  m_pSdi = new CVideoDecoderChip(fpga, nullptr, nullptr, kSdiBlock);
  m_pDecoders[2] = m_pSdi;
}

CDedazurUVBoardSupport::~CDedazurUVBoardSupport() {
  delete m_pSpiEncoder;
  m_pSpiEncoder = nullptr;
  delete m_pSdi;
  m_pSdi = nullptr;
}

uint32_t CDedazurUVBoardSupport::RestoreBackedValue() {
  for (uint32_t p = 0; p < playback_channels(); ++p) {
    // If GetPlayVideoMode leaves the variable untouched, 255 is the mode that gets set.
    uint32_t mode = 255;
    GetPlayVideoMode(&mode, p);
    SetPlayVideoMode(mode, p);
  }
  return 1;
}

// The board has no capture channel; the measurement of a board that had one.
uint32_t CDedazurUVBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* answered) {
  return sdi_capture_mode(m_pSdi, sdi_source, mode, channel, answered);
}

uint32_t CDedazurUVBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel) {
  // The three-argument form needs somewhere to put its answered flag; this form drops it.
  uint32_t answered = 0;
  return GetCapVideoMode(mode, channel, &answered);
}

uint32_t CDedazurUVBoardSupport::SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t /*flag*/) {
  return store_capture_mode(mode, channel);
}

uint32_t CDedazurUVBoardSupport::BoardFunction141() {
  if (m_pAdv7513 == nullptr) return 0;
  m_pAdv7513->CheckOutput();
  return 1;
}

uint32_t CDedazurUVBoardSupport::BoardFunction142() { return m_pAdv7513 ? m_pAdv7513->NeedsReconfigure() : 0; }

uint32_t CDedazurUVBoardSupport::BoardFunction143() { return m_pAdv7513 ? m_pAdv7513->ApplyVideoMode() : 0; }

}  // namespace iosdk
