// A root FPGA register map over the simulated PCI-bridge FPGA, reached either through the
// device-I/O object's BAR path (space 3 routed to the model) or through a register window.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CardSim/Fpga/PlxFpgaModel.h"
#include "IOApi/Fpga/CFpgaBase.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/kernel_fixture.h"

namespace fpgatest {

// Device-I/O double: BAR space 3 reaches the FPGA model; other spaces reach nothing.
class BarRoutedDevice : public iosdk::CCardDeviceBase {
 public:
  explicit BarRoutedDevice(cardsim::RegisterBehaviour* bar3) : bar3_(bar3) {}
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
  uint32_t other_spaces_ = 0;

 private:
  cardsim::RegisterBehaviour* bar3_;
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
    locks_ = new iosdk::CCardLockSet(3);
    fpga_ = new iosdk::CFpgaBase(&device_, locks_);
    MapWindow();
  }
  void TearDown() override {
    UnmapWindow();
    delete fpga_;
    delete locks_;
    KernelTest::TearDown();
  }

  void MapWindow();
  void UnmapWindow();

  // Virtual time since `start`, in microseconds.
  static int64_t MicrosecondsSince(int64_t start) { return (kernelsim::now() - start) / 10; }

  cardsim::PlxFpgaModel model_{[] { return kernelsim::now(); }};
  BarRoutedDevice device_{&model_};
  iosdk::CCardLockSet* locks_ = nullptr;
  iosdk::CFpgaBase* fpga_ = nullptr;
};

inline void FpgaTest::MapWindow() {}
inline void FpgaTest::UnmapWindow() {}

#define FPGA_PATHS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Paths, Suite, ::testing::Values(fpgatest::Path::Bar), fpgatest::PathName)

}  // namespace fpgatest
