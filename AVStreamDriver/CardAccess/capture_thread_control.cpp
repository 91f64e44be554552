// Capture thread control: the started pins of each kind, waking them, and starting and stopping
// the channel's audio and video DMA threads.
#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/capture_dma.h"
#include "AVStreamDriver/CardAccess/capture_request.h"
#include "AVStreamDriver/CardAccess/dma_slots.h"
#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Ks/ksmedia.h"
#include "Runtime/lock_guards.h"
#include "Runtime/runtime.h"

namespace {

constexpr NTSTATUS kDeviceBusy = (NTSTATUS)0x80000011L;

// Waits until `deadline` (system time; none when null) for the system thread whose handle is kept
// in `handle` to end. A thread still running keeps its handle, for a later wait to look again.
// Returns whether there is no thread left.
bool join_thread(HANDLE* handle, LARGE_INTEGER* deadline) {
  if (!*handle) return true;
  PVOID thread = nullptr;
  if (NT_SUCCESS(ObReferenceObjectByHandle(*handle, SYNCHRONIZE, *PsThreadType, KernelMode, &thread, nullptr))) {
    const NTSTATUS waited = KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, deadline);
    ObDereferenceObject(thread);
    if (waited == STATUS_TIMEOUT) {
      DbgPrint("tolvane  %s  still running\n", "CConfig::DmaWrite");
      return false;
    }
  }
  ZwClose(*handle);
  *handle = nullptr;
  return true;
}

// The API mutex as a stop takes it: in waits of kApiMutexWaitMs. Its holder still waits on the card
// when one has passed: the card is gone, or wedged while it still answers on the bus. Either way it
// is marked gone: its holder's accesses and waits end at once and the mutex comes free.
class StopApiGuard {
 public:
  explicit StopApiGuard(CConfig* config) : m_guard(config->m_api_mutex, timeout()) {
    while (!m_guard.held()) {
      DbgPrint("tolvane  %s  the API mutex is held past the stop's bound\n", "CConfig::TolvaneStopDmaWriteThread");
      if (!config->is_card_gone()) config->mark_card_gone();
      m_guard.take(timeout());
    }
  }

 private:
  LARGE_INTEGER* timeout() {
    m_timeout.QuadPart = -10000LL * CConfig::kApiMutexWaitMs;
    return &m_timeout;
  }
  LARGE_INTEGER m_timeout;
  KMutexGuard m_guard;
};

// The end of a stop's wait for a DMA thread.
LARGE_INTEGER stop_deadline() {
  LARGE_INTEGER deadline;
  deadline.QuadPart = now_100ns() + 10000LL * CConfig::kThreadEndWaitMs;
  return deadline;
}

void video_thread_entry(PVOID context) { static_cast<CConfig*>(context)->DmaWriteVideo(); }
void audio_thread_entry(PVOID context) { static_cast<CConfig*>(context)->DmaWriteAudio(); }

// Frees the slot records a stopped pin's channel held.
template <size_t N>
void free_channel_slots(DmaSlotRecord (&slots)[N], PKSPIN_LOCK lock, uint32_t channel) {
  CSpinLockGuard g(lock);
  for (DmaSlotRecord& r : slots) {
    if (r.channel_index != channel) continue;
    r.channel_index = r.dma_channel = 0xFFFFFFFF;
    r.hw_valid = 0;
    r.reading = r.readed = r.status = 0;
  }
}

}  // namespace

// ---------------------------------------------------------------- pin lists
void PinList::add(CaptureRequest* pin) {
  if (m_count >= m_size) {
    RtlAssert((PVOID) "m_count < m_size", (PVOID) "TolvaneAPI", 312, nullptr);
    return;
  }
  m_pins[m_count++] = pin;
}

void PinList::remove(CaptureRequest* pin) {
  for (uint32_t i = 0; i < m_count; i++) {
    if (m_pins[i] != pin) continue;
    for (uint32_t j = i + 1; j < m_count; j++) m_pins[j - 1] = m_pins[j];
    m_count--;
    return;
  }
}

