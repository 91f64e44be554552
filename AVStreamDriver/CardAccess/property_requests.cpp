// Card access requests of the filters' configuration property sets: the video source of an SDK
// channel and the card's playback channel.
#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "IOApi/Facade/CIoAPI.h"

uint32_t CConfig::SetVideoSource(uint32_t sdk_channel, uint32_t source, uint32_t manual) {
  if (!io_api) return iosdk::IOAPI_ERROR_NO_CARD;
  return io_api->Io_SetVideoSource(sdk_channel, source, manual);
}

uint32_t CConfig::get_playback_channel() {
  if (io_api) {
    iosdk::ChannelTable table = io_api->GetChannelTable();
    iosdk::ChannelInfo info;
    for (uint32_t i = 0; table.GetAny(i, &info); i++)
      if (info.kind == 0 && info.direction == 1) return i;
  }
  return card_type == 0x6200 ? 1 : 3;
}
