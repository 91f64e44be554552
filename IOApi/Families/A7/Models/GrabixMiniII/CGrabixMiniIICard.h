// The GrabixMiniII card (0x70B0): an HDMI input on an ADV7611 (channel 0) and an SDI input on the FPGA's receiver (channel 1); frames of new high-rate modes dropped.
#pragma once

#include "IOApi/Families/A7/CA7ModelBoardSupport.h"
#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/CHdmiSdiBoardSupport.h"

namespace iosdk {

inline constexpr HdmiSdiBoardModel kGrabixMiniIIModel = {
    .type = 0x70B0,
    .name = "CGrabixMiniIIBoardSupport",
    .cardName = "TolvaneGrabixMiniII",
    .linkGated = false,
    .miniRules = true,
};

using CGrabixMiniIIBoardSupport = CA7ModelBoardSupport<CHdmiSdiBoardSupport, kGrabixMiniIIModel>;

using CGrabixMiniIICard = CA7ModelCard<0x70B0, CGrabixMiniIIBoardSupport, CGrabixMiniIICardDevice, CGrabixMiniIIFpga>;

}  // namespace iosdk
