// The ASI boards' empty chip-test interface: its operations pass without touching hardware.
#pragma once

#include "IOApi/Bus/CFpgaBase.h"
#include "IOApi/Chips/CChipTestInterface.h"

namespace iosdk {

class CAsiAudioPlaceholder : public CChipTestInterface {
 public:
  explicit CAsiAudioPlaceholder(CFpgaBase* /*fpga*/) {}
};

}  // namespace iosdk
