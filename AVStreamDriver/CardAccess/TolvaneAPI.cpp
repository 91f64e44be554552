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
      m_delay_persistent(0),
      video_mode(31),
      video_source(0xFFFFFFFF),
      playback_video_mode(31),
      sd_pitch(0),
      hdmi_status(1),
      deinterlace(1),
      flip(0),
      fpga_version(0),
      crop_left(0),
      crop_top(0),
      crop_right(0),
      crop_bottom(0),
      audio_delay(0),
      card_memory{{0, 0, 0x4F1A000, 0, 0x278D000, 0, 0x4F56000, 0}},
      card_frame_bits(0),
      pixel_formats{},
      pixel_format_count(0),
      clock_ref{0, 0, 0, 0, 3000000000LL, 48000.0f, 48000.0f, 0, 1},
      selected_ee{255, 255},
      os_flag(0),
      autodrop_enabled(0),
      drop_window_start(0),
      ddc_still(0),
      card_num(kNoCardNumber),
      gamut_code(0),
      fpga_proxy(nullptr) {
  for (auto& v : m_pending_color) v = kNoPendingColor;
  RTL_OSVERSIONINFOW version;
  RtlZeroMemory(&version, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  RtlGetVersion(&version);
  if (version.dwBuildNumber >= 19041) os_flag = 2004;
  DbgPrint("tolvane  %s  OSVer: %d, %d, %d, %d\n\n", "CConfig::CConfig", (int)version.dwMajorVersion,
           (int)version.dwMinorVersion, (int)version.dwBuildNumber, (int)os_flag);
}

CConfig::~CConfig() {}

void CConfig::delay_ms(uint32_t ms) { delay_us(ms * 1000u); }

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

void CTolvaneAPI::TolvaneStopAllDmaThreads() {}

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
