// An A7 register map on a simulated A7 card, reached the driver's way: the device-I/O object's
// register hooks into a side-device extension whose register mapping is the card's BAR2 (direct
// reads). A common buffer stands for the driver's DMA buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/side_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/kernel_fixture.h"

namespace a7test {

inline std::vector<std::string>& LoggedLines() {
  static std::vector<std::string> lines;
  return lines;
}

class A7FpgaTest : public KernelTest {
 protected:
  static constexpr uint32_t kHostBytes = 1 << 20;
  static constexpr uint32_t kHdmiInput = 7;  // the FPGA's input code of an HDMI receiver

  void SetUp() override { KernelTest::SetUp(); }
  void TearDown() override {
    Close();
    KernelTest::TearDown();
  }

  // A card of `row` with an FPGA of `version` (0: the row's) and the other overrides in `o`.
  void Open(const char* row = "grabix", uint32_t version = 0, cardsim::CardOverrides o = {}) {
    if (version) o.fpga_version = version;
    Open(row, o);
  }
  // A card of `row` with `overrides`.
  void Open(const char* row, const cardsim::CardOverrides& overrides) {
    card_ = cardsim::BuildCard(row, overrides);
    ASSERT_TRUE(card_ && card_->A7());
    ext_ = std::make_unique<SideDeviceExtension>();
    ext_->read_reg_direct = 1;
    PHYSICAL_ADDRESS bar;
    bar.QuadPart = (LONGLONG)card_->Config().bar_address[2];
    ext_->register_length = card_->Config().bar_length[2];
    ext_->register_mapping = MmMapIoSpace(bar, ext_->register_length, MmNonCached);
    ext_ptr_ = ext_.get();
    device_ = new iosdk::CA7CardDevice;
    device_->SetHardwareObject(&ext_ptr_, nullptr);
    locks_ = new iosdk::CCardLockSet(0);
    fpga_ = new iosdk::CAioFpga(device_, locks_);
    uint32_t v = 0;
    fpga_->GetFpgaVersion(&v);

    DEVICE_DESCRIPTION desc{};
    desc.MaximumLength = kHostBytes;
    ULONG maps = 0;
    adapter_ = IoGetDmaAdapter(reinterpret_cast<PDEVICE_OBJECT>(&fake_pdo_), &desc, &maps);
    ASSERT_NE(adapter_, nullptr);
    host_ = static_cast<uint8_t*>(adapter_->DmaOperations->AllocateCommonBuffer(adapter_, kHostBytes, &host_bus_, FALSE));
    ASSERT_NE(host_, nullptr);
    for (uint32_t r = 0; r < 8; r++) device_->m_ullChannelBuffer[r] = (uint64_t)host_bus_.QuadPart + r * (kHostBytes / 8);
    LoggedLines().clear();
    iosdk::SdkLogger::SetSink([](void*, const char* line) { LoggedLines().push_back(line); }, nullptr);
  }

  void Close() {
    iosdk::SdkLogger::SetSink(nullptr, nullptr);
    if (host_) adapter_->DmaOperations->FreeCommonBuffer(adapter_, kHostBytes, host_bus_, host_, FALSE);
    host_ = nullptr;
    if (adapter_) adapter_->DmaOperations->PutDmaAdapter(adapter_);
    adapter_ = nullptr;
    delete fpga_;
    fpga_ = nullptr;
    delete locks_;
    locks_ = nullptr;
    delete device_;
    device_ = nullptr;
    if (ext_ && ext_->register_mapping) MmUnmapIoSpace(ext_->register_mapping, ext_->register_length);
    ext_.reset();
    card_.reset();
  }

  uint32_t Peek(uint32_t offset) { return card_->Registers().Peek(offset); }
  void Poke(uint32_t offset, uint32_t value) { card_->Registers().Poke(offset, value); }
  size_t Writes(uint32_t offset) { return card_->Registers().CountWrites(offset); }
  cardsim::A7FpgaModel& Model() { return *card_->A7(); }
  static size_t Logged(const std::string& text) {
    size_t n = 0;
    for (auto& l : LoggedLines()) n += l.find(text) != std::string::npos;
    return n;
  }

  // Ring set-up of video-capture channel c as the board supports do it, the HDMI input selected
  // (the Grabix HDMI row captures only while it is).
  void SetUpCaptureRing(uint32_t c, uint32_t base = 0, uint32_t stride = 0x100000) {
    fpga_->SelectChannelInput(c, kHdmiInput);
    fpga_->SetVideoCaptureBufferAddresses(base, stride, c);
    fpga_->SetVideoCaptureRingSize(8, c);
    fpga_->LoadVideoCaptureRing(c);
  }

  std::unique_ptr<cardsim::Card> card_;
  std::unique_ptr<SideDeviceExtension> ext_;
  SideDeviceExtension* ext_ptr_ = nullptr;
  iosdk::CA7CardDevice* device_ = nullptr;
  iosdk::CCardLockSet* locks_ = nullptr;
  iosdk::CA7Fpga* fpga_ = nullptr;
  int fake_pdo_ = 0;
  PDMA_ADAPTER adapter_ = nullptr;
  uint8_t* host_ = nullptr;
  PHYSICAL_ADDRESS host_bus_{};
};

}  // namespace a7test
