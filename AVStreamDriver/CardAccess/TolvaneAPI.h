// The card access object of one card (CTolvaneAPI): the card and channel state (CConfig), the
// card's locks, its side control device and the bring-up and take-down of the card.
#pragma once

#include <cstdint>

#include "AVStreamDriver/Ks/property_protocol.h"  // EqSetting
#include "AVStreamDriver/Runtime/pool_object.h"
#include "IOApi/Foundation/ChannelCardMemoryLayout.h"
#include "Platform/Kernel/ntddk.h"

namespace iosdk {
class CIoAPI;
class CA7FpgaProxy;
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

// Card numbers: eight per driver, shared by all cards. get_card_num answers kNoCardNumber when all
// eight are taken.
constexpr uint32_t kCardNumbers = 8;
constexpr uint32_t kNoCardNumber = 0xFFFFFFFF;
uint32_t get_card_num();
void release_card_num(uint32_t number);

// Reads `length` bytes of the PCI configuration space of the device stack `device` belongs to.
NTSTATUS read_pci_config(PDEVICE_OBJECT device, ULONG offset, ULONG length, PVOID buffer);
// Logs which common-buffer sizes the adapter can still give.
void probe_dma(PDMA_ADAPTER adapter);

// DMA common buffers: one slot holds the largest transfer and its bookkeeping.
constexpr ULONG kDmaSlotBytes = 7043072;
constexpr ULONG kDmaMaxTransfer = 6912000;
constexpr ULONG kWriteBackAreaOffset = 64;

// Where a channel's frame and audio buffers lie in card memory.
using ChannelCardMemoryLayout = iosdk::ChannelCardMemoryLayout;

// Card time and system time taken at the open.
struct CardClockReference {
  LONGLONG card_time_copy;
  LONGLONG card_time;
  LONGLONG system_time_copy;
  LONGLONG system_time;
  LONGLONG span;
  float rate_a;
  float rate_b;
  uint32_t valid;
  uint32_t one;
};


// Settings EEPROM addresses of the card layer.
constexpr uint32_t kEeDeinterlace = 0x61;
constexpr uint32_t kEeFlip = 0x62;
constexpr uint32_t kEeCropLeft = 0x47;
constexpr uint32_t kEeCropRight = 0x49;
constexpr uint32_t kEeCropTop = 0x4B;
constexpr uint32_t kEeCropBottom = 0x4D;
constexpr uint32_t kEeAudioDelayLow = 172;
constexpr uint32_t kEeAudioDelayHigh = 173;
constexpr uint32_t kEeDdcStill = 174;
constexpr uint32_t kEeAutoDrop = 175;
constexpr uint32_t kEePinPreferences = 224;  // 224-226 capture pin, 228-230 preview pin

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

  // The SDK open on this object: 1 on success, 0 when the SDK open failed.
  int imp_open_card();
  // Frame period of an SDK video mode, 100-ns units; `frame` picks frame or field period of the
  // interlaced modes 42-44.
  uint32_t CalcFramePeriod(uint32_t mode, uint32_t frame);
  // One EEPROM byte through the settings store; 1 on success.
  int write_ee(uint32_t address, uint8_t value);
  uint8_t read_ee(uint32_t address);
  void flush_ee();
  uint32_t send_card_param(uint32_t command, uint32_t value);
  // Setting loaders: 1 when the stored value was in range and taken.
  int load_deinterlace_setting();
  int load_flip_setting();
  int load_crop_left();
  int load_crop_top();
  int load_crop_right();
  int load_crop_bottom();
  void load_audio_delay();
  float get_temperature();
  ULONGLONG* get_pcie_link(ULONGLONG* out);
  int get_sync_lock(uint32_t* out);
  int set_edid_block(uint32_t id, const void* buffer, uint32_t length);
  void set_eq(const EqSetting& eq);
  void get_eq(EqSetting* eq);
  // Re-applies the colour format when the input's colour gamut changed.
  void update_video_gamut();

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

  uint32_t video_mode;           // IoVideoMode of the channel's input
  uint32_t video_source;         // last reported source, 0xFFFFFFFF none yet
  uint32_t playback_video_mode;
  uint32_t sd_pitch;             // 1: SD frames have an 800-pixel line pitch
  uint32_t hdmi_status;          // capability 2 as the SDK reports it
  uint32_t deinterlace;
  uint32_t flip;
  uint32_t fpga_version;         // register 0x600C
  uint32_t crop_left, crop_top, crop_right, crop_bottom;
  uint16_t audio_delay;          // ms
  ChannelCardMemoryLayout card_memory;
  uint32_t card_frame_bits;      // 16, 12, 24 or 32; 0 while not chosen
  uint32_t pixel_formats[8];
  uint32_t pixel_format_count;
  CardClockReference clock_ref;
  uint32_t selected_ee[2];
  uint32_t os_flag;              // 2004 from build 19041 on
  uint8_t autodrop_enabled;
  uint32_t drop_window_start;    // automatic-drop state, cleared when the switch is off
  uint32_t ddc_still;            // DDC still-frame delay, seconds
  uint32_t card_num;             // claimed at the open, kNoCardNumber when none
  uint32_t gamut_code;           // the input's colour gamut as last seen
  iosdk::CA7FpgaProxy* fpga_proxy;

  // ---- state and requests of the filters' configuration property sets (property_requests.cpp)
  // Selects the video source of an SDK channel (manual 1: a manual choice); the facade's result.
  uint32_t SetVideoSource(uint32_t sdk_channel, uint32_t source, uint32_t manual);
  // The SDK channel of the card's first video output.
  uint32_t get_playback_channel();
  SourceNameRecord name_record{};  // the channel's last name lookup
  uint32_t chip_register[5]{};     // the last chip-register request with its result
  uint32_t last_temperature = 0;   // whole degrees Celsius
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
  // The interrupt service routine: counts the interrupt, never claims it.
  static BOOLEAN InterruptService(PKINTERRUPT interrupt, PVOID context);
  // Four bytes of the card's PCI configuration space.
  NTSTATUS ReadPciConfig(ULONG offset, PVOID buffer);
  bool AllocateDmaResource(PDEVICE_OBJECT sideDevice);
  void FreeDmaResource();
  void FreeHardwareResource();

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
