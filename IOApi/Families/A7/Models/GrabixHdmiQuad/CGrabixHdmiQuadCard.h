// The GrabixHdmiQuad card (0x7050): four HDMI capture channels, an ADV7611 each, channels 2 and 3
// on the FPGA's second I2C master.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/CMultiChannelBoardSupport.h"

namespace iosdk {

inline constexpr MultiChannelBoardModel kGrabixHdmiQuadModel = {
    .type = 0x7050,
    .name = "CGrabixHdmiQuadBoardSupport",
    .cardName = "TolvaneGrabixHdmiQuad",
    .hdmi = true,
    .secondMaster = true,
    .restoresSources = true,
    .pictureDefaults = true,
    .plainQuerySkipsPause = true,
    .receiver1Pause = true,
};

class CGrabixHdmiQuadBoardSupport : public CMultiChannelBoardSupport {
 public:
  CGrabixHdmiQuadBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                              CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                              uint32_t captureChannels, uint32_t playbackChannels)
      : CMultiChannelBoardSupport(kGrabixHdmiQuadModel, cardIndex, device, fpga, iic, lockSet, eeprom, flash,
                                  captureChannels, playbackChannels) {}
};

using CGrabixHdmiQuadCard =
    CA7ModelCard<0x7050, CGrabixHdmiQuadBoardSupport, CGrabixHdmiQuadCardDevice, CGrabixHdmiQuadFpga>;

}  // namespace iosdk
