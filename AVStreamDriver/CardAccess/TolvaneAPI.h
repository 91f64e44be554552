// The card access object of one card (CTolvaneAPI): the card and channel state (CConfig), the
// card's locks, its side control device and the bring-up and take-down of the card.
#pragma once

#include <cstdint>

#include "AVStreamDriver/Runtime/pool_object.h"
#include "Platform/Kernel/ntddk.h"

namespace iosdk {
class CIoAPI;
}
class fifo;
struct SideDeviceExtension;
struct CaptureRequest;

// Build-time configuration of this driver.
constexpr bool capture_enabled() { return true; }
constexpr bool render_enabled() { return false; }
constexpr uint32_t get_channel_count() { return 1; }
constexpr uint32_t get_dma_slot_count_audio() { return 4; }
constexpr uint32_t get_dma_slot_count_video() { return 2; }

// Card and channel state: the master part of CTolvaneAPI and the whole of each channel object.
class CConfig : public PoolObject {
 public:
  static constexpr uint32_t kNoPendingColor = 0xFFFFFFFF;
  enum ColorControl { kBrightness = 0, kContrast = 1, kHue = 2, kSaturation = 3 };

  CConfig();
  virtual ~CConfig();
  // Copies every member; channel objects start from the master this way.
  CConfig& operator=(const CConfig&) = default;

  // Timer wait of `ms` milliseconds.
  static void delay_ms(uint32_t ms);

  // Closes and reopens the card through the card SDK; 1 when the card is open afterwards.
  int reopen_card();
  // Applies the pending picture-control values of this channel.
  void check_video_color_property();
  // Reopens the card when a reset was flagged; 0 when none was.
  int check_card_reset();
  // The card's 64-bit time (100-ns units); false when the card cannot tell it.
  bool get_card_time(LONGLONG* time);
  LONGLONG get_adj_time() const { return adj_time; }
  void set_adj_time(LONGLONG t) { adj_time = t; }
  bool is_card_type_7000() const { return card_type == 0x7000; }

  // Index meaning of the stored pin preferences.
  enum PinPreference {
    kColorSpaceCapture = 0,
    kColorSpacePreview = 1,
    kResolutionCapture = 2,
    kResolutionPreview = 3,
    kFrameRateCapture = 4,
    kFrameRatePreview = 5,
  };

  iosdk::CIoAPI* io_api;
  PDEVICE_OBJECT m_side_device;
  PKMUTEX m_dma_mutex;
  PKMUTEX m_api_mutex;
  PKSPIN_LOCK m_video_dma_lock;
  PKSPIN_LOCK m_audio_dma_lock;
  uint32_t m_channel_index;
  uint32_t m_pending_color[4];  // by ColorControl; kNoPendingColor when nothing waits
  SideDeviceExtension* pDevExt;
  uint32_t card_type;            // card-type code read from the card
  uint32_t card_frame_interval;  // frame period of the detected input mode, 100-ns units
  uint32_t mode_change_count;    // input mode changes seen on the channel
  LONGLONG adj_time;             // added to the card time of delivered frames
  uint32_t pin_preferences[6];   // by PinPreference, read at card open
  uint32_t m_delay_persistent;   // audio delay of the channel, 100-ns units
};

// A capture channel's own copy of the card state.
class CChannelConfig : public CConfig {};

class CTolvaneAPI : public CConfig {
 public:
  CTolvaneAPI();
  ~CTolvaneAPI() override;
  CTolvaneAPI(const CTolvaneAPI&) = delete;
  CTolvaneAPI& operator=(const CTolvaneAPI&) = delete;

  // Side control device.
  static void TolvaneHookDispatch(PDRIVER_OBJECT driver);
  NTSTATUS TolvaneAddDevice(PDEVICE_OBJECT physicalDevice, uint32_t* index);
  void TolvaneRemoveDevice();
  static NTSTATUS Tolvane_Dispatch_Create(PDEVICE_OBJECT device, PIRP irp);
  static NTSTATUS Tolvane_Dispatch_Close(PDEVICE_OBJECT device, PIRP irp);
  static NTSTATUS Tolvane_Dispatch_DeviceIoControl(PDEVICE_OBJECT device, PIRP irp);

  // Bring-up and take-down, in the order Plug and Play calls them.
  NTSTATUS TolvaneStartDevice(PCM_PARTIAL_RESOURCE_LIST raw, PCM_PARTIAL_RESOURCE_LIST translated);
  int TolvaneOpenCard();
  void TolvaneStopAllDmaThreads();
  void TolvaneCloseCard();
  void TolvaneStopDevice();

  // Applies the pending picture-control values of every channel.
  void check_video_color_property();

  // Per-pin capture of the channel the request names (the master part for no or an unknown channel).
  void TolvaneStartDmaWriteVideoThread(CaptureRequest* request);
  void TolvaneStopDmaWriteVideoThread(CaptureRequest* request);
  void TolvaneStartDmaWriteAudioThread(CaptureRequest* request);
  void TolvaneStopDmaWriteAudioThread(CaptureRequest* request);
  // Delivers the next converted frame into the request; its card time, or 0 when none is ready.
  LONGLONG TolvaneDmaWriteVideo(CaptureRequest* request);
  // Reads the next card audio block (read length bytes of little-endian stereo PCM) into the
  // request's destination; its card time, or 0 when no block is ready.
  virtual LONGLONG TolvaneDmaWriteAudio(CaptureRequest* request);
  // The larger of the pin's and the card's frame interval.
  LONGLONG get_frame_interval(CaptureRequest* request);
  CConfig& channel_config(CaptureRequest* request);

  // Pins reading the frames of each kind; the DMA slot records count their reads against these.
  volatile LONG video_readers = 0;
  volatile LONG audio_readers = 0;

  // The side control device's extension, kept from its creation on.
  SideDeviceExtension* side_extension() const { return m_side_ext; }
  CChannelConfig& channel(uint32_t ch) { return m_channels[ch]; }
  void set_playback_fifo(fifo* f) { m_playback_fifo = f; }
  fifo* playback_fifo() const { return m_playback_fifo; }

 private:
  uint64_t m_playback_time[4];
  CChannelConfig m_channels[4];
  KSPIN_LOCK m_audio_dma_spin;
  KSPIN_LOCK m_video_dma_spin;
  KMUTEX m_dma_mutex_obj;
  KMUTEX m_playback_mutex_obj;
  KMUTEX m_api_mutex_obj;
  SideDeviceExtension* m_side_ext;
  fifo* m_playback_fifo;
};
