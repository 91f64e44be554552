// The root map's waits on the card, on the virtual clock: acknowledged flushes, the indirect
// port and the I2C line latch, each with an answer after a delay and with no answer at all.
#include <gtest/gtest.h>

#include "tests/IOApi/Bus/fpga_fixture.h"

namespace {

using fpgatest::FpgaTest;
using fpgatest::Reads;
using fpgatest::WrittenValues;
using Values = std::vector<uint32_t>;
using Model = cardsim::PlxFpgaModel;

class FpgaWaits : public FpgaTest {};

// `control` is the register carrying the request at `bit`; `queue` is the state word in which the
// card answers with bit 29.
struct FlushCase {
  const char* name;
  bool video;
  uint32_t channel;
  uint32_t control;
  uint32_t bit;
  uint32_t queue;
};

const FlushCase kFlushes[] = {
    {"video channel 0", true, 0, 0x90, 6, 0x98},
    {"video channel 1", true, 1, 0x200, 3, 0x250},
    {"audio channel 0", false, 0, 0x90, 10, 0xC4},
    {"audio channel 1", false, 1, 0x300, 10, 0x358},
};

uint32_t Flush(iosdk::CFpgaBase& fpga, const FlushCase& c) {
  return c.video ? fpga.FlushVideoPlaybackBuffer(c.channel) : fpga.FlushAudioPlaybackBuffer(c.channel);
}

TEST_P(FpgaWaits, FlushAcknowledgedAfterFiveMillisecondsReturnsThen) {
  for (const FlushCase& c : kFlushes) {
    SCOPED_TRACE(c.name);
    // The clock counts in 100 ns units, so 50000 is 5 ms.
    model_->SetAckDelay(c.queue, 50000);
    model_->ClearLog();
    int64_t start = kernelsim::now();
    EXPECT_EQ(Flush(*fpga_, c), 1u);
    int64_t us = MicrosecondsSince(start);
    // The upper limit leaves less than 1 ms between the acknowledge and the return, which shows
    // that the wait ends on the answer and not at its bound.
    EXPECT_GE(us, 5000);
    EXPECT_LT(us, 6000);
    // The request bit is cleared, raised, and cleared again after the wait. The other bits of the
    // register are 0 here, so the whole words can be compared.
    EXPECT_EQ(WrittenValues(model_->LogOf(c.control)), (Values{0, 1u << c.bit, 0}));
    EXPECT_EQ(model_->Read(c.queue) >> 29 & 1u, 0u) << "the acknowledge drops with the request";
  }
}

TEST_P(FpgaWaits, FlushNeverAcknowledgedFailsAtItsBoundAndDropsTheRequest) {
  for (const FlushCase& c : kFlushes) {
    SCOPED_TRACE(c.name);
    model_->SetAckDelay(c.queue, Model::kNever);
    model_->ClearLog();
    int64_t start = kernelsim::now();
    EXPECT_EQ(Flush(*fpga_, c), 0u);
    int64_t us = MicrosecondsSince(start);
    // The window allows 1 ms below and 2 ms above the nominal timeout, since the wait is not exact
    // to the microsecond.
    EXPECT_GE(us, (iosdk::CFpgaBase::kFlushAckTimeoutMs - 1) * 1000);
    EXPECT_LT(us, (iosdk::CFpgaBase::kFlushAckTimeoutMs + 2) * 1000);
    // The request is withdrawn after a timeout as well, so a failed flush does not leave its bit
    // standing in the control register.
    EXPECT_EQ(WrittenValues(model_->LogOf(c.control)), (Values{0, 1u << c.bit, 0}));
  }
}

TEST_P(FpgaWaits, FlushWithoutHardwareCountsAsAcknowledged) {
  fpga_->m_uiNoHardware = 1;
  int64_t start = kernelsim::now();
  EXPECT_EQ(fpga_->FlushVideoPlaybackBuffer(0), 1u);
  EXPECT_EQ(fpga_->FlushAudioPlaybackBuffer(1), 1u);
  // The clock has not moved at all, so neither flush slept or polled for time.
  EXPECT_EQ(kernelsim::now(), start);
}

TEST_P(FpgaWaits, IndirectPortRoundTrip) {
  uint32_t value = 0x1AB;
  EXPECT_EQ(fpga_->WriteIndirectRegister(0x42, &value), 1u);
  // The port stores one byte: of 0x1AB the low eight bits, 0xAB, arrive.
  EXPECT_EQ(model_->IndirectMemory()[0x42], 0xABu);
  model_->IndirectMemory()[0x17] = 0xC5;
  // With all bits set beforehand, a result of exactly 0xC5 shows that the read replaces the whole
  // word and leaves no old upper bits.
  value = 0xFFFFFFFF;
  EXPECT_EQ(fpga_->ReadIndirectRegister(0x17, &value), 1u);
  EXPECT_EQ(value, 0xC5u);
}

TEST_P(FpgaWaits, IndirectPortAnswersAfterItsDelayOrFailsAtItsBound) {
  model_->SetIndirectDelay(2000);  // 200 us
  uint32_t value = 0;
  int64_t start = kernelsim::now();
  EXPECT_EQ(fpga_->ReadIndirectRegister(3, &value), 1u);
  EXPECT_EQ(MicrosecondsSince(start), 200) << "the looks wait for the answer and for nothing else";

  model_->SetIndirectDelay(Model::kNever);
  // Reading and writing share the same bound, so both directions are put through the unanswered
  // case.
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "read");
    model_->ClearLog();
    value = 0x12;
    EXPECT_EQ(write ? fpga_->WriteIndirectRegister(3, &value) : fpga_->ReadIndirectRegister(3, &value), 0u);
    // The bound counts re-reads, so one first look at 0x0C comes on top of it.
    EXPECT_EQ(Reads(model_->LogOf(0x0C)), iosdk::CFpgaBase::kIndirectWaitReads + 1);
  }
}

