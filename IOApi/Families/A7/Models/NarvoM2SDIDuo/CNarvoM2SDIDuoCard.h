// The NarvoM2SDIDuo card (0x7220): two SDI capture channels on the FPGA's SDI receivers.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/CMultiChannelBoardSupport.h"

namespace iosdk {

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

class CNarvoM2SDIDuoBoardSupport : public CMultiChannelBoardSupport {
 public:
  CNarvoM2SDIDuoBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic, CCardLockSet* lockSet,
                    CBoardEeprom* eeprom, CSpiFlashProgrammer* flash, uint32_t captureChannels,
                    uint32_t playbackChannels)
      : CMultiChannelBoardSupport(kNarvoM2SDIDuoModel, cardIndex, device, fpga, iic, lockSet, eeprom, flash, captureChannels,
                                  playbackChannels) {}
};

using CNarvoM2SDIDuoCard = CA7ModelCard<0x7220, CNarvoM2SDIDuoBoardSupport, CNarvoM2SDIDuoCardDevice, CNarvoM2SDIDuoFpga>;

}  // namespace iosdk
