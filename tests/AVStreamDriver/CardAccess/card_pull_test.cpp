// A card pulled while it captures: lives of a card of every family whose video and audio pins run on
// every capture channel when the card goes; then the pins close and the device is removed, or the
// device is removed with its pins still open. Each stop and the removal end within their bounds on
// the virtual clock, every system thread ends, and no thread touches a register outside a mapping,
// also when every thread and event of the system starts late. Plug and Play tells the driver of the
// pull, or does not: then the driver finds it out from the card alone, and touches it no more once
// the removal has returned. A bridge card's chip is dropped by the
// host right after the removal, as the host program does. Threads held up at the pins' stop and the
// removal keep what they use until they end.
//
// PLIVEX_PULL_LIVES=N runs N lives per row (the 0x7000 row four times as many) for a longer count;
// PLIVEX_PULL_ROWS=0x5000,0x2000 runs only the rows named. PLIVEX_WEDGE_FULL=N widens the wedged-card
// runs to the whole matrix, N lives each: every delayed run on every row of its fault, with the pins
// closed and with the pins open at the removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "CardSim/Families/Plx/PlxBridgeDriver.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "Runtime/pool_tags.h"
#include "tests/AVStreamDriver/CardAccess/model_capture_fixture.h"
#include "tests/support/capture_pins.h"
#include "tests/support/sim_card.h"

namespace {

using modelcapture::Picture;

constexpr int64_t kSecond = 10000000;
constexpr int64_t kMs = 10000;
constexpr int64_t kPullStep = 70000;  // 7 ms, not a multiple of a frame period
constexpr Picture k1080i50{1920, 1080, 400000}, k720p50{1280, 720, 200000}, kPal{720, 576, 400000};

// The bounds on the virtual clock, each with 4 frame periods for the scheduling delay of the call
// itself: a pin's stop waits for the card's API mutex and then for its DMA thread; the removal runs
// the device's stop (200 ms for the check thread), closes what pins are still open, and waits its
// own second for the card's threads.
constexpr int64_t kStopWait = 10000LL * (CConfig::kApiMutexWaitMs + CConfig::kThreadEndWaitMs);
int64_t stop_bound(const Picture& p) { return kStopWait + 4 * p.period; }
int64_t remove_bound(const Picture& p, size_t open_pins) {
  return 200 * kMs + int64_t(open_pins) * kStopWait + 10000LL * CConfig::kThreadEndWaitMs + 4 * p.period;
}
// Threads the removal left to themselves end within this (a first-generation transfer's 6 s wait).
constexpr int64_t kThreadsEnd = 10 * kSecond;
// A card wedged while it stays on the bus: every pin's stop and the removal end within this.
constexpr int64_t kWedgeBound = 3 * kSecond;
// Zero-length waits that found no device state to wait for, from the pull to the end of the removal:
// a wait on a gone card ends at once instead of looking again at it.
constexpr uint64_t kBlindPollsAfterPull = 1000;
// The fault of a pulled card.
constexpr char kPulled[] = "removed";

void xilinx_input(cardsim::Card& card, uint32_t input, uint32_t mode) {
  for (uint32_t n = 0; n < card.Config().xilinx_inputs.size(); ++n) card.Rings()->SetInput(n, false);
  ASSERT_TRUE(card.Rings()->SetMode(input, mode));
  card.Rings()->SetInput(input, true);
}
void every_a7_input(cardsim::Card& card) {
  for (uint32_t n = 0; n < card.A7()->Inputs().size(); n++) card.A7()->SetInput(n, true);
}

struct PullRow {
  const char* row;
  cardsim::CardOverrides overrides;
  bool model;     // the card-model double where the row has no card class
  Picture picture;  // every channel's
  std::function<void(cardsim::Card&)> input;
  int lives;  // in CI
};

const PullRow kRows[] = {
    {"0x7000", {}, false, k1080i50, every_a7_input, 2},
    {"0x7120", {}, false, k1080i50, every_a7_input, 1},
    {"0x7040", {}, false, k1080i50, every_a7_input, 1},
    {"0x6000", {}, true, k720p50, [](cardsim::Card& c) { xilinx_input(c, 0, 14); }, 1},
    {"0x6100", {.video_source = 0x35, .audio_source = 0x20}, true, k720p50,
     [](cardsim::Card& c) { xilinx_input(c, 2, 14); }, 1},
    {"0x5000", {}, true, kPal, [](cardsim::Card& c) { c.BridgeRings()->SetNumber(0, 0); }, 1},
    {"0x5100", {}, true, kPal, [](cardsim::Card&) {}, 1},
    {"0x2000", {}, true, kPal, [](cardsim::Card& c) { c.BridgeRings()->SetNumber(0, 0); }, 1},
};

// Register accesses the kernel stand-in refused: outside every mapping or past a mapping's end.
size_t accesses_outside_mappings() {
  size_t n = 0;
  for (const std::string& v : kernelsim::irql_violations())
    if (v.find("register mapping") != std::string::npos) n++;
  return n;
}

int lives_of(const PullRow& row) {
  const char* env = std::getenv("PLIVEX_PULL_LIVES");
  const int n = env ? std::atoi(env) : 0;
  if (n <= 0) return row.lives;
  return std::string(row.row) == "0x7000" ? 4 * n : n;
}

bool row_chosen(const PullRow& row) {
  const char* env = std::getenv("PLIVEX_PULL_ROWS");
  if (!env || !*env) return true;
  const std::string rows = std::string(",") + env + ",";
  return rows.find(std::string(",") + row.row + ",") != std::string::npos;
}

enum class AtRemoval { kPinsClosed, kPinsOpen };
// Whether Plug and Play tells the driver of the pull, or the driver finds out from the card alone.
enum class Notice { kSurpriseRemoval, kNone };

class CardPull : public modelcapture::BridgeCaptureTest {
 protected:
  void TearDown() override {
    kernelsim::set_jitter(0, 0);
    modelcapture::BridgeCaptureTest::TearDown();
  }

