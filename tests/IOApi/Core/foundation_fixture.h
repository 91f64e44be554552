// Fixture of the SDK foundation tests: a fresh kernel, no shared mapping block left from an earlier
// test, and a log sink that collects every line handed to the SDK logger.
#pragma once

#include <string>
#include <vector>

#include "IOApi/Core/KernelShims.h"
#include "IOApi/Core/SdkLogger.h"
#include "tests/support/kernel_fixture.h"

class FoundationTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    iosdk::ResetSharedMappingState();
    iosdk::SdkLogger::SetSink(&FoundationTest::Collect, &log_lines_);
  }
  void TearDown() override {
    iosdk::SdkLogger::SetSink(nullptr, nullptr);
    KernelTest::TearDown();
    iosdk::ResetSharedMappingState();
  }

  bool logged(const std::string& line) const {
    for (auto& l : log_lines_)
      if (l == line) return true;
    return false;
  }

  std::vector<std::string> log_lines_;

 private:
  static void Collect(void* context, const char* line) {
    static_cast<std::vector<std::string>*>(context)->push_back(line);
  }
};
