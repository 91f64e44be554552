#include "CardSim/Chips/Eeprom24c16.h"

namespace cardsim {

Eeprom24c16::Eeprom24c16(TimeSource now, int64_t write_cycle_100ns)
    : now_(std::move(now)), write_cycle_(write_cycle_100ns) {
  memory_.fill(0xFF);
}

bool Eeprom24c16::Busy() const { return now_ && now_() < busy_until_; }

bool Eeprom24c16::OnAddress(uint8_t address) {
  // A new start abandons a page that was not closed by a stop.
  pending_ = false;
  page_dirty_.fill(false);
  if ((address & 0xF0) != 0xA0) {
    state_ = State::Idle;
    return false;
  }
  if (Busy()) {
    ++busy_nacks_;
    state_ = State::Idle;
    return false;
  }
  if (address & 1) {
    // The read continues at the address counter, which the last word address or access left.
    state_ = State::Reading;
  } else {
    block_ = (address >> 1) & 7;
    state_ = State::WordAddress;
  }
  return true;
}

bool Eeprom24c16::OnWrite(uint8_t byte) {
  switch (state_) {
    case State::WordAddress:
      counter_ = block_ * 256 + byte;
      page_base_ = counter_ & ~(kPageSize - 1);
      state_ = State::Writing;
      return true;
    case State::Writing: {
      uint32_t offset = counter_ & (kPageSize - 1);
      page_[offset] = byte;
      page_dirty_[offset] = true;
      pending_ = true;
      counter_ = page_base_ + ((offset + 1) & (kPageSize - 1));
      return true;
    }
    default:
      return false;
  }
}

uint8_t Eeprom24c16::OnRead(bool /*ack*/) {
  if (state_ != State::Reading) return 0xFF;
  uint8_t value = memory_[counter_];
  counter_ = (counter_ + 1) % kSize;
  return value;
}

void Eeprom24c16::OnStop() {
  if (state_ == State::Writing && pending_) {
    for (uint32_t i = 0; i < kPageSize; ++i) {
      if (page_dirty_[i]) memory_[page_base_ + i] = page_[i];
    }
    ++write_cycles_;
    if (now_) busy_until_ = now_() + write_cycle_;
  }
  pending_ = false;
  page_dirty_.fill(false);
  state_ = State::Idle;
}

}  // namespace cardsim
