// The card and channel state of the card access layer (CConfig): the build-time configuration, the
// card's settings addresses and the state and operations every channel object and the card
// access object share.
#pragma once

#include <cstdint>

#include "AVStreamDriver/CardAccess/property_protocol.h"  // EqSetting
#include "IOApi/Families/A7/ChannelCardMemoryLayout.h"
#include "Platform/Kernel/interlocked64.h"
#include "Platform/Kernel/ntddk.h"
#include "Runtime/pool_object.h"

namespace iosdk {
class CIoAPI;
class CA7FpgaProxy;
}
struct DmaSlotRecord;
struct SideDeviceExtension;
struct CaptureRequest;
struct KS_VIDEOINFOHEADER;

// Build-time configuration of this driver.
constexpr bool capture_enabled() { return true; }
// The playback switch: set by the build (CMake option PLIVEX_RENDER), read from one translation unit.
bool render_enabled();
// Capture channels a card can have: the size of every per-channel table.
constexpr uint32_t kMaxCaptureChannels = 4;
// The multi-channel switch: capture channels per card this build serves (CMake option
// PLIVEX_MULTI_CHANNEL: kMaxCaptureChannels, else 1), read from one translation unit.
uint32_t get_channel_count();
// DMA slot records of a card, shared by its channels: four audio and two video records for each
// channel the build serves, so every channel holds its own share at once.
constexpr uint32_t kAudioSlotsPerBuildChannel = 4;
constexpr uint32_t kVideoSlotsPerBuildChannel = 2;
constexpr uint32_t kMaxAudioSlots = kAudioSlotsPerBuildChannel * kMaxCaptureChannels;
constexpr uint32_t kMaxVideoSlots = kVideoSlotsPerBuildChannel * kMaxCaptureChannels;
inline uint32_t get_dma_slot_count_audio() { return kAudioSlotsPerBuildChannel * get_channel_count(); }
inline uint32_t get_dma_slot_count_video() { return kVideoSlotsPerBuildChannel * get_channel_count(); }

// Card numbers: eight per driver, shared by all cards. get_card_num answers kNoCardNumber when all
// eight are taken.
constexpr uint32_t kCardNumbers = 8;
constexpr uint32_t kNoCardNumber = 0xFFFFFFFF;
uint32_t get_card_num();
void release_card_num(uint32_t number);

