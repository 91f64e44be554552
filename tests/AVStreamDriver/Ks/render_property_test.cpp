// The playback filters' property sets on the PlivexSDIII card model (0x7130): the playback
// channel's card configuration, direct playback control with frames handed over from user
// buffers, and the card time. Only with the playback switch.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/property_protocol.h"
#include "AVStreamDriver/Ks/render_device.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Runtime/pool_tags.h"
#include "tests/support/open_output.h"
#include "tests/support/sim_card.h"

namespace {

constexpr LONGLONG kPeriod = 400000;  // 1080i50
constexpr uint32_t kMode1080i50 = 31;
constexpr uint32_t kFrameBytes = 1920 * 1080 * 2;

PlaybackFrameDescriptor descriptor(const void* data, uint32_t length, LONGLONG time, LONG width = 1920,
                                   LONG height = 1080, LONGLONG avg = kPeriod) {
  PlaybackFrameDescriptor d;
  std::memset(&d, 0, sizeof d);
  d.address = reinterpret_cast<uintptr_t>(data);
  d.length = length;
  d.time = static_cast<uint64_t>(time);
  KS_VIDEOINFOHEADER h;
  std::memset(&h, 0, sizeof h);
  h.AvgTimePerFrame = avg;
  h.bmiHeader.biSize = sizeof h.bmiHeader;
  h.bmiHeader.biWidth = width;
  h.bmiHeader.biHeight = height;
  h.bmiHeader.biBitCount = 16;
  h.bmiHeader.biCompression = FOURCC_YUY2;
  h.bmiHeader.biSizeImage = uint32_t(width) * uint32_t(height) * 2;
  static_assert(sizeof h == sizeof d.format);
  std::memcpy(d.format, &h, sizeof h);
  return d;
}

class RenderPropertyTest : public simcard::StreamingTest {
 protected:
  void SetUp() override {
    if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
    simcard::StreamingTest::SetUp();
    cardsim::Card& card = make_card("sdiii", {}, false);
    card_ = &card;
    ASSERT_TRUE(card.A7()->SetMode(0, kMode1080i50));
    d_ = add_and_start(card);
    ASSERT_NE(d_, nullptr);
    t_ = tolvane(d_);
    f_ = &open_filter(d_, "VUZI2_VIDEO");
  }
  void TearDown() override {
    if (f_) {
      // The driver-wide value outlives the test's devices.
      uint32_t v = kRenderConfigValueInitial;
      f_->set_property(KSPROP_RENDER_CONFIG, KSPROPERTY_CARD_CONFIG_VALUE, &v, sizeof v);
    }
    for (const void* r : user_) kernelsim::unregister_user_range(r);
    simcard::StreamingTest::TearDown();
  }
  // A user buffer the probes accept.
  std::vector<uint8_t>& user_buffer(size_t bytes) {
    buffers_.emplace_back(bytes);
    kernelsim::register_user_range(buffers_.back().data(), bytes, false);
    user_.push_back(buffers_.back().data());
    return buffers_.back();
  }
  ConfigCommand get(uint32_t id, NTSTATUS expect = STATUS_SUCCESS, ConfigCommand rec = {}) {
    ULONG returned = 0;
    EXPECT_EQ(f_->get_property(KSPROP_RENDER_CONFIG, id, &rec, sizeof rec, &returned), expect) << id;
    if (expect == STATUS_SUCCESS) EXPECT_EQ(returned, kConfigCommandSize) << id;
    return rec;
  }
  NTSTATUS command(uint32_t word, uint32_t v) {
    ConfigCommand c = {{word, v}};
    return f_->set_property(KSPROP_RENDER_CONFIG, KSPROPERTY_CARD_CONFIG_COMMAND, &c, sizeof c);
  }
  NTSTATUS ext_set(uint32_t id, const PlaybackFrameDescriptor& d) {
    return f_->set_property(KSPROPSETID_EXT_CONFIG, id, &d, sizeof d);
  }
  // Started playback first shows the open's black frame; the log is left without it.
  void play_out_open_frame() {
    kernelsim::advance(10 * kPeriod);
    EXPECT_EQ(simcard::after_open(card_->Rings()->TakeOutputLog(t_->playback_hw_channel(), true), true).size(), 0u);
  }
  uint32_t playback_mode() {
    uint32_t mode = 0;
    t_->io_api->Io_GetVideoMode(&mode, t_->get_playback_channel());
    return mode;
  }

