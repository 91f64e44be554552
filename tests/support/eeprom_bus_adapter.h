// Test double: the SDK's I2C master interfaces driven onto a simulated I2C bus, one call per
// transaction, with a log of the transactions the store made.
#pragma once

#include <cstdint>
#include <vector>

#include "CardSim/Bus/I2cBus.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Bus/CGpioIicMaster.h"
#include "IOApi/Bus/IIC_Oper.h"

namespace sdktest {

struct Transaction {
  bool write;
  uint8_t device;
  uint8_t sub;
  uint8_t count;
  bool operator==(const Transaction&) const = default;
};

// Bus-level sequences shared by the three adapters.
class BusDriver {
 public:
  explicit BusDriver(cardsim::I2cBus& bus) : bus_(bus) {}

  // Start, device for writing, sub-address, the bytes, stop.
  bool Write(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count) {
    log.push_back({true, device, sub, count});
    bus_.Start();
    bool ok = bus_.WriteByte(device & 0xFE) && bus_.WriteByte(sub);
    for (uint8_t i = 0; ok && i < count; ++i) ok = bus_.WriteByte(data[i]);
    bus_.Stop();
    return ok;
  }
  // Start, device for writing, sub-address, repeated start, device for reading, the bytes, stop.
  // A failed transaction leaves the buffer as it was.
  bool Read(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count) {
    log.push_back({false, device, sub, count});
    bus_.Start();
    bool ok = bus_.WriteByte(device & 0xFE) && bus_.WriteByte(sub);
    if (ok) {
      bus_.Start();
      ok = bus_.WriteByte(device | 1);
    }
    for (uint8_t i = 0; ok && i < count; ++i) data[i] = bus_.ReadByte(i + 1 < count);
    bus_.Stop();
    return ok;
  }

  std::vector<Transaction> log;

 private:
  cardsim::I2cBus& bus_;
};

class TestA7Iic : public iosdk::CA7Iic {
 public:
  explicit TestA7Iic(cardsim::I2cBus& bus) : driver(bus) {}
  uint32_t Read(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count) override {
    return driver.Read(device, sub, data, count);
  }
  uint32_t Write(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count) override {
    return driver.Write(device, sub, data, count);
  }
  BusDriver driver;
};

class TestIicOper : public iosdk::IIC_Oper {
 public:
  explicit TestIicOper(cardsim::I2cBus& bus) : driver(bus) {}
  uint32_t Read(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count) override {
    return driver.Read(device, sub, data, count);
  }
  uint32_t Write(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count) override {
    return driver.Write(device, sub, data, count);
  }
  BusDriver driver;
};

class TestGpioMaster : public iosdk::CGpioIicMaster {
 public:
  explicit TestGpioMaster(cardsim::I2cBus& bus) : driver(bus) {}
  uint32_t ReadRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count) override {
    return driver.Read(device, sub, data, count);
  }
  uint32_t WriteRegisters(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count) override {
    return driver.Write(device, sub, data, count);
  }
  BusDriver driver;
};

}  // namespace sdktest
