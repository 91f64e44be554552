// The devices' side of a bit-banged I2C bus: takes the master's SDA and SCL levels each time they
// change, finds start, repeated start and stop conditions and the bits (sampled on the rising edge
// of SCL), feeds the bytes to an I2cBus, and drives the devices' acknowledges and read bits onto
// SDA (wired-AND with the master's level). It logs every transaction (the bytes, who acknowledged
// each) and every protocol error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CardSim/Bus/I2cBus.h"

namespace cardsim {

class I2cLineDecoder {
 public:
  struct Byte {
    uint8_t value;
    bool from_device;  // a read byte (the master acknowledges it) or a written one
    bool acked;        // the acknowledge bit was 0
    bool operator==(const Byte&) const = default;
  };
  struct Transaction {
    std::vector<Byte> bytes;  // address bytes included; a repeated start continues the transaction
    uint32_t starts = 0;      // 1 + repeated starts
    bool stopped = false;
  };

  // The bus the bytes go to, asked at every start (null: no device answers).
  using BusSource = std::function<I2cBus*()>;
  explicit I2cLineDecoder(BusSource bus);

  // The master's levels (true high; a released SDA is high) after a change.
  void Lines(bool sda, bool scl);
  // The devices' drive of SDA: false while a device pulls it low.
  bool DeviceSda() const { return device_sda_; }

  const std::vector<Transaction>& Transactions() const { return transactions_; }
  const std::vector<std::string>& Errors() const { return errors_; }
  void ClearLog();

 private:
  enum class State { Idle, MasterBits, DeviceAck, DeviceBits, MasterAck, Ignored };

  void OnStart();
  void OnStop();
  void OnRising(bool sda);
  void OnFalling();
  void Error(const char* what);
  Transaction& Current();

  BusSource bus_source_;
  I2cBus* bus_ = nullptr;
  State state_ = State::Idle;
  bool sda_ = true;  // line levels
  bool scl_ = true;
  bool master_sda_ = true;
  bool device_sda_ = true;
  bool in_transaction_ = false;
  bool expect_address_ = false;
  bool reading_ = false;
  bool acked_ = false;
  uint32_t bits_ = 0;
  uint8_t byte_ = 0;
  std::vector<Transaction> transactions_;
  std::vector<std::string> errors_;
};

}  // namespace cardsim
