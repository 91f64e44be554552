// A7 AIO board support: the ring forwarders on the simulated FPGA's rings, the output enable and
// its status word, the card time and the interrupt event.
#include <gtest/gtest.h>

#include "IOApi/Families/A7/CA7AioBoardSupport.h"
#include "tests/IOApi/Families/A7/a7_board_fixture.h"

namespace {

// Runs CA7AioBoardSupport against the simulated FPGA and checks that its calls reach the right
// ring, register or member. The fixture opens the simulated card and builds the object over the
// device, FPGA and lock objects of the base fixture. Ring tests need a set-up ring, an input
// signal and a started channel before the clock is advanced, since frames arrive as simulated time
// passes. Other tests set members directly to choose a branch.
constexpr int64_t kPeriod = 400000;  // the model's default frame period, 100-ns units

class A7AioBoardTest : public a7bstest::A7BoardTest {
 protected:
  void SetUp() override {
    A7BoardTest::SetUp();
    Open();
    aio_ = new iosdk::CA7AioBoardSupport(0, device_, fpga_, locks_, nullptr, nullptr, 1, 1, nullptr);
    uint32_t v = 0;
    aio_->GetFpgaVersion(&v);
  }
  void TearDown() override {
    // Goes before the base teardown, because the object was built on pointers held by the base
    // fixture.
    delete aio_;
    aio_ = nullptr;
    A7BoardTest::TearDown();
  }
  iosdk::CA7AioBoardSupport* aio_ = nullptr;
};

TEST_F(A7AioBoardTest, ForwardersReadTheModelsRing) {
  SetUpCaptureRing(0);
  Model().SetInput(0, true);
  aio_->StartCaptureChannel(0);
  EXPECT_EQ(aio_->IsVideoCaptureBufferEmpty(0), 1u);
  kernelsim::advance(3 * kPeriod);
  // Read straight after the advance, so that it matches the moment the third frame arrived.
  const int64_t card = card_->CardTime();
  EXPECT_EQ(aio_->IsVideoCaptureBufferEmpty(0), 0u);
  EXPECT_EQ(aio_->IsVideoCaptureBufferFull(0), 0u);
  uint32_t r = 9, w = 9;
  aio_->GetVideoCaptureBufferReadNo(&r, 0);
  aio_->GetVideoCaptureBufferWriteNo(&w, 0);
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(w, 3u);
  uint64_t stamp = 0;
  // Three frames fill slots 0 to 2, so slot 2 is the newest. Its stamp is the card time cut to a
  // multiple of 100: 1234567 would become 1234500.
  ASSERT_EQ(aio_->GetVideoCaptureFrameTimeStamp(2, &stamp, 0), 1u);
  EXPECT_EQ(stamp, uint64_t(card / 100 * 100));
  EXPECT_EQ(aio_->AdvanceVideoCaptureBuffer(0), 1u);
  aio_->GetVideoCaptureBufferReadNo(&r, 0);
  EXPECT_EQ(r, 1u);
  // The reader stays at slot 1 while ten more frames arrive, which is enough to fill the ring.
  kernelsim::advance(10 * kPeriod);
  EXPECT_EQ(aio_->IsVideoCaptureBufferFull(0), 1u);
}

TEST_F(A7AioBoardTest, EnablingAnOutputForgetsTheStatusWord) {
  aio_->m_ulFpgaStatusWord = 0x55;
  aio_->SetOutputChannelEnable(0, 0);
  EXPECT_EQ(aio_->m_ulFpgaStatusWord, 0x55u);
  // Passing 1 clears the cached word and sets the enabled flag, while passing 0 above left the
  // word as it was.
  aio_->SetOutputChannelEnable(0, 1);
  EXPECT_EQ(aio_->m_ulFpgaStatusWord, 0u);
  EXPECT_EQ(aio_->m_bOutputChannelEnabled, 1u);
}

TEST_F(A7AioBoardTest, CardTimeIsSixtyFourBitInSimulationAndAbsentOnHardware) {
  uint64_t time = 7;
  // Without the simulation flag the call answers 0 and leaves the caller's variable alone.
  EXPECT_EQ(aio_->GetCardTime(&time), 0u);
  EXPECT_EQ(time, 7u);
  locks_->m_uiNoHardware = 1;
  // 13 hours are 46800000 ms, and times 100 that is 4680000000, above the 32-bit limit of
  // 4294967295. The int64_t cast keeps the product itself from overflowing int.
  kernelsim::advance(int64_t(13) * 3600 * 1000 * 10000);  // past 2^32 / 100 ms
  ASSERT_EQ(aio_->GetCardTime(&time), 1u);
  EXPECT_EQ(time, uint64_t(iosdk::timeGetTime()) * 100);
  EXPECT_GT(time, uint64_t(0xFFFFFFFFu));
}

TEST_F(A7AioBoardTest, TheCreatedEventIsTheFieldEvent) {
  HANDLE created = nullptr, field = nullptr;
  ASSERT_EQ(aio_->CreateInterruptEvent(&created), 1u);
  ASSERT_EQ(aio_->GetFieldInterruptEvent(&field, nullptr), 1u);
  EXPECT_EQ(created, field);
  EXPECT_NE(created, nullptr);
  iosdk::CloseHandle(created);
  aio_->CardDeviceUninitial();
  EXPECT_EQ(aio_->m_hInterruptEvent, nullptr);
}

}  // namespace

namespace {

// The request flag is bit 6 of the channel's control word: 0x5000 for video channel 0 and 0x4200
// for audio channel 1. The two reserved queries answer 1 but leave their argument unchanged.
TEST_F(A7AioBoardTest, RequestFlagAndStatusWordForwarders) {
  SetUpCaptureRing(0);
  EXPECT_EQ(aio_->EnableVideoCaptureRing(0), 1u);
  EXPECT_EQ(Peek(0x5000) & (1u << 6), 1u << 6);
  EXPECT_EQ(aio_->ClearVideoCaptureBit6(0), 1u);
  EXPECT_EQ(Peek(0x5000) & (1u << 6), 0u);
  EXPECT_EQ(aio_->EnableAudioCaptureRing(1), 1u);
  EXPECT_EQ(Peek(0x4200) & (1u << 6), 1u << 6);
  uint32_t word = 0;
  ASSERT_EQ(aio_->GetVideoPlaybackStatusWord(&word, 0), 1u);
  EXPECT_EQ(word, 1u << 30);  // empty
  ASSERT_EQ(aio_->GetAudioPlaybackStatusWord(&word, 1), 1u);
  EXPECT_EQ(word, 1u << 30);
  uint32_t untouched = 0x55;
  EXPECT_EQ(aio_->GetVideoCaptureReserved(&untouched, 0), 1u);
  EXPECT_EQ(aio_->ReservedFpgaQuery(&untouched), 1u);
  EXPECT_EQ(untouched, 0x55u);
}

TEST_F(A7AioBoardTest, MemoryTestOfTheBaseNeedsAWindow) {
  iosdk::CA7BoardSupport base(0, device_, fpga_, locks_, nullptr, nullptr, 1, 1, nullptr);
  EXPECT_EQ(base.TestSdram(), 0u);
}

}  // namespace
