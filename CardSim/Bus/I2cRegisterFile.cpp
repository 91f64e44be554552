#include "CardSim/Bus/I2cRegisterFile.h"

namespace cardsim {

namespace {

bool Take(uint32_t& left) {
  if (left == 0) return false;
  if (left != I2cRegisterFile::kForever) --left;
  return true;
}

}  // namespace

I2cRegisterFile::I2cRegisterFile(uint8_t address) : address_(static_cast<uint8_t>(address & 0xFE)) {}

bool I2cRegisterFile::OnAddress(uint8_t address) {
  if ((address & 0xFE) != address_) return false;
  if (address_acks_left_ == 0) {
    if (address_naks_left_ == kForever) return false;
    if (address_naks_left_ > 0) {
      --address_naks_left_;
      return false;
    }
    address_acks_left_ = kForever;  // the refusals are used up
  }
  if (address_acks_left_ != kForever) --address_acks_left_;
  pointer_set_ = (address & 1) != 0;  // a read continues from the pointer
  return true;
}

bool I2cRegisterFile::OnWrite(uint8_t byte) {
  if (!Take(data_acks_left_)) return false;
  if (!pointer_set_) {
    pointer_ = byte;
    pointer_set_ = true;
    return true;
  }
  const uint8_t reg = pointer_++;
  regs_[reg] = byte;
  log_.push_back({true, reg, byte});
  RegisterWritten(reg, byte);
  return true;
}

uint8_t I2cRegisterFile::OnRead(bool /*ack*/) {
  const uint8_t reg = pointer_++;
  const uint8_t value = RegisterRead(reg);
  log_.push_back({false, reg, value});
  return value;
}

void I2cRegisterFile::OnStop() {
  pointer_set_ = false;
  ++stops_;
}

}  // namespace cardsim
