/*
 * Puts a card or channel state object into its idle starting state, before any card is open. The
 * constructor gives handles, counters and timing fields values that mean "nothing yet", then asks
 * the kernel for its build number and keeps the result as a flag. No card register is read here.
 * The same object type serves as master and as channel, and channels take over the master's values
 * by assignment, so what is set here is also what they start from.
 */
#include "AVStreamDriver/CardAccess/config.h"

#include "AVStreamDriver/CardAccess/capture_request.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "Runtime/runtime.h"

// Members with an initialiser in the class, such as the playback leads and windows, keep that
// value. The frame periods are in 100-ns units: 400000 is 40 ms, or 25 frames a second.
CConfig::CConfig()
    : io_api(nullptr),
      m_side_device(nullptr),
      m_dma_mutex(nullptr),
      m_api_mutex(nullptr),
      m_video_dma_lock(nullptr),
      m_audio_dma_lock(nullptr),
      m_channel_index(0),
      channel_count(1),
      pDevExt(nullptr),
      card_type(0),
      card_frame_interval(400000),
      card_frame_period(400000),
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
      card_memory{{0, iosdk::kDefaultFrameStride, 0x4F1A000, 0, 0x278D000, 0, 0x4F56000, 0}},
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
  // The marker is not 0, so 0 stays usable as a requested control value.
  for (auto& v : m_pending_color) v = kNoPendingColor;
  audio_users = video_users = 0;
  audio_readers = 0;
  video_readers = 0;
  // No DMA thread exists yet, so both stop flags start raised, in step with the null handles
  // below.
  InterlockedExchange(&audio_thread_stop, 1);
  InterlockedExchange(&video_thread_stop, 1);
  audio_thread = video_thread = nullptr;
  audio_pin = video_pin = nullptr;
  audio_pins = PinList{0, PinList::kSize, {}};
  video_pins = PinList{0, PinList::kSize, {}};
  for (auto& i : pin_intervals) i = 0;
  max_pin_interval = 0;
  audio_dma_channel = video_dma_channel = 0xFFFFFFFF;
  video_dma_started = 0;
  video_dma_completed = 0;
  audio_dma_completed = 0;
  video_dma_took = audio_dma_took = 0;
  audio_buffers_seen = 0;
  audio_thread_start_time = 0;
  audio_seen_time = 0;
  max_video_slots = 2;
  start_card_time = 0;
  video_start_time = 0;
  video_start_discarded = 0;
  video_thread_start_time = 0;
  frame_read_no = 0;
  frame_time = last_accepted_time = 0;
  dma_dur_max = dma_dur_sum = 0;
  // A minimum that began at 0 could not be lowered by any later duration.
  dma_dur_min = 1000000;
  ready_max = not_ready_max = ready_since = not_ready_since = 0;
  for (auto& c : loop_counters) c = 0;
  last_report_time = 0;
  cap_hw_num_v = 0;
  hw_ready = false;
  slots_ok = 0;
  capture_status = 0;
  dma_timed_out = false;
  overload_lines = 0;
  oversize_frames = 0;
  audio_thread_ended = 0;
  video_thread_ended = 0;
  video_transfer_bytes = 0;
  // 666667 units of 100 ns are about 66.7 ms, or 15 frames a second. The exchange keeps to the
  // rule that each access to these two fields is interlocked.
  InterlockedExchange(&m_target_avg_time, 666667);
  InterlockedExchange(&auto_avg_time, 0);
  target_frame_time = auto_target_frame_time = 0;
  autodrop_window_start = 0;
  autodrop_card_frames = autodrop_out_frames = autodrop_overflow_frames = autodrop_dropped_frames = 0;
  autodrop_last_tag = 0;
  lock_state = 0xFFFFFFFF;
  lock_reads = 0;
  lock_change_count = 0;
  lock_change_time = 0;
  detected_width = 1920;
  detected_height = 1080;
  mode_width = 1920;
  mode_height = 1080;
  detected_interlaced = 1;
  HVFLock = 0;
  last_input_poll = last_fpga_poll = 0;
  ring_empty_since = 0;
  reselect_pending = false;
  requested_mode = requested_compression = requested_bits = 0;
  ddc_state = 0;
  ddc_show = 1;
  ddc_time = 0;
  source_reselections = 0;
  // Runs after the target fields above have their first values, with no pin to name.
  set_target_time(nullptr, 666667);
  RTL_OSVERSIONINFOW version;
  RtlZeroMemory(&version, sizeof version);
  // RtlGetVersion requires the structure size to be filled in before the call.
  version.dwOSVersionInfoSize = sizeof version;
  RtlGetVersion(&version);
  if (version.dwBuildNumber >= kOsBuild2004) os_flag = kOsFlag2004;
  DbgPrint("tolvane  %s  OSVer: %d, %d, %d, %d\n\n", "CConfig::CConfig", (int)version.dwMajorVersion,
           (int)version.dwMinorVersion, (int)version.dwBuildNumber, (int)os_flag);
}

// Frees nothing: assignment copies the pointers, so a channel object holds the same ones as its
// master.
CConfig::~CConfig() {}

// The product is 32 bits wide, so ms must not exceed 4294967, about 71 minutes; 4294968 would wrap
// to 704 microseconds.
void CConfig::delay_ms(uint32_t ms) { delay_us(ms * 1000u); }
