// The GrabixHdmiM2 card (0x7030): two HDMI capture channels, an ADV7611 each on the card's I2C master.
#pragma once

#include "IOApi/Families/A7/CA7ModelBoardSupport.h"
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

using CGrabixHdmiM2BoardSupport = CA7ModelBoardSupport<CMultiChannelBoardSupport, kGrabixHdmiM2Model>;

using CGrabixHdmiM2Card = CA7ModelCard<0x7030, CGrabixHdmiM2BoardSupport, CGrabixHdmiM2CardDevice, CGrabixHdmiM2Fpga>;

}  // namespace iosdk
