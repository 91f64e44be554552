// A chip driver on a simulated I2C bus through the A7 master double, on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "CardSim/Bus/I2cBus.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/eeprom_bus_adapter.h"
#include "tests/support/kernel_fixture.h"

class ChipBusTest : public KernelTest {
 protected:
  // Milliseconds of virtual time since `start` (100-ns units).
  static double ElapsedMs(int64_t start) { return double(kernelsim::now() - start) / 10000.0; }
  static int64_t Now() { return kernelsim::now(); }

  cardsim::I2cBus bus_;
  sdktest::TestA7Iic a7_{bus_};
};