  cardsim::Card* card_ = nullptr;
  PKSDEVICE d_ = nullptr;
  CTolvaneAPI* t_ = nullptr;
  ksgraph::Filter* f_ = nullptr;
  std::list<std::vector<uint8_t>> buffers_;
  std::vector<const void*> user_;
};

// ---------------------------------------------------------------- playback card configuration
TEST_F(RenderPropertyTest, TheValueIsTheSetsOwn) {
  uint32_t v = 0;
  ULONG returned = 0;
  ASSERT_EQ(f_->get_property(KSPROP_RENDER_CONFIG, KSPROPERTY_CARD_CONFIG_VALUE, &v, sizeof v, &returned),
            STATUS_SUCCESS);
  EXPECT_EQ(v, kRenderConfigValueInitial);
  EXPECT_EQ(returned, 4u);
  v = 7;
  ASSERT_EQ(f_->set_property(KSPROP_RENDER_CONFIG, KSPROPERTY_CARD_CONFIG_VALUE, &v, sizeof v), STATUS_SUCCESS);
  ksgraph::Filter& audio = open_filter(d_, "VUZI2_AUDIO");
  v = 0;
  ASSERT_EQ(audio.get_property(KSPROP_RENDER_CONFIG, KSPROPERTY_CARD_CONFIG_VALUE, &v, sizeof v), STATUS_SUCCESS);
  EXPECT_EQ(v, 7u) << "one value for both playback filters";
  // The capture filters' value is another.
  ksgraph::Filter& capture = open_filter(d_, "VUZI_VIDEO");
  ASSERT_EQ(capture.get_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_VALUE, &v, sizeof v), STATUS_SUCCESS);
  EXPECT_EQ(v, 100u);
}

// The answers of the GET ids: the playback channel's mode, the card's identity, the record
// unchanged for ids 1 and 13, a short buffer refused.
TEST_F(RenderPropertyTest, GetAnswers) {
  ASSERT_EQ(command(KSPROPERTY_CARD_CONFIG_SET_VIDEO_MODE, 30), STATUS_SUCCESS);
  EXPECT_EQ(playback_mode(), 30u);
  EXPECT_EQ(t_->playback_video_mode, 30u);
  struct Case {
    uint32_t id;
    uint32_t word1;
  };
  const Case cases[] = {
      {KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE, 30},
      {KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE, 0x7130},
      {KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION, kCardConfigDriverVersion},
  };
  for (const Case& c : cases) EXPECT_EQ(get(c.id, STATUS_SUCCESS, {{0, 0xDEAD}}).words[1], c.word1) << c.id;
  const ConfigCommand sent = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  const ConfigCommand back = get(KSPROPERTY_CARD_CONFIG_COMMAND, STATUS_SUCCESS, sent);
  EXPECT_EQ(std::memcmp(&back, &sent, sizeof sent), 0);
  // Id 13 is not among the set's fifteen items: the KS layer refuses it.
  get(KSPROPERTY_CARD_CONFIG_GET_AUTO_MODE, STATUS_NOT_FOUND);
  uint32_t small[8] = {};
  EXPECT_EQ(f_->get_property(KSPROP_RENDER_CONFIG, KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE, small, sizeof small),
            STATUS_BUFFER_TOO_SMALL);
}

