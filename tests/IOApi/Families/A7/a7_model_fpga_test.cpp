// The A7 models' FPGA classes on a simulated A7 card: register self-test variants, the source-path
// operations and the start-up control.
#include <gtest/gtest.h>

#include <memory>

#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

// The fixture owns one model object at a time. Make overwrites model_ without freeing it, so a
// test that needs a second object must delete the first, set model_ to null and call Close before
// it calls Make again.
class A7ModelFpgaTest : public a7test::A7FpgaTest {
 protected:
  // The model was built on device_ and locks_, so it is deleted before the base class tears down.
  // Deleting null is harmless, which covers a test that has already freed its object.
  void TearDown() override {
    delete model_;
    model_ = nullptr;
    a7test::A7FpgaTest::TearDown();
  }
  template <class Fpga>
  Fpga* Make(const char* row = "grabix", uint32_t version = 0) {
    Open(row, version);
    auto* f = new Fpga(device_, locks_);
    uint32_t v = 0;
    f->GetFpgaVersion(&v);
    model_ = f;
    return f;
  }
  // Makes the `n`-th read (from 1) of `offset` return a value with bit 0 flipped.
  void FlipRead(uint32_t offset, size_t n) {
    // The handler is still called after FlipRead has returned, so the counter lives in a shared
    // pointer that the handler owns a share of.
    auto reads = std::make_shared<size_t>(0);
    card_->Registers().OnRead(offset, [reads, n](uint32_t, uint32_t stored) {
      // Just the value handed back is changed; the register itself keeps what was stored.
      return ++*reads == n ? stored ^ 1u : stored;
    });
  }
  iosdk::CA7Fpga* model_ = nullptr;
};

// A full run writes the test register 20000 times. The second half makes bit 8 read as 1 whatever
// was written, so the test must fail as soon as it reads back a pattern with that bit clear.
TEST_F(A7ModelFpgaTest, SingleChannelVariantPassesOnTheModelAndFailsOnAStuckBit) {
  auto* f = Make<iosdk::CGrabixHDMIFpga>();
  EXPECT_EQ(f->TestFpgaRegisters(), 1u);
  EXPECT_EQ(Writes(0x51FC), 20000u);
  card_->Registers().OnRead(0x51FC, [](uint32_t, uint32_t stored) { return stored | 0x100u; });
  EXPECT_EQ(f->TestFpgaRegisters(), 0u);
}

TEST_F(A7ModelFpgaTest, SavingVariantsRestoreOnlyAfterAllPasses) {
  for (bool quad : {false, true}) {
    SCOPED_TRACE(quad ? "C'" : "B");
    iosdk::CA7Fpga* f = quad ? static_cast<iosdk::CA7Fpga*>(Make<iosdk::CGrabixHdmiQuadFpga>())
                             : static_cast<iosdk::CA7Fpga*>(Make<iosdk::CGrabixHdmiM2Fpga>());
    const uint32_t channels = quad ? 4 : 2;
    // Each channel gets its own value, so a restore that mixes up the channels fails as well.
    for (uint32_t ch = 0; ch < channels; ch++) Poke(0x51FC + 0x200 * ch, 0x1000 + ch);
    EXPECT_EQ(f->TestFpgaRegisters(), 1u);
    for (uint32_t ch = 0; ch < channels; ch++) EXPECT_EQ(Peek(0x51FC + 0x200 * ch), 0x1000 + ch);
    // A failure in the last pass leaves the patterns.
    for (uint32_t ch = 0; ch < channels; ch++) Poke(0x51FC + 0x200 * ch, 0x1000 + ch);
    FlipRead(0x51FC, 1 + 2 * 10000);  // the save read, then two reads a pass: the last pass's second
    EXPECT_EQ(f->TestFpgaRegisters(), 0u);
    // The last pass has failed, so the saved value 0x1000 must not have been written back.
    EXPECT_NE(Peek(0x51FC), 0x1000u);
    delete model_;
    model_ = nullptr;
    Close();
  }
}

// Neither class saves the registers, so the patterns of the last pass can be read afterwards.
// Channel 3's register is 0x51FC + 3 * 0x200 = 0x57FC, channel 1's is 0x53FC.
TEST_F(A7ModelFpgaTest, FourChannelAndTwoChannelPatterns) {
  auto* c = Make<iosdk::CGrabixQuadSDIFpga>();
  EXPECT_EQ(c->TestFpgaRegisters(), 1u);
  // Without saving, the reverse pass's patterns stay: 3 - ch.
  EXPECT_EQ(Peek(0x51FC), 0xAA5555AAu);
  EXPECT_EQ(Peek(0x57FC), 0xAAAA5555u);
  delete model_;
  model_ = nullptr;
  Close();
  auto* d = Make<iosdk::CGrabixMiniIIFpga>();
  EXPECT_EQ(d->TestFpgaRegisters(), 1u);
  EXPECT_EQ(Peek(0x51FC), 0xAA5555AAu);
  EXPECT_EQ(Peek(0x53FC), 0x55AAAA55u);
}