TEST_P(FpgaWaits, IndirectPortWithoutHardwareSucceedsWithZero) {
  fpga_->m_uiNoHardware = 1;
  // A port that does not answer would make a real wait fail, so success here means the card was
  // not waited for.
  model_->SetIndirectDelay(Model::kNever);
  uint32_t value = 0x55;
  EXPECT_EQ(fpga_->ReadIndirectRegister(3, &value), 1u);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(fpga_->WriteIndirectRegister(3, &value), 1u);
}

class FpgaLineLatch : public FpgaTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because the next line already uses the model.
    FpgaTest::SetUp();
    // Switches the model from the byte engine to the line latch, in which software drives clock
    // and data one level at a time.
    model_->SetIicMaster(Model::IicMaster::LineLatch);
  }
};

TEST_P(FpgaLineLatch, LinesFollowTheLatchedBits) {
  // Each line call also latches, so the simulated line shows the new level as soon as the call
  // returns.
  EXPECT_EQ(fpga_->SetIicClock(0), 1u);
  EXPECT_FALSE(model_->SclLine());
  EXPECT_EQ(fpga_->SetIicData(0), 1u);
  EXPECT_FALSE(model_->SdaLine());
  EXPECT_EQ(fpga_->SetIicClock(1), 1u);
  EXPECT_TRUE(model_->SclLine());
  EXPECT_EQ(fpga_->SetIicData(1), 1u);
  EXPECT_TRUE(model_->SdaLine());
  // Leaves data latched low, so the sampling below has a line to release.
  EXPECT_EQ(fpga_->SetIicData(0), 1u);

  // Sampling releases the line first and leaves it released.
  uint32_t level = 7;
  EXPECT_EQ(fpga_->GetIicData(&level), 1u);
  EXPECT_EQ(level, 1u);
  EXPECT_TRUE(model_->SdaLine());
  // Plays a device pulling the line down. The host has released it, yet the sample is 0, because
  // on an open-drain bus any one participant can hold the line low.
  model_->HoldSdaLow(true);
  EXPECT_EQ(fpga_->GetIicData(&level), 1u);
  EXPECT_EQ(level, 0u);
  model_->HoldSdaLow(false);
  EXPECT_EQ(fpga_->GetIicData(&level), 1u);
  EXPECT_EQ(level, 1u);
}

TEST_P(FpgaLineLatch, LatchAnswersAfterItsDelayOrFailsAtItsBound) {
  model_->SetLatchDelay(2000);  // 200 us
  int64_t start = kernelsim::now();
  EXPECT_EQ(fpga_->SetIicClock(0), 1u);
  EXPECT_EQ(MicrosecondsSince(start), 200) << "the looks wait for the answer and for nothing else";

  // From here the latch gets no answer, and every operation built on it has to report failure.
  model_->SetLatchDelay(Model::kNever);
  model_->ClearLog();
  EXPECT_EQ(fpga_->LatchIicLines(), 0u);
  // One read for the strobe, then the bounded looks.
  EXPECT_EQ(Reads(model_->LogOf(0x60)), 1 + iosdk::CFpgaBase::kLatchWaitReads);
  EXPECT_EQ(fpga_->SetIicClock(1), 0u) << "a line operation reports its latch";
  EXPECT_EQ(fpga_->SetIicData(1), 0u);
  uint32_t level = 0;
  // Sampling has to release the line first, which needs a latch, so it fails like the two line
  // writes.
  EXPECT_EQ(fpga_->GetIicData(&level), 0u);
}

TEST_P(FpgaLineLatch, WithoutHardwareTheLatchReturnsAtOnce) {
  fpga_->m_uiNoHardware = 1;
  model_->SetLatchDelay(Model::kNever);
  // Neither 0 nor 1, so the zero expected below must have been stored by the call.
  uint32_t level = 9;
  EXPECT_EQ(fpga_->GetIicData(&level), 1u);
  EXPECT_EQ(level, 0u);
  EXPECT_EQ(fpga_->SetIicClock(0), 1u);
  EXPECT_TRUE(model_->Log().empty());
}

FPGA_PATHS(FpgaWaits);
FPGA_PATHS(FpgaLineLatch);

}  // namespace
