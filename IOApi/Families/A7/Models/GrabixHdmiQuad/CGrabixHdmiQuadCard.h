// The GrabixHdmiQuad card (0x7050): four HDMI capture channels, an ADV7611 each, channels 2 and 3
// on the FPGA's second I2C master.
#pragma once

#include "IOApi/Families/A7/CA7ModelBoardSupport.h"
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

using CGrabixHdmiQuadBoardSupport = CA7ModelBoardSupport<CMultiChannelBoardSupport, kGrabixHdmiQuadModel>;

using CGrabixHdmiQuadCard =
    CA7ModelCard<0x7050, CGrabixHdmiQuadBoardSupport, CGrabixHdmiQuadCardDevice, CGrabixHdmiQuadFpga>;

}  // namespace iosdk
