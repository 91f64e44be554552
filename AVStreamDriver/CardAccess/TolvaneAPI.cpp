#include "AVStreamDriver/CardAccess/TolvaneAPI.h"

#include "AVStreamDriver/Ks/hardware_simulation.h"

#include "AVStreamDriver/CardAccess/side_device.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"

// ---------------------------------------------------------------- CConfig
CConfig::CConfig()
    : io_api(nullptr),
      m_side_device(nullptr),
      m_dma_mutex(nullptr),
      m_api_mutex(nullptr),
      m_video_dma_lock(nullptr),
      m_audio_dma_lock(nullptr),
      m_channel_index(0),
      pDevExt(nullptr),
      card_type(0),
      card_frame_interval(400000),
      mode_change_count(0),
      adj_time(0),
      pin_preferences{},
      m_delay_persistent(0) {
  for (auto& v : m_pending_color) v = kNoPendingColor;
}

int CConfig::check_card_reset() {
  // No card reset is flagged until register access reports one.
  return 0;
}

bool CConfig::get_card_time(LONGLONG* /*time*/) {
  // Read through the card SDK object under the API mutex once the card access layer does so;
  // until then the card tells no time.
  return false;
}

CConfig::~CConfig() {}

void CConfig::delay_ms(uint32_t ms) { delay_us(ms * 1000u); }

int CConfig::reopen_card() {
  // The card is reopened through its card SDK object; without one there is nothing to reopen.
  return 0;
}

void CConfig::check_video_color_property() {
  for (auto& word : m_pending_color) {
    if (word == kNoPendingColor) continue;
    // Taken in one step, so a value written meanwhile waits for the next round.
    uint32_t value = (uint32_t)InterlockedExchange(reinterpret_cast<volatile LONG*>(&word), (LONG)kNoPendingColor);
    // The value reaches the card through its card SDK object, under the API mutex; a card
    // without one drops it.
    (void)value;
  }
}

// ---------------------------------------------------------------- CTolvaneAPI
CTolvaneAPI::CTolvaneAPI()
    : m_playback_time{},
      m_audio_dma_spin(0),
      m_video_dma_spin(0),
      m_dma_mutex_obj{},
      m_playback_mutex_obj{},
      m_api_mutex_obj{},
      m_side_ext(nullptr),
      m_playback_fifo(nullptr) {}

CTolvaneAPI::~CTolvaneAPI() {}

NTSTATUS CTolvaneAPI::TolvaneStartDevice(PCM_PARTIAL_RESOURCE_LIST, PCM_PARTIAL_RESOURCE_LIST) {
  if (m_side_ext) m_side_ext->dma_ready = 1;
  return STATUS_SUCCESS;
}

int CTolvaneAPI::TolvaneOpenCard() {
  KeInitializeMutex(&m_playback_mutex_obj, 0);
  KeInitializeMutex(&m_dma_mutex_obj, 0);
  KeInitializeMutex(&m_api_mutex_obj, 0);
  m_dma_mutex = &m_dma_mutex_obj;
  m_api_mutex = &m_api_mutex_obj;
  KeInitializeSpinLock(&m_audio_dma_spin);
  KeInitializeSpinLock(&m_video_dma_spin);
  m_audio_dma_lock = &m_audio_dma_spin;
  m_video_dma_lock = &m_video_dma_spin;

  // The card SDK object is created and opened here once the driver carries the card SDK; until
  // then the card is opened with its locks and channel state only.
  {
    KMutexGuard guard(m_api_mutex);
    DbgPrint("tolvane  %s  %d  ---->  CardType:0x%x  this:%p  %p\n", "CTolvaneAPI::TolvaneOpenCard", 64, 0u,
             (void*)this, (void*)io_api);
    pDevExt = m_side_ext;
    if (m_side_ext) m_side_ext->event_wait = 0;
  }

  for (uint32_t ch = 0; ch < get_channel_count(); ch++) {
    static_cast<CConfig&>(m_channels[ch]) = *this;
    m_channels[ch].m_channel_index = ch;
  }
  return 1;
}

void CTolvaneAPI::TolvaneStopAllDmaThreads() {}

void CTolvaneAPI::TolvaneCloseCard() {
  // Closes the card SDK object when the card has one.
}

void CTolvaneAPI::TolvaneStopDevice() {
  if (m_side_ext) InterlockedExchange(&m_side_ext->refuse_requests, 1);
}

void CTolvaneAPI::check_video_color_property() {
  for (uint32_t ch = 0; ch < get_channel_count(); ch++) m_channels[ch].check_video_color_property();
}

CConfig& CTolvaneAPI::channel_config(CaptureRequest* request) {
  if (request && request->channel < get_channel_count()) return m_channels[request->channel];
  return *this;
}

// The capture DMA threads are started and stopped per pin; until the card access layer runs them
// no frame reaches a pin, which then shows its no-signal frame.
void CTolvaneAPI::TolvaneStartDmaWriteVideoThread(CaptureRequest*) {}
void CTolvaneAPI::TolvaneStopDmaWriteVideoThread(CaptureRequest*) {}
void CTolvaneAPI::TolvaneStartDmaWriteAudioThread(CaptureRequest*) {}
void CTolvaneAPI::TolvaneStopDmaWriteAudioThread(CaptureRequest*) {}

LONGLONG CTolvaneAPI::TolvaneDmaWriteVideo(CaptureRequest*) { return 0; }

// No card audio reaches the driver until the audio DMA threads run.
LONGLONG CTolvaneAPI::TolvaneDmaWriteAudio(CaptureRequest*) { return 0; }

LONGLONG CTolvaneAPI::get_frame_interval(CaptureRequest* request) {
  LONGLONG card = channel_config(request).card_frame_interval;
  LONGLONG pin = request ? request->frame_interval : 0;
  return pin > card ? pin : card;
}