// Chip-register requests take the capture sets' safe form: a refused selector is refused, and
// GET answers the caller's own last request only.
TEST_F(RenderPropertyTest, ChipRegisterRequestsAreCheckedAndAnsweredToTheirSender) {
  ConfigCommand bad = {{KSPROPERTY_CARD_CONFIG_CHIP_REGISTER, 99, 0x1000, 1, 0, 0}};  // no such selector
  EXPECT_EQ(f_->set_property(KSPROP_RENDER_CONFIG, KSPROPERTY_CARD_CONFIG_COMMAND, &bad, sizeof bad),
            STATUS_INVALID_PARAMETER);
  ConfigCommand read = {{KSPROPERTY_CARD_CONFIG_CHIP_REGISTER, 160, 0x1000, 0, 0, 0}};
  ASSERT_EQ(f_->set_property(KSPROP_RENDER_CONFIG, KSPROPERTY_CARD_CONFIG_COMMAND, &read, sizeof read),
            STATUS_SUCCESS);
  const ConfigCommand own = get(KSPROPERTY_CARD_CONFIG_CHIP_REGISTER);
  EXPECT_EQ(own.words[1], 160u);
  EXPECT_EQ(own.words[2], 0x1000u);
  ksgraph::Filter& other = open_filter(d_, "VUZI2_AUDIO");
  ConfigCommand theirs = {};
  ASSERT_EQ(other.get_property(KSPROP_RENDER_CONFIG, KSPROPERTY_CARD_CONFIG_CHIP_REGISTER, &theirs, sizeof theirs),
            STATUS_SUCCESS);
  EXPECT_EQ(theirs.words[1], 0u) << "another client's request stays hidden";
}

// ---------------------------------------------------------------- direct playback control
TEST_F(RenderPropertyTest, StartsSetTheModeAndTheTiming) {
  std::vector<uint8_t>& unused = user_buffer(16);
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_START_VIDEO, descriptor(unused.data(), 0, 0)), STATUS_SUCCESS);
  EXPECT_EQ(t_->playback_video_mode, kMode1080i50);
  EXPECT_EQ(playback_mode(), kMode1080i50);
  EXPECT_EQ(t_->playback_video_lead, 800000);
  EXPECT_EQ(t_->playback_video_window, 2000000);
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_START_AUDIO, descriptor(unused.data(), 0, 0)), STATUS_SUCCESS);
  EXPECT_EQ(t_->playback_audio_lead, 1400000);
  EXPECT_EQ(t_->playback_audio_window, 2000000);
}

TEST_F(RenderPropertyTest, StoredRecordsAndTheCardTime) {
  // The timing block comes back as stored.
  const uint8_t timing[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(f_->set_property(KSPROPSETID_EXT_CONFIG, KSPROPERTY_EXT_CONFIG_TIMING, timing, sizeof timing),
            STATUS_SUCCESS);
  uint8_t back[16] = {};
  ASSERT_EQ(f_->get_property(KSPROPSETID_EXT_CONFIG, KSPROPERTY_EXT_CONFIG_TIMING, back, sizeof back), STATUS_SUCCESS);
  EXPECT_EQ(std::memcmp(back, timing, sizeof timing), 0);
  EXPECT_EQ(f_->set_property(KSPROPSETID_EXT_CONFIG, KSPROPERTY_EXT_CONFIG_TIMING, timing, 15),
            STATUS_BUFFER_TOO_SMALL);

  // GET 500 answers the stored descriptor with the card type at offset 116.
  std::vector<uint8_t>& frame = user_buffer(kFrameBytes);
  PlaybackFrameDescriptor d = descriptor(frame.data(), kFrameBytes, 0);
  d.card_type = 0x55;
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_VIDEO_FRAME, d), STATUS_SUCCESS);
  PlaybackFrameDescriptor answer{};
  ASSERT_EQ(f_->get_property(KSPROPSETID_EXT_CONFIG, KSPROPERTY_EXT_CONFIG_VIDEO_FRAME, &answer, sizeof answer),
            STATUS_SUCCESS);
  EXPECT_EQ(answer.card_type, 0x7130u);
  answer.card_type = d.card_type;
  EXPECT_EQ(std::memcmp(&answer, &d, sizeof d), 0);
  EXPECT_EQ(f_->set_property(KSPROPSETID_EXT_CONFIG, KSPROPERTY_EXT_CONFIG_AUDIO_FRAME, &d, 135),
            STATUS_BUFFER_TOO_SMALL);

  // GET 504: the card's playback time, then the system time, which rises.
  uint64_t first[2] = {}, second[2] = {};
  ASSERT_EQ(f_->get_property(KSPROPSETID_EXT_CONFIG, KSPROPERTY_EXT_CONFIG_GET_TIME, first, sizeof first),
            STATUS_SUCCESS);
  kernelsim::advance(kPeriod);
  ASSERT_EQ(f_->get_property(KSPROPSETID_EXT_CONFIG, KSPROPERTY_EXT_CONFIG_GET_TIME, second, sizeof second),
            STATUS_SUCCESS);
  EXPECT_GT(second[1], first[1]);
  EXPECT_GE(second[0], first[0]);
  EXPECT_NE(second[0], 0u);
}