// ---------------------------------------------------------------- waking pins
void CConfig::wake_pins(bool video, uint32_t n) {
  PinList& list = video ? video_pins : audio_pins;
  for (uint32_t i = 0; i < list.m_count; i++) {
    CaptureRequest* pin = list.m_pins[i];
    CardReadState& c = pin->card;
    InterlockedExchange(&pin->input, video ? input_report() : audio_input_report());
    if (n) {
      InterlockedExchangeAdd64(&c.frames_ready, n);
      pin->signal->frames_arrived();
      continue;
    }
    const LONGLONG ready = InterlockedExchangeAdd64(&c.frames_ready, 0);
    const LONGLONG taken = InterlockedExchangeAdd64(&c.frames_taken, 0);
    const LONGLONG behind = ready - taken;
    if (video && (behind < 0 || behind >= 4)) {
      // Not over a frame the pin's worker took meanwhile: the next pass looks again.
      InterlockedCompareExchange64(&c.frames_taken, ready, taken);
      pin->signal->frames_arrived();
    } else if (behind > 0) {
      pin->signal->frames_arrived();
    }
  }
}

// ---------------------------------------------------------------- thread control
NTSTATUS CConfig::TolvaneStartDmaWriteAudioThread(CaptureRequest* pin) {
  audio_users++;
  InterlockedExchange(&audio_readers, (LONG)audio_users);
  if (pin && pDevExt) {
    pin->card.audio_cursor = pDevExt->current_audio;
    pin->card.audio_prev_time = 0;
  }
  // A thread that ended by itself (or was never created) is made again.
  const bool running = !InterlockedCompareExchange(&audio_thread_stop, 0, 0) && !audio_thread_ended && audio_thread;
  if (pin) {
    // A thread still to begin has not read the card: its first look tells the pin.
    InterlockedExchange(&pin->input, running ? audio_input_report() : kInputUnread);
    audio_pins.add(pin);
  }
  if (running) return STATUS_SUCCESS;
  // A card that is not open has nothing to capture: no thread.
  if (!io_api || !pDevExt) return STATUS_SUCCESS;
  LARGE_INTEGER deadline = stop_deadline();
  // A thread still running after its stop keeps the channel: no second thread beside it.
  if (!join_thread(&audio_thread, &deadline)) return kDeviceBusy;
  check_card_reset();
  audio_pin = pin;
  // The first-generation and the newest A7 loops tell whether the card shows audio buffers.
  InterlockedExchange(&audio_buffers_seen, !is_aio_type() || fpga_version >= kFpgaNewestGeneration ? 0 : -1);
  audio_thread_start_time = now_100ns();
  InterlockedExchange(&audio_thread_stop, 0);
  audio_thread_ended = 0;
  NTSTATUS status =
      PsCreateSystemThread(&audio_thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, audio_thread_entry, this);
  if (!NT_SUCCESS(status)) audio_thread = nullptr;
  return status;
}

NTSTATUS CConfig::TolvaneStartDmaWriteVideoThread(CaptureRequest* pin) {
  static const char kName[] = "CConfig::TolvaneStartDmaWriteVideoThread";
  video_users++;
  InterlockedExchange(&video_readers, (LONG)video_users);
  if (pin && pDevExt) {
    CardReadState& c = pin->card;
    c.video_cursor = pDevExt->current_video;
    c.prev_frame_time = c.pin_due_time = 0;
    InterlockedExchange64(&c.frames_taken, 0);
    InterlockedExchange64(&c.frames_ready, 0);
  }
  if (pin) {
    if (pin->frame_interval > max_pin_interval) max_pin_interval = pin->frame_interval;
    for (auto& i : pin_intervals)
      if (i == 0) {
        i = pin->frame_interval;
        break;
      }
    video_pins.add(pin);
    set_target_time(pin, 0);
  }
  // A pin joining a running first-generation thread misses what the card took before it.
  if (pin) InterlockedExchange64(&pin->capture_start, 0);
  if (!InterlockedCompareExchange(&video_thread_stop, 0, 0) && !video_thread_ended && video_thread) {
    if (pin) InterlockedExchange(&pin->input, input_report());
    if (pin && start_card_time && !is_aio_type()) InterlockedExchange64(&pin->capture_start, card_time_now());
    return STATUS_SUCCESS;
  }
  start_card_time = 0;
  // Without a thread nothing reads the input: the pin may show its no-signal frame.
  if (pin) InterlockedExchange(&pin->input, kInputNotLocked);
  if (!io_api || !pDevExt) return STATUS_SUCCESS;
  LARGE_INTEGER deadline = stop_deadline();
  // A thread still running after its stop keeps the channel: no second thread beside it.
  if (!join_thread(&video_thread, &deadline)) return kDeviceBusy;
  check_card_reset();
  DbgPrint("tolvane  %s  %d  %p ---> %p  this:%p\n", kName, pin ? (int)pin->channel : 0, (void*)video_pin, (void*)pin,
           (void*)this);
  video_pin = pin;
  if (pin && pin->video_info) {
    requested_mode = pin->video_mode;
    requested_compression = pin->video_info->bmiHeader.biCompression;
    requested_bits = pin->video_info->bmiHeader.biBitCount;
  }
  const uint32_t sdk = m_channel_index * 2 + 1;
  if (io_api) io_api->Io_VideoCaptureStop(sdk);
  // The frames the card takes from here on are the new thread's.
  uint64_t card_time = 0;
  video_thread_start_time =
      io_api && io_api->Io_GetVideoPlaybackFrameBeginTimeStamp(&card_time) == 0 ? (LONGLONG)card_time : 0;
  InterlockedExchange(&video_start_discarded, 0);
  InterlockedExchange64(&video_start_time, 0);
  video_source = 0xFFFFFFFF;
  lock_state = 0xFFFFFFFF;
  lock_reads = 0;
  card_frame_bits = 0;
  lock_change_count = 0;
  last_input_poll = 0;
  last_fpga_poll = 0;
  if (pin) InterlockedExchange(&pin->input, kInputUnread);
  LONGLONG last = 0;
  timer_check_video_capture(&last, 1);
  if (io_api) io_api->Io_AutoChangeSourceV2(m_channel_index);
  DbgPrint("tolvane  %s   video_mode %d    HW:%d   target:%d\n", kName, (int)video_mode, (int)card_frame_interval,
           (int)target_avg_time());
  InterlockedExchange(&video_thread_stop, 0);
  video_thread_ended = 0;
  NTSTATUS status =
      PsCreateSystemThread(&video_thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, video_thread_entry, this);
  if (!NT_SUCCESS(status)) video_thread = nullptr;
  return status;
}

