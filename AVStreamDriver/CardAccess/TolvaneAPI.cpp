/*
 * Routes capture calls on a card to the state object they belong to. A request goes through
 * channel_config, which picks a channel's object or the card itself, and that object starts, stops
 * or delivers. Card stop touches the card's own part, while end_all_dma_threads also ends the
 * channels' threads.
 */
#include "AVStreamDriver/CardAccess/TolvaneAPI.h"

#include "AVStreamDriver/CardAccess/capture_request.h"
#include "Runtime/pool_tags.h"

CTolvaneAPI::CTolvaneAPI()
    : m_playback_time{},
      m_audio_dma_spin(0),
      m_video_dma_spin(0),
      m_dma_mutex_obj{},
      m_playback_mutex_obj{},
      m_api_mutex_obj{},
      m_side_ext(nullptr),
      m_playback_fifo(nullptr) {}

CTolvaneAPI::~CTolvaneAPI() {
  if (m_resample_buffer) ExFreePoolWithTag(m_resample_buffer, kTagVideoFormat);
}

// Card stop: stops the card's own part's threads; the channels' threads are stopped by their pins.
void CTolvaneAPI::TolvaneStopAllDmaThreads() {
  if (!m_api_mutex) return;
  CConfig::TolvaneStopDmaWriteAudioThread(nullptr);
  CConfig::TolvaneStopDmaWriteVideoThread(nullptr);
}

bool CTolvaneAPI::end_all_dma_threads(LARGE_INTEGER* deadline) {
  bool ended = end_dma_threads(deadline);
  // The call stands left of && so that a channel is still told to end after an earlier one has
  // failed. The deadline is shared, not renewed per channel.
  for (uint32_t ch = 0; ch < get_channel_count(); ch++) ended = m_channels[ch].end_dma_threads(deadline) && ended;
  return ended;
}

CConfig& CTolvaneAPI::channel_config(CaptureRequest* request) {
  if (request && request->channel < channel_count) return m_channels[request->channel];
  return *this;
}

NTSTATUS CTolvaneAPI::TolvaneStartDmaWriteVideoThread(CaptureRequest* request) {
  return channel_config(request).TolvaneStartDmaWriteVideoThread(request);
}
NTSTATUS CTolvaneAPI::TolvaneStopDmaWriteVideoThread(CaptureRequest* request) {
  return channel_config(request).TolvaneStopDmaWriteVideoThread(request);
}
NTSTATUS CTolvaneAPI::TolvaneStartDmaWriteAudioThread(CaptureRequest* request) {
  return channel_config(request).TolvaneStartDmaWriteAudioThread(request);
}
NTSTATUS CTolvaneAPI::TolvaneStopDmaWriteAudioThread(CaptureRequest* request) {
  return channel_config(request).TolvaneStopDmaWriteAudioThread(request);
}

LONGLONG CTolvaneAPI::TolvaneDmaWriteVideo(CaptureRequest* request) {
  return channel_config(request).get_capture_video(request);
}

LONGLONG CTolvaneAPI::TolvaneDmaWriteAudio(CaptureRequest* request) {
  // The qualified name fixes the call to the CConfig code; virtual dispatch on the card's own part
  // would land here again.
  return channel_config(request).CConfig::TolvaneDmaWriteAudio(request);
}

LONGLONG CTolvaneAPI::get_frame_interval(CaptureRequest* request) {
  return channel_config(request).CConfig::get_frame_interval(request);
}
