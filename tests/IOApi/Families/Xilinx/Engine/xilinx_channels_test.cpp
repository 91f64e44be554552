// The Xilinx I/O channel objects on the simulated 0x6000 card: frames and audio blocks from the
// card's capture rings (a 1080p60 source on the input unless a case says otherwise) and into its
// playback rings, moved by the copying transfer double.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxAudioChannels.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxVideoChannels.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Xilinx/xilinx_transfer_double.h"
#include "tests/support/signal_check.h"

namespace xilinxiotest {
namespace {

using iosdk::CXilinxAudioCaptureChannel;
using iosdk::CXilinxAudioPlaybackChannel;
using iosdk::CXilinxVideoCaptureChannel;
using iosdk::CXilinxVideoPlaybackChannel;
using iosdk::XilinxFrameGeometry;

// These numbers are the card's mode numbers, as handed to SetMode and SetVideoMode. In
// SetVideoMode the second argument picks the side: 0 is the input, 1 the output.
constexpr uint32_t kNtsc = 0;
constexpr uint32_t kPal = 1;
constexpr uint32_t k1080p60 = 44;
constexpr uint32_t k2048p24 = 45;
constexpr uint32_t kFrameBytes = 1920 * 1080 * 2;
// Distance between neighbouring video buffers in card memory. A 1080p frame of 4,147,200 bytes
// fills only part of one, so buffer 2 starts at 10,368,000 whatever the frame size.
constexpr uint32_t kVideoStride = 5184000;
// The playback ring follows the eight capture buffers: 8 * 5,184,000 = 41,472,000.
constexpr uint32_t kPlaybackBase = 41472000;

// Ring operations the test can steer, over the real ones.
class SteeredBoard : public iosdk::XilinxIoCardBoardSupport {
 public:
  using XilinxIoCardBoardSupport::XilinxIoCardBoardSupport;
  // Polls are counted in both settings. With flag_on_poll at 10, polls 1 to 9 answer 0 and the
  // tenth answers 1; with 0 the card's own flag decides.
  uint32_t GetVideoCaptureBufferFlag(uint32_t channel) override {
    ++flag_polls;
    if (flag_on_poll == 0) return XilinxIoCardBoardSupport::GetVideoCaptureBufferFlag(channel);
    return flag_polls >= flag_on_poll ? 1 : 0;
  }
  // The real read runs first and its result is kept, so a forced number replaces just the value
  // and still looks like a successful read. Buffer 0 cannot be forced, because 0 means "not
  // forced".
  uint32_t GetVideoCaptureBufferReadNo(uint32_t* number, uint32_t channel) override {
    ++read_number_reads;
    const uint32_t r = XilinxIoCardBoardSupport::GetVideoCaptureBufferReadNo(number, channel);
    if (forced_read_number) *number = forced_read_number;
    return r;
  }
  uint32_t AdvanceVideoCaptureBuffer(uint32_t channel) override {
    ++advances;
    return XilinxIoCardBoardSupport::AdvanceVideoCaptureBuffer(channel);
  }
  uint32_t flag_on_poll = 0;  // 0: the card's flag
  uint32_t flag_polls = 0;
  uint32_t forced_read_number = 0;  // 0: the card's
  uint32_t read_number_reads = 0;
  uint32_t advances = 0;
};

class ChannelsTest : public XilinxIoBoardTest {
 protected:
  // Swaps the plain transfer device for the copying one and puts the steered board on top. The
  // ASSERTs in here end this helper, not the test that called it.
  void OpenChannels(uint32_t sourceMode = k1080p60) {
    Open(0x60200);
    // The FPGA object is built on the device, so it goes first, and both are rebuilt before the
    // board is constructed on them.
    delete fpga_;
    delete device_;
    copying_ = new CopyingXilinxDevice(&card_->Memory());
    device_ = copying_;
    device_->SetHardwareContext(&ext_ptr_, nullptr);
    fpga_ = new iosdk::CXilinxIoFpga(device_, locks_);
    steered_ = new SteeredBoard(0, device_, fpga_, locks_, nullptr, nullptr, nullptr);
    board_ = steered_;
    uint32_t v = 0;
    board_->GetFpgaVersion(&v);
    // The source must run in its mode and be connected before the board's input is set to the same
    // mode.
    ASSERT_TRUE(Model().Rings().SetMode(0, sourceMode));
    Model().Rings().SetInput(0, true);
    ASSERT_EQ(board_->SetVideoMode(sourceMode, 0), 1u);
  }
  // Capture on and `frames` frame periods of the source passed.
  void Capture(CXilinxVideoCaptureChannel& channel, uint32_t frames) {
    ASSERT_EQ(channel.Start(), 1u);
    // Stops 1000 clock units past the start of period `frames`, so that the frames before it are
    // complete: Capture(channel, 2) leaves two to read.
    kernelsim::advance(Model().Rings().Source(0).PeriodStart(frames) + 1000);
  }
  uint32_t CaptureReadNo() { return card_->Registers().Peek(0x5008) >> 8 & 7; }
  // Goes through the FPGA object rather than peeking at the model. Bits 8 to 10 of this word are
  // the ring's read number.
  uint32_t CaptureStatus() {
    uint32_t s = 0;
    fpga_->ReadRegister(0x5008, &s);
    return s;
  }

