// Fixture for tests that run a minidriver on the KS stand-in: loads it into a fresh driver object,
// adds devices through the PnP harness and, at the end, closes the pins and filters a test opened,
// removes its devices and deletes the driver. The driver's own fixture (`DriverTest`, with
// `add_card`) builds on it; tests of the KS stand-in load their own test minidrivers with it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/kernel_fixture.h"

class DeviceTest : public KernelTest {
 protected:
  using Entry = NTSTATUS (*)(PDRIVER_OBJECT, PUNICODE_STRING);

  void TearDown() override {
    pins_.clear();  // pins close before their filters
    filters_.clear();
    for (PKSDEVICE d : devices_) kssim::remove_device(d);
    devices_.clear();
    if (driver_) kssim::delete_driver(driver_);
    driver_ = nullptr;
    KernelTest::TearDown();
  }

  // Creates the driver object and runs `entry` on it (DriverEntry, or a KsInitializeDriver call).
  NTSTATUS load(Entry entry, const char16_t* name = u"\\Driver\\plivexcap") {
    driver_ = kssim::create_driver(name);
    return entry(driver_, kssim::registry_path());
  }
  // Adds a device, removed at the end of the test unless the test removes it first.
  PKSDEVICE add_device() {
    PKSDEVICE d = nullptr;
    EXPECT_EQ(kssim::add_device(driver_, &d), STATUS_SUCCESS);
    if (d) devices_.push_back(d);
    return d;
  }
  void remove(PKSDEVICE d) {
    devices_.erase(std::find(devices_.begin(), devices_.end(), d));
    kssim::remove_device(d);
  }
  // Starts a device with a card's resources: a register window, a memory window and an interrupt.
  static NTSTATUS start(PKSDEVICE d) {
    kssim::ResourceList raw, translated;
    raw.memory(0xF0000000, 0x10000).memory(0xF1000000, 0x100000).interrupt(11, 11, 1);
    translated.memory(0xF0000000, 0x10000).memory(0xF1000000, 0x100000).interrupt(5, 0x51, 1);
    return kssim::start_device(d, raw, translated);
  }

  // Opens the filter `reference` of channel `channel` on `d` (ksgraph::find_channel_factory: the
  // plain name or its channel suffix); closed at the end of the test.
  ksgraph::Filter& open_filter(PKSDEVICE d, const char* reference, uint32_t channel = 0) {
    filters_.push_back(std::make_unique<ksgraph::Filter>());
    PKSFILTERFACTORY f = ksgraph::find_channel_factory(d, reference, channel);
    EXPECT_NE(f, nullptr) << reference << " channel " << channel;
    EXPECT_EQ(filters_.back()->open(f), STATUS_SUCCESS);
    return *filters_.back();
  }
  // A pin handle, closed at the end of the test before the filters.
  ksgraph::Pin& new_pin() {
    pins_.push_back(std::make_unique<ksgraph::Pin>());
    return *pins_.back();
  }

  PDRIVER_OBJECT driver_ = nullptr;
  std::vector<PKSDEVICE> devices_;
  std::vector<std::unique_ptr<ksgraph::Pin>> pins_;
  std::vector<std::unique_ptr<ksgraph::Filter>> filters_;
};
