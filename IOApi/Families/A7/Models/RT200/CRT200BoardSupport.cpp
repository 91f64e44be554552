#include "IOApi/Families/A7/Models/RT200/CRT200BoardSupport.h"

#include "IOApi/Bus/CSpiFlashAccessEx.h"
#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CGv7600.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Families/A7/A7PlayoutChipAccess.h"
#include "IOApi/Families/A7/ChannelCardMemoryLayout.h"

namespace iosdk {

CRT200BoardSupport::CRT200BoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                                       CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                       uint32_t captureChannels, uint32_t playbackChannels)
    : CA7AioBoardSupport(cardIndex, device, fpga, lockSet, eeprom, flash, captureChannels, playbackChannels, iic),
      m_pBoardFpga(fpga),
      m_pBoardDevice(device) {
  m_pSpiAccess = new CSpiFlashAccessEx(device, fpga);
  m_pAdv7513 = new CAdv7513(iic);
  m_pEncoders[0] = m_pAdv7513;
  // Without the SPI path the transmitter has nothing to talk over: it is left out.
  if (m_pSpiAccess) m_pGv7600 = new CGv7600(m_pSpiAccess);
  m_pEncoders[2] = m_pGv7600;
  m_apEncoderNames[0] = "transmitter ADV7513";
  if (device) FillChannelMemoryLayouts(device->m_ChannelLayout, captureChannels, playbackChannels, kFrameBytes);
}

CRT200BoardSupport::~CRT200BoardSupport() {
  delete m_pSpiAccess;
  m_pSpiAccess = nullptr;
  delete m_pGv7600;
  m_pGv7600 = nullptr;
  delete m_pAdv7513;
  m_pAdv7513 = nullptr;
  for (auto*& e : m_pEncoders) e = nullptr;
}

uint32_t CRT200BoardSupport::CardDeviceInitial() {
  if (!CheckCardType(kCardType, kA7FpgaVersionLimit, "TolvaneRT200")) return 0;
  SetOutputChannelEnable(0, 1);
  SetChannelEnableA(0, 1);
  if (m_pAdv7513) m_pAdv7513->StartMonitor();
  return CA7AioBoardSupport::CardDeviceInitial();
}

uint32_t CRT200BoardSupport::CardDeviceUninitial() {
  if (m_pAdv7513) m_pAdv7513->Uninitial();
  return CA7AioBoardSupport::CardDeviceUninitial();
}

uint32_t CRT200BoardSupport::RestoreBackedValue() {
  uint32_t mode = 255;
  GetPlayVideoMode(&mode, 0);
  SetPlayVideoMode(mode, 0);
  return 1;
}

uint32_t CRT200BoardSupport::SetPlayVideoMode(uint32_t mode, uint32_t channel) {
  if (channel >= kChannels) return 0;
  if (mode == m_aRenderModes[channel]) return 1;
  if (m_pAdv7513) {
    m_pAdv7513->SetCurrentVideoMode(mode);
    m_pAdv7513->SetVideoMode(mode);
  }
  SetFpgaVideoMode_Render(channel, mode);
  return 1;
}

uint32_t CRT200BoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  using namespace a7_playout;
  if (request == nullptr) return 0;
  switch (request->uiSelector) {
    case kChipRawRead: return SensorRead(m_pIic, request);
    case kChipRawWrite: return 0;
    case kChipTransmitterRead: return TransmitterAccess(m_pAdv7513, request, false);
    case kChipTransmitterWrite: return TransmitterAccess(m_pAdv7513, request, true);
    default: return CA7BoardSupport::ChipRegisterAccess(request, count);
  }
}

}  // namespace iosdk