  SteeredBoard* steered_ = nullptr;
};

TEST_F(ChannelsTest, ACaptureReadGivesTheFrameAndItsStampThenAdvances) {
  OpenChannels();
  CXilinxVideoCaptureChannel channel(board_);
  Capture(channel, 2);
  std::vector<uint8_t> frame(kFrameBytes, 0);
  uint64_t stamp = 0;
  for (uint32_t n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    // The stamp lies in two register banks, high words from 0x502C and low words from 0x500C, one
    // pair per buffer. For n = 1 that is 0x5030 and 0x5010. The joined value is multiplied by 100.
    // It is taken before the read so that the expectation does not depend on the channel.
    const uint64_t expected = (uint64_t(Peek(0x502C + 4 * n)) << 32 | Peek(0x500C + 4 * n)) * 100;
    ASSERT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 1u);
    EXPECT_EQ(stamp, expected);
    EXPECT_NE(stamp, 0u);
    EXPECT_EQ(copying_->last_to_host.address, n * kVideoStride);
    EXPECT_EQ(copying_->last_to_host.length, kFrameBytes);
    // The source numbers its frames from 1 while the ring counts buffers from 0, so buffer 0 holds
    // frame 1.
    EXPECT_EQ(signalcheck::frame_number(signalcheck::yuy2(frame.data(), 1920, 1080)), int64_t(n + 1));
    EXPECT_EQ(CaptureStatus() >> 8 & 7, n + 1);
  }
  // Nothing left: no request, no transfer.
  EXPECT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 0u);
  EXPECT_EQ(copying_->to_host, 2u);
  // Starts at a value that is not expected back, which proves GetStatus wrote it. A drained
  // capture ring reports 1.
  uint32_t status = 9;
  EXPECT_EQ(channel.GetStatus(&status), 1u);
  EXPECT_EQ(status, 1u);
}

TEST_F(ChannelsTest, TheReadyFlagIsPolledTenTimes) {
  OpenChannels();
  CXilinxVideoCaptureChannel channel(board_);
  Capture(channel, 2);
  std::vector<uint8_t> frame(kFrameBytes, 0);
  uint64_t stamp = 0;
  // Both sides of the limit: a flag that comes up on the tenth poll still gives a frame, one that
  // would come up on the eleventh is given up after ten polls.
  steered_->flag_on_poll = 10;
  EXPECT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 1u);
  EXPECT_EQ(steered_->flag_polls, 10u);
  steered_->flag_polls = 0;
  steered_->flag_on_poll = 11;
  EXPECT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 0u);
  EXPECT_EQ(steered_->flag_polls, 10u);
  EXPECT_EQ(steered_->read_number_reads, 1u);  // only the read that found its flag
  EXPECT_EQ(steered_->advances, 1u);
}

