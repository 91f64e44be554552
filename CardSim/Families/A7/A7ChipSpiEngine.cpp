#include "CardSim/Families/A7/A7ChipSpiEngine.h"

namespace cardsim {

namespace {
constexpr uint32_t kOlderControl = 0x6054;
constexpr uint32_t kOlderCommand = 0x6058;
constexpr uint32_t kOlderStatus = 0x605C;
constexpr uint32_t kOlderData = 0x6060;
constexpr uint32_t kWriteDone = 1u << 31;
constexpr uint32_t kReadValid = 1u << 28;

bool rose(uint32_t before, uint32_t written, int bit) { return !((before >> bit) & 1) && ((written >> bit) & 1); }
bool fell(uint32_t before, uint32_t written, int bit) { return ((before >> bit) & 1) && !((written >> bit) & 1); }
}  // namespace

A7ChipSpiEngine::A7ChipSpiEngine(RegisterFile& regs, uint32_t fpgaVersion)
    : regs_(regs), older_form_(fpgaVersion < kCommandPathVersion) {
  if (older_form_) {
    regs_.OnWrite(kOlderControl, [this](uint32_t, uint32_t before, uint32_t written) {
      OlderControlWritten(before, written);
    });
    return;
  }
  const bool current = fpgaVersion >= kCurrentLayoutVersion;
  control_ = current ? 0x6050 : 0x6054;
  status_ = current ? 0x6054 : 0x605C;
  command_ = 0x6058;
  data_ = current ? 0x605C : 0x6060;
  regs_.OnWrite(control_, [this](uint32_t, uint32_t before, uint32_t written) { ControlWritten(before, written); });
}

void A7ChipSpiEngine::ControlWritten(uint32_t /*before*/, uint32_t written) {
  if (written == 1) {
    armed_ = true;
    return;
  }
  if (written != 0 || !armed_) return;
  armed_ = false;
  commands_++;
  const uint32_t word = regs_.Peek(command_);
  const uint16_t reg = static_cast<uint16_t>((word >> 16) & 0xFFF);
  if (word & 0x80000000u) {
    regs_.Poke(data_, chip_ ? chip_->SpiRead(reg) : 0xFFFF);
  } else if (chip_) {
    chip_->SpiWrite(reg, static_cast<uint16_t>(word));
  }
  regs_.Poke(status_, 1);
}

void A7ChipSpiEngine::OlderControlWritten(uint32_t before, uint32_t written) {
  if (rose(before, written, 25) || rose(before, written, 26)) address_ = regs_.Peek(kOlderCommand) >> 8;
  if (rose(before, written, 18)) value_ = regs_.Peek(kOlderCommand);
  if (rose(before, written, 31)) {
    commands_++;
    if (chip_) chip_->SpiWrite(static_cast<uint16_t>(address_), static_cast<uint16_t>(value_));
    regs_.Set(kOlderStatus, kWriteDone);
  }
  if (fell(before, written, 31)) regs_.Poke(kOlderStatus, regs_.Peek(kOlderStatus) & ~kWriteDone);
  if (rose(before, written, 30)) {
    commands_++;
    regs_.Poke(kOlderData, chip_ ? chip_->SpiRead(static_cast<uint16_t>(address_)) : 0xFFFF);
    if (!read_valid_fault_) regs_.Set(kOlderStatus, kReadValid);
  }
  if (fell(before, written, 30)) regs_.Poke(kOlderStatus, regs_.Peek(kOlderStatus) & ~kReadValid);
}

}  // namespace cardsim
