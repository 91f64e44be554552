// The NarvoM2SDIDuo card (0x7220): two SDI capture channels on the FPGA's SDI receivers.
#pragma once

#include "IOApi/Families/A7/CA7ModelBoardSupport.h"
#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/CMultiChannelBoardSupport.h"

namespace iosdk {

// Compile-time settings, passed as a template argument to CA7ModelBoardSupport together with
// CMultiChannelBoardSupport. The type is written separately here, in the CA7ModelCard alias below
// and in the registration, and nothing in these places compares the three, so change them
// together.
inline constexpr MultiChannelBoardModel kNarvoM2SDIDuoModel = {
    .type = 0x7220,
    .name = "CNarvoM2SDIDuoBoardSupport",
    .cardName = "TolvaneNarvoM2SDIDuo",
    .hdmi = false,
    .secondMaster = false,
    .restoresSources = true,
    .pictureDefaults = false,
    .plainQuerySkipsPause = false,
    .receiver1Pause = true,
};

using CNarvoM2SDIDuoBoardSupport = CA7ModelBoardSupport<CMultiChannelBoardSupport, kNarvoM2SDIDuoModel>;

using CNarvoM2SDIDuoCard = CA7ModelCard<0x7220, CNarvoM2SDIDuoBoardSupport, CNarvoM2SDIDuoCardDevice, CNarvoM2SDIDuoFpga>;

}  // namespace iosdk