// A list of the started pins of one kind.
struct PinList {
  static constexpr uint32_t kSize = 128;
  uint32_t m_count;
  uint32_t m_size;
  CaptureRequest* m_pins[kSize];
  void add(CaptureRequest* pin);
  void remove(CaptureRequest* pin);
};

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
  uint32_t set_eq(const EqSetting& eq);  // the card SDK's answer
  void get_eq(EqSetting* eq);
  // Re-applies the colour format when the input's colour gamut changed.
  void update_video_gamut();

  // Closes and reopens the card through the card SDK; 1 when the card is open afterwards.
  int reopen_card();
  // Applies the pending picture-control values of this channel.
  void check_video_color_property();
  // Saturation of `source` with sub id 0 on SDK channel `sdk`: the overload with sub id, or the
  // one without where a card type does not serve the first. The SDK's result.
  static uint32_t get_saturation(iosdk::CIoAPI* io, uint32_t source, uint32_t* value, uint32_t sdk);
  static uint32_t set_saturation(iosdk::CIoAPI* io, uint32_t source, uint32_t value, uint32_t sdk);
  // Reopens the card when a reset was flagged; 0 when none was. A gone card is not reopened.
  int check_card_reset();
  // The card is gone (pulled, or let go by the removal): from now on no register, I2C, DMA or
  // notification access of the card access layer or the card SDK reaches it, and no wait on it
  // goes on. Once set, it stays.
  void mark_card_gone();
  bool is_card_gone() const;
  // The card's 64-bit time (100-ns units); false when the card cannot tell it.
  bool get_card_time(LONGLONG* time);
  // The card time the channel's video thread (re)started the capture at, adjusted as the frames'
  // stamps are, and the frames the card took since the thread was asked for and the restart let
  // go; false before any start. Read interlocked: a DPC may ask.
  bool video_capture_start(LONGLONG* time, LONGLONG* discarded);
  // The channel's time adjustment, exchanged and read interlocked; set answers the previous value.
  LONGLONG get_adj_time() { return InterlockedExchangeAdd64(&adj_time, 0); }
  LONGLONG set_adj_time(LONGLONG t);
  bool is_card_type_7000() const { return card_type == 0x7000; }
  // Card types 0x7000-0x7FFF (the facade's normalised code).
  bool is_aio_type() const;

  // ---- capture DMA threads
  NTSTATUS TolvaneStartDmaWriteAudioThread(CaptureRequest* pin);
  NTSTATUS TolvaneStartDmaWriteVideoThread(CaptureRequest* pin);
  NTSTATUS TolvaneStopDmaWriteAudioThread(CaptureRequest* pin);
  NTSTATUS TolvaneStopDmaWriteVideoThread(CaptureRequest* pin);
  // How long a stop waits for a DMA thread to end.
  static constexpr uint32_t kThreadEndWaitMs = 1000;
  // How long a stop waits for the API mutex before it waits for the thread.
  static constexpr uint32_t kApiMutexWaitMs = 1000;
  // Asks this part's DMA threads to stop and waits for them until `deadline` (system time; none
  // when null). Returns whether neither is left running.
  bool end_dma_threads(LARGE_INTEGER* deadline);
  void DmaWriteVideo();
  void DmaWriteAudio();
  void DmaWriteVideo_AIO();
  void DmaWriteAudio_AIO();
  void DmaWriteVideo_AIO_703();
  void DmaWriteAudio_AIO_703();
  bool check_capture_v_ready();
  // Wakes the pins of a kind: with n > 0 n new frames, with 0 the catch-up pass.
  void wake_pins(bool video, uint32_t n);
  // What the video pins learn of the channel's input (kInputLocked, ...).
  LONG input_report() const;
  // What the audio pins learn of it (under the API mutex): on the first-generation and newest A7
  // loops the input's state once the card showed audio buffers (an input read not locked only once
  // kInputUnread: it may be locking still), for a second after the thread began kInputUnread; else
  // kInputNotLocked.
  LONG audio_input_report() const;
  // Shared steps of the loops: the SDK's capture stop and start on the channel; completing the
  // owner's finished transfers (counted, the pins woken) and giving up one lost (freed, its channel
  // stopped), true when a record is free and the owner holds fewer than `most`; claiming, programming and starting a transfer (the record or kNoSlot);
  // logging the records of a kind; the thread's end.
  void restart_capture(bool video);
  bool reap_transfers(bool video, uint32_t owner, uint32_t most);
  uint32_t program_transfer(bool video, LONGLONG time, uint32_t read_no);
  void log_slots(bool video);
  void end_dma_thread();
  // Transfers of the card's DMA slots.
  uint32_t prepare_dma_video_capture(SideDeviceExtension* ext, LONGLONG time, uint32_t read_no);
  uint32_t prepare_dma_audio_capture(SideDeviceExtension* ext, LONGLONG time, uint32_t read_no);
  // Transfer length of the channel's detected frame, rounded up to 1024 bytes.
  uint32_t video_transfer_length();
  // The record the claim would take is free (first generation).
  uint32_t first_gen_free_slot(bool video);
  // Older generations' handshake and release.
  bool is_hw_audio_capture_ready(SideDeviceExtension* ext);
  void release_waiting_video(uint32_t most);
  void release_waiting_audio(uint32_t most);
  void pulse_advance(bool video);
  // How a first-generation transfer's wait ended: completed, given up (the card lost it), or the
  // thread ends (stopped, or the card is gone).
  enum class TransferEnd { kCompleted, kGivenUp, kThreadEnds };
  TransferEnd finish_first_gen_transfer(bool video, PKEVENT event, uint32_t index);
  ULONG capture_control_register(bool video) const;
  bool read_older_stamp(bool video, uint32_t* read_no, LONGLONG* time);

  // ---- frame acceptance
  bool is_cap_v_time_valid();
  bool is_skip_frame_v();
  bool skip_rule(LONGLONG* target, LONGLONG time);
  bool is_autodrop_frame_v();
  void autodrop_frame_handle();
  bool recheck_cap_v();
  void set_target_time(CaptureRequest* pin, LONG value);
  LONG get_frame_interval(CaptureRequest* pin);
  bool is_repeated_frame(CaptureRequest* pin);
  bool is_pin_rate_skip(CaptureRequest* pin);
  void release_video_frame();

  // ---- input tracking
  bool is_hw_video_capture_ready(SideDeviceExtension* ext);
  // The older generations' input poll (source and lock), at most once a second.
  void poll_video_input();
  // The card time now, as the card layer reads it (0 when the card does not answer).
  LONGLONG card_time_now();
  // The first-generation capture began now: every listed video pin without a start gets this one.
  void note_capture_start();
  bool is_hw_video_capture_ready_730(iosdk::CA7FpgaProxy* proxy, uint32_t channel);
  bool is_fpga_video_capture_ready(iosdk::CA7FpgaProxy* proxy, uint32_t channel);
  // The once-a-second input poll of the newest generation, below DISPATCH_LEVEL.
  void poll_input_730();
  void timer_check_video_capture(LONGLONG* last, int force);
  void update_video_mode(bool fpga_poll);
  void refresh_detect_mode();
  void get_ddc_state(uint32_t source, uint32_t lock, uint32_t channel);
  void set_hw_color_space(uint32_t bits);
  void select_color_space();
  bool is_pixel_format_supported(uint32_t bits);
  uint32_t detected_frame_bytes();
  // Width and height of a mode: the table, else the facade's mode record (0 x 0 without one).
  void mode_frame_size(uint32_t mode, uint32_t* width, uint32_t* height);

  // ---- delivery
  LONGLONG get_capture_video(CaptureRequest* request);
  void init_get_capture_video(CaptureRequest* request);
  bool take_capture_slot(CaptureRequest* request);
  void release_capture_slot(CaptureRequest* request);
  void set_capture_stage_flags(CaptureRequest* request);
  void convert_yuy2_frame(CaptureRequest* request, const uint8_t* src, uint8_t* dst);
  LONGLONG TolvaneDmaWriteAudio(CaptureRequest* request);

  // What the newest generation's video loop counts (reported as t0 to td).
  enum LoopCounter {
    kLoopPasses = 0,
    kLoopFpgaNotReady = 1,    // the FPGA had no frame
    kLoopNoSlot = 2,          // no free record
    kLoopNotReady = 3,        // the ring had no frame
    kLoopNoChannel = 4,       // no free DMA channel
    kLoopNoSlotNotReady = 5,  // neither
    kLoopAccepted = 6,
    kLoopNoRecord = 7,        // accepted, but no record could be claimed
    kLoopOverloadReleases = 11,
    kLoopSkipped = 12,
    kLoopAutodropped = 13,
    kLoopCounters = 14,
  };
  // Records of the audio ring a channel may hold.
  static constexpr uint32_t kAudioSlotsPerChannel = 4;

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
  // The card's capture channels: its description's capture pairs, at most get_channel_count();
  // 1 until the card is open.
  uint32_t channel_count;
  uint32_t m_pending_color[4];  // by ColorControl; kNoPendingColor when nothing waits
  SideDeviceExtension* pDevExt;
  uint32_t card_type;            // card-type code read from the card
  uint32_t card_frame_interval;  // frame period of the detected input mode, 100-ns units
  // The period at which the card takes the input's frames, 100-ns units: the pins' frame interval
  // and the base of their drop counts. It differs from card_frame_interval only where the older
  // cards' frame flag doubles the period of 1080p50/59.94/60.
  uint32_t card_frame_period;
  uint32_t mode_change_count;    // input mode changes seen on the channel
  volatile LONGLONG adj_time;    // added to the card time of delivered frames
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
  uint32_t os_flag;              // kOsFlag2004 from build kOsBuild2004 on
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
  // ---- capture DMA threads (per channel)
  uint32_t audio_users;
  uint32_t video_users;
  volatile LONG audio_readers;  // copies of the user counts, the slot records' reader counts (interlocked)
  volatile LONG video_readers;
  volatile LONG audio_thread_stop;  // set under the API mutex, read by the DMA threads
  volatile LONG video_thread_stop;
  HANDLE audio_thread;
  HANDLE video_thread;
  CaptureRequest* audio_pin;
  CaptureRequest* video_pin;
  PinList audio_pins;
  PinList video_pins;
  LONGLONG pin_intervals[32];
  LONGLONG max_pin_interval;
  uint32_t audio_dma_channel;
  uint32_t video_dma_channel;
  volatile LONG video_dma_started;
  volatile LONG video_dma_completed;
  volatile LONG audio_dma_completed;
  // The time the last completed AIO transfer of each kind took (0: none yet), 100-ns units: the
  // loop's own, it bounds the wait for the next.
  LONGLONG video_dma_took, audio_dma_took;
  volatile LONG audio_buffers_seen;  // 1: the card showed a filled audio buffer since the audio thread began; -1: not told
  LONGLONG audio_thread_start_time;  // system time the audio thread was made (under the API mutex)
  LONGLONG audio_seen_time;          // system time the loop last found a filled audio buffer (under the API mutex)
  uint32_t max_video_slots;
  LONGLONG start_card_time;
  volatile LONGLONG video_start_time;  // card time of the video thread's capture restart (0: none)
  volatile LONG video_start_discarded;  // frames taken since the thread was asked for, let go there
  LONGLONG video_thread_start_time;     // card time the video thread was asked for
  uint32_t frame_read_no;
  LONGLONG frame_time;
  LONGLONG last_accepted_time;
  LONGLONG dma_dur_max, dma_dur_min, dma_dur_sum;
  LONGLONG ready_max, not_ready_max, ready_since, not_ready_since;
  uint32_t loop_counters[kLoopCounters];  // by LoopCounter, logged every 10 s
  LONGLONG last_report_time;
  uint32_t cap_hw_num_v;
  bool hw_ready;
  uint32_t slots_ok;
  uint32_t capture_status;  // older generations' last handshake failure (1 empty, 2 no flag)
  bool dma_timed_out;       // a first-generation transfer never completed
  uint32_t overload_lines;  // "HW_buf v overload" lines logged
  uint32_t oversize_frames; // frames larger than a DMA slot, released untransferred
  volatile LONG audio_thread_ended;  // the thread left its loop by itself (the card went)
  volatile LONG video_thread_ended;
  uint32_t video_transfer_bytes;  // length of the next video transfer

  // ---- frame acceptance
  // I and A: a pin's start and stop set them while the DMA thread and the pump's worker read them,
  // and the DMA thread's rate control moves A. Each access is interlocked.
  volatile LONG m_target_avg_time;  // I
  volatile LONG auto_avg_time;      // A
  LONG target_avg_time() const { return shared_long(m_target_avg_time); }
  LONG auto_avg() const { return shared_long(auto_avg_time); }
  static LONG shared_long(const volatile LONG& v) { return InterlockedCompareExchange(const_cast<volatile LONG*>(&v), 0, 0); }
  LONGLONG target_frame_time;       // T
  LONGLONG auto_target_frame_time;  // T'
  LONGLONG autodrop_window_start;
  LONG autodrop_card_frames, autodrop_out_frames, autodrop_overflow_frames, autodrop_dropped_frames;
  uint32_t autodrop_last_tag;

  // ---- input tracking
  uint32_t lock_state;
  uint32_t lock_reads;  // the input reads in a row that gave lock_state
  uint32_t lock_change_count;
  LONGLONG lock_change_time;
  uint32_t detected_width, detected_height;
  // Size of the stored video mode, taken when the mode is stored (below DISPATCH_LEVEL).
  uint32_t mode_width, mode_height;
  uint32_t detected_interlaced;
  uint32_t HVFLock;
  LONGLONG last_input_poll, last_fpga_poll;
  LONGLONG ring_empty_since;
  bool reselect_pending;
  uint32_t requested_mode, requested_compression, requested_bits;
  uint32_t ddc_state;
  LONG volatile ddc_show;        // written by the video DMA thread, read by the delivery
  LONGLONG ddc_time;
  uint32_t source_reselections;

  // ---- playback DMA to the card (playback_dma.cpp)
  // One 7680-byte PCM block to the card's playback ring with its target card time: 1 sent (or, with
  // a null buffer, the card can take one), 0 refused, kAudioGivenUp refused too often: the block
  // is not on the card and the writer moves on.
  static constexpr uint32_t kAudioGivenUp = 2;
  uint32_t dma_audio_to_card(const uint8_t* buffer, uint32_t length, LONGLONG time);
  // One frame to the card's playback ring: 1 sent (null buffer: room for one), 0 refused.
  uint32_t dma_video_to_card(const uint8_t* buffer, uint32_t length, LONGLONG time, const KS_VIDEOINFOHEADER* header);
  // A7: hands the card what the last transfers brought once the engine is idle (bounded wait; without
  // `wait` only when it is idle now), so that a frame or block plays when nothing follows it.
  void finish_playback_transfers(bool wait = true);
  // Playback timing values, 100-ns units; a stored 0 gives the default.
  LONGLONG audio_window() const { return playback_audio_window ? playback_audio_window : kDefaultPlaybackWindow; }
  LONGLONG video_window() const { return playback_video_window ? playback_video_window : kDefaultPlaybackWindow; }
  LONGLONG audio_lead(LONGLONG period) const { return playback_audio_lead ? playback_audio_lead : period * 4 - period / 2; }
  LONGLONG video_lead(LONGLONG period) const { return playback_video_lead ? playback_video_lead : 2 * period; }
  // The FPGA channel of the card's playback record (its hardware channel).
  uint32_t playback_hw_channel();
  // Bytes of one frame of the playback video mode at 16 bits, with its width and height.
  uint32_t playback_frame_bytes(uint32_t* width, uint32_t* height);
  static constexpr LONGLONG kDefaultPlaybackWindow = 2000000;
  LONGLONG playback_video_lead = 0, playback_audio_lead = 0;
  LONGLONG playback_video_window = 0, playback_audio_window = 0;
  bool video_advance_pending = false, audio_advance_pending = false;  // A7: ring advances owed
  LONGLONG playback_block_started = 0;  // A7: when the block under way was started
  // A7: the owed ring advances, made once the engine is idle.
  void make_pending_advances(iosdk::CA7FpgaProxy* proxy, uint32_t channel);
  uint32_t audio_refusals = 0;   // refused A7 audio transfers since the writer last cleared them
  uint32_t video_underruns = 0;  // ring empty when a frame arrived
  uint32_t playback_copy_refusals = 0;  // frames or blocks refused for their size
};
