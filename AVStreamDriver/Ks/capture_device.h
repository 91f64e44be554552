// The capture side of a card: CCaptureDevice with the card's picture-control records and stream
// spin lock, and its audio and video halves, which own the filter factories "VUZI_AUDIO" and
// "VUZI_VIDEO" (with the playback side or the multi-channel build one pair per channel,
// "VUZI_AUDIO_C1".."VUZI_AUDIO_C4" and "VUZI_VIDEO_C1".."VUZI_VIDEO_C4"), start and stop the card's capture DMA threads for their pins and forward the
// frame pumps' requests to the card access object. All are items of the KS device's object bag.
#pragma once

#include <cstdint>

#include "AVStreamDriver/CardAccess/config.h"
#include "Platform/Ks/ks_filter.h"
#include "Runtime/pool_object.h"

class CTolvaneAPI;
class CAudioCaptureDevice;
class CVideoCaptureDevice;
class CVideoCapturePin;
struct CaptureRequest;

// Pin-table size of the video device.
constexpr uint32_t kMaxRunningPins = 32;

// Video filter pins and their data ranges.
constexpr ULONG kVideoCapturePinId = 0;
constexpr ULONG kVideoPreviewPinId = 1;
constexpr uint32_t kVideoPinCount = 2;
constexpr uint32_t kVideoFrameSizeCount = 22;
constexpr uint32_t kVideoFormatCount = 6;
constexpr uint32_t kVideoRangeCount = kVideoFrameSizeCount * kVideoFormatCount;  // 132
constexpr LONGLONG kMaxFrameInterval = 640000000;
// AvgTimePerFrame of the first 1920 x 1080 group: the pin follows the card's input.
constexpr LONGLONG kFollowInputInterval = 166666;

// Capture filter pairs of a card: one per capture channel of the card in the multi-channel build,
// four with the playback side, else one; and whether their names carry the channel suffix.
uint32_t capture_filter_pairs(const CTolvaneAPI* tolvane);
bool capture_filter_names_suffixed();
// The reference string of channel `channel`'s video or audio capture filter.
const char16_t* capture_filter_name(bool video, uint32_t channel);

// Preference tables, indexed by the card's stored preferences.
struct FrameSize {
  LONG width;
  LONG height;
};
// Resolution index 1 to 21 (index 0: any).
extern const FrameSize kResolutionPreferences[22];
// Frame-rate index 1 to 5 (index 0: none), frame interval in 100-ns units.
extern const LONGLONG kFrameRatePreferences[6];

class CCaptureDevice : public PoolObject {
 public:
  CCaptureDevice();

  // From KS Add: creates and bags the capture device and its two halves.
  static NTSTATUS DispatchCreate(PKSDEVICE device);
  // From KS Start: starts and opens the card once, resets the picture controls and starts both halves.
  static NTSTATUS DispatchPnpStart(PKSDEVICE device, PIRP irp, PCM_RESOURCE_LIST translated,
                                   PCM_RESOURCE_LIST untranslated);
  // From KS Remove: stops the DMA threads and, when the card was started, closes and releases it.
  static void DispatchPnpRemove(PKSDEVICE device, PIRP irp);

  // Reads the picture controls of the channel's current source into its VideoProcAmp records.
  void reset_videoprocamp(uint32_t channel);

  uint32_t m_analog_standard;  // reported by the VideoDecoder property; always 0
  // VideoProcAmp records by control (Brightness, Contrast, Hue, Saturation) and channel.
  KSPROPERTY_VIDEOPROCAMP_S m_procamp[4][kMaxCaptureChannels];
  KSPIN_LOCK m_stream_lock;  // held by the card's pins around their KS stream pointers
  // One time base per channel, shared by its running pins so that their stamps are on one clock:
  // the first completion after the channel's first pin started sets it. Under the stream lock.
  struct TimeBase {
    uint32_t running = 0;
    bool set = false;
    LONGLONG first = 0;
  };
  TimeBase m_time_base[kMaxCaptureChannels];
  CAudioCaptureDevice* m_audio;
  CVideoCaptureDevice* m_video;
  CTolvaneAPI* m_tolvane;
};

class CAudioCaptureDevice : public PoolObject {
 public:
  static constexpr uint32_t kReadLength = 7680;
  static constexpr uint32_t kBlockLength = 1920;
  static constexpr LONGLONG kReadDuration = 400000;  // a read's 40 ms (100-ns units)
  static constexpr int kCardRingBlocks = 8;         // the most a card's audio ring holds

  CAudioCaptureDevice(PKSDEVICE device, CTolvaneAPI* tolvane);
  NTSTATUS DispatchPnpStart();
  void DispatchPnpStop();

