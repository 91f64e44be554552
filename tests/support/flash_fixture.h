// Fixtures of the flash-programmer tests. SdkMode picks the SDK's substitutes: Inert as the driver
// links them (no text, no window), Functional with a text sink that keeps what fprintf and
// OutputDebugStringW print and the SDK logger's lines, and lines bound to the simulated flash.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
