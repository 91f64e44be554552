// Fixtures of the flash-programmer tests. SdkMode picks the SDK's substitutes: Inert as the driver
// links them (no text, no window), Functional with a text sink that keeps what fprintf and
// OutputDebugStringW print and the SDK logger's lines, and lines bound to the simulated flash.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "CardSim/Chips/SpiNorFlash.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Core/SdkLogger.h"
#include "tests/support/kernel_fixture.h"

enum class SdkMode { Inert, Functional };

inline const char* SdkModeName(const ::testing::TestParamInfo<SdkMode>& info) {
  return info.param == SdkMode::Inert ? "Inert" : "Functional";
}

class FlashSeamTest : public KernelTest, public ::testing::WithParamInterface<SdkMode> {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    texts_.clear();
    if (Functional()) {
      iosdk::SetShimTextSink([](void* self, const char*, const char* text) {
        static_cast<FlashSeamTest*>(self)->texts_.push_back(text);
      }, this);
      iosdk::SdkLogger::SetSink([](void* self, const char* line) {
        static_cast<FlashSeamTest*>(self)->texts_.push_back(line);
      }, this);
    }
  }
  void TearDown() override {
    iosdk::SetShimTextSink(nullptr, nullptr);
    iosdk::SdkLogger::SetSink(nullptr, nullptr);
    KernelTest::TearDown();
  }
  bool Functional() const { return GetParam() == SdkMode::Functional; }
  bool Printed(const std::string& text) const {
    for (const auto& t : texts_)
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> texts_;
};

// A programmer pass meeting a flash word that never completes, as one case of a table.
template <class Programmer>
struct FailedPassCase {
  const char* name;
  bool(cardsim::SpiNorFlash::Faults::*fault);
  uint32_t (Programmer::*pass)();
  uint64_t writes;  // word writes the pass tries
};

// Runs each case on `image` at 0x20000 with its fault set: the pass answers 0, tries its word
// writes (counted by `writes()`) and closes the device once more (counted by `closes()`); `after`
// checks what else the programmer shows.
template <class Programmer, class Flash, class Writes, class Closes, class After>
void ExpectFailedPassesClose(Programmer& prog, Flash& flash, std::vector<uint8_t>& image,
                             std::initializer_list<FailedPassCase<Programmer>> cases, Writes writes,
                             Closes closes, After after) {
  for (const FailedPassCase<Programmer>& c : cases) {
    SCOPED_TRACE(c.name);
    cardsim::SpiNorFlash::Faults faults;
    faults.*c.fault = true;
    flash.SetFaults(faults);
    prog.LoadImageFromBuffer(image.data(), static_cast<uint32_t>(image.size()));
    prog.SetStartOffset(0x20000);
    const int closes_before = closes();
    const uint64_t writes_before = writes();
    EXPECT_EQ((prog.*c.pass)(), 0u);
    EXPECT_EQ(writes() - writes_before, c.writes);
    after(prog);
    EXPECT_EQ(closes(), closes_before + 1);
  }
}
