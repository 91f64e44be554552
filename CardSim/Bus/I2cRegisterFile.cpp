/*
 * Runs the register pointer of a byte-register device and lets tests inject faults. OnAddress
 * picks the map and decides whether the next written byte is a pointer; OnWrite and OnRead then
 * move through the registers and log each access.
 */
#include "CardSim/Bus/I2cRegisterFile.h"

namespace cardsim {

namespace {

// Spends one unit of a budget; kForever is not counted down.
bool Take(uint32_t& left) {
  if (left == 0) return false;
  if (left != I2cRegisterFile::kForever) --left;
  return true;
}

}  // namespace

I2cRegisterFile::I2cRegisterFile(uint8_t address, int maps)
    : address_(static_cast<uint8_t>(address & 0xFE)), maps_(maps > 0 ? maps : 1) {}

bool I2cRegisterFile::OnAddress(uint8_t address) {
  const int map = MapAt(address & 0xFE);
  // Foreign addresses leave before the fault counters, so traffic to other devices does not use
  // them up.
  if (map < 0 || map >= MapCount()) return false;
  // After NakAddresses(1, 2) the first address is acknowledged, the next two are refused, and the
  // fourth and later ones are acknowledged again.
  if (address_acks_left_ == 0) {
    if (address_naks_left_ == kForever) return false;
    if (address_naks_left_ > 0) {
      --address_naks_left_;
      return false;
    }
    address_acks_left_ = kForever;  // the refusals are used up
  }
  if (address_acks_left_ != kForever) --address_acks_left_;
  map_ = map;
  pointer_set_ = (address & 1) != 0;  // a read continues from the pointer
  return true;
}

bool I2cRegisterFile::OnWrite(uint8_t byte) {
  // The pointer byte counts against this budget too. A refused byte is not stored and the pointer
  // stays.
  if (!Take(data_acks_left_)) return false;
  if (!pointer_set_) {
    pointer_ = byte;
    pointer_set_ = true;
    return true;
  }
  const uint8_t reg = pointer_++;
  maps_[map_][reg] = byte;
  log_.push_back({true, reg, byte, map_});
  // Called after the store, so a derived chip can replace the stored value.
  RegisterWritten(map_, reg, byte);
  return true;
}

uint8_t I2cRegisterFile::OnRead(bool /*ack*/) {
  const uint8_t reg = pointer_++;
  uint8_t value = RegisterRead(map_, reg);
  // With mask 0x0F and level 0x05 a stored 0xA3 reads as 0xA5; the store itself is unchanged.
  if (map_ == 0) value = static_cast<uint8_t>((value & ~stuck_mask_[reg]) | stuck_level_[reg]);
  log_.push_back({false, reg, value, map_});
  return value;
}

void I2cRegisterFile::OnStop() {
  pointer_set_ = false;
  ++stops_;
}

}  // namespace cardsim