TEST_F(ChannelsTest, AnOutOfRangeReadNumberFailsWithoutAdvancingAndAFailedTransferAdvances) {
  OpenChannels();
  CXilinxVideoCaptureChannel channel(board_);
  Capture(channel, 3);
  std::vector<uint8_t> frame(kFrameBytes, 0);
  uint64_t stamp = 0;
  // The ring has buffers 0 to 7, so 8 is the first number out of range. It must be caught before
  // an address is formed from it: no transfer, and the ring stays where it was.
  steered_->forced_read_number = 8;
  EXPECT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 0u);
  EXPECT_EQ(steered_->advances, 0u);
  EXPECT_EQ(CaptureStatus() >> 8 & 7, 0u);
  EXPECT_EQ(copying_->to_host, 0u);
  steered_->forced_read_number = 0;
  // The double fails the transfer with this ordinal, counted from 1, and counts the failed one
  // too. The frame is given up and the ring moves on, so the next read gets the next buffer.
  copying_->fail_to_host = 1;
  EXPECT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 0u);
  EXPECT_EQ(copying_->to_host, 1u);
  EXPECT_EQ(steered_->advances, 1u);
  EXPECT_EQ(CaptureStatus() >> 8 & 7, 1u);
}

TEST_F(ChannelsTest, ConvertingTypesWithoutTheirBuffersOrTooLargeMoveNothingAndAdvance) {
  struct Case {
    uint32_t mode;
    uint32_t type;
    bool buffers;  // SetFrameType allocates them (kernel substitutes' working form)
  };
  // The first two cases have a fitting size but no conversion buffers; the last two have the
  // buffers but a 2048-pixel mode that is too large for them.
  for (const Case& c : {Case{k1080p60, 2, false}, Case{k1080p60, 0, false}, Case{k2048p24, 2, true},
                        Case{k2048p24, 0, true}}) {
    SCOPED_TRACE(c.mode * 10 + c.type);
    // Has to be set before SetFrameType, which is where the channel allocates its buffers.
    iosdk::shimsim::enable(c.buffers);
    OpenChannels();
    // Overwrites the board's idea of the input after OpenChannels set it. The source itself keeps
    // running at 1080p60, so frames still arrive in the ring.
    board_->m_uiInputMode = c.mode;
    CXilinxVideoCaptureChannel channel(board_);
    channel.SetFrameType(c.type);
    EXPECT_EQ(channel.m_pConvertBuffer1 != nullptr, c.buffers);
    Capture(channel, 1);
    std::vector<uint8_t> frame(2048 * 1080 * 4, 0);
    uint64_t stamp = 0;
    EXPECT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 0u);
    EXPECT_EQ(copying_->to_host, 0u);
    EXPECT_EQ(steered_->advances, 1u);
    // steered_ points at this same object, so its counters have to be checked before this line.
    // The next pass opens a new card.
    delete board_;
    board_ = nullptr;
    Close();
  }
  iosdk::shimsim::enable(true);
}

TEST_F(ChannelsTest, PalFramesComeOverAt800PixelsAndLeaveAt720) {
  OpenChannels(kPal);
  CXilinxVideoCaptureChannel channel(board_);
  Capture(channel, 1);
  std::vector<uint8_t> frame(800 * 576 * 2, 0);
  uint64_t stamp = 0;
  ASSERT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 1u);
  // 800 * 576 * 2: the whole wide frame is transferred, and the narrowing to 720 pixels happens
  // afterwards in host memory.
  EXPECT_EQ(copying_->last_to_host.length, 921600u);
  // The 576 lines now lie at 1,440 bytes: the picture reads back at 720 x 576.
  EXPECT_EQ(signalcheck::frame_number(signalcheck::yuy2(frame.data(), 720, 576)), 1);
  // The byte comparison with the reference picture also catches errors that leave the frame number
  // readable.
  const std::vector<uint8_t> reference = signalcheck::reference(kPal, 16, 1);
  EXPECT_EQ(0, std::memcmp(frame.data(), reference.data(), 720 * 576 * 2));
}

