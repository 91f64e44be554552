// What a simulated register space does when the host reads or writes one of its 32-bit registers.
// A register file (or a test's BAR router) forwards accesses by offset to the behaviour of the
// card family.
#pragma once

#include <cstdint>

namespace cardsim {

class RegisterBehaviour {
 public:
  virtual ~RegisterBehaviour() = default;
  virtual uint32_t Read(uint32_t offset) = 0;
  virtual void Write(uint32_t offset, uint32_t value) = 0;
};

}  // namespace cardsim