// SET 499 returns once its block is handed over, or after 0.1 s of the card refusing it (the
// engine never finishing a transfer; the lead long enough that the block is not late before).
TEST_F(RenderPropertyTest, AnAudioBlockReturnsOnItsHandOverOrAfterATenthOfASecond) {
  std::vector<uint8_t>& pcm = user_buffer(7680);
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_START_AUDIO, descriptor(pcm.data(), 0, 0)), STATUS_SUCCESS);
  int64_t before = kernelsim::now();
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_AUDIO_FRAME, descriptor(pcm.data(), 7680, 0)), STATUS_SUCCESS);
  EXPECT_EQ(t_->audio_stats.out, 1u);
  EXPECT_LT(kernelsim::now() - before, 10000) << "taken at once";
  ASSERT_TRUE(card_->SetFault("dma-never", "", nullptr));
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_AUDIO_FRAME, descriptor(pcm.data(), 7680, 400000)), STATUS_SUCCESS);
  kernelsim::advance(10000);  // the engine starts the block's transfer and never ends it
  t_->playback_audio_lead = 1900000;
  before = kernelsim::now();
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_AUDIO_FRAME, descriptor(pcm.data(), 7680, 800000)), STATUS_SUCCESS);
  const int64_t took = kernelsim::now() - before;
  EXPECT_GE(took, 1000000);
  EXPECT_LE(took, 1030000);
  EXPECT_EQ(t_->audio_stats.out, 2u) << "the third block not handed over";
}

// A block the writer cannot take in (it has no resampling buffer: the pool refuses it) is never
// handed over: SET 499 retries every millisecond and returns once 0.1 s has passed. Once the
// writer can take it, the same request hands the block over at once.
TEST_F(RenderPropertyTest, AnAudioBlockNeverTakenEndsOnTheRequestsOwnBound) {
  std::vector<uint8_t>& pcm = user_buffer(7680);
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_START_AUDIO, descriptor(pcm.data(), 0, 0)), STATUS_SUCCESS);
  kernelsim::fail_allocations(kTagVideoFormat, 100000);
  int64_t before = kernelsim::now();
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_AUDIO_FRAME, descriptor(pcm.data(), 7680, 0)), STATUS_SUCCESS);
  int64_t took = kernelsim::now() - before;
  kernelsim::fail_allocations(0, 0);
  EXPECT_GT(took, 1000000);
  EXPECT_LE(took, 1020000);
  EXPECT_EQ(t_->audio_stats.out, 0u);
  before = kernelsim::now();
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_AUDIO_FRAME, descriptor(pcm.data(), 7680, 0)), STATUS_SUCCESS);
  took = kernelsim::now() - before;
  EXPECT_LT(took, 10000);
  EXPECT_EQ(t_->audio_stats.out, 1u);
}

