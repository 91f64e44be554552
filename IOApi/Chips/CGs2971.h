// GS2971 SDI receiver.
#pragma once

#include "IOApi/Chips/CGv7601.h"

namespace iosdk {

// The GS2971 is driven as the GV7601; only its self-test message differs.
class CGs2971 : public CGv7601 {
 public:
  using CGv7601::CGv7601;

 protected:
  const char* test_message() const override { return "Gs2971 test 0x%x error!!"; }
};

}  // namespace iosdk