  LONG AddRef() { return ++m_count; }
  CaptureRequest* GetRequest(CaptureRequest* request) { return request; }
  bool GetCardTime(LONGLONG* time);
  void SetHardware(PVOID p) { m_stored = p; }
  void SetAdjTime(LONGLONG t);
  uint32_t GetBlockLength() const { return kBlockLength; }

  // The card's audio DMA thread for a pin.
  NTSTATUS Start(CaptureRequest* request);
  NTSTATUS Pause(bool pause, CaptureRequest* request);
  // Capture channel of a filter factory: its index among the card's channels, 0 when none matches.
  uint32_t channel_of(PKSFILTERFACTORY factory) const;

  // Block assembly on the pump's worker thread: card reads of the read length into the pin's
  // accumulation buffer, 1920-byte blocks out of it with their time stamps.
  bool read_block(CaptureRequest* request);
  bool DataReady_imp(CaptureRequest* request);
  bool DataReady_nodelay(CaptureRequest* request);

  PKSDEVICE m_device;
  CTolvaneAPI* m_tolvane;
  LONG m_count;
  PVOID m_hardware;  // never set on the capture side
  PVOID m_stored;
  uint32_t m_read_length;
  uint32_t m_block_length;
  KMUTEX m_pin_mutex;
  PKSFILTERFACTORY m_factories[kMaxCaptureChannels];  // by channel

 private:
  KSFILTER_DESCRIPTOR m_filters[kMaxCaptureChannels];  // each factory's own descriptor
};

class CVideoCaptureDevice : public PoolObject {
 public:
  CVideoCaptureDevice(PKSDEVICE device, CTolvaneAPI* tolvane);
  // Prunes this card's data ranges to its stored preferences, then creates the filter factory
  // while the device is not started yet.
  NTSTATUS DispatchPnpStart();
  void DispatchPnpStop();

  LONG AddRef() { return ++m_count; }
  // Fetches one converted frame into the pin's request; false when none is ready.
  bool GetFrame(CaptureRequest* request);
  bool GetCardTime(LONGLONG* time);
  // The card time the request's channel started its video capture at and the frames let go
  // before it; false before any start.
  bool GetCaptureStart(CaptureRequest* request, LONGLONG* time, LONGLONG* discarded);
  void SetHardware(PVOID p) { m_stored = p; }

  // The card's video DMA thread for a pin.
  NTSTATUS Start(CaptureRequest* request);
  NTSTATUS Pause(bool pause, CaptureRequest* request);
  // Pin registry: running pins of each kind; the most recently started is the current one.
  void update_pins(uint32_t preview, CVideoCapturePin* pin, uint32_t state);

  // Capture channel of a filter factory: its index among the card's channels, 0 when none matches.
  uint32_t channel_of(PKSFILTERFACTORY factory) const;
  // Whether the factory is one of this device's.
  bool owns(PKSFILTERFACTORY factory) const;
  // Restores the card's full range lists and prunes them to the stored preferences.
  void prune_data_ranges();

  const KSFILTER_DESCRIPTOR* descriptor() const { return &m_filter; }
  ULONG range_count(ULONG pin) const { return m_pins[pin].PinDescriptor.DataRangesCount; }
  const KS_DATARANGE_VIDEO& range(ULONG pin, ULONG i) const { return m_ranges[pin][i]; }

  PKSDEVICE m_device;
  CTolvaneAPI* m_tolvane;
  LONG m_count;
  PVOID m_hardware;  // never set on the capture side
  PVOID m_stored;
  KMUTEX m_pin_mutex;  // the pin-table mutex
  PKSFILTERFACTORY m_factories[kMaxCaptureChannels];  // by channel
  CVideoCapturePin* m_current[kVideoPinCount];        // by preview flag
  CVideoCapturePin* m_running[kVideoPinCount][kMaxRunningPins];

 private:
  // This card's copy of the filter descriptor, its pins and their data ranges; each factory gets
  // its own copy of the descriptor over the same pins.
  KSFILTER_DESCRIPTOR m_filter;
  KSFILTER_DESCRIPTOR m_filters[kMaxCaptureChannels];
  KSPIN_DESCRIPTOR_EX m_pins[kVideoPinCount];
  KS_DATARANGE_VIDEO m_ranges[kVideoPinCount][kVideoRangeCount];
  PKSDATARANGE m_range_list[kVideoPinCount][kVideoRangeCount];
};

// The driver-wide filter descriptors, data ranges and framing (the video device copies its own).
extern const KSFILTER_DESCRIPTOR kVideoFilterDescriptor;
extern const KSFILTER_DESCRIPTOR kAudioFilterDescriptor;
extern const KSALLOCATOR_FRAMING_EX kVideoAllocatorFraming;
extern const KSALLOCATOR_FRAMING_EX kAudioAllocatorFraming;
extern const KSDATARANGE_AUDIO kAudioDataRange;
// The 132 video data ranges of each video pin, in list order.
const KS_DATARANGE_VIDEO* video_data_ranges();
