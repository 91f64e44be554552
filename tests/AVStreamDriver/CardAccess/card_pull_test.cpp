// A card pulled while it captures: lives of an A7 card whose video and audio pins run on every
// capture channel when the card goes, then the pins close and the device is removed. Every life
// ends on the virtual clock, with no IRQL fault and no system thread left behind, also when every
// thread and event of the system starts late. Threads held up at the pins' stop and the removal
// keep what they use until they end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "Runtime/pool_tags.h"
#include "tests/support/capture_pins.h"
#include "tests/support/sim_card.h"

namespace {

constexpr int64_t kSecond = 10000000;
constexpr int64_t kPeriod = 400000;  // 1080i50
constexpr int64_t kPullStep = 70000;  // 7 ms, not a multiple of the frame period
constexpr const char* kRows[] = {"0x7000", "0x7120", "0x7040"};

class CardPull : public simcard::StreamingTest {
 protected:
  // Lives of `row`: each pulls the card a little later into the capture than the one before (over
  // ten frame periods);
  // with `jitter_ms` every life runs with its own seed of the scheduling delay.
  void run_lives(const char* row, int lives, int64_t jitter_ms) {
    for (int life = 0; life < lives; life++) {
      SCOPED_TRACE(std::string(row) + " life " + std::to_string(life));
      kernelsim::set_jitter_ms(jitter_ms, 0x9100 + life);
      cardsim::Card& card = make_card(row, {}, false);
      cardsim::A7FpgaModel& a7 = *card.A7();
      for (uint32_t n = 0; n < a7.Inputs().size(); n++) a7.SetInput(n, true);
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
        ASSERT_NO_FATAL_FAILURE(capturepins::open_paused_pair(vf, video, af, audio, 1920, 1080, kPeriod, 8, 40));
        pins.push_back(&video);
        pins.push_back(&audio);
      }
      for (ksgraph::Pin* p : pins) ASSERT_EQ(p->set_state(KSSTATE_RUN), STATUS_SUCCESS);
      ASSERT_TRUE(pins.front()->wait_frames(1, 5 * kSecond)) << "the capture runs before the pull";
      kernelsim::advance(life * kPullStep % (10 * kPeriod));
      card.SurpriseRemove();
      kssim::surprise_removal(d);
      // Past the next second: the DMA threads look at their inputs again, at the pulled card.
      kernelsim::advance(kSecond + kPeriod);
      for (ksgraph::Pin* p : pins) p->set_state(KSSTATE_STOP);
      close_and_remove(d);
      EXPECT_EQ(kernelsim::live_system_threads(), 0u);
      cards_.pop_back();  // the simulator holds a bounded number of cards: each life's goes with its device
      if (HasFailure()) return;
    }
  }
};

TEST_F(CardPull, ACardPulledWhileItsPinsRunEndsEveryLife) {
  for (const char* row : kRows) {
    run_lives(row, 6, 0);
    if (HasFailure()) return;
  }
}

TEST_F(CardPull, ACardPulledWhileItsPinsRunEndsEveryLifeUnderSchedulingDelay) {
  for (const char* row : kRows) {
    run_lives(row, 3, 20);
    if (HasFailure()) return;
  }
}

// DMA threads held up past their stop's bound (here waiting for the API mutex) keep what they use:
// each pin's stop and the removal return within a second, and the card stays open and the
// context allocated until the threads have ended; then both go.
TEST_F(CardPull, DmaThreadsStillRunningAtRemovalKeepTheCardUntilTheyEnd) {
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

}  // namespace