// A converted frame holds 4-byte pixels at an 800-pixel pitch: its lines move 720 of them.
TEST_F(ChannelsTest, ConvertedPalFramesAreCompactedInFourBytePixels) {
  OpenChannels(kPal);
  CXilinxVideoCaptureChannel channel(board_);
  channel.SetFrameType(2);
  ASSERT_NE(channel.m_pConvertBuffer1, nullptr);
  Capture(channel, 1);
  std::vector<uint8_t> frame(800 * 576 * 4);
  uint64_t stamp = 0;
  ASSERT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 1u);
  // The transfer is as long as without conversion, since the card still delivers 2-byte pixels;
  // they grow to 4 bytes on the host.
  EXPECT_EQ(copying_->last_to_host.length, 921600u);
  // The frame as converted at the 800-pixel pitch, before its lines close up to 720 pixels.
  std::vector<uint8_t> converted(800 * 576 * 4);
  iosdk::CImageConvert image;
  // Buffer 1 still holds the frame as it came from the card, so the expected picture can be made
  // from it by the same conversion.
  image.Yuv422ToBgra(channel.m_pConvertBuffer1, 800 * 2, converted.data(), 800 * 4, iosdk::CSize(800, 576), 255);
  for (uint32_t line : {1u, 2u, 575u})
    EXPECT_EQ(0, std::memcmp(frame.data() + line * 2880, converted.data() + line * 3200, 2880)) << line;
}

TEST_F(ChannelsTest, SdLineMovesOnlyForOneTo576Lines) {
  // Room for 577 lines of 4-byte pixels, so a missing range check would show up as changed bytes
  // and not as an overrun.
  std::vector<uint8_t> frame(800 * 577 * 4);
  // The pattern repeats after 256 bytes, and the shift of one line, 160 or 320 bytes, is no
  // multiple of that. A moved line therefore differs from what lay there before.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7);
  const std::vector<uint8_t> before = frame;
  for (uint32_t lines : {0u, 577u}) {
    XilinxFrameGeometry::CompactLines(frame.data(), lines, 800, 720, 2);
    std::vector<uint8_t> out(800 * 600 * 2, 0xEE);
    XilinxFrameGeometry::ExpandLines(frame.data(), out.data(), lines, 720, 800);
    EXPECT_EQ(frame, before);
    EXPECT_EQ(out, std::vector<uint8_t>(800 * 600 * 2, 0xEE));
  }
  // Converted frames hold 4-byte pixels: 720 of them move a line.
  XilinxFrameGeometry::CompactLines(frame.data(), 2, 800, 720, 4);
  EXPECT_EQ(0, std::memcmp(frame.data() + 720 * 4, before.data() + 800 * 4, 720 * 4));
  EXPECT_EQ(0, std::memcmp(frame.data(), before.data(), 720 * 4));
}

// ---- playback --------------------------------------------------------------------------------------

