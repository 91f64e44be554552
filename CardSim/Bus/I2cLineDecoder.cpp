/*
 * Turns level changes on two lines into bus transactions. Lines sorts each change into a start, a
 * stop, a rising or a falling clock edge; the rising edge samples a bit, and the falling edge
 * moves the state machine on and sets the devices' level for the next bit. A written byte goes
 * through MasterBits and DeviceAck, a read byte through DeviceBits and MasterAck. The bus is
 * called as bytes complete, and the log is filled beside it.
 */
#include "CardSim/Bus/I2cLineDecoder.h"

#include <utility>

namespace cardsim {

I2cLineDecoder::I2cLineDecoder(BusSource bus) : bus_source_(std::move(bus)) {}

void I2cLineDecoder::ClearLog() {
  transactions_.clear();
  errors_.clear();
}

void I2cLineDecoder::Error(const char* what) { errors_.push_back(what); }

I2cLineDecoder::Transaction& I2cLineDecoder::Current() {
  // The log may have been cleared in the middle of a transaction; the rest of it then goes into a
  // fresh entry.
  if (transactions_.empty()) transactions_.emplace_back();
  return transactions_.back();
}

void I2cLineDecoder::Lines(bool sda, bool scl) {
  master_sda_ = sda;
  const bool line = master_sda_ && device_sda_;
  const bool was_sda = sda_;
  const bool was_scl = scl_;
  // A clock edge and a data change in one step: the data changed first (the master's order).
  if (scl && was_scl && line != was_sda) {
    sda_ = line;
    if (!line) {
      OnStart();
    } else {
      OnStop();
    }
    return;
  }
  sda_ = line;
  scl_ = scl;
  if (scl && !was_scl) OnRising(master_sda_ && device_sda_);
  if (!scl && was_scl) OnFalling();
  // The falling edge may have changed the devices' level, so the line is worked out again.
  sda_ = master_sda_ && device_sda_;
}

void I2cLineDecoder::OnStart() {
  // The clock rise before a start or stop samples one bit that belongs to no byte.
  if (state_ == State::MasterBits && bits_ > 1) Error("start inside a byte");
  if (state_ == State::DeviceBits) Error("start inside a read byte");
  if (!in_transaction_) {
    transactions_.emplace_back();
    in_transaction_ = true;
  }
  Current().starts++;
  // Asked again at each start, so the bus behind the lines can change between transactions.
  bus_ = bus_source_ ? bus_source_() : nullptr;
  if (bus_) bus_->Start();
  device_sda_ = true;
  state_ = State::MasterBits;
  expect_address_ = true;
  reading_ = false;
  bits_ = 0;
  byte_ = 0;
}

void I2cLineDecoder::OnStop() {
  if (!in_transaction_) {
    Error("stop without start");
    return;
  }
  if ((state_ == State::MasterBits && bits_ > 1) || state_ == State::DeviceBits) Error("stop inside a byte");
  if (bus_) bus_->Stop();
  Current().stopped = true;
  in_transaction_ = false;
  device_sda_ = true;
  state_ = State::Idle;
}

// The receiver samples SDA.
void I2cLineDecoder::OnRising(bool sda) {
  switch (state_) {
    case State::Idle:  // clock pulses on an idle bus (bus recovery) address nobody
      break;
    case State::MasterBits:
      // The most significant bit comes first.
      byte_ = static_cast<uint8_t>(byte_ << 1 | (sda ? 1 : 0));
      bits_++;
      break;
    case State::DeviceBits:
      // The device drives this bit, so a different level on the line means that the master did not
      // release SDA.
      if (sda != ((byte_ >> (7 - bits_)) & 1)) Error("master pulled a read bit low");
      bits_++;
      break;
    case State::MasterAck:
      acked_ = !sda;
      Current().bytes.push_back({byte_, true, acked_});
      if (bus_) bus_->AnswerRead(acked_);
      break;
    case State::DeviceAck:
    case State::Ignored:
      break;
  }
}

// The transmitter changes SDA.
void I2cLineDecoder::OnFalling() {
  switch (state_) {
    case State::MasterBits:
      // Covers the falling edge right after a start, with bits_ at 0, and those inside a byte. The
      // eighth one hands the byte over.
      if (bits_ < 8) break;
      if (expect_address_) {
        reading_ = byte_ & 1;
        expect_address_ = false;
      }
      acked_ = bus_ ? bus_->WriteByte(byte_) : false;
      Current().bytes.push_back({byte_, false, acked_});
      // An acknowledge pulls SDA low for the whole ninth clock.
      device_sda_ = !acked_;
      state_ = State::DeviceAck;
      break;
    case State::DeviceAck:
      device_sda_ = true;
      bits_ = 0;
      byte_ = 0;
      if (acked_ && reading_) {
        // The first read bit has to be on the line before the next rising edge, so the byte is
        // fetched as the acknowledge clock falls.
        byte_ = bus_ ? bus_->FetchReadByte() : 0xFF;
        device_sda_ = (byte_ & 0x80) != 0;
        state_ = State::DeviceBits;
      } else {
        state_ = State::MasterBits;
      }
      break;
    case State::DeviceBits:
      // bits_ counts the bits already sampled: at 3 the device puts out bit 4. At 8 it releases
      // SDA for the master's answer.
      if (bits_ < 8) {
        device_sda_ = (byte_ >> (7 - bits_)) & 1;
      } else {
        device_sda_ = true;
        state_ = State::MasterAck;
      }
      break;
    case State::MasterAck:
      bits_ = 0;
      if (acked_) {
        byte_ = bus_ ? bus_->FetchReadByte() : 0xFF;
        device_sda_ = (byte_ & 0x80) != 0;
        state_ = State::DeviceBits;
      } else {
        device_sda_ = true;
        // Clocks are ignored from here until a start or stop.
        state_ = State::Ignored;  // the master ends the transfer
      }
      break;
    case State::Idle:
    case State::Ignored:
      break;
  }
}

}  // namespace cardsim
