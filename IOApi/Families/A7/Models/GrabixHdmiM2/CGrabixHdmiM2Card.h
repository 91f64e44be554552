// The GrabixHdmiM2 card (0x7030): two HDMI capture channels, an ADV7611 each on the card's I2C master.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/CMultiChannelBoardSupport.h"

namespace iosdk {

inline constexpr MultiChannelBoardModel kGrabixHdmiM2Model = {
    .type = 0x7030,
    .name = "CGrabixHdmiM2BoardSupport",
    .cardName = "TolvaneGrabixHdmiM2",
    .hdmi = true,
    .secondMaster = false,
    .restoresSources = false,
    .pictureDefaults = false,
    .plainQuerySkipsPause = false,
    .receiver1Pause = false,
};

class CGrabixHdmiM2BoardSupport : public CMultiChannelBoardSupport {
 public:
  CGrabixHdmiM2BoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic, CCardLockSet* lockSet,
                    CBoardEeprom* eeprom, CSpiFlashProgrammer* flash, uint32_t captureChannels,
                    uint32_t playbackChannels)
      : CMultiChannelBoardSupport(kGrabixHdmiM2Model, cardIndex, device, fpga, iic, lockSet, eeprom, flash, captureChannels,
                                  playbackChannels) {}
};

using CGrabixHdmiM2Card = CA7ModelCard<0x7030, CGrabixHdmiM2BoardSupport, CGrabixHdmiM2CardDevice, CGrabixHdmiM2Fpga>;

}  // namespace iosdk
