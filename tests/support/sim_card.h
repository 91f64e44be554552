// The driver fixture with checks of the hardware resources a test leaves: every mapping, common
// buffer, adapter, MDL and interrupt is given back once the devices are removed.
#pragma once

#include "tests/support/driver_fixture.h"

namespace simcard {

class CardTest : public DriverTest {
 protected:
  void TearDown() override {
    for (PKSDEVICE d : devices_) kssim::remove_device(d);
    devices_.clear();
    EXPECT_EQ(kernelsim::live_io_mappings(), 0u);
    EXPECT_EQ(kernelsim::live_common_buffers(), 0u);
    EXPECT_EQ(kernelsim::live_dma_adapters(), 0u);
    EXPECT_EQ(kernelsim::live_mdls(), 0u);
    EXPECT_EQ(kernelsim::connected_interrupts(), 0u);
    DriverTest::TearDown();
  }
  PKSDEVICE add(cardsim::Card& card) { return add_device(card); }
  NTSTATUS start(PKSDEVICE d, cardsim::Card& /*card*/) { return DriverTest::start(d); }
  PKSDEVICE add_and_start(cardsim::Card& card, NTSTATUS expect = STATUS_SUCCESS) {
    PKSDEVICE d = add(card);
    if (d) EXPECT_EQ(DriverTest::start(d), expect);
    return d;
  }
  static CTolvaneAPI* tolvane(PKSDEVICE d) { return card_access(d); }
  static SideDeviceExtension* ext(PKSDEVICE d) { return tolvane(d)->side_extension(); }
};

}  // namespace simcard
