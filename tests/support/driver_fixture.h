// Fixture for tests that run the capture driver: loads it (DriverEntry) and adds cards by card-type
// code. A card's type reaches the driver the way the card access layer holds it; when the card
// simulator describes a card type, `add_card` puts that simulated card behind the device instead.
#pragma once

#include <cstdint>
#include <functional>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "tests/support/device_fixture.h"

class DriverTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(load(DriverEntry), STATUS_SUCCESS);
  }

  // Adds a card of `type` and starts it; `before_start` sees the added device first (stored
  // settings a card brings with it).
  PKSDEVICE add_card(uint32_t type, const std::function<void(PKSDEVICE)>& before_start = {}) {
    PKSDEVICE d = add_device();
    if (!d) return nullptr;
    card_access(d)->card_type = type;
    if (before_start) before_start(d);
    EXPECT_EQ(start(d), STATUS_SUCCESS);
    return d;
  }

  static CMixDevice* mix(PKSDEVICE d) { return get_device_context(d); }
  static CTolvaneAPI* card_access(PKSDEVICE d) { return get_device_context(d)->m_tolvane; }
};
