// A root FPGA register map over the FPGA of a simulated PCI-bridge card (catalogue row 0x5000),
// reached either through the device-I/O object's BAR path (space 3 routed to the card's FPGA) or
// through the card's BAR 3 mapped as the register window.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "CardSim/Cards/Catalogue.h"
#include "CardSim/Families/Plx/PlxFpgaModel.h"
#include "IOApi/Bus/CFpgaBase.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/kernel_fixture.h"

namespace fpgatest {

// Device-I/O double: BAR space 3 reaches the FPGA model; other spaces reach nothing.
class BarRoutedDevice : public iosdk::CCardDeviceBase {
 public:
  BarRoutedDevice() = default;
  uint32_t ReadBarRegister(uint32_t space, uint32_t offset, uint32_t* value) override {
    if (space == 3) {
      *value = bar3_->Read(offset);
    } else {
      other_spaces_++;
    }
    return 1;
  }
  uint32_t WriteBarRegister(uint32_t space, uint32_t offset, uint32_t value) override {
    if (space == 3) {
      bar3_->Write(offset, value);
    } else {
      other_spaces_++;
    }
    return 1;
  }
  // BAR 3 is the bridge card's FPGA window.
  uint32_t GetBarLength(uint32_t bar, uint64_t* length) override {
    *length = bar == 3 ? bar3_length_ : 0;
    return *length != 0;
  }
  cardsim::RegisterBehaviour* bar3_ = nullptr;
  uint64_t bar3_length_ = 0x1000;
  uint32_t other_spaces_ = 0;
};

enum class Path { Bar, Window };

inline std::string PathName(const ::testing::TestParamInfo<Path>& info) {
  return info.param == Path::Bar ? "BarPath" : "MappedWindow";
}

using Access = cardsim::PlxFpgaModel::Access;

// Offsets and directions of a log, "w10" / "r94" style, for readable comparisons.
inline std::vector<std::string> Trace(const std::vector<Access>& log) {
  std::vector<std::string> out;
  char buf[32];
  for (const Access& a : log) {
    snprintf(buf, sizeof buf, "%c%X", a.write ? 'w' : 'r', a.offset);
    out.push_back(buf);
  }
  return out;
}

inline std::vector<uint32_t> WrittenValues(const std::vector<Access>& log) {
  std::vector<uint32_t> out;
  for (const Access& a : log)
    if (a.write) out.push_back(a.value);
  return out;
}

inline size_t Reads(const std::vector<Access>& log) {
  size_t n = 0;
  for (const Access& a : log) n += !a.write;
  return n;
}

class FpgaTest : public KernelTest, public ::testing::WithParamInterface<Path> {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    card_ = cardsim::BuildCard("0x5000");
    ASSERT_NE(card_, nullptr);
    model_ = card_->BridgeFpga();
    device_.bar3_ = model_;
    locks_ = new iosdk::CCardLockSet(3);
    fpga_ = new iosdk::CFpgaBase(&device_, locks_);
    MapWindow();
  }
  void TearDown() override {
    UnmapWindow();
    delete fpga_;
    delete locks_;
    card_.reset();
    KernelTest::TearDown();
  }

  void MapWindow();
  void UnmapWindow();

  // Virtual time since `start`, in microseconds.
  static int64_t MicrosecondsSince(int64_t start) { return (kernelsim::now() - start) / 10; }

  std::unique_ptr<cardsim::Card> card_;
  cardsim::PlxFpgaModel* model_ = nullptr;
  BarRoutedDevice device_;
  PVOID window_ = nullptr;
  iosdk::CCardLockSet* locks_ = nullptr;
  iosdk::CFpgaBase* fpga_ = nullptr;
};

// The window path maps the card's BAR 3 as the register window; the BAR path leaves it unmapped.
inline void FpgaTest::MapWindow() {
  if (GetParam() != Path::Window) return;
  const cardsim::CardConfig& config = card_->Config();
  PHYSICAL_ADDRESS bar3;
  bar3.QuadPart = (LONGLONG)config.bar_address[3];
  window_ = MmMapIoSpace(bar3, config.bar_length[3], MmNonCached);
  ASSERT_NE(window_, nullptr);
  fpga_->m_register_base = static_cast<volatile ULONG*>(window_);
}

inline void FpgaTest::UnmapWindow() {
  if (!window_) return;
  MmUnmapIoSpace(window_, card_->Config().bar_length[3]);
  window_ = nullptr;
}

#define FPGA_PATHS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Paths, Suite, ::testing::Values(fpgatest::Path::Bar, fpgatest::Path::Window), \
                           fpgatest::PathName)

}  // namespace fpgatest
