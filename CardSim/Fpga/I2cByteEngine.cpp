#include "CardSim/Fpga/I2cByteEngine.h"

#include <utility>

#include "Platform/Kernel/hw_poll.h"

namespace cardsim {

namespace {

constexpr uint32_t kGo = 0x01;
constexpr uint32_t kNoAck = 0x08;
constexpr uint32_t kSend = 0x10;
constexpr uint32_t kReceive = 0x20;
constexpr uint32_t kStop = 0x40;
constexpr uint32_t kStart = 0x80;
constexpr uint32_t kBusy = 1u << 9;
constexpr uint32_t kNotAcked = 1u << 15;

}  // namespace

I2cByteEngine::I2cByteEngine(BusSource bus, Grant grant) : bus_(std::move(bus)), grant_(std::move(grant)) {}

void I2cByteEngine::TakeReceived(int64_t now) {
  if (receive_pending_ && now >= busy_until_) {
    received_ = receiving_;
    receive_pending_ = false;
  }
}

uint32_t I2cByteEngine::Read(int64_t now) {
  TakeReceived(now);
  const bool busy = now < busy_until_;
  if (busy) hwsim::state_changes_in(busy_until_ - now);  // a poll looks again when the byte ends
  uint32_t value = static_cast<uint32_t>(received_) << 16;
  if (busy) value |= kBusy;
  if (sent_ && (busy || !acked_)) value |= kNotAcked;
  return value;
}

void I2cByteEngine::Write(uint32_t value, int64_t now) {
  if (!(value & kGo) || now < busy_until_) return;  // no command, or the engine is busy
  Run(value, now);
}

void I2cByteEngine::Run(uint32_t value, int64_t now) {
  TakeReceived(now);
  ++commands_;
  if (grant_ && !grant_()) ++arbitration_faults_;
  I2cBus* bus = bus_ ? bus_() : nullptr;
  if (value & kStart && bus) bus->Start();
  sent_ = value & kSend;
  acked_ = false;
  if (sent_) acked_ = bus ? bus->WriteByte(static_cast<uint8_t>(value >> 8)) : false;
  if (value & kReceive) {
    receiving_ = bus ? bus->ReadByte(!(value & kNoAck)) : 0xFF;
    receive_pending_ = true;
  }
  if (value & kStop && bus) bus->Stop();
  busy_until_ = now + byte_time_;
}

}  // namespace cardsim
