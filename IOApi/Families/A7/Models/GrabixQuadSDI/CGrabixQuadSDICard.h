// The GrabixQuadSDI card (0x7040): four SDI capture channels on the FPGA's SDI receivers and one playback channel.
#pragma once

#include "IOApi/Families/A7/CA7ModelBoardSupport.h"
#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/CMultiChannelBoardSupport.h"

namespace iosdk {

inline constexpr MultiChannelBoardModel kGrabixQuadSDIModel = {
    .type = 0x7040,
    .name = "CGrabixQuadSDIBoardSupport",
    .cardName = "TolvaneGrabixQuadSDI",
    .hdmi = false,
    .secondMaster = false,
    .restoresSources = true,
    .pictureDefaults = false,
    .plainQuerySkipsPause = false,
    .receiver1Pause = true,
};

using CGrabixQuadSDIBoardSupport = CA7ModelBoardSupport<CMultiChannelBoardSupport, kGrabixQuadSDIModel>;

using CGrabixQuadSDICard = CA7ModelCard<0x7040, CGrabixQuadSDIBoardSupport, CGrabixQuadSDICardDevice, CGrabixQuadSDIFpga>;

}  // namespace iosdk