  // Lives `first`.. of `row`: each pulls the card a little later into the capture than the one
  // before (over ten frame periods); with `jitter_ms` every life runs with its own seed of the
  // scheduling delay.
  void run_lives(const PullRow& row, int first, int lives, int64_t jitter_ms, AtRemoval at_removal, Notice notice,
                 const char* fault = kPulled) {
    longest_stop_ = longest_removal_ = 0;
    most_blind_polls_ = 0;
    for (int life = first; life < first + lives; life++) {
      SCOPED_TRACE(std::string(row.row) + " " + fault + " life " + std::to_string(life) + " delay " +
                   std::to_string(jitter_ms) + (at_removal == AtRemoval::kPinsOpen ? " pins open at removal" : "") +
                   (notice == Notice::kNone ? " no removal notice" : ""));
      kernelsim::set_jitter_ms(jitter_ms, 0x9100 + life);
      ASSERT_NO_FATAL_FAILURE(live(row, life, at_removal, notice, fault));
      if (HasFailure()) return;
      // A long count tells how far it has come.
      if (std::getenv("PLIVEX_PULL_LIVES")) std::fprintf(stderr, "    %s life %d done\n", row.row, life);
    }
    std::printf("  %s: %d lives, longest stop %lld ms, longest removal %lld ms, most blind polls %llu\n", row.row,
                lives, (long long)(longest_stop_ / kMs), (long long)(longest_removal_ / kMs),
                (unsigned long long)most_blind_polls_);
  }