TEST_F(ChannelsTest, AnNtscWriteGoesAt800PixelsToTheNextPlaybackBufferWithItsTime) {
  OpenChannels();
  ASSERT_EQ(board_->SetVideoMode(kNtsc, 1), 1u);
  CXilinxVideoPlaybackChannel channel(board_);
  ASSERT_NE(channel.m_pConvertBuffer3, nullptr);
  // Dirt where the black lines go.
  std::memset(channel.m_pConvertBuffer3 + 480 * 1600, 0x33, 8 * 1600);
  std::vector<uint8_t> frame(720 * 480 * 2);
  // Adding the line number keeps lines apart. With i alone the bytes would repeat every eight
  // lines, as 8 * 1440 is a multiple of 256, and a misplaced line could pass.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i / 1440 + i);
  fpga_->m_llTimeOrigin = 2000;
  for (uint32_t w = 0; w < 2; ++w) {
    SCOPED_TRACE(w);
    // The card gets the time without the origin, in units of 100. The first write gives
    // 123,456,700 / 100 = 1,234,567, the second 123,790,367 / 100 = 1,237,903 with the remainder
    // dropped. The channel keeps the full value.
    const uint64_t t = 123456700 + 2000 + w * 333667;
    ASSERT_EQ(channel.WriteOneVideoFrame(t, frame.data()), 1u);
    EXPECT_EQ(copying_->last_to_card.address, kPlaybackBase + w * kVideoStride);
    // 480 lines of 1600 bytes. The eight black lines behind them are set in the buffer but are not
    // part of this transfer.
    EXPECT_EQ(copying_->last_to_card.length, 768000u);
    EXPECT_EQ(channel.m_rtLastFrameTimeStamp, t);
    EXPECT_EQ(Peek(0x300C), uint32_t((t - 2000) / 100));
    EXPECT_EQ(Peek(0x3010), 0u);
    for (uint32_t line : {0u, 1u, 479u}) {
      std::vector<uint8_t> got(1440);
      card_->Memory().Read(kPlaybackBase + w * kVideoStride + line * 1600, got.data(), 1440);
      EXPECT_EQ(0, std::memcmp(got.data(), frame.data() + line * 1440, 1440)) << line;
    }
    uint32_t write_no = 0;
    board_->GetVideoPlaybackBufferWriteNo(&write_no, 0);
    EXPECT_EQ(write_no, w + 1);
  }
  const uint32_t* tail = reinterpret_cast<const uint32_t*>(channel.m_pConvertBuffer3 + 480 * 1600);
  // Eight lines of 1600 bytes are 3200 words. ASSERT stops at the first wrong one instead of
  // reporting thousands.
  for (uint32_t i = 0; i < 8 * 400; ++i) ASSERT_EQ(tail[i], 0x80108010u) << i;
  // The 80 pixels beyond each line keep the buffer's black.
  EXPECT_EQ(*reinterpret_cast<const uint32_t*>(channel.m_pConvertBuffer3 + 1440), 0x80108010u);
}

