// A Xilinx I/O register map on a simulated Xilinx I/O card (catalogue row 0x6000), reached the
// driver's way: the device-I/O object's register hooks into a side-device extension whose register
// mapping is the card's BAR2, read through the write-back area as every Xilinx card is read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Xilinx/CXilinxFpga.h"
#include "IOApi/Families/Xilinx/CXilinxCgFpga.h"
#include "IOApi/Families/Xilinx/CXilinxModelFpga.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/kernel_fixture.h"

namespace xilinxtest {

inline std::vector<std::string>& LoggedLines() {
  static std::vector<std::string> lines;
  return lines;
}

class XilinxFpgaTest : public KernelTest {
 protected:
  void TearDown() override {
    Close();
    KernelTest::TearDown();
  }

  // A card of `row` with an FPGA of `version` (0: the row's); the map has read the version.
  void Open(uint32_t version = 0, const char* row = "px6000") {
    cardsim::CardOverrides o;
    if (version) o.fpga_version = version;
    Open(o, 0, row);
    uint32_t v = 0;
    fpga_->GetFpgaVersion(&v);
  }

  // The row-0x6000 card with `o` under the register map of the card type's model;
  // the map has read no version.
  void OpenModel(uint32_t type, cardsim::CardOverrides o = {}) {
    o.type_code = type;
    Open(o, type);
  }

  void Open(cardsim::CardOverrides o, uint32_t model = 0, const char* row = "px6000") {
    cardsim::CardConfig config = cardsim::RowConfig(*cardsim::FindRow(row), o);
    if (!row_inputs_) config.xilinx_inputs = inputs_;
    card_ = std::make_unique<cardsim::Card>(config);
    ASSERT_TRUE(card_ && card_->Xilinx());
    ext_ = std::make_unique<SideDeviceExtension>();
    PHYSICAL_ADDRESS bar;
    bar.QuadPart = (LONGLONG)card_->Config().bar_address[2];
    ext_->register_length = card_->Config().bar_length[2];
    ext_->register_mapping = MmMapIoSpace(bar, ext_->register_length, MmNonCached);
    ASSERT_NO_FATAL_FAILURE(ArmWriteBack());
    ext_ptr_ = ext_.get();
    device_ = new iosdk::CXilinxCardDevice;
    device_->SetHardwareContext(&ext_ptr_, nullptr);
    locks_ = new iosdk::CCardLockSet(0);
    const iosdk::XilinxModelRow* model_row = iosdk::FindXilinxModel(model);
    if (model == 0x6050)
      fpga_ = model_ = cg_ = new iosdk::CPx6050CgFpga(device_, locks_);
    else if (model == 0x6650)
      fpga_ = model_ = cg_ = new iosdk::CPx6650CgFpga(device_, locks_);
    else if (model_row)
      fpga_ = model_ = new iosdk::CXilinxModelFpga(device_, locks_, *model_row);
    else
      fpga_ = new iosdk::CXilinxIoFpga(device_, locks_);
    LoggedLines().clear();
    iosdk::SdkLogger::SetSink([](void*, const char* line) { LoggedLines().push_back(line); }, nullptr);
  }

  // The write-back area in host memory, armed in the card as the driver's start arms it; a card
  // that reads directly is read directly.
  void ArmWriteBack() {
    ext_->read_reg_direct = card_->Config().read_mode == cardsim::ReadMode::Direct;
    if (ext_->read_reg_direct) return;
    DEVICE_DESCRIPTION desc{};
    desc.MaximumLength = kAreaBytes;
    ULONG maps = 0;
    adapter_ = IoGetDmaAdapter(reinterpret_cast<PDEVICE_OBJECT>(&fake_pdo_), &desc, &maps);
    ASSERT_NE(adapter_, nullptr);
    area_ = static_cast<uint8_t*>(adapter_->DmaOperations->AllocateCommonBuffer(adapter_, kAreaBytes, &area_bus_, FALSE));
    ASSERT_NE(area_, nullptr);
    KeInitializeSpinLock(&ext_->write_back_lock);
    ext_->write_back_area = area_;
    ext_->write_back_bus = (uint32_t)area_bus_.u.LowPart;
    write_reg(ext_.get(), kRegWriteBackArea, ext_->write_back_bus + 1);
    EXPECT_EQ(read_register(ext_.get(), kRegWriteBackArea), ext_->write_back_bus + 1) << "the card answers";
    card_->Registers().ClearLog();
  }

  void Close() {
    iosdk::SdkLogger::SetSink(nullptr, nullptr);
    delete fpga_;
    fpga_ = nullptr;
    model_ = nullptr;
    cg_ = nullptr;
    delete locks_;
    locks_ = nullptr;
    delete device_;
    device_ = nullptr;
    if (area_) adapter_->DmaOperations->FreeCommonBuffer(adapter_, kAreaBytes, area_bus_, area_, FALSE);
    area_ = nullptr;
    if (adapter_) adapter_->DmaOperations->PutDmaAdapter(adapter_);
    adapter_ = nullptr;
    if (ext_ && ext_->register_mapping) MmUnmapIoSpace(ext_->register_mapping, ext_->register_length);
    ext_.reset();
    card_.reset();
  }

  uint32_t Peek(uint32_t offset) { return card_->Registers().Peek(offset); }
  void Poke(uint32_t offset, uint32_t value) { card_->Registers().Poke(offset, value); }
  size_t Writes(uint32_t offset) { return card_->Registers().CountWrites(offset); }
  size_t Reads(uint32_t offset) { return card_->Registers().CountReads(offset); }
  // The writes the card's registers took, in order; the read requests of write-back reads left out.
  std::vector<cardsim::RegisterAccess> RegisterWrites() {
    std::vector<cardsim::RegisterAccess> writes;
    for (const auto& a : card_->Registers().Log())
      if (a.write && !(a.offset & kReadRequest)) writes.push_back(a);
    return writes;
  }
  cardsim::XilinxFpgaModel& Model() { return *card_->Xilinx(); }
  static size_t Logged(const std::string& text) {
    size_t n = 0;
    for (auto& l : LoggedLines()) n += l.find(text) != std::string::npos;
    return n;
  }
  // Milliseconds of virtual time `f` took.
  template <typename F>
  static int64_t Ms(F f) {
    const int64_t start = kernelsim::now();
    f();
    return (kernelsim::now() - start) / 10000;
  }

  static constexpr ULONG kAreaBytes = 4096;
  std::unique_ptr<cardsim::Card> card_;
  std::unique_ptr<SideDeviceExtension> ext_;
  SideDeviceExtension* ext_ptr_ = nullptr;
  int fake_pdo_ = 0;
  PDMA_ADAPTER adapter_ = nullptr;
  uint8_t* area_ = nullptr;
  PHYSICAL_ADDRESS area_bus_{};
  iosdk::CXilinxCardDevice* device_ = nullptr;
  iosdk::CCardLockSet* locks_ = nullptr;
  iosdk::CXilinxFpga* fpga_ = nullptr;
  iosdk::CXilinxModelFpga* model_ = nullptr;  // the model's map, when opened for a model
  iosdk::CXilinxCgFpga* cg_ = nullptr;        // the CG models' map, when opened for one
  std::vector<cardsim::XilinxFpgaModel::BoardInput> inputs_;  // the board inputs of the cards opened
  bool row_inputs_ = false;  // set: the cards opened keep their row's own board inputs instead
};

}  // namespace xilinxtest