// Version 0x70308 runs the test on the live capture control 0x5000 and leaves 0x51FC alone; from
// 0x70309 on it uses 0x51FC, with the usual 20000 writes.
TEST_F(A7ModelFpgaTest, VariantABelow70309TestsTheCaptureControlAndPutsItBack) {
  auto* f = Make<iosdk::CGrabixAIOFpga>("grabix", 0x70308);
  Poke(0x5000, 0x0001F001);
  EXPECT_EQ(f->TestFpgaRegisters(), 1u);
  EXPECT_EQ(Writes(0x51FC), 0u);
  EXPECT_EQ(Peek(0x5000), 0x0001F001u);
  delete model_;
  model_ = nullptr;
  Close();
  auto* g = Make<iosdk::CGrabixAIOFpga>("grabix", 0x70309);
  EXPECT_EQ(g->TestFpgaRegisters(), 1u);
  EXPECT_EQ(Writes(0x51FC), 20000u);
}

TEST_F(A7ModelFpgaTest, VariantAPutsTheCaptureControlBackWhenAPassFails) {
  // Failures in the first, a middle and the last pass.
  for (size_t read : {size_t{2}, size_t{1 + 2 * 5000}, size_t{1 + 2 * 10000}}) {
    SCOPED_TRACE(read);
    auto* f = Make<iosdk::CGrabixAIOFpga>("grabix", 0x70308);
    Poke(0x5000, 0x0001F001);
    FlipRead(0x5000, read);
    EXPECT_EQ(f->TestFpgaRegisters(), 0u);
    EXPECT_EQ(Peek(0x5000), 0x0001F001u);
    delete model_;
    model_ = nullptr;
    Close();
  }
}

// Path 0 sets both bits of a pair, paths 1 and 2 one bit each, and the rest of the register must
// survive. From 0x12345, path 1 gives 0x12745 in the video control and 0x1234D in the audio
// control.
TEST_F(A7ModelFpgaTest, SourcePathsSetTheirBitPairs) {
  auto* f = Make<iosdk::CGrabixAIOFpga>();
  const uint32_t video = f->m_FpgaAddressMap[iosdk::fpga_addr::kVideoCaptureControl];
  const uint32_t audio = f->m_FpgaAddressMap[iosdk::fpga_addr::kAudioCaptureControl];
  const struct {
    uint32_t path;
    uint32_t video_bits;  // bits 10-11
    uint32_t audio_bits;  // bits 3-4
  } cases[] = {{0, 3, 3}, {1, 1, 1}, {2, 2, 2}};
  for (const auto& c : cases) {
    Poke(video, 0x12345u & ~0xC00u);
    Poke(audio, 0x12345u & ~0x18u);
    f->SelectVideoInputPath(c.path);
    f->SelectAudioInputPath(c.path);
    EXPECT_EQ(Peek(video), (0x12345u & ~0xC00u) | (c.video_bits << 10)) << c.path;
    EXPECT_EQ(Peek(audio), (0x12345u & ~0x18u) | (c.audio_bits << 3)) << c.path;
  }
  // Path 3 is outside the range and must not cause even a write of the unchanged value.
  const size_t writes = Writes(video);
  f->SelectVideoInputPath(3);
  EXPECT_EQ(Writes(video), writes);

  Poke(0x504C, 1);
  EXPECT_EQ(f->GetInputLockStatus(), 1u);
  Poke(0x504C, 0);
  EXPECT_EQ(f->GetInputLockStatus(), 0u);
  Poke(0x6044, 0);
  EXPECT_EQ(f->IsInputStable(), 1u);
  // One non-zero reading among several is enough to make the input unstable. As the tenth read is
  // the one that differs, IsInputStable has to sample the register at least ten times.
  card_->Registers().OnRead(0x6044, [n = 0](uint32_t, uint32_t stored) mutable { return ++n == 10 ? 0x10u : stored; });
  EXPECT_EQ(f->IsInputStable(), 0u);
}

TEST_F(A7ModelFpgaTest, StartupControlWritesThroughTheDevice) {
  auto* f = Make<iosdk::CPlivexDevadeROFpga>();
  EXPECT_EQ(f->WriteStartupControl(), 1u);
  EXPECT_EQ(Peek(0x1034), 0x7000u);
}

}  // namespace
