// Second-generation automatic input selection of a capture channel.
//
// Both routines drive a facade through its source operations; `Api` is CIoAPI (or a stand-in with the
// same operations): GetChannelTable, m_uiCardType, Io_GetVideoSource, Io_GetChannelInputStatus,
// Io_GetChannelAutoChangeSource, Io_SetVideoSource, Io_SetAudioSource, Io_ResetAutoSource,
// Io_SetAutoSourceState, Io_StepAutoSource and GetChannelRecord. Waits run on the SDK's millisecond
// tick with timer sleeps, so the caller's thread holds the card's API mutex for the whole search.
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/runtime.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Core/CardTypeTraits.h"
#include "IOApi/Core/IoApiTypes.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

// How long a source may take to report lock, and the polling period.
constexpr uint32_t kSignalLockTimeoutMs = 3000;
constexpr uint32_t kSignalLockPollMs = 10;

// True as soon as the channel reports lock (status 1) on the source; false when a query fails or
// when more than 3000 ms have passed on the tick.
template <typename Api>
bool WaitSignalLock(Api& api, uint32_t videoSource, uint32_t channel) {
  const uint32_t start = GetTickCount();
  for (;;) {
    uint32_t status = 0;
    if (api.Io_GetChannelInputStatus(videoSource, channel, &status) != 0) return false;
    if (status == 1) return true;
    if (static_cast<uint32_t>(GetTickCount() - start) > kSignalLockTimeoutMs) {
      CString line;
      line.Format("VideoSource:0x%x get Lock status overtime:%d!\n", videoSource, kSignalLockTimeoutMs);
      OutputDebugStringW(line);
      return false;
    }
    Sleep(kSignalLockPollMs);
  }
}

namespace detail {
inline void LogAutoLock(uint32_t videoSource, uint32_t audioSource) {
  CString line;
  line.Format("%s :板卡自动锁定视频源 0x%x,音频源 0x%x \n", "AutoChangeSourceV2", videoSource, audioSource);
  OutputDebugStringW(line);
}
}  // namespace detail

// Keeps the channel's current source while it is locked; otherwise tries the channel's sources from
// the last to the first and selects the first that locks, with its audio source. 0 when a locked
// source was kept or found; 4 when the channel has no sources, a query fails, automatic selection is
// off for the channel or no source locks.
template <typename Api>
uint32_t AutoChangeSourceV2(Api& api, uint32_t hardwareChannel) {
  const ChannelTable table = api.GetChannelTable();
  uint32_t audioChannel = 0;
  uint32_t videoChannel = 0;
  for (uint32_t i = 0; i < table.Count(); ++i) {
    ChannelInfo record;
    if (!table.Get(i, &record) || record.hardwareChannel != hardwareChannel || record.direction != 0) continue;
    if (record.kind == 1) audioChannel = record.channelId;
    if (record.kind == 0) videoChannel = record.channelId;
  }

  int32_t candidates = table.VideoSourceCount();
  if (candidates <= 0) return IOAPI_ERROR_FAILED;

  uint32_t source = 0;
  if (api.Io_GetVideoSource(videoChannel, &source) != 0) return IOAPI_ERROR_FAILED;
  uint32_t status = 0;
  if (api.Io_GetChannelInputStatus(source, videoChannel, &status) != 0) return IOAPI_ERROR_FAILED;
  uint8_t autoFlag = 0;
  if (api.Io_GetChannelAutoChangeSource(hardwareChannel, &autoFlag) != 0) return IOAPI_ERROR_FAILED;

  if (status == 1) {
    api.Io_SetVideoSource(videoChannel, source, 0);
    if (autoFlag == 1) {
      const uint32_t audio = AudioSourceForVideoSource(&source);
      api.Io_SetAudioSource(audioChannel, audio);
      detail::LogAutoLock(source, audio);
    }
    detail::LogAutoLock(source, 0);
    if (WaitSignalLock(api, source, videoChannel)) {
      api.Io_ResetAutoSource(videoChannel);
      return IOAPI_OK;
    }
  }

  if (CardTypeTraitsOf(api.m_uiCardType).m_auto_flag_first) {
    if (autoFlag == 0) return IOAPI_ERROR_FAILED;
    api.Io_SetAutoSourceState(hardwareChannel);
  } else {
    api.Io_SetAutoSourceState(hardwareChannel);
    if (autoFlag == 0) return IOAPI_ERROR_FAILED;
  }

  // The channel's own source list where the card keeps one, else the card's.
  ChannelDescriptor entry;
  memset(&entry, 0, sizeof(entry));
  uint8_t ids[16] = {};
  uint32_t capacity = 0;
  if (api.GetChannelRecord(videoChannel, &entry) == 0) {
    const ChannelSources own = GetChannelSources(entry);
    candidates = static_cast<int32_t>(own.count);
    capacity = sizeof(own.ids);
    memcpy(ids, own.ids, sizeof(own.ids));
  } else {
    capacity = table.VideoSourceCapacity();
    for (uint32_t k = 0; k < capacity; ++k) ids[k] = table.VideoSource(k);
  }
  // A count beyond the list's room names no further sources.
  if (candidates > static_cast<int32_t>(capacity)) candidates = static_cast<int32_t>(capacity);

  for (int32_t k = candidates - 1; k >= 0; --k) {
    uint32_t candidate = ids[k];
    status = 0;
    if (api.Io_GetChannelInputStatus(candidate, videoChannel, &status) != 0) continue;
    if (status != 1) {
      api.Io_StepAutoSource(videoChannel, candidate);
      continue;
    }
    if (api.Io_SetVideoSource(videoChannel, candidate, 0) != 0) continue;
    const uint32_t audio = AudioSourceForVideoSource(&candidate);
    api.Io_SetAudioSource(audioChannel, audio);
    detail::LogAutoLock(candidate, audio);
    if (WaitSignalLock(api, candidate, videoChannel)) {
      api.Io_ResetAutoSource(videoChannel);
      return IOAPI_OK;
    }
  }
  return IOAPI_ERROR_FAILED;
}

}  // namespace iosdk
