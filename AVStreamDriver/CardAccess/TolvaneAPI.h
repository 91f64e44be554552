// The card access object of one card (CTolvaneAPI): the card's locks and channels, its side control
// device and the bring-up and take-down of the card, over the card state of CConfig.
#pragma once

#include <cstdint>

#include "AVStreamDriver/CardAccess/config.h"
#include "AVStreamDriver/CardAccess/property_protocol.h"
#include "AVStreamDriver/CardAccess/resampler.h"
#include "Platform/Kernel/ntddk.h"

class fifo;
struct SideDeviceExtension;
struct CaptureRequest;

// Reads `length` bytes of the PCI configuration space of the device stack `device` belongs to.
NTSTATUS read_pci_config(PDEVICE_OBJECT device, ULONG offset, ULONG length, PVOID buffer);
// Logs which common-buffer sizes the adapter can still give.
void probe_dma(PDMA_ADAPTER adapter);

// DMA common buffers: one slot holds the largest transfer and its bookkeeping.
constexpr ULONG kDmaSlotBytes = 7043072;
constexpr ULONG kDmaMaxTransfer = 6912000;
constexpr ULONG kWriteBackAreaOffset = 64;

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
  // Removal: stops every DMA thread of the card, its own part's and every channel's, waiting for
  // them until `deadline` (system time; none when null). Returns whether none is left running.
  bool end_all_dma_threads(LARGE_INTEGER* deadline);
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
  NTSTATUS TolvaneStartDmaWriteVideoThread(CaptureRequest* request);
  NTSTATUS TolvaneStopDmaWriteVideoThread(CaptureRequest* request);
  NTSTATUS TolvaneStartDmaWriteAudioThread(CaptureRequest* request);
  NTSTATUS TolvaneStopDmaWriteAudioThread(CaptureRequest* request);
  // Delivers the next converted frame into the request; its card time, or 0 when none is ready.
  LONGLONG TolvaneDmaWriteVideo(CaptureRequest* request);
  // Reads the next card audio block (read length bytes of little-endian stereo PCM) into the
  // request's destination; its card time, or 0 when no block is ready.
  virtual LONGLONG TolvaneDmaWriteAudio(CaptureRequest* request);
  // The larger of the pin's and the card's frame interval.
  LONGLONG get_frame_interval(CaptureRequest* request);
  CConfig& channel_config(CaptureRequest* request);

  // The side control device's extension, kept from its creation on.
  SideDeviceExtension* side_extension() const { return m_side_ext; }
  CChannelConfig& channel(uint32_t ch) { return m_channels[ch]; }
  void set_playback_fifo(fifo* f) { m_playback_fifo = f; }
  fifo* playback_fifo() const { return m_playback_fifo; }

  // ---- playback writes (playback_writes.cpp): playout against the card clock
  // The starts of playback: reset the playout record, clear the lead and window (defaults apply);
  // video also sets the playback mode on the playback channel. Run under the API mutex.
  uint32_t TolvaneStartDmaReadVideo(uint32_t mode);
  uint32_t TolvaneStartDmaReadAudio();
  // One frame with its presentation time: 0 handed to the card, 1 not handed (try again).
  uint32_t write_video_to_card(const uint8_t* data, uint32_t length, LONGLONG time, const KS_VIDEOINFOHEADER* header);
  // One 7680-byte block: 0 taken, 1 not taken (buffer full).
  uint32_t write_audio_to_card(const uint8_t* data, uint32_t length, LONGLONG time);
  // The whole blocks taken but not yet on the card, dropped and counted in the audio statistics.
  void drop_held_audio();
  // One block with its input time: 0 handed to the card, 1 not handed, -1 too late or given up
  // (dropped, counted).
  int write_audio_to_card_imp(const uint8_t* block, uint32_t length, LONGLONG time);

  static constexpr LONGLONG kNoTime = -1;
  static constexpr LONGLONG kAudioBlockPeriod = 400000;
  static constexpr uint32_t kPcmBlockBytes = 7680;       // 40 ms of 48-kHz 16-bit stereo
  static constexpr uint32_t kResampleBufferBytes = 30720;
  struct PlayoutRecord {
    bool synced = false, fast = false, late = false;
    LONGLONG base_input = 0, base_card = 0, last_input = kNoTime, offset = 0;
  };
  struct PlaybackStats {
    uint32_t out = 0, skip = 0, resync = 0, hw_full = 0, fast = 0, late = 0;
    uint32_t target_discontinuities = 0, input_discontinuities = 0, dropped = 0;
    LONGLONG max_lead = 0, min_lead = 0, gap_sum = 0;
  };
  PlayoutRecord video_playout, audio_playout;
  PlaybackStats video_stats, audio_stats;  // since the last statistics report
  // The counts since the device started: those the reports cleared and those since the last one.
  PlaybackStats playback_totals(bool video) const;
  // After a report: the statistics start again from 0, their counts kept in the totals.
  void clear_playback_stats(bool video);
  // 1: audio follows the video playout record; 2: video follows the audio one.
  uint32_t playback_mode_word = 0;
  LONGLONG audio_drift = 0;        // accumulated card-minus-system drift
  LONGLONG last_audio_target = kNoTime;
  LONGLONG last_sent_block_time = 0;
  uint32_t valid_audio_length() const { return m_valid_audio_buffer_length; }
  bool output_watch_active = false;

  // ---- frames from user buffers (the playback property set; playback_writes.cpp)
  PlaybackFrameDescriptor audio_descriptor{}, video_descriptor{};
  uint8_t playback_timing[kExtConfigTimingSize]{};
  // Play the frame or block the stored descriptor names from the user's buffer, retrying every
  // 1 ms for up to the frame period (video) or 0.1 s (audio). Run without the API mutex.
  void write_video_ext();
  void write_audio_ext();

 private:
  // The card's current playback time under the API mutex, with the system time beside it.
  bool playback_card_time(LONGLONG* card, LONGLONG* system);
  void resync(PlayoutRecord& r, LONGLONG card, LONGLONG input, PlaybackStats& stats);
  // The user's buffer of a descriptor, locked for reading; null when it cannot be.
  PMDL lock_user_frame(const PlaybackFrameDescriptor& d);
  void report_ext_stats(bool video);
  PlaybackStats m_video_reported, m_audio_reported;  // the counts the reports cleared
  LONGLONG m_next_output_watch = 0;
  LONGLONG m_next_video_ext_report = 0, m_next_audio_ext_report = 0;

  uint8_t* m_resample_buffer = nullptr;
  uint32_t m_valid_audio_buffer_length = 0;
  resampler m_playback_resampler{16, 2};
  LONGLONG m_drift_card_start = 0, m_drift_system_start = 0;  // 0: no measurement running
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