// Frames handed over through SET 500 play on the card's output, once each and in order.
TEST_F(RenderPropertyTest, FramesFromUserBuffersPlayInOrder) {
  card_->Rings()->KeepOutputBytes(16);
  std::vector<uint8_t>& frame = user_buffer(kFrameBytes);
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_START_VIDEO, descriptor(frame.data(), 0, 0)), STATUS_SUCCESS);
  play_out_open_frame();
  constexpr uint32_t kFrames = 30;
  for (uint32_t i = 0; i < kFrames; i++) {
    std::memset(frame.data(), int(i + 1), 16);
    ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_VIDEO_FRAME, descriptor(frame.data(), kFrameBytes, LONGLONG(i) * kPeriod)),
              STATUS_SUCCESS);
    kernelsim::advance(kPeriod);
  }
  kernelsim::advance(10 * kPeriod);
  EXPECT_EQ(t_->video_stats.skip, 0u);
  const std::vector<cardsim::RingModel::OutputEntry> log = card_->Rings()->OutputLog(t_->playback_hw_channel(), true);
  EXPECT_EQ(t_->video_stats.out, kFrames);
  // The ring moves past a frame when the next transfer starts: the last one waits for it.
  ASSERT_EQ(log.size(), kFrames - 1);
  for (size_t i = 0; i < log.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].bytes.at(0), uint8_t(i + 1));
    if (i) EXPECT_EQ(log[i].card_time - log[i - 1].card_time, kPeriod);
  }
  // The written times follow the presentation times at the lead of SET 502.
  EXPECT_EQ(log[1].written_time - log[0].written_time, kPeriod);
  EXPECT_LT(log[0].card_time - log[0].written_time, kPeriod);
}

// A UYVY frame reaches the card reordered into the card's YUY2.
TEST_F(RenderPropertyTest, UyvyFramesAreReorderedForTheCard) {
  card_->Rings()->KeepOutputBytes(8);
  std::vector<uint8_t>& frame = user_buffer(kFrameBytes);
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_START_VIDEO, descriptor(frame.data(), 0, 0)), STATUS_SUCCESS);
  play_out_open_frame();
  for (uint32_t i = 0; i < kFrameBytes; i += 4) {
    frame[i] = 0x11;      // U
    frame[i + 1] = 0x22;  // Y0
    frame[i + 2] = 0x33;  // V
    frame[i + 3] = 0x44;  // Y1
  }
  for (uint32_t i = 0; i < 2; i++) {
    PlaybackFrameDescriptor d = descriptor(frame.data(), kFrameBytes, LONGLONG(i) * kPeriod);
    reinterpret_cast<KS_VIDEOINFOHEADER*>(d.format)->bmiHeader.biCompression = PV_FOURCC("UYVY");
    ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_VIDEO_FRAME, d), STATUS_SUCCESS);
    kernelsim::advance(kPeriod);
  }
  kernelsim::advance(10 * kPeriod);
  const std::vector<cardsim::RingModel::OutputEntry> log = card_->Rings()->OutputLog(t_->playback_hw_channel(), true);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].bytes, (std::vector<uint8_t>{0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 0x44, 0x33}));
}

// A descriptor naming memory the user does not own plays nothing and touches nothing.
TEST_F(RenderPropertyTest, AnUnregisteredUserAddressPlaysNothing) {
  card_->Rings()->KeepOutputBytes(16);
  std::vector<uint8_t>& frame = user_buffer(kFrameBytes);
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_START_VIDEO, descriptor(frame.data(), 0, 0)), STATUS_SUCCESS);
  play_out_open_frame();
  std::vector<uint8_t> not_user(kFrameBytes);
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_VIDEO_FRAME, descriptor(not_user.data(), kFrameBytes, 0)), STATUS_SUCCESS);
  ASSERT_EQ(ext_set(KSPROPERTY_EXT_CONFIG_VIDEO_FRAME, descriptor(frame.data(), kFrameBytes + 1, 0)), STATUS_SUCCESS);
  kernelsim::advance(10 * kPeriod);
  EXPECT_EQ(t_->video_stats.out, 0u);
  EXPECT_TRUE(card_->Rings()->OutputLog(t_->playback_hw_channel(), true).empty());
}

}  // namespace
