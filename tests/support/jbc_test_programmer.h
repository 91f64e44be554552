// A programmer whose clocks are logged (tms, tdi, read) and, with a chain attached, driven into
// the chain; delays are logged instead of slept unless asked for. With clock_100ns_ set each clock
// takes that long on the kernel's clock (moved on every 100 ms of clocks), as on a slower chain.
#pragma once

#include <cstdint>
#include <vector>

#include "CardSim/Jtag/JtagChain.h"
#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"
#include "Platform/Kernel/kernel_sim.h"

struct JtagClock {
  uint32_t tms;
  uint32_t tdi;
  uint32_t read;
};

class TestProgrammer : public iosdk::CJbcProgrammer {
 public:
  explicit TestProgrammer(cardsim::JtagChain* chain = nullptr) : chain_(chain) {}

  uint32_t JtagIo(uint32_t tms, uint32_t tdi, uint32_t readTdo) override {
    if (logging_) clocks_.push_back(JtagClock{tms, tdi, readTdo});
    count_++;
    if (clock_100ns_ && (owed_ += clock_100ns_) >= 1000000) {
      kernelsim::advance(owed_);
      owed_ = 0;
    }
    if (!chain_) return 0;
    bool tdo = chain_->clock(tms != 0, tdi != 0);
    return readTdo && tdo ? 1 : 0;
  }
  void DelayMicroseconds(int32_t microseconds) override {
    delays_.push_back(microseconds);
    if (sleep_) iosdk::CJbcProgrammer::DelayMicroseconds(microseconds);
  }

  std::vector<uint32_t> tms() const {
    std::vector<uint32_t> v;
    for (const JtagClock& c : clocks_) v.push_back(c.tms);
    return v;
  }
  void clear() { clocks_.clear(); }

  std::vector<JtagClock> clocks_;
  std::vector<int32_t> delays_;
  uint64_t count_ = 0;
  bool logging_ = true;
  bool sleep_ = false;
  int64_t clock_100ns_ = 0;

 private:
  int64_t owed_ = 0;
  cardsim::JtagChain* chain_;
};

// Runs `program` (kept alive by the caller) and collects the outcome.
struct RunResult {
  int32_t status;
  uint32_t errorAddress;
  int32_t exitCode;
  int32_t formatVersion;
};

inline RunResult run_program(iosdk::CJbcProgrammer& p, const std::vector<uint8_t>& program, const char* action = nullptr,
                             const char* const* initList = nullptr) {
  RunResult r{0, 0xDEADBEEF, 0x7777, 0};
  p.SetJbcProgram(program.data(), static_cast<int32_t>(program.size()));
  p.SetJbcAction(action);
  p.SetJbcInitList(initList);
  r.status = p.ExecuteJbc(1, &r.errorAddress, &r.exitCode, &r.formatVersion);
  return r;
}

#include "tests/support/kernel_fixture.h"

// A programmer created on the fresh kernel and deleted before the leak check.
class JbcTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    prog = new TestProgrammer(chain_for_test());
  }
  void TearDown() override {
    delete prog;
    KernelTest::TearDown();
  }
  virtual cardsim::JtagChain* chain_for_test() { return nullptr; }
  TestProgrammer* prog = nullptr;
};