TEST_F(ChannelsTest, PlaybackWritesFailWithoutRoomOrTransferAndKeepTheirStamp) {
  OpenChannels();
  ASSERT_EQ(board_->SetVideoMode(k1080p60, 1), 1u);
  CXilinxVideoPlaybackChannel channel(board_);
  std::vector<uint8_t> frame(kFrameBytes, 0x10);
  copying_->fail_to_card = 1;
  EXPECT_EQ(channel.WriteOneVideoFrame(5000, frame.data()), 0u);
  // The stamp is stored before the transfer's outcome is known, whereas the write number moves
  // only after success, so the same buffer is used again.
  EXPECT_EQ(channel.m_rtLastFrameTimeStamp, 5000u);
  uint32_t write_no = 9;
  board_->GetVideoPlaybackBufferWriteNo(&write_no, 0);
  EXPECT_EQ(write_no, 0u);
  // Eight writes fill the ring, and its status then becomes 2.
  for (uint32_t i = 0; i < 8; ++i) ASSERT_EQ(channel.WriteOneVideoFrame(6000 + i, frame.data()), 1u);
  uint32_t status = 9;
  channel.GetStatus(&status);
  EXPECT_EQ(status, 2u);
  EXPECT_EQ(channel.WriteOneVideoFrame(7000, frame.data()), 0u);
  // One failed and eight good transfers. The write into the full ring is refused before a transfer
  // and before its stamp 7000 is stored.
  EXPECT_EQ(copying_->to_card, 9u);
  EXPECT_EQ(channel.m_rtLastFrameTimeStamp, 6007u);
  // A flushed (empty) ring is never reported as such.
  channel.Flush();
  channel.GetStatus(&status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(channel.IsEmpty(), 1u);
}

TEST_F(ChannelsTest, PlaybackRingsTakeOneBufferPerFramePeriodWhileEnabled) {
  OpenChannels();
  ASSERT_EQ(board_->SetVideoMode(k1080p60, 1), 1u);
  CXilinxVideoPlaybackChannel channel(board_);
  std::vector<uint8_t> frame(kFrameBytes, 0x10);
  for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(channel.WriteOneVideoFrame(i, frame.data()), 1u);
  uint32_t count = 0;
  board_->GetVideoPlaybackBufferfullNumber(&count, 0);
  EXPECT_EQ(count, 4u);
  // Until here nothing leaves the ring. Three periods with the output on take three of the four
  // buffers.
  board_->SetOutputChannelEnable(0, 1);
  kernelsim::advance(Model().Rings().Source(0).PeriodStart(3) + 1000);
  board_->GetVideoPlaybackBufferfullNumber(&count, 0);
  EXPECT_EQ(count, 1u);
}

// ---- audio -----------------------------------------------------------------------------------------

TEST_F(ChannelsTest, AudioBlocksCarryTheSourcesToneAndClearTheCallersBlockFirst) {
  OpenChannels();
  CXilinxAudioCaptureChannel channel(board_);
  ASSERT_EQ(channel.Start(), 1u);
  // A block of 1920 samples takes 400,000 clock units; the extra 1000 puts the clock safely past
  // the end of the second one.
  kernelsim::advance(2 * 400000 + 1000);
  std::vector<uint8_t> block(30720, 0xAB);
  uint64_t stamp = 0;
  for (uint32_t n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(channel.ReadOneAudioFrame(&stamp, block.data(), 0), 1u);
    // Audio capture lies behind the sixteen video buffers, 16 * 5,184,000 = 82,944,000, in blocks
    // of 1920 * 16 = 30,720 bytes.
    EXPECT_EQ(copying_->last_to_host.address, 82944000u + n * 30720);
    EXPECT_EQ(channel.m_uiLastBlock, n);
    EXPECT_EQ(stamp, (uint64_t(Peek(0x402C + 4 * n)) << 32 | Peek(0x400C + 4 * n)) * 100);
    for (uint32_t i : {0u, 1u, 1919u}) {
      const uint8_t* f = block.data() + i * 16;
      // Samples are big-endian, the first channel at byte 0 and the second at byte 4 of each
      // 16-byte group. The sample index runs on across blocks: block 1 begins with sample 1920.
      EXPECT_EQ(int16_t(f[0] << 8 | f[1]), cardsim::SignalSource::AudioSample(0, n * 1920 + i)) << i;
      EXPECT_EQ(int16_t(f[4] << 8 | f[5]), cardsim::SignalSource::AudioSample(1, n * 1920 + i)) << i;
    }
    EXPECT_EQ(block[2], 0u);  // unused bytes of a frame: cleared
  }
  // A failed transfer still advances; the caller's block is cleared anyway.
  kernelsim::advance(400000);
  std::fill(block.begin(), block.end(), 0xAB);
  // Makes the very next transfer fail, whatever number came before.
  copying_->fail_to_host = copying_->to_host + 1;
  EXPECT_EQ(channel.ReadOneAudioFrame(&stamp, block.data(), 0), 0u);
  EXPECT_EQ(block, std::vector<uint8_t>(30720, 0));
  EXPECT_EQ(channel.m_uiLastBlock, 2u);
  EXPECT_EQ(channel.Stop(), 1u);
  EXPECT_EQ(channel.IsEmpty(), 1u);
}

TEST_F(ChannelsTest, AudioWritesGoOnAfterAnEmptyRingAndAdvanceOnSuccess) {
  OpenChannels();
  CXilinxAudioPlaybackChannel channel(board_);
  // Messages from opening the card must not count towards the totals below.
  iosdk::shimsim::clear_debug_strings();
  std::vector<uint8_t> block(30720, 0x5A);
  ASSERT_EQ(channel.WriteOneAudioFrame(300 * 100, block.data(), 0), 1u);
  EXPECT_EQ(iosdk::shimsim::count_debug_strings_starting_with(" \n AudioPlaybackBufferEmpty!!!! "), 1u);
  // The playback blocks follow eight capture blocks: 82,944,000 + 8 * 30,720.
  EXPECT_EQ(copying_->last_to_card.address, 83189760u);
  EXPECT_EQ(Peek(0x200C), 300u);
  uint8_t got = 0;
  // The last byte of the block has arrived, so the full length was transferred.
  card_->Memory().Read(83189760u + 30719, &got, 1);
  EXPECT_EQ(got, 0x5A);
  ASSERT_EQ(channel.WriteOneAudioFrame(400 * 100, block.data(), 0), 1u);
  EXPECT_EQ(copying_->last_to_card.address, 83189760u + 30720);
  // Still one message: the second write found the first block in the ring.
  EXPECT_EQ(iosdk::shimsim::count_debug_strings_starting_with(" \n AudioPlaybackBufferEmpty!!!! "), 1u);
  copying_->fail_to_card = 3;
  EXPECT_EQ(channel.WriteOneAudioFrame(500 * 100, block.data(), 0), 0u);
  uint32_t write_no = 0;
  board_->GetAudioPlaybackBufferWriteNo(&write_no, 0);
  EXPECT_EQ(write_no, 2u);
}

TEST_F(ChannelsTest, StopDrainsTheCaptureRingWithAtMostElevenAdvances) {
  OpenChannels();
  CXilinxVideoCaptureChannel channel(board_);
  Capture(channel, 5);
  EXPECT_EQ(channel.IsEmpty(), 0u);
  ASSERT_EQ(channel.Stop(), 1u);
  // One advance for each captured frame that was left unread.
  EXPECT_EQ(steered_->advances, 5u);
  EXPECT_EQ(channel.IsEmpty(), 1u);
}

// Inside the driver the substitutes are inert: no aligned buffers and no timer that runs. The
// converting and SD paths then move nothing and crash nothing.
TEST_F(ChannelsTest, InertSubstitutesMoveNothing) {
  // Comes before the card is opened so that the board and both channels are built with the
  // substitutes switched off.
  iosdk::shimsim::enable(false);
  OpenChannels(kPal);
  ASSERT_EQ(board_->CardDeviceInitial(), 1u);
  EXPECT_EQ(board_->m_uiTimerId, iosdk::kPseudoTimerId);
  HANDLE event = nullptr;
  EXPECT_EQ(board_->GetFieldEventObject(&event), 1u);
  ASSERT_EQ(board_->SetVideoMode(kNtsc, 1), 1u);
  uint32_t counter = 9;
  board_->GetFpgaStatusWord(&counter);
  EXPECT_EQ(counter, 0u);

  CXilinxVideoCaptureChannel capture(board_);
  CXilinxVideoPlaybackChannel playback(board_);
  EXPECT_EQ(playback.m_pConvertBuffer1, nullptr);
  EXPECT_EQ(playback.m_pConvertBuffer3, nullptr);
  capture.SetFrameType(2);
  EXPECT_EQ(capture.m_pConvertBuffer1, nullptr);
  Capture(capture, 2);
  std::vector<uint8_t> frame(800 * 576 * 4, 0x77);
  uint64_t stamp = 0;
  EXPECT_EQ(capture.ReadOneVideoFrame(&stamp, frame.data()), 0u);
  EXPECT_EQ(playback.WriteOneVideoFrame(1000, frame.data()), 0u);  // SD without buffer 3
  playback.SetFrameType(0);
  ASSERT_EQ(board_->SetVideoMode(k1080p60, 1), 1u);
  EXPECT_EQ(playback.WriteOneVideoFrame(2000, frame.data()), 0u);  // no conversion buffers
  EXPECT_EQ(copying_->to_host + copying_->to_card, 0u);
  // The capture read that failed for want of a buffer still gave up its frame. Checked before
  // Stop, whose draining would add to the count.
  EXPECT_EQ(steered_->advances, 1u);
  EXPECT_EQ(board_->CardDeviceUninitial(), 1u);
  EXPECT_EQ(capture.Stop(), 1u);
}

}  // namespace
}  // namespace xilinxiotest
