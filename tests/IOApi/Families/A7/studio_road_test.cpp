// The studio boards in the driver: PlivexDevadeRO and PlivexSDIII added and started through PnP on
// their simulated cards with their real card models, capturing their input's frames; the RA Revevo
// ZO's output mode set and followed through the card-configuration property.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/property_protocol.h"
#include "CardSim/Signal/SignalSource.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Families/A7/Models/PlivexRARevevoZO/CPlivexRARevevoZOBoardSupport.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "tests/support/capture_pins.h"
#include "tests/support/signal_check.h"
#include "tests/support/sim_card.h"

namespace {

// Stream times count in 100 ns units, so 10,000,000 of them make one second.
constexpr int64_t kSecond = 10000000;

class StudioRoadTest : public simcard::StreamingTest {
 protected:
  // A card of `row` with its real card model, `signal` on its input, its EEPROM adjusted by `edit`.
  PKSDEVICE start_row(const char* row, const char* signal, const std::function<void(cardsim::Card&)>& edit = {}) {
    cardsim::Card& card = make_card(row, {}, false);
    cardsim::SignalMode m;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and this
    // method returns a device; an unknown mode name is recorded as a failure and the start goes
    // on.
    EXPECT_TRUE(cardsim::SignalSource::NamedMode(signal, &m)) << signal;
    // Every board input carries it.
    const size_t inputs = std::max<size_t>(1, card.A7()->Inputs().size());
    // The count is at least 1, so input 0 gets the signal even on a card that lists no inputs.
    for (uint32_t n = 0; n < inputs; n++) {
      card.A7()->SetMode(n, m);
      card.A7()->SetInput(n, true);
    }
    // Runs before the device is added, so the driver starts on the edited card; the default empty
    // function is skipped.
    if (edit) edit(card);
    return add_and_start(card);
  }
};

TEST_F(StudioRoadTest, DevadeRoAndSdiiiCaptureTheirInputThroughTheDriver) {
  struct Case {
    const char* row;
    uint32_t type;
    uint32_t input;  // bits 12-17 of 0x5000
  } cases[] = {{"0x7120", 0x7120, 7}, {"0x7130", 0x7130, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    PKSDEVICE d = start_row(c.row, "720p50");
    ASSERT_NE(d, nullptr);
    CTolvaneAPI* t = tolvane(d);
    ASSERT_NE(t->io_api, nullptr);
    EXPECT_EQ(t->io_api->m_uiCardType, c.type);
    EXPECT_EQ(t->card_memory.words[0], 0u);
    EXPECT_EQ(t->card_memory.words[2], 41472000u);

    ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
    // 200000 units of 100 ns are 20 ms a frame, the 50 frames a second of the 720p50 input.
    auto format = capturepins::video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, 200000);
    ksgraph::Pin& pin = new_pin();
    ASSERT_EQ(pin.open(f, 0, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    const ULONG bytes = 1280 * 720 * 2;
    const size_t count = 12;
    // All 12 buffers are queued while paused, so the run never depends on the test handing frames
    // back in time.
    for (size_t i = 0; i < count; i++) EXPECT_EQ(pin.queue_frame(bytes), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    EXPECT_TRUE(pin.wait_frames(count, 30 * kSecond));
    auto frames = pin.take_frames();
    cardsim::Card* card = card_of(d);
    // Width in the high half, height in the low: 0x0500 is 1280 and 0x02D0 is 720.
    EXPECT_EQ(card->Registers().Peek(0x5008), 0x050002D0u);
    EXPECT_EQ((card->Registers().Peek(0x5000) >> 12) & 0x3F, c.input);
    ASSERT_EQ(frames.size(), count);
    for (size_t i = 0; i < frames.size(); i++) {
      SCOPED_TRACE(i);
      const int64_t n = signalcheck::frame_number(signalcheck::yuy2(frames[i].data.data(), 1280, 720));
      ASSERT_GT(n, 0) << "a card frame, not the no-signal picture";
      // Each frame's number is one above its predecessor's, so a dropped or repeated frame fails
      // here.
      if (i > 0) EXPECT_EQ(n, signalcheck::frame_number(signalcheck::yuy2(frames[i - 1].data.data(), 1280, 720)) + 1);
    }
    ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
    // Pins go before filters and filters before the device, the reverse of how they were opened;
    // the next row then starts with none left over.
    pins_.clear();
    filters_.clear();
    remove(d);
  }
}

TEST_F(StudioRoadTest, RaRevevoZoOutputModeIsSetAndFollowsTheInputThroughTheDriver) {
  PKSDEVICE d = start_row("0x7170", "1080i50");
  ASSERT_NE(d, nullptr);
  CTolvaneAPI* t = tolvane(d);
  ASSERT_NE(t->io_api, nullptr);
  // The cast is unchecked, so it holds only while this row's board support really is of this
  // class.
  auto* bs = static_cast<iosdk::CPlivexRARevevoZOBoardSupport*>(t->io_api->GetBoardSupportObject());
  ASSERT_NE(bs, nullptr);
  EXPECT_EQ(bs->m_aRenderModes[0], 31u);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  // Mode 30 differs from the 31 found after the start, so the change is visible.
  ASSERT_EQ(capturepins::card_config(f, KSPROPERTY_CARD_CONFIG_SET_VIDEO_MODE, 30), STATUS_SUCCESS);
  EXPECT_EQ(bs->m_aRenderModes[0], 30u);
  EXPECT_EQ(bs->m_uiDoubleFieldPeriod, 800000u);

  // Sync type 1: the mode query answers the input's mode and the output follows it.
  ASSERT_EQ(bs->SetStoredOutputSyncType(0, 1), 1u);
  ConfigCommand rec = {{KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE}};
  ULONG returned = 0;
  ASSERT_EQ(f.get_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE, &rec, sizeof rec, &returned),
            STATUS_SUCCESS);
  // The output was left at 30 above, so 31 here and in the render mode shows it moved to the
  // input's mode.
  EXPECT_EQ(rec.words[1], 31u);
  EXPECT_EQ(bs->m_aRenderModes[0], 31u);
  // A 1080i50 field lasts 20 ms, so two make 40 ms, or 400000 units.
  EXPECT_EQ(bs->m_uiDoubleFieldPeriod, 400000u);
  filters_.clear();
  remove(d);
}

}  // namespace
