// 1983 genlock and video clock chip model at 0xCE: byte registers that read back what was written,
// except the status register 0x02: bit 4 set while a reference signal is connected, bit 0 while
// the chip locks to it, which it does only when programmed for it: genlock on (0x05 = 0x2F, 0x1A =
// 0x00) and the reference format (0x00 525 lines, 0x01 625 lines, 0x16 1080i50) written to 0x07
// since the last write of the lock mode 0x05, which drops the format taken before. A fault
// (`HoldStatus`) holds the status at a value whatever the reference.
#pragma once

#include <cstdint>
#include <optional>

#include "CardSim/Bus/I2cRegisterFile.h"

namespace cardsim {

class Genlock1983 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0xCE;
  static constexpr uint8_t kStatus = 0x02;
  static constexpr uint8_t kPresentBit = 0x10;
  static constexpr uint8_t kLockedBit = 0x01;
  static constexpr uint8_t kLockMode = 0x05;
  static constexpr uint8_t kGenlockOn = 0x2F;
  static constexpr uint8_t kFormat = 0x07;
  static constexpr uint8_t kOutputSelect = 0x1A;
  enum class Reference : uint8_t { kNone, k525, k625, k1080i50 };

  Genlock1983() : I2cRegisterFile(kAddress) {}

  void ConnectReference(Reference reference) { reference_ = reference; }
  // A 625-line reference (the usual black burst), or none.
  void ConnectReference(bool connected) { reference_ = connected ? Reference::k625 : Reference::kNone; }
  Reference ConnectedReference() const { return reference_; }
  // The chip is locked to the connected reference.
  bool Locked() const {
    if (reference_ == Reference::kNone) return false;
    if (Peek(0, kLockMode) != kGenlockOn || Peek(0, kOutputSelect) != 0) return false;
    return format_taken_ && Peek(0, kFormat) == FormatCode(reference_);
  }
  void HoldStatus(uint8_t status) { held_ = status; }
  void ReleaseStatus() { held_.reset(); }

 protected:
  uint8_t RegisterRead(int map, uint8_t reg) override {
    if (reg != kStatus) return Peek(map, reg);
    if (held_) return *held_;
    return static_cast<uint8_t>((reference_ != Reference::kNone ? kPresentBit : 0) | (Locked() ? kLockedBit : 0));
  }
  void RegisterWritten(int /*map*/, uint8_t reg, uint8_t /*value*/) override {
    if (reg == kLockMode) format_taken_ = false;
    if (reg == kFormat) format_taken_ = true;
  }

 private:
  static uint8_t FormatCode(Reference r) { return r == Reference::k525 ? 0x00 : r == Reference::k625 ? 0x01 : 0x16; }

  Reference reference_ = Reference::kNone;
  bool format_taken_ = false;
  std::optional<uint8_t> held_;
};

}  // namespace cardsim
