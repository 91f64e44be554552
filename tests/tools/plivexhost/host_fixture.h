// Fixture of the host program's tests: the program run in this process with what it printed kept,
// and a fresh directory for the files a test reads or writes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/kernel_fixture.h"
#include "tools/plivexhost/host.h"

namespace plivexhost {

class HostTest : public KernelTest {
 protected:
  void TearDown() override {
    if (!back_.empty()) std::filesystem::current_path(back_);
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
    KernelTest::TearDown();
  }
  // A fresh directory `dir_` below the test's temporary directory, removed at the end; with
  // `enter` the working directory until then.
  void make_dir(const std::string& stem, bool enter) {
    std::string pattern = ::testing::TempDir() + stem + "_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
    if (!enter) return;
    back_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  int run_host(const std::vector<std::string>& args, DriverEntryFn entry) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int rc = host_main(args, entry);
    stdout_ = ::testing::internal::GetCapturedStdout();
    stderr_ = ::testing::internal::GetCapturedStderr();
    return rc;
  }
  bool shows(const std::string& text) const { return stdout_.find(text) != std::string::npos; }

  std::string dir_;
  std::filesystem::path back_;
  std::string stdout_, stderr_;
};

}  // namespace plivexhost
