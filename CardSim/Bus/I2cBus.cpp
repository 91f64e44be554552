/*
 * Routes the bytes of a transaction to the target that acknowledged its address. Start arms the
 * address phase, the first WriteByte after it selects a target and fixes the direction, and later
 * bytes go to that target until Stop or another Start.
 */
#include "CardSim/Bus/I2cBus.h"

#include <algorithm>

namespace cardsim {

void I2cBus::Attach(I2cTarget* target) {
  if (target && std::find(targets_.begin(), targets_.end(), target) == targets_.end()) {
    targets_.push_back(target);
  }
}

void I2cBus::Detach(I2cTarget* target) {
  // Keeps the bus from calling a target that has left in the middle of a transaction.
  if (selected_ == target) selected_ = nullptr;
  targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end());
}

void I2cBus::Start() {
  expect_address_ = true;
  reading_ = false;
  // A repeated start drops the selection without calling OnStop; that call is kept for a real
  // stop.
  selected_ = nullptr;
}

bool I2cBus::WriteByte(uint8_t byte) {
  if (expect_address_) {
    expect_address_ = false;
    reading_ = (byte & 1) != 0;
    for (I2cTarget* t : targets_) {
      // A refused address ends the search before a target sees it, and counts as an unacknowledged
      // one.
      if (refused_ != 0 && (byte & 0xFE) == refused_) break;
      if (t->OnAddress(byte)) {
        selected_ = t;
        return true;
      }
    }
    ++address_nacks_;
    return false;
  }
  if (!selected_ || reading_) return false;
  return selected_->OnWrite(byte);
}

uint8_t I2cBus::ReadByte(bool ack) {
  if (!selected_ || !reading_) return 0xFF;
  return selected_->OnRead(ack);
}

uint8_t I2cBus::FetchReadByte() {
  if (!selected_ || !reading_) return 0xFF;
  return selected_->OnRead(true);
}

void I2cBus::AnswerRead(bool ack) {
  // Later reads then give 0xFF until a start and a read address set the flag again.
  if (!ack) reading_ = false;
}

void I2cBus::Stop() {
  if (selected_) selected_->OnStop();
  selected_ = nullptr;
  expect_address_ = false;
  reading_ = false;
}

}  // namespace cardsim