NTSTATUS CConfig::TolvaneStopDmaWriteAudioThread(CaptureRequest* pin) {
  {
    StopApiGuard api(this);
    if (audio_users) audio_users--;
    InterlockedExchange(&audio_readers, (LONG)audio_users);
    if (audio_pin == pin) audio_pin = nullptr;
    if (pin) audio_pins.remove(pin);
    if (audio_users != 0) return kDeviceBusy;
    InterlockedExchange(&audio_thread_stop, 1);
  }
  LARGE_INTEGER deadline = stop_deadline();
  // A thread that has not ended may still use its slot records. Past the stop's bound it still
  // waits on the card: the card is let go, so that its waits and the next stops' end at once.
  if (!join_thread(&audio_thread, &deadline)) {
    mark_card_gone();
    return STATUS_SUCCESS;
  }
  if (pin && pDevExt) free_channel_slots(pDevExt->audio_slots, m_audio_dma_lock, pin->channel);
  return STATUS_SUCCESS;
}

NTSTATUS CConfig::TolvaneStopDmaWriteVideoThread(CaptureRequest* pin) {
  {
    StopApiGuard api(this);
    if (video_users) video_users--;
    InterlockedExchange(&video_readers, (LONG)video_users);
    if (pin) {
      for (auto& i : pin_intervals)
        if (i == pin->frame_interval) {
          i = 0;
          break;
        }
    }
    LONGLONG smallest = 2000000;
    for (LONGLONG i : pin_intervals)
      if (i > 0 && i < smallest) smallest = i;
    set_target_time(nullptr, (LONG)smallest);
    if (pin) video_pins.remove(pin);
    if (video_users != 0) return kDeviceBusy;
    InterlockedExchange(&video_thread_stop, 1);
  }
  LARGE_INTEGER deadline = stop_deadline();
  // A thread that has not ended may still use its slot records. Past the stop's bound it still
  // waits on the card: the card is let go, so that its waits and the next stops' end at once.
  if (!join_thread(&video_thread, &deadline)) {
    mark_card_gone();
    return STATUS_SUCCESS;
  }
  if (pin && pDevExt) free_channel_slots(pDevExt->video_slots, m_video_dma_lock, pin->channel);
  return STATUS_SUCCESS;
}

bool CConfig::end_dma_threads(LARGE_INTEGER* deadline) {
  InterlockedExchange(&audio_thread_stop, 1);
  InterlockedExchange(&video_thread_stop, 1);
  const bool audio_ended = join_thread(&audio_thread, deadline);
  return join_thread(&video_thread, deadline) && audio_ended;
}
