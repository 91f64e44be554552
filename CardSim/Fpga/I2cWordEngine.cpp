#include "CardSim/Fpga/I2cWordEngine.h"

#include <utility>

#include "Platform/Kernel/hw_poll.h"

namespace cardsim {

namespace {

constexpr uint32_t kReadBit = 1u << 0;
constexpr uint32_t kWriteBit = 1u << 1;
constexpr uint32_t kCommandBits = kReadBit | kWriteBit;

// Tells a poller when to look again: when a running command ends; a byte time on while a command
// never ends, or control bits stay set, or a done bit was lost.
void tell_poller(bool running, bool stuck, bool never_clears, int64_t until_done, int64_t byte_time) {
  if (running && !stuck) {
    hwsim::state_changes_in(until_done);
  } else if (running || never_clears) {
    hwsim::state_changes_in(byte_time);
  }
}

}  // namespace

I2cWordEngine::I2cWordEngine(RegisterFile& regs, const Registers& layout, I2cBus* bus, Clock now, Grant grant)
    : regs_(regs), layout_(layout), bus_(bus), now_(std::move(now)), grant_(std::move(grant)) {
  regs_.Define(layout_.control, RegisterKind::Storage);
  regs_.Define(layout_.status, RegisterKind::ReadOnly);
  regs_.Define(layout_.write_command, RegisterKind::Storage);
  regs_.Define(layout_.read_command, RegisterKind::Storage);
  regs_.OnWrite(layout_.control, [this](uint32_t, uint32_t before, uint32_t written) { ControlWritten(before, written); });
  regs_.OnRead(layout_.control, [this](uint32_t, uint32_t stored) { return ReadControl(stored); });
  regs_.OnRead(layout_.status, [this](uint32_t, uint32_t) { return ReadStatus(); });
}

void I2cWordEngine::Finish() {
  if (busy_bit_ == 0 || stuck_ || now_() < done_at_) return;
  if (!lose_done_) done_bits_ |= busy_bit_;
  regs_.Poke(layout_.control, regs_.Peek(layout_.control) & ~busy_bit_);
  busy_bit_ = 0;
}

uint32_t I2cWordEngine::ReadControl(uint32_t /*stored*/) {
  Finish();
  tell_poller(busy_bit_ != 0, stuck_, control_stuck_ || lose_done_, done_at_ - now_(), byte_time_);
  uint32_t value = regs_.Peek(layout_.control);
  if (busy_bit_) value |= busy_bit_;
  if (control_stuck_) value |= kCommandBits;
  return value;
}

uint32_t I2cWordEngine::ReadStatus() {
  Finish();
  tell_poller(busy_bit_ != 0, stuck_, control_stuck_ || lose_done_, done_at_ - now_(), byte_time_);
  return static_cast<uint32_t>(status_high_) << 16 | static_cast<uint32_t>(read_byte_) << 8 | done_bits_;
}

void I2cWordEngine::ControlWritten(uint32_t before, uint32_t written) {
  Finish();
  // A command bit written while its command is still running is taken by nothing.
  const uint32_t starts = written & kCommandBits & ~(before & busy_bit_);
  if (busy_bit_ == 0 && (starts & kWriteBit)) {
    Start(kWriteBit);
  } else if (busy_bit_ == 0 && (starts & kReadBit)) {
    Start(kReadBit);
  }
  regs_.Poke(layout_.control, (written & ~kCommandBits) | busy_bit_);
}

void I2cWordEngine::Start(uint32_t bit) {
  ++commands_;
  lose_done_ = commands_ == lose_done_of_;
  if (grant_ && !grant_()) ++arbitration_faults_;
  done_bits_ &= ~bit;
  busy_bit_ = bit;
  if (healthy_left_ == 0) {
    stuck_ = true;
  } else if (healthy_left_ != kForever) {
    --healthy_left_;
  }
  if (bit == kWriteBit) {
    const uint32_t command = regs_.Peek(layout_.write_command);
    if (bus_) {
      bus_->Start();
      if (bus_->WriteByte(static_cast<uint8_t>(command)) && bus_->WriteByte(static_cast<uint8_t>(command >> 8)))
        bus_->WriteByte(static_cast<uint8_t>(command >> 16));
      bus_->Stop();
    }
  } else {
    const uint32_t command = regs_.Peek(layout_.read_command);
    const uint8_t device = static_cast<uint8_t>(command);
    if (lose_read_armed_ && ((command & 0xFFFE) == lose_read_)) {
      lose_read_armed_ = false;
      lose_done_ = true;
    }
    uint8_t value = 0xFF;
    if (bus_) {
      bus_->Start();
      if (bus_->WriteByte(device & 0xFE) && bus_->WriteByte(static_cast<uint8_t>(command >> 8))) {
        bus_->Start();
        if (bus_->WriteByte(device | 1)) value = bus_->ReadByte(false);
      }
      bus_->Stop();
    }
    read_byte_ = value;
  }
  done_at_ = now_() + byte_time_;
}

}  // namespace cardsim