  // `fault` takes the card: pulled, or wedged while it stays on the bus (then every stop and the
  // removal end within kWedgeBound).
  void live(const PullRow& row, int life, AtRemoval at_removal, Notice notice, const char* fault) {
    const Picture& p = row.picture;
    const bool wedged = std::string(fault) != kPulled;
    cardsim::Card& card = bridged_card(row.row, row.overrides, row.model);
    cardsim::PlxBridgeChip* chip = card.BridgeChip();
    ASSERT_NO_FATAL_FAILURE(row.input(card));
    PKSDEVICE d = add_and_start(card);
    ASSERT_NE(d, nullptr);
    const uint32_t channels = tolvane(d)->channel_count;
    ASSERT_GE(channels, 1u);
    std::vector<ksgraph::Pin*> pins;
    for (uint32_t c = 0; c < channels; c++) {
      ksgraph::Filter& vf = open_filter(d, "VUZI_VIDEO", c);
      ksgraph::Filter& af = open_filter(d, "VUZI_AUDIO", c);
      ksgraph::Pin& video = new_pin();
      ksgraph::Pin& audio = new_pin();
      ASSERT_NO_FATAL_FAILURE(capturepins::open_paused_pair(vf, video, af, audio, p.width, p.height, p.period, 8, 40));
      pins.push_back(&video);
      pins.push_back(&audio);
    }
    for (ksgraph::Pin* pin : pins) ASSERT_EQ(pin->set_state(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_TRUE(pins.front()->wait_frames(1, 5 * kSecond)) << "the capture runs before the pull";
    kernelsim::advance(life * kPullStep % (10 * p.period));
    std::string error;
    ASSERT_TRUE(card.SetFault(fault, "", &error)) << error;
    uint64_t polls_before = kernelsim::blind_polls();
    uint64_t accesses = 0;
    if (notice == Notice::kSurpriseRemoval) {
      kssim::surprise_removal(d);
      // Told of the pull, the driver touches the card no more: a thread that runs on finds it gone.
      ASSERT_TRUE(kernelsim::settle());
      accesses = card.MmioAccesses();
    }
    // Past the next second: the DMA threads look at their inputs again, at the pulled card.
    kernelsim::advance(kSecond + p.period);
    // A card whose DMA never completes still answers every access: the driver captures on,
    // counting each frame dropped, and polls it as a card that answers until the pins stop.
    if (std::string(fault) == "dma-never") polls_before = kernelsim::blind_polls();
    size_t open_pins = pins.size();
    if (at_removal == AtRemoval::kPinsClosed) {
      for (ksgraph::Pin* pin : pins) {
        const int64_t t0 = kernelsim::now();
        pin->set_state(KSSTATE_STOP);
        longest_stop_ = std::max(longest_stop_, kernelsim::now() - t0);
        EXPECT_LE(kernelsim::now() - t0, wedged ? kWedgeBound : stop_bound(p)) << "a pin's stop";
      }
      pins_.clear();
      filters_.clear();
      open_pins = 0;
    }
    const int64_t t0 = kernelsim::now();
    remove(d);
    longest_removal_ = std::max(longest_removal_, kernelsim::now() - t0);
    EXPECT_LE(kernelsim::now() - t0, wedged ? kWedgeBound : remove_bound(p, open_pins)) << "the removal";
    if (notice == Notice::kSurpriseRemoval)
      EXPECT_EQ(kernelsim::live_system_threads(), 0u) << "told of the pull, no wait on the card outlasts the removal";
    // Untold, the driver lets the card go at the removal at the latest.
    if (notice == Notice::kNone) accesses = card.MmioAccesses();
    // The host drops the bridge chip once the device is removed.
    if (chip) bridge_->Remove(chip);
    EXPECT_TRUE(kernelsim::wait_system_threads_idle_exit(kThreadsEnd)) << "every thread ends";
    if (chip) EXPECT_TRUE(bridge_->Released(chip)) << "the driver let the bridge chip go";
    // A wait that looks again at a card it knows is gone lets no time pass: counted, it is bounded.
    const uint64_t polls = kernelsim::blind_polls() - polls_before;
    most_blind_polls_ = std::max(most_blind_polls_, polls);
    EXPECT_LE(polls, kBlindPollsAfterPull) << polls << " looks again at a card that cannot change";
    pins_.clear();
    filters_.clear();
    EXPECT_EQ(accesses_outside_mappings(), 0u);
    EXPECT_EQ(card.MmioAccesses(), accesses) << "register accesses of the card after the driver knew it was gone";
    EXPECT_TRUE(kernelsim::irql_violations().empty());
    EXPECT_EQ(kernelsim::live_system_threads(), 0u);
    EXPECT_EQ(kernelsim::live_io_mappings(), 0u);
    EXPECT_EQ(kernelsim::live_blocks(), 0u) << "everything the driver took is given back";
    cards_.pop_back();  // the simulator holds a bounded number of cards: each life's goes with its device
  }

  int64_t longest_stop_ = 0, longest_removal_ = 0;
  uint64_t most_blind_polls_ = 0;
};

struct PullRun {
  const char* name;
  int64_t jitter_ms;
  AtRemoval at_removal;
  int first_life;  // each run pulls at other moments
  Notice notice;
};

class CardPullLives : public CardPull, public ::testing::WithParamInterface<PullRun> {};

TEST_P(CardPullLives, EachStopAndTheRemovalEndWithinTheirBoundsAndNoThreadTouchesAnUnmappedRegister) {
  const PullRun& run = GetParam();
  for (const PullRow& row : kRows) {
    if (!row_chosen(row)) continue;
    run_lives(row, run.first_life, lives_of(row), run.jitter_ms, run.at_removal, run.notice);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, CardPullLives,
                         ::testing::Values(
                             PullRun{"PinsClosed", 0, AtRemoval::kPinsClosed, 0, Notice::kSurpriseRemoval},
                             PullRun{"PinsOpen", 0, AtRemoval::kPinsOpen, 3, Notice::kSurpriseRemoval},
                             PullRun{"PinsClosedDelay5", 5, AtRemoval::kPinsClosed, 6, Notice::kSurpriseRemoval},
                             PullRun{"PinsOpenDelay5", 5, AtRemoval::kPinsOpen, 9, Notice::kSurpriseRemoval},
                             PullRun{"PinsClosedDelay20", 20, AtRemoval::kPinsClosed, 12, Notice::kSurpriseRemoval},
                             PullRun{"PinsOpenDelay20", 20, AtRemoval::kPinsOpen, 15, Notice::kSurpriseRemoval},
                             PullRun{"UntoldPinsClosed", 0, AtRemoval::kPinsClosed, 1, Notice::kNone},
                             PullRun{"UntoldPinsOpen", 0, AtRemoval::kPinsOpen, 4, Notice::kNone},
                             PullRun{"UntoldPinsClosedDelay5", 5, AtRemoval::kPinsClosed, 7, Notice::kNone},
                             PullRun{"UntoldPinsOpenDelay5", 5, AtRemoval::kPinsOpen, 10, Notice::kNone},
                             PullRun{"UntoldPinsClosedDelay20", 20, AtRemoval::kPinsClosed, 13, Notice::kNone},
                             PullRun{"UntoldPinsOpenDelay20", 20, AtRemoval::kPinsOpen, 16, Notice::kNone}),
                         [](const ::testing::TestParamInfo<PullRun>& info) { return std::string(info.param.name); });

// A card that wedges without a removal notice while it still answers on the PCI bus: its FPGA hangs
// (registers all ones, nothing answers), its write-back reads are never answered, its DMA never
// completes, or its second I2C master holds the shared bus for good. Each pin's stop and the
// removal end within kWedgeBound, with the pins closed first or left open at the removal; every
// thread ends, nothing is left, and no thread touches the card once the removal has returned.
struct WedgeRun {
  const char* name;
  const char* fault;
  int64_t jitter_ms;
  AtRemoval at_removal;
  std::vector<const char*> rows;
};

const std::vector<const char*> kWedgeRows = {"0x7000", "0x7040", "0x6000", "0x6100", "0x5000", "0x2000"};
// The rows whose card has a shared I2C bus a second master can hold.
const std::vector<const char*> kSharedBusRows = {"0x6000", "0x6100"};
// The delayed runs: a row of each family.
const std::vector<const char*> kDelayRows = {"0x7000", "0x6000", "0x5000"};

class CardWedge : public CardPull, public ::testing::WithParamInterface<WedgeRun> {};

// Lives of each wedged-card case with the whole matrix asked for; 0 in CI.
int wedge_full_lives() {
  const char* env = std::getenv("PLIVEX_WEDGE_FULL");
  const int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : 0;
}

TEST_P(CardWedge, EachStopAndTheRemovalEndWithinSecondsAndNothingIsLeft) {
  const WedgeRun& run = GetParam();
  const int full = wedge_full_lives();
  std::vector<const char*> rows = run.rows;
  std::vector<AtRemoval> removals = {run.at_removal};
  // Each fault has a run at 5 ms and one at 20 ms: the whole matrix widens them to both removals
  // and every row of the fault.
  if (full && run.jitter_ms) {
    rows = std::string(run.fault) == "bus-held" ? kSharedBusRows : kWedgeRows;
    removals = {AtRemoval::kPinsClosed, AtRemoval::kPinsOpen};
  }
  for (AtRemoval at_removal : removals) {
    for (const char* name : rows) {
      for (const PullRow& row : kRows) {
        if (std::string(row.row) != name || !row_chosen(row)) continue;
        run_lives(row, 20, full ? full : 1, run.jitter_ms, at_removal, Notice::kNone, run.fault);
        if (HasFailure()) return;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFamily, CardWedge,
    ::testing::Values(
        WedgeRun{"HungPinsClosed", "hung", 0, AtRemoval::kPinsClosed, kWedgeRows},
        WedgeRun{"HungPinsOpen", "hung", 0, AtRemoval::kPinsOpen, kWedgeRows},
        WedgeRun{"WriteBackNeverPinsClosed", "writeback-never", 0, AtRemoval::kPinsClosed, kWedgeRows},
        WedgeRun{"WriteBackNeverPinsOpen", "writeback-never", 0, AtRemoval::kPinsOpen, kWedgeRows},
        WedgeRun{"DmaNeverPinsClosed", "dma-never", 0, AtRemoval::kPinsClosed, kWedgeRows},
        WedgeRun{"DmaNeverPinsOpen", "dma-never", 0, AtRemoval::kPinsOpen, kWedgeRows},
        WedgeRun{"BusHeldPinsClosed", "bus-held", 0, AtRemoval::kPinsClosed, kSharedBusRows},
        WedgeRun{"BusHeldPinsOpen", "bus-held", 0, AtRemoval::kPinsOpen, kSharedBusRows},
        WedgeRun{"HungPinsOpenDelay5", "hung", 5, AtRemoval::kPinsOpen, kDelayRows},
        WedgeRun{"HungPinsClosedDelay20", "hung", 20, AtRemoval::kPinsClosed, kDelayRows},
        WedgeRun{"WriteBackNeverPinsClosedDelay5", "writeback-never", 5, AtRemoval::kPinsClosed, kDelayRows},
        WedgeRun{"WriteBackNeverPinsOpenDelay20", "writeback-never", 20, AtRemoval::kPinsOpen, kDelayRows},
        WedgeRun{"DmaNeverPinsOpenDelay5", "dma-never", 5, AtRemoval::kPinsOpen, kDelayRows},
        WedgeRun{"DmaNeverPinsClosedDelay20", "dma-never", 20, AtRemoval::kPinsClosed, kDelayRows},
        WedgeRun{"BusHeldPinsClosedDelay5", "bus-held", 5, AtRemoval::kPinsClosed, kSharedBusRows},
        WedgeRun{"BusHeldPinsOpenDelay20", "bus-held", 20, AtRemoval::kPinsOpen, kSharedBusRows}),
    [](const ::testing::TestParamInfo<WedgeRun>& info) { return std::string(info.param.name); });

// DMA threads held up past their stop's bound (here waiting for the API mutex) keep what they use:
// each pin's stop and the removal return within a second, and the card stays open and the
// context allocated until the threads have ended; then both go.
TEST_F(CardPull, DmaThreadsStillRunningAtRemovalKeepTheCardUntilTheyEnd) {
  constexpr int64_t kPeriod = 400000;
  cardsim::Card& card = make_card("0x7000", {}, false);
  card.A7()->SetInput(0, true);
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  ksgraph::Filter& vf = open_filter(d, "VUZI_VIDEO", 0);
  ksgraph::Filter& af = open_filter(d, "VUZI_AUDIO", 0);
  ksgraph::Pin& video = new_pin();
  ksgraph::Pin& audio = new_pin();
  ASSERT_NO_FATAL_FAILURE(capturepins::open_paused_pair(vf, video, af, audio, 1920, 1080, kPeriod, 8, 40));
  ASSERT_EQ(video.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_EQ(audio.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_TRUE(video.wait_frames(1, 5 * kSecond)) << "the capture runs";

  PKMUTEX api = tolvane(d)->m_api_mutex;
  ASSERT_EQ(KeWaitForSingleObject(api, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  kernelsim::advance(kPeriod);
  for (ksgraph::Pin* p : {&video, &audio}) {
    const int64_t t0 = kernelsim::now();
    p->set_state(KSSTATE_STOP);
    EXPECT_LE(kernelsim::now() - t0, kSecond + 4 * kPeriod) << "a pin's stop waited a second for its thread at most";
  }
  const int64_t t0 = kernelsim::now();
  pins_.clear();
  filters_.clear();
  remove(d);
  EXPECT_LE(kernelsim::now() - t0, kSecond + kSecond / 5 + kPeriod)
      << "the stop waited 200 ms and the removal a second at most";
  EXPECT_EQ(kernelsim::live_blocks(kTagMixDevice), 1u) << "the context stays while the threads run";
  EXPECT_EQ(kernelsim::live_blocks(kTagIoApi), 1u) << "the card stays open while the threads run";
  EXPECT_GT(kernelsim::live_io_mappings(), 0u);
  KeReleaseMutex(api, FALSE);
  ASSERT_TRUE(kernelsim::wait_system_threads_idle_exit(kCloseWait)) << "the threads and the removal's own end";
  EXPECT_EQ(kernelsim::live_blocks(kTagMixDevice), 0u);
  EXPECT_EQ(kernelsim::live_blocks(kTagIoApi), 0u);
  EXPECT_TRUE(kernelsim::irql_violations().empty());
}

// A pin's stop waits its bound for its own DMA thread, the video pin's for the video thread and the
// audio pin's for the audio thread, each running alone: a thread still running past it (here held
// at the API mutex) leaves the card let go, and the stop returns.
TEST_F(CardPull, EachPinsStopWaitsItsBoundForItsOwnThreadAndThenLetsTheCardGo) {
  constexpr int64_t kPeriod = 200000;
  constexpr int64_t kBound = 10000LL * CConfig::kThreadEndWaitMs;
  for (const bool video_half : {true, false}) {
    SCOPED_TRACE(video_half ? "the video pin" : "the audio pin");
    cardsim::Card& card = make_card("0x6000", {}, true);
    ASSERT_NO_FATAL_FAILURE(xilinx_input(card, 0, 14));
    PKSDEVICE d = add_and_start(card);
    ASSERT_NE(d, nullptr);
    ksgraph::Filter& vf = open_filter(d, "VUZI_VIDEO", 0);
    ksgraph::Filter& af = open_filter(d, "VUZI_AUDIO", 0);
    ksgraph::Pin& video = new_pin();
    ksgraph::Pin& audio = new_pin();
    ASSERT_NO_FATAL_FAILURE(capturepins::open_paused_pair(vf, video, af, audio, 1280, 720, kPeriod, 8, 40));
    ksgraph::Pin& running = video_half ? video : audio;
    ASSERT_EQ(running.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_TRUE(running.wait_frames(1, 5 * kSecond)) << "the capture runs";
    kernelsim::advance(kPeriod);
    EXPECT_EQ(video_half ? tolvane(d)->channel(0).audio_thread : tolvane(d)->channel(0).video_thread, nullptr)
        << "the other half's thread never ran";

    PKMUTEX api = tolvane(d)->m_api_mutex;
    ASSERT_EQ(KeWaitForSingleObject(api, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    kernelsim::advance(kPeriod);
    const int64_t t0 = kernelsim::now();
    running.set_state(KSSTATE_STOP);
    const int64_t took = kernelsim::now() - t0;
    EXPECT_GE(took, kBound) << "the stop waited its bound for the thread";
    EXPECT_LE(took, kBound + 4 * kPeriod) << "and no longer";
    EXPECT_TRUE(tolvane(d)->is_card_gone()) << "a thread past its stop's bound: the card is let go";
    KeReleaseMutex(api, FALSE);
    pins_.clear();
    filters_.clear();
    remove(d);
    ASSERT_TRUE(kernelsim::wait_system_threads_idle_exit(kThreadsEnd));
    EXPECT_EQ(kernelsim::live_blocks(), 0u);
    cards_.pop_back();
    if (HasFailure()) return;
  }
}

// A bridge card whose DMA threads are held up past the removal's bound (the API mutex taken
// elsewhere): the removal returns within its bound and lets the card go, so the threads, once they
// run on, touch it no more; the host's removal of the bridge chip leaves the chip with the driver,
// its mappings in place, until the threads have ended and the driver has closed it.
TEST_F(CardPull, ABridgeCardHeldByThreadsPastTheRemovalStaysWithTheDriverUntilTheyEnd) {
  for (const char* row : {"0x5000", "0x2000"}) {
    SCOPED_TRACE(row);
    cardsim::Card& card = bridged_card(row);
    cardsim::PlxBridgeChip* chip = card.BridgeChip();
    ASSERT_NE(chip, nullptr);
    card.BridgeRings()->SetNumber(0, 0);
    PKSDEVICE d = add_and_start(card);
    ASSERT_NE(d, nullptr);
    ksgraph::Filter& vf = open_filter(d, "VUZI_VIDEO", 0);
    ksgraph::Filter& af = open_filter(d, "VUZI_AUDIO", 0);
    ksgraph::Pin& video = new_pin();
    ksgraph::Pin& audio = new_pin();
    ASSERT_NO_FATAL_FAILURE(
        capturepins::open_paused_pair(vf, video, af, audio, kPal.width, kPal.height, kPal.period, 8, 40));
    ASSERT_EQ(video.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_EQ(audio.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_TRUE(video.wait_frames(1, 5 * kSecond)) << "the capture runs";

    PKMUTEX api = tolvane(d)->m_api_mutex;
    ASSERT_EQ(KeWaitForSingleObject(api, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    kernelsim::advance(kPal.period);
    for (ksgraph::Pin* p : {&video, &audio}) {
      const int64_t t0 = kernelsim::now();
      p->set_state(KSSTATE_STOP);
      EXPECT_LE(kernelsim::now() - t0, stop_bound(kPal)) << "a pin's stop";
    }
    pins_.clear();
    filters_.clear();
    const int64_t t0 = kernelsim::now();
    remove(d);
    EXPECT_LE(kernelsim::now() - t0, remove_bound(kPal, 0)) << "the removal";
    ASSERT_TRUE(kernelsim::settle());
    const uint64_t accesses = card.MmioAccesses();
    bridge_->Remove(chip);
    EXPECT_FALSE(bridge_->Released(chip)) << "the driver still holds the bridge chip";
    KeReleaseMutex(api, FALSE);
    ASSERT_TRUE(kernelsim::wait_system_threads_idle_exit(kThreadsEnd)) << "the threads and the removal's own end";
    EXPECT_TRUE(bridge_->Released(chip)) << "the driver let the bridge chip go";
    EXPECT_EQ(card.MmioAccesses(), accesses) << "register accesses of the card the removal let go";
    EXPECT_EQ(accesses_outside_mappings(), 0u);
    EXPECT_TRUE(kernelsim::irql_violations().empty());
    EXPECT_EQ(kernelsim::live_io_mappings(), 0u);
    EXPECT_EQ(kernelsim::live_blocks(), 0u) << "everything the driver took is given back";
    cards_.pop_back();
    if (HasFailure()) return;
  }
}

}  // namespace
