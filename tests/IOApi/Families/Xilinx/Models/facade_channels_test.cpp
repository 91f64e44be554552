// The channel records of started simulated Xilinx cards as the SDK facade and the driver read them:
// the video record of the capture channel reaches the input's mode, that of the playback channel
// the output's, and the driver plays through the first playback video record.
#include <gtest/gtest.h>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "IOApi/Core/IoApiTypes.h"
#include "IOApi/Facade/CIoAPI.h"
#include "tests/support/sim_card.h"

namespace {

constexpr uint32_t kOutputControl = 0x3004;
constexpr uint32_t kMode720p50 = 34;
constexpr uint32_t kMode1080i5994 = 32;

struct ChannelCase {
  uint32_t type;
  uint32_t capture_video;  // SDK channel of the capture video record; kNone without one
  uint32_t playback_video;
};
constexpr uint32_t kNone = 0xFFFFFFFF;

class XilinxFacadeChannels : public simcard::CardTest {};

TEST_F(XilinxFacadeChannels, VideoRecordsReachTheirSideOfTheCard) {
  const ChannelCase cases[] = {{0x6400, 1, 3}, {0x6600, 1, 3}, {0x6200, kNone, 1}};
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.type);
    PKSDEVICE d = add_card(c.type);
    ASSERT_NE(d, nullptr);
    CTolvaneAPI* t = tolvane(d);
    iosdk::CIoAPI* api = t->io_api;
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(t->get_playback_channel(), c.playback_video);

    uint32_t input = 0;
    if (c.capture_video != kNone) ASSERT_EQ(api->Io_GetVideoMode(&input, c.capture_video), iosdk::IOAPI_OK);
    const uint32_t mode = input == kMode720p50 ? kMode1080i5994 : kMode720p50;
    const uint32_t control_before = card_of(d)->Registers().Peek(kOutputControl);
    ASSERT_EQ(api->Io_SetVideoMode(mode, c.playback_video), iosdk::IOAPI_OK);
    uint32_t read = 0;
    ASSERT_EQ(api->Io_GetVideoMode(&read, c.playback_video), iosdk::IOAPI_OK);
    EXPECT_EQ(read, mode);
    EXPECT_NE(card_of(d)->Registers().Peek(kOutputControl), control_before) << "the output was programmed";
    if (c.capture_video != kNone) {
      ASSERT_EQ(api->Io_GetVideoMode(&read, c.capture_video), iosdk::IOAPI_OK);
      EXPECT_EQ(read, input) << "the input keeps its mode";
    }
    remove(d);
  }
}

}  // namespace
