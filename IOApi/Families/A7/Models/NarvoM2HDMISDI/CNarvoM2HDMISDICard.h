// The NarvoM2HDMISDI card (0x7230): an HDMI input on an ADV7611 (channel 0) and an SDI input on the FPGA's receiver (channel 1); frames of high-rate modes dropped on a one-lane link.
#pragma once

#include "IOApi/Families/A7/CA7ModelBoardSupport.h"
#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/CHdmiSdiBoardSupport.h"

namespace iosdk {

inline constexpr HdmiSdiBoardModel kNarvoM2HDMISDIModel = {
    .type = 0x7230,
    .name = "CNarvoM2HDMISDIBoardSupport",
    .cardName = "TolvaneNarvoM2HDMISDI",
    .linkGated = true,
    .miniRules = false,
};

using CNarvoM2HDMISDIBoardSupport = CA7ModelBoardSupport<CHdmiSdiBoardSupport, kNarvoM2HDMISDIModel>;

using CNarvoM2HDMISDICard = CA7ModelCard<0x7230, CNarvoM2HDMISDIBoardSupport, CNarvoM2HDMISDICardDevice, CNarvoM2HDMISDIFpga>;

}  // namespace iosdk
