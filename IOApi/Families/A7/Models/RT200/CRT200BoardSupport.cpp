/*
 * Adds a GV7600 SDI transmitter to the common playout board support. The transmitter talks through
 * an SPI access object, so that object is created first, and both belong to this class. Mode
 * changes are left to the base class.
 */
#include "IOApi/Families/A7/Models/RT200/CRT200BoardSupport.h"

#include "IOApi/Bus/CSpiFlashAccessEx.h"
#include "IOApi/Chips/CGv7600.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

CRT200BoardSupport::CRT200BoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                                       CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                       uint32_t captureChannels, uint32_t playbackChannels)
    : CA7PlayoutBoardSupport({kCardType, "TolvaneRT200", kFrameBytes, true}, cardIndex, device, fpga, iic, lockSet,
                             eeprom, flash, captureChannels, playbackChannels) {
  m_pSpiAccess = new CSpiFlashAccessEx(device, fpga);
  // Without the SPI path the transmitter has nothing to talk over: it is left out.
  if (m_pSpiAccess) m_pGv7600 = new CGv7600(m_pSpiAccess);
  m_pEncoders[2] = m_pGv7600;
}

CRT200BoardSupport::~CRT200BoardSupport() {
  delete m_pSpiAccess;
  m_pSpiAccess = nullptr;
  delete m_pGv7600;
  m_pGv7600 = nullptr;
}

uint32_t CRT200BoardSupport::RestoreBackedValue() {
  // This value is what SetPlayVideoMode receives if the read below leaves the mode unset.
  uint32_t mode = 255;
  GetPlayVideoMode(&mode, 0);
  SetPlayVideoMode(mode, 0);
  return 1;
}

}  // namespace iosdk
