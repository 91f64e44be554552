// The board support of an A7 model whose board-support class is shared by several models and
// takes the model's record first: the card object's construction arguments, the record added.
#pragma once

#include <cstdint>

namespace iosdk {

class CA7CardDevice;
class CA7Fpga;
class CA7Iic;
class CBoardEeprom;
class CCardLockSet;
class CSpiFlashProgrammer;

template <class BaseT, const auto& Model>
class CA7ModelBoardSupport : public BaseT {
 public:
  CA7ModelBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic, CCardLockSet* lockSet,
                       CBoardEeprom* eeprom, CSpiFlashProgrammer* flash, uint32_t captureChannels,
                       uint32_t playbackChannels)
      : BaseT(Model, cardIndex, device, fpga, iic, lockSet, eeprom, flash, captureChannels, playbackChannels) {}
};

}  // namespace iosdk
