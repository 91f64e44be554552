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

// A card test that streams through pins: its pins and filters close while their device is still there.
class StreamingTest : public CardTest {
 protected:
  void TearDown() override {
    pins_.clear();
    filters_.clear();
    CardTest::TearDown();
  }
  static constexpr int64_t kCloseWait = 50000000;  // 5 s in 100-ns units
  // Closes the pins and filters and removes the device: no IRQL fault, and every system thread ends.
  void close_and_remove(PKSDEVICE d) {
    pins_.clear();
    filters_.clear();
    remove(d);
    EXPECT_TRUE(kernelsim::irql_violations().empty());
    EXPECT_TRUE(kernelsim::wait_system_threads_idle_exit(kCloseWait));
  }
};

}  // namespace simcard
