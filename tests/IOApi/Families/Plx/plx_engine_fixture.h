// A simulated Px5000 behind the simulated bridge driver, opened and mapped by a bridge board
// support, with a PAL source on channel 0 and the SDK substitutes in their working form; the device
// counts its DMA channel locks.
#pragma once

#include <vector>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Plx/CPlxBoardSupport.h"
#include "tests/support/plx_bridge_fixture.h"

// Lock depth of each DMA channel (0 and any other value); a notification wait can be refused.
class CountingDevice : public Px5000TestDevice {
 public:
  uint32_t LockDmaChannel(uint32_t channel) override {
    held_[channel != 0]++;
    locks_[channel != 0]++;
    return Px5000TestDevice::LockDmaChannel(channel);
  }
  uint32_t UnlockDmaChannel(uint32_t channel) override {
    held_[channel != 0]--;
    return Px5000TestDevice::UnlockDmaChannel(channel);
  }
  // Wait number n (counted from 1) is refused; 0: none.
  uint32_t WaitDmaNotification(uint32_t channel) override {
    return ++waits_ == refuse_wait_ ? 0 : Px5000TestDevice::WaitDmaNotification(channel);
  }
  int held_[2] = {0, 0};
  int locks_[2] = {0, 0};
  uint32_t waits_ = 0, refuse_wait_ = 0;
};

class PlxEngineTest : public PlxBridgeTest {
 protected:
  static constexpr uint32_t kControlB = 0x90;

  void SetUp() override {
    PlxBridgeTest::SetUp();
    iosdk::shimsim::enable(true);
    AddCards("px5000", 1);
    device_ = new CountingDevice();
    locks_ = new iosdk::CCardLockSet(0);
    fpga_ = new iosdk::CPlxFpga(device_, locks_);
    board_ = new iosdk::CPlxBoardSupport(0, device_, fpga_, locks_, nullptr, nullptr, nullptr);
    ASSERT_EQ(board_->OpenCardDevice(1), 1u);
    ASSERT_EQ(board_->MapPciBar(), 1u);
    Rings().SetMode(0, 1);  // PAL
    Rings().SetInput(0, true);
  }
  void TearDown() override {
    EXPECT_EQ(device_->held_[0], 0) << "DMA channel 0 left locked";
    EXPECT_EQ(device_->held_[1], 0) << "DMA channel 1 left locked";
    board_->CloseCardDevice(1);
    delete board_;
    delete fpga_;
    delete locks_;
    delete device_;
    iosdk::shimsim::enable(false);
    PlxBridgeTest::TearDown();
  }
  cardsim::PlxFpgaModel& Fpga() { return *cards_[0]->BridgeFpga(); }
  cardsim::RingModel& Rings() { return *cards_[0]->BridgeRings(); }
  uint32_t Transfers() { return Driver().Transfers(Chip(0)); }
  // Bit `bit` of the control-B writes, in order.
  std::vector<int> BitHistory(uint32_t bit) {
    std::vector<int> out;
    for (const auto& a : Fpga().LogOf(kControlB))
      if (a.write) out.push_back(a.value >> bit & 1);
    return out;
  }
  // A register pair (low, high) in 100-ns units.
  uint64_t StampPair(uint32_t low, uint32_t high) {
    return (uint64_t(Fpga().Peek(high)) << 32 | Fpga().Peek(low)) * 100;
  }

  CountingDevice* device_ = nullptr;
  iosdk::CCardLockSet* locks_ = nullptr;
  iosdk::CPlxFpga* fpga_ = nullptr;
  iosdk::CPlxBoardSupport* board_ = nullptr;
};
