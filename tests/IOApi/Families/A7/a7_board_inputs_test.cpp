// The board inputs of the simulated A7 boards, reached through the A7 register map: each input
// owns its source (its number in the picture, its own tone pair, its own first signal) and the
// capture rings fill from the one the select fields name, never from another.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CardSim/Chips/Adv7180.h"
#include "CardSim/Chips/Cs4265.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"
#include "tests/support/signal_check.h"

namespace a7test {
namespace {

constexpr uint32_t kFrameStride = 8u << 20;
constexpr uint32_t kAudioBase = 0x4000000;
constexpr uint32_t kAudioBlock = 30720;
constexpr int64_t kSecond = 10000000;

class A7InputSources : public A7FpgaTest {
 protected:
  // Every input of the row locked; the capture rings of channel 0 loaded and running.
  void OpenAll(const char* row, uint32_t version = 0) {
    Open(row, version);
    for (uint32_t n = 0; n < Model().Inputs().size(); n++) Model().SetInput(n, true);
    fpga_->SetVideoCaptureBufferAddresses(0, kFrameStride, 0);
    fpga_->SetVideoCaptureRingSize(8, 0);
    fpga_->LoadVideoCaptureRing(0);
    fpga_->SetAudioCaptureBufferAddresses(kAudioBase, kAudioBlock, 0);
    fpga_->SetAudioCaptureRingSize(8, 0);
    fpga_->LoadAudioCaptureRing(0);
  }
  void Start() {
    fpga_->StartVideoCapture(0);
    fpga_->StartAudioCapture(0);
  }
  void Stop() {
    fpga_->StopVideoCapture(0);
    fpga_->StopAudioCapture(0);
  }
  // Frames in the video ring; the rings are emptied by a stop and a reload.
  uint32_t Filled() {
    uint32_t n = 99;
    fpga_->CountFilledVideoCaptureBuffers(0, 8, &n);
    return n;
  }
  // The frame in buffer 0: its frame number and source number, read at width x height (16 bits).
  void FirstFrame(uint32_t width, uint32_t height, int64_t* frame, int64_t* number) {
    std::vector<uint8_t> f(size_t(width) * height * 2);
    ASSERT_TRUE(card_->Memory().Read(0, f.data(), f.size()));
    *frame = signalcheck::frame_number(signalcheck::yuy2(f.data(), width, height));
    *number = signalcheck::source_number(signalcheck::yuy2(f.data(), width, height));
  }
  // Audio block 0 is a block (the k-th of the ring's, k < 100) of source number `number`'s tone.
  bool FirstBlockIsToneOf(uint32_t number) {
    std::vector<uint8_t> b(kAudioBlock);
    if (!card_->Memory().Read(kAudioBase, b.data(), b.size())) return false;
    auto is_block = [&](uint64_t k) {
      for (uint32_t i = 0; i < 1920; i++) {
        const uint8_t* f = &b[i * 16];
        if (int16_t(f[0] << 8 | f[1]) != cardsim::SignalSource::AudioSample(number, 0, k * 1920 + i)) return false;
        if (int16_t(f[4] << 8 | f[5]) != cardsim::SignalSource::AudioSample(number, 1, k * 1920 + i)) return false;
      }
      return true;
    };
    for (uint64_t k = 0; k < 100; k++)
      if (is_block(k)) return true;
    return false;
  }
};

struct InputCase {
  const char* name;
  uint32_t video_code, audio_code;
  uint32_t source;  // the input's number on the board
  uint32_t width, height;  // its first signal
};

// Grabix AIO from revision 18: six inputs on channel 0, each selected by its input code.
TEST_F(A7InputSources, EachInputOfTheAioFillsTheRingsWithItsOwnSource) {
  const InputCase cases[] = {
      {"hdmi", 7, 4, 0, 1920, 1080},     {"vga", 6, 2, 1, 1280, 1024}, {"component", 3, 2, 2, 1280, 720},
      {"composite", 1, 2, 3, 720, 576}, {"s-video", 2, 2, 4, 720, 576}, {"sdi", 4, 3, 5, 1920, 1080},
  };
  OpenAll("grabixaio");
  int64_t last = 0;
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    fpga_->SelectChannelInput(0, c.video_code);
    fpga_->SelectAudioInput(0, c.audio_code);
    fpga_->LoadVideoCaptureRing(0);
    fpga_->LoadAudioCaptureRing(0);
    Start();
    kernelsim::advance(kSecond / 5);
    ASSERT_GT(Filled(), 0u);
    int64_t frame = -1, number = -1;
    FirstFrame(c.width, c.height, &frame, &number);
    EXPECT_GT(frame, last) << "a frame at the input's own size, the counter rising";
    last = frame;
    EXPECT_EQ(number, int64_t(c.source)) << "a frame of the selected input";
    EXPECT_TRUE(FirstBlockIsToneOf(c.source)) << "the selected input's tone";
    Stop();
  }
}

// An input code no input of the board carries fills nothing, and a selected input without signal
// fills nothing while the others keep theirs.
TEST_F(A7InputSources, NothingFillsWithoutTheSelectedInputsSignal) {
  OpenAll("grabixaio");
  fpga_->SelectChannelInput(0, 5);
  Start();
  kernelsim::advance(kSecond / 5);
  EXPECT_EQ(Filled(), 0u) << "no input on code 5";
  Stop();
  fpga_->LoadVideoCaptureRing(0);
  fpga_->SelectChannelInput(0, 6);  // VGA
  Model().SetInput(1, false);
  Start();
  kernelsim::advance(kSecond / 5);
  EXPECT_EQ(Filled(), 0u) << "the VGA input has no signal";
  uint32_t ready = 1;
  fpga_->IsVideoFrameReady(0, &ready);
  EXPECT_EQ(ready, 0u);
}

// Below FPGA 0x70300 the AIO selects by paths (route fields of 0x5004 and 0x4004): the receiver's
// path carries the HDMI input, the decoder's the composite or S-video input the ADV7180's input
// select names, the SDI path the SDI input; no path, no frames.
TEST_F(A7InputSources, TheOlderAioSelectsByPaths) {
  struct Case {
    const char* name;
    uint32_t path;  // bit 10 + 2 x bit 11 of 0x5004, bit 3 + 2 x bit 4 of 0x4004
    int64_t source;
    uint8_t input_select = 0;  // the ADV7180's register 0x00
    uint32_t width = 1920, height = 1080;
  } cases[] = {{"receiver", 3, 0},
               {"sdi", 2, 5},
               {"none", 0, -1},
               {"decoder on composite", 1, 3, 0x04, 720, 576},
               {"decoder on s-video", 1, 4, 0x06, 720, 576}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Close();
    Open("grabixaio", 0x702FF);
    for (uint32_t n = 0; n < Model().Inputs().size(); n++) Model().SetInput(n, true);
    card_->Chip<cardsim::Adv7180>()->Poke(0x00, c.input_select);
    card_->Registers().Poke(0x5004, (c.path & 1) << 10 | (c.path >> 1) << 11);
    card_->Registers().Poke(0x4004, (c.path & 1) << 3 | (c.path >> 1) << 4);
    fpga_->StartVideoCapture(0);
    fpga_->StartAudioCapture(0);
    kernelsim::advance(kSecond / 5);
    // Older rings lie where the driver reads them without a layout: frame n at n x 5,184,000.
    std::vector<uint8_t> f(size_t(c.width) * c.height * 2);
    ASSERT_TRUE(card_->Memory().Read(0, f.data(), f.size()));
    const int64_t number = signalcheck::source_number(signalcheck::yuy2(f.data(), c.width, c.height));
    const int64_t frame = signalcheck::frame_number(signalcheck::yuy2(f.data(), c.width, c.height));
    if (c.source < 0) {
      EXPECT_EQ(frame, 0) << "nothing drawn";
    } else {
      EXPECT_EQ(frame, 1);
      EXPECT_EQ(number, c.source);
    }
  }
}

// The Devade RO's composite, S-video and component inputs (line audio 2) pass the CS4265: silence
// while it is powered down, the selected input's tone once it is powered up.
TEST_F(A7InputSources, TheDevadeRoAnalogAudioPassesTheCodec) {
  OpenAll("devadero");
  cardsim::Cs4265& codec = *card_->Chip<cardsim::Cs4265>();
  const uint32_t sources[] = {2, 3, 4};
  for (bool powered : {false, true}) {
    codec.Poke(cardsim::Cs4265::kPower, powered ? 0x00 : 0x01);
    for (uint32_t code = 1; code <= 3; code++) {
      SCOPED_TRACE(std::to_string(code) + (powered ? " powered" : " powered down"));
      fpga_->SelectChannelInput(0, code);
      fpga_->SelectAudioInput(0, 2);
      ASSERT_TRUE(card_->Memory().Fill(kAudioBase, 0xEE, kAudioBlock));
      fpga_->LoadVideoCaptureRing(0);
      fpga_->LoadAudioCaptureRing(0);
      Start();
      kernelsim::advance(kSecond / 5);
      std::vector<uint8_t> b(kAudioBlock);
      ASSERT_TRUE(card_->Memory().Read(kAudioBase, b.data(), b.size()));
      const bool silent = std::all_of(b.begin(), b.begin() + 1920 * 16, [](uint8_t v) { return v == 0; });
      EXPECT_EQ(silent, !powered);
      EXPECT_EQ(FirstBlockIsToneOf(sources[code - 1]), powered);
      Stop();
    }
  }
}

// Chips and receiver blocks read their own input's source: the ADV7842 on the AIO measures the
// HDMI, VGA and component inputs, receiver block 0 the HDMI input, block 1 the SDI input.
TEST_F(A7InputSources, ReceiverBlocksReadTheirOwnInputs) {
  Open("grabixaio");
  cardsim::A7DecoderBlock& blocks = Model().Decoders();
  EXPECT_EQ(blocks.Source(0), &Model().Source(0));
  EXPECT_EQ(blocks.Source(1), &Model().Source(5));
  EXPECT_EQ(blocks.Source(2), nullptr);
  Model().SetInput(5, true);
  EXPECT_EQ(blocks.Status(0) & 1u, 0u) << "HDMI not connected";
  EXPECT_EQ(blocks.Status(1) & 1u, 1u) << "SDI connected";
  EXPECT_EQ(blocks.Status(1) >> 8 & 0xFF, 0u) << "1080 lines";
  EXPECT_EQ(Model().Mode(1).width, 1280u) << "VGA starts at 1280 x 1024";
  EXPECT_EQ(Model().Mode(2).mode, 15u) << "component starts at 720p60";
  EXPECT_EQ(Model().Mode(3).mode, 1u) << "composite starts at PAL";
}

}  // namespace
}  // namespace a7test
