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
  explicit BarRoutedDevice(cardsim::RegisterBehaviour* bar3) : m_bar3(bar3) {}
  uint32_t ReadBarRegister(uint32_t space, uint32_t offset, uint32_t* value) override {
    if (space == 3) {
      *value = m_bar3->Read(offset);
    } else {
      m_otherSpaces++;
    }
    return 1;
  }
  uint32_t WriteBarRegister(uint32_t space, uint32_t offset, uint32_t value) override {
    if (space == 3) {
      m_bar3->Write(offset, value);
    } else {
      m_otherSpaces++;
    }
    return 1;
  }
  uint32_t m_otherSpaces = 0;

 private:
  cardsim::RegisterBehaviour* m_bar3;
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
    m_locks = new iosdk::CCardLockSet(3);
    m_fpga = new iosdk::CFpgaBase(&m_device, m_locks);
    MapWindow();
  }
  void TearDown() override {
    UnmapWindow();
    delete m_fpga;
    delete m_locks;
    KernelTest::TearDown();
  }

  void MapWindow();
  void UnmapWindow();

  // Virtual time since `start`, in microseconds.
  static int64_t MicrosecondsSince(int64_t start) { return (kernelsim::now() - start) / 10; }

  cardsim::PlxFpgaModel m_model{[] { return kernelsim::now(); }};
  BarRoutedDevice m_device{&m_model};
  iosdk::CCardLockSet* m_locks = nullptr;
  iosdk::CFpgaBase* m_fpga = nullptr;
};

inline void FpgaTest::MapWindow() {}
inline void FpgaTest::UnmapWindow() {}

#define FPGA_PATHS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Paths, Suite, ::testing::Values(fpgatest::Path::Bar), fpgatest::PathName)

}  // namespace fpgatest
