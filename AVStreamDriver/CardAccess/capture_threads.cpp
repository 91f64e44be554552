// The per-channel audio and video DMA loops of the three card generations: each polls the card for
// frames, decides which to take and programs their transfers.
#include <algorithm>
#include <cstring>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/capture_dma.h"
#include "AVStreamDriver/CardAccess/capture_request.h"
#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "AVStreamDriver/CardAccess/side_transfers.h"
#include "IOApi/Facade/CA7FpgaProxy.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Ks/ksmedia.h"
#include "Runtime/lock_guards.h"
#include "Runtime/runtime.h"

namespace {

constexpr LONGLONG kReportPeriod = 100000000;  // 10 s
// A first-generation transfer not completed within this is given up: the card lost it. Long enough
// for a 1080-line frame over a slow bus (4 MB at 20 MB/s).
constexpr LONGLONG kFirstGenDmaGiveUp = 2500000;  // 250 ms
// The wait for a transfer looks at the thread's stop this often.
constexpr LONGLONG kFirstGenStopLook = 100000;  // 10 ms
constexpr uint32_t kReleaseBurst = 10;
// An AIO transfer not completed after this many frame periods, and at least this long, is lost.
constexpr LONGLONG kLostTransferPeriods = 4;
constexpr LONGLONG kLostTransferLeast = 1000000;   // 100 ms
constexpr LONGLONG kFirstTransferBound = 8000000;  // 800 ms

// Raises the IRQL to DISPATCH_LEVEL for a scope.
class DispatchLevel {
 public:
  DispatchLevel() { KeRaiseIrql(DISPATCH_LEVEL, &m_old); }
  ~DispatchLevel() { KeLowerIrql(m_old); }
  DispatchLevel(const DispatchLevel&) = delete;
  DispatchLevel& operator=(const DispatchLevel&) = delete;

 private:
  KIRQL m_old = PASSIVE_LEVEL;
};

}  // namespace

// ---------------------------------------------------------------- shared steps of the loops
void CConfig::restart_capture(bool video) {
  const uint32_t sdk = m_channel_index * 2 + (video ? 1 : 0);
  if (video) {
    io_api->Io_VideoCaptureStop(sdk);
    io_api->Io_VideoCaptureStart(sdk);
    // The card takes frames on its grid from here on: those before a pin's first frame count from
    // here. Only the FPGA cards stamp their frames on the clock read here.
    uint64_t t = 0;
    if (fpga_version >= kFpgaOldControlBelow && io_api->Io_GetVideoPlaybackFrameBeginTimeStamp(&t) == 0)
      InterlockedExchange64(&video_start_time, (LONGLONG)t);
  } else {
    io_api->Io_AudioCaptureStop(sdk);
    io_api->Io_AudioCaptureStart(sdk);
  }
}

bool CConfig::reap_transfers(bool video, uint32_t owner, uint32_t most) {
  SideDeviceExtension* ext = pDevExt;
  DmaSlotRecord* records = video ? ext->video_slots : ext->audio_slots;
  const uint32_t count = video ? get_dma_slot_count_video() : get_dma_slot_count_audio();
  const uint32_t first = video ? 0 : kAudioDmaChannel, last = video ? 2 : kAudioDmaChannel;
  // A transfer still busy after a few frame periods, and twice as long as the last one took (a
  // slow bus), never completes: its frame is lost (the pins count it by the stamps of the frames
  // around it) and its channel is stopped for the next one. Before any completed, the bound is long.
  LONGLONG& took = video ? video_dma_took : audio_dma_took;
  const LONGLONG bound = std::max({kLostTransferPeriods * (LONGLONG)card_frame_period, kLostTransferLeast,
                                   took ? 2 * took : kFirstTransferBound});
  uint32_t done = 0, given_up = 0, stray = 0;
  bool slots;
  {
    CSpinLockGuard g(video ? m_video_dma_lock : m_audio_dma_lock);
    // A word of all ones is a read that failed: it tells nothing of the engines, and a start
    // written meanwhile may have been dropped.
    if (ext->aio_busy == 0xFFFFFFFF)
      note_unanswered(records, count, owner);
    else
      stray = give_up_lost_transfer(records, count, owner, ext->aio_busy, first, last, now_100ns(), bound, &given_up);
    slots = reap_and_check(records, count, owner, most, ext->aio_busy, &done, &took);
  }
  for (uint32_t c = first; c <= last; c++) {
    if (!(stray & (1u << c))) continue;
    stop_capture_dma(ext, c);
    ext->aio_busy &= ~(0xFFu << (8 * c));
  }
  if (given_up) {
    DbgPrint("tolvane  %s  %c ch:%d  %d transfers given up: lost while the card answered nothing, or not done "
             "within %d ms\n",
             "CConfig::reap_transfers", video ? 'v' : 'a', (int)owner, (int)given_up, (int)(bound / 10000));
    // Finished, though not completed: no longer outstanding.
    InterlockedExchangeAdd(video ? &video_dma_completed : &audio_dma_completed, (LONG)given_up);
  }
  if (done) {
    InterlockedExchangeAdd(video ? &video_dma_completed : &audio_dma_completed, (LONG)done);
    wake_pins(video, done);
  }
  return slots;
}

uint32_t CConfig::program_transfer(bool video, LONGLONG time, uint32_t read_no) {
  SideDeviceExtension* ext = pDevExt;
  CSpinLockGuard g(video ? m_video_dma_lock : m_audio_dma_lock);
  const uint32_t index =
      video ? prepare_dma_video_capture(ext, time, read_no) : prepare_dma_audio_capture(ext, time, read_no);
  if (index != kNoSlot) start_capture_dma(ext, video ? &ext->video_slots[index] : &ext->audio_slots[index]);
  return index;
}

void CConfig::log_slots(bool video) {
  const SideDeviceExtension* ext = pDevExt;
  const uint32_t count = video ? get_dma_slot_count_video() : get_dma_slot_count_audio();
  for (uint32_t i = 0; i < count; i++) {
    const DmaSlotRecord& r = video ? ext->video_slots[i] : ext->audio_slots[i];
    DbgPrint("tolvane  frame %c %d  status:%d  hw_valid:%d  reading:%d  readed:%d  dma_channel:%d  channel_index:%d "
             "th:%d time_code:%I64d\n",
             video ? 'v' : 'a', (int)r.index, (int)r.status, (int)r.hw_valid, (int)r.reading, (int)r.readed,
             (int)r.dma_channel, (int)r.channel_index, r.th ? (int)*r.th : 0, r.time_code);
  }
}

LONGLONG CConfig::card_time_now() {
  uint64_t t = 0;
  return io_api && !is_card_gone() && io_api->Io_GetVideoPlaybackFrameBeginTimeStamp(&t) == 0 ? (LONGLONG)t : 0;
}

void CConfig::note_capture_start() {
  start_card_time = card_time_now();
  for (uint32_t i = 0; i < video_pins.m_count && i < PinList::kSize; i++) {
    CaptureRequest* pin = video_pins.m_pins[i];
    if (pin && InterlockedExchangeAdd64(&pin->capture_start, 0) == 0)
      InterlockedExchange64(&pin->capture_start, start_card_time);
  }
}

void CConfig::end_dma_thread() {
  delay_ms(50);
  PsTerminateSystemThread(STATUS_SUCCESS);
}

// ---------------------------------------------------------------- the loops
void CConfig::DmaWriteVideo() {
  if (is_aio_type()) {
    if (fpga_version < kFpgaNewestGeneration)
      DmaWriteVideo_AIO();
    else
      DmaWriteVideo_AIO_703();
    return;
  }
  SideDeviceExtension* ext = pDevExt;
  {
    KMutexGuard api(m_api_mutex);
    // The input is read while the card's capture stands, so that the frames it takes from its
    // start on find the thread ready for them.
    poll_video_input();
    restart_capture(true);
    note_capture_start();
    release_waiting_video(64);
  }
  LONGLONG last = 0, skip_target = 0, last_poll = 0;
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  bool ended = false;
  while (!InterlockedCompareExchange(&video_thread_stop, 0, 0) && !ended) {
    delay_us(1000);
    KMutexGuard dma(m_dma_mutex);
    uint32_t index = kNoSlot;
    {
      KMutexGuard api(m_api_mutex);
      wake_pins(true, 0);
      if (first_gen_free_slot(true) == kNoSlot || !is_hw_video_capture_ready(ext)) {
        timer_check_video_capture(&last_poll, 1);
        continue;
      }
      uint32_t read_no = 0;
      LONGLONG t = 0;
      if (!read_older_stamp(true, &read_no, &t)) continue;
      if (t <= last) {
        release_waiting_video(kReleaseBurst);
        continue;
      }
      last = t;
      if (skip_rule(&skip_target, t)) {
        pulse_advance(true);
        continue;
      }
      timer_check_video_capture(&last_poll, 0);
      KeClearEvent(&event);
      {
        CSpinLockGuard g(&ext->event_lock);
        ext->capture_wait_event = &event;
      }
      video_transfer_bytes = video_transfer_length();
      index = program_transfer(true, t, read_no);
      if (index == kNoSlot) {
        CSpinLockGuard g(&ext->event_lock);
        ext->capture_wait_event = nullptr;
        pulse_advance(true);
        continue;
      }
    }
    // The DMA mutex stays held: the card's single engine carries one transfer at a time.
    ended = finish_first_gen_transfer(true, &event, index) == TransferEnd::kThreadEnds;
  }
  if (ended) InterlockedExchange(&video_thread_ended, 1);
  end_dma_thread();
}

// Waits for the poll timer to complete the transfer into record `index`, then hands the record to
// the pins. A transfer not completed within kFirstGenDmaGiveUp was lost by the card: it is given up,
// its record freed and no frame announced (the card's stamps count the frame as dropped), and the
// capture goes on. The wait ends at once when the card goes or the thread is stopped.
CConfig::TransferEnd CConfig::finish_first_gen_transfer(bool video, PKEVENT event, uint32_t index) {
  SideDeviceExtension* ext = pDevExt;
  volatile LONG* stop = video ? &video_thread_stop : &audio_thread_stop;
  const LONGLONG give_up = now_100ns() + kFirstGenDmaGiveUp;
  TransferEnd end = TransferEnd::kGivenUp;
  // The gone mark sets the event it finds registered; one marked before the event was registered
  // is seen here.
  for (;;) {
    if (is_card_gone() || InterlockedCompareExchange(stop, 0, 0)) {
      end = TransferEnd::kThreadEnds;
      break;
    }
    const LONGLONG left = give_up - now_100ns();
    if (left <= 0) break;
    LARGE_INTEGER timeout;
    timeout.QuadPart = -(left < kFirstGenStopLook ? left : kFirstGenStopLook);
    if (KeWaitForSingleObject(event, Executive, KernelMode, FALSE, &timeout) != STATUS_TIMEOUT) {
      end = is_card_gone() ? TransferEnd::kThreadEnds : TransferEnd::kCompleted;
      break;
    }
  }
  const bool completed = end == TransferEnd::kCompleted;
  if (end == TransferEnd::kGivenUp) DbgPrint("tolvane  dma_frame_write  time out, the transfer is given up\n\n");
  KMutexGuard api(m_api_mutex);
  {
    CSpinLockGuard g(&ext->event_lock);
    ext->capture_wait_event = nullptr;
  }
  {
    CSpinLockGuard g(video ? m_video_dma_lock : m_audio_dma_lock);
    DmaSlotRecord* record = video ? &ext->video_slots[index] : &ext->audio_slots[index];
    if (completed)
      mark_slot_complete(record);
    else
      free_unfilled_slot(record);
  }
  // The video frame is released either way; the audio block only once it was transferred.
  if (video || completed) pulse_advance(video);
  wake_pins(video, completed ? 1 : 0);
  return end;
}

void CConfig::DmaWriteAudio() {
  if (is_aio_type()) {
    if (fpga_version < kFpgaNewestGeneration)
      DmaWriteAudio_AIO();
    else
      DmaWriteAudio_AIO_703();
    return;
  }
  SideDeviceExtension* ext = pDevExt;
  {
    KMutexGuard api(m_api_mutex);
    restart_capture(false);
    // Blocks the card took before its capture started again belong to no run: the pin's blocks
    // begin with the card's new period grid.
    release_waiting_audio(64);
  }
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  bool ended = false;
  while (!InterlockedCompareExchange(&audio_thread_stop, 0, 0) && !ended) {
    delay_us(1000);
    bool failed = false;
    {
      KMutexGuard dma(m_dma_mutex);
      uint32_t index = kNoSlot;
      {
        KMutexGuard api(m_api_mutex);
        // The card is looked at before the pins learn of its audio: a loop that waited long for the
        // DMA mutex finds the blocks the card took meanwhile.
        const bool ready = first_gen_free_slot(false) != kNoSlot && is_hw_audio_capture_ready(ext);
        if (ready) {
          InterlockedExchange(&audio_buffers_seen, 1);
          audio_seen_time = now_100ns();
        }
        wake_pins(false, 0);
        if (!ready) {
          failed = true;
        } else {
          uint32_t read_no = 0;
          LONGLONG t = 0;
          read_older_stamp(false, &read_no, &t);
          KeClearEvent(&event);
          {
            CSpinLockGuard g(&ext->event_lock);
            ext->capture_wait_event = &event;
          }
          index = program_transfer(false, t, read_no);
        }
      }
      if (!failed && index != kNoSlot)
        ended = finish_first_gen_transfer(false, &event, index) == TransferEnd::kThreadEnds;
    }
    if (failed) delay_us(5000);
  }
  if (ended) InterlockedExchange(&audio_thread_ended, 1);
  end_dma_thread();
}

void CConfig::DmaWriteVideo_AIO() {
  static const char kName[] = "CConfig::DmaWriteVideo_AIO";
  SideDeviceExtension* ext = pDevExt;
  {
    KMutexGuard api(m_api_mutex);
    restart_capture(true);
    release_waiting_video(64);
    video_dma_started = 0;
    video_dma_completed = 0;
  }
  LONGLONG last = 0, skip_target = 0, last_poll = 0;
  while (!InterlockedCompareExchange(&video_thread_stop, 0, 0)) {
    delay_us(1000);
    {
      // A stopping pin leaves the list under the API mutex.
      KMutexGuard api(m_api_mutex);
      wake_pins(true, 0);
    }
    bool failed = false;
    {
      KMutexGuard dma(m_dma_mutex);
      KMutexGuard api(m_api_mutex);
      ext->aio_busy = read_register(ext, kRegAioBusy);
      const bool slots = reap_transfers(true, 0, max_video_slots);
      video_dma_channel = 0xFFFFFFFF;
      const uint32_t channel = free_dma_channel(ext->aio_busy, 0, 2);
      if (slots && is_hw_video_capture_ready(ext) && channel != kNoSlot) {
        video_dma_channel = channel;
        uint32_t read_no = 0;
        LONGLONG t = 0;
        read_older_stamp(true, &read_no, &t);
        if (skip_rule(&skip_target, t)) {
          pulse_advance(true);
          continue;
        }
        timer_check_video_capture(&last_poll, 0);
        const LONG outstanding = video_dma_started - video_dma_completed;
        if (last < t && outstanding < 2) {
          last = t;
          video_transfer_bytes = video_transfer_length();
          const uint32_t index = program_transfer(true, t, read_no);
          pulse_advance(true);
          if (index != kNoSlot) InterlockedIncrement(&video_dma_started);
        } else {
          DbgPrint("tolvane  %s   HW_buf overload  time:%I64d  sz:%d\n", kName, (last - t) / 10000, (int)outstanding);
          release_waiting_video(kReleaseBurst);
        }
      } else {
        timer_check_video_capture(&last_poll, 1);
        failed = true;
      }
    }
    if (failed) delay_us(3000);
  }
  end_dma_thread();
}

void CConfig::DmaWriteAudio_AIO() {
  SideDeviceExtension* ext = pDevExt;
  {
    KMutexGuard api(m_api_mutex);
    restart_capture(false);
  }
  while (!InterlockedCompareExchange(&audio_thread_stop, 0, 0)) {
    delay_us(1000);
    bool failed = false;
    {
      KMutexGuard dma(m_dma_mutex);
      KMutexGuard api(m_api_mutex);
      wake_pins(false, 0);
      ext->aio_busy = read_register(ext, kRegAioBusy);
      const bool slots = reap_transfers(false, 0, kAudioSlotsPerChannel);
      audio_dma_channel = 0xFFFFFFFF;
      const bool ready = is_hw_audio_capture_ready(ext);
      const bool channel = free_dma_channel(ext->aio_busy, kAudioDmaChannel, kAudioDmaChannel) != kNoSlot;
      if (slots && ready && channel) {
        audio_dma_channel = kAudioDmaChannel;
        uint32_t read_no = 0;
        LONGLONG t = 0;
        read_older_stamp(false, &read_no, &t);
        program_transfer(false, t, read_no);
      } else {
        failed = true;
      }
    }
    if (failed) delay_us(5000);
  }
  end_dma_thread();
}

void CConfig::DmaWriteAudio_AIO_703() {
  static const char kName[] = "CConfig::DmaWriteAudio_AIO_703";
  SideDeviceExtension* ext = pDevExt;
  iosdk::CA7FpgaProxy* proxy = fpga_proxy;
  const uint32_t ch = m_channel_index;
  auto proxy_ready = [&]() {
    if (proxy->IsAudioCaptureBufferEmpty(ch)) {
      capture_status = 1;
      return false;
    }
    InterlockedExchange(&audio_buffers_seen, 1);
    audio_seen_time = now_100ns();
    proxy->LockAudioCaptureBuffer(ch);
    if (fpga_version >= kFpgaNoFlagWait) return true;
    bool flag = false;
    for (int i = 0; i < kHandshakeReads && !flag; i++) flag = proxy->GetAudioCaptureBufferFlag(ch) != 0;
    proxy->ReleaseAudioCaptureBuffer(ch);
    if (!flag) capture_status = 2;
    return flag;
  };
  {
    KMutexGuard api(m_api_mutex);
    restart_capture(false);
    for (int i = 0; proxy && i < 64 && proxy_ready(); i++) proxy->AdvanceAudioCaptureBuffer(ch);
  }
  LONGLONG last = 0, last_report = now_100ns();
  uint32_t no_slot_passes = 0;
  while (!InterlockedCompareExchange(&audio_thread_stop, 0, 0)) {
    wait_timer_us(1000);
    const LONGLONG now = now_100ns();
    if (now - last_report > kReportPeriod) {
      DbgPrint("tolvane  %s %p  A ch:%d  t1:%d  t2:%d  t3:%d  t4:%d  t5:%d  t6:%d  t7:%d\n", kName, (void*)this, (int)ch,
               (int)no_slot_passes, (int)audio_dma_completed, 0, 0, 0, 0, 0);
      last_report = now;
      no_slot_passes = 0;
    }
    if (!proxy) continue;
    KMutexGuard dma(m_dma_mutex);
    KMutexGuard api(m_api_mutex);
    wake_pins(false, 0);
    ext->aio_busy = read_register(ext, kRegAioBusy);
    const bool slots = reap_transfers(false, ch, kAudioSlotsPerChannel);
    bool ready = proxy_ready();
    const bool channel = free_dma_channel(ext->aio_busy, kAudioDmaChannel, kAudioDmaChannel) != kNoSlot;
    if (slots && ready && channel) {
      audio_dma_channel = kAudioDmaChannel;
      uint32_t read_no = 0;
      uint64_t stamp = 0;
      proxy->GetAudioCaptureBufferReadNo(&read_no, ch);
      proxy->GetAudioCaptureBufferTimeStamp(read_no, &stamp, ch);
      if (last >= (LONGLONG)stamp) {
        // Transferred on an earlier pass: its buffer goes back now, and the next one waiting is
        // taken in this pass, so that a pass late by a scheduling delay still keeps up with the
        // card's blocks.
        proxy->AdvanceAudioCaptureBuffer(ch);
        ready = proxy_ready();
        if (ready) {
          proxy->GetAudioCaptureBufferReadNo(&read_no, ch);
          proxy->GetAudioCaptureBufferTimeStamp(read_no, &stamp, ch);
        }
      }
      if (ready && last < (LONGLONG)stamp) {
        last = (LONGLONG)stamp;
        program_transfer(false, (LONGLONG)stamp, read_no);
      }
    } else if (ready && !slots) {
      proxy->AdvanceAudioCaptureBuffer(ch);  // no slot: the block is lost
      if (++no_slot_passes == 500) {
        log_slots(false);
      }
    }
  }
  end_dma_thread();
}

bool CConfig::check_capture_v_ready() {
  SideDeviceExtension* ext = pDevExt;
  iosdk::CA7FpgaProxy* proxy = fpga_proxy;
  const uint32_t ch = m_channel_index;
  if (!is_fpga_video_capture_ready(proxy, ch)) {
    loop_counters[kLoopFpgaNotReady]++;
    return false;
  }
  uint32_t count = 0;
  proxy->CountFilledVideoCaptureBuffers(ch, 8, &count);
  cap_hw_num_v = count;
  while (count > max_video_slots) {
    proxy->AdvanceVideoCaptureBuffer(ch);
    count--;
    autodrop_overflow_frames++;
  }
  slots_ok = reap_transfers(true, ch, max_video_slots);
  video_dma_channel = free_dma_channel(ext->aio_busy, 0, 2);
  hw_ready = is_hw_video_capture_ready_730(proxy, ch);
  const LONGLONG now = now_100ns();
  if (hw_ready) {
    if (!ready_since) ready_since = now;
    if (not_ready_since) {
      if (now - not_ready_since > not_ready_max) not_ready_max = now - not_ready_since;
      not_ready_since = 0;
    }
  } else {
    if (!not_ready_since) not_ready_since = now;
    if (ready_since) {
      if (now - ready_since > ready_max) ready_max = now - ready_since;
      ready_since = 0;
    }
  }
  if (shared_long(video_readers) == 0) {
    video_dma_started = 0;
    video_dma_completed = 0;
  }
  if (slots_ok && hw_ready && video_dma_channel != 0xFFFFFFFF) return true;
  if (!slots_ok && !hw_ready)
    loop_counters[kLoopNoSlotNotReady]++;
  else if (!slots_ok)
    loop_counters[kLoopNoSlot]++;
  else if (!hw_ready)
    loop_counters[kLoopNotReady]++;
  else
    loop_counters[kLoopNoChannel]++;
  if (loop_counters[kLoopNoSlot] == 1000 && loop_counters[kLoopNotReady] == 0 && loop_counters[kLoopNoChannel] == 0) {
    log_slots(true);
  }
  return false;
}

void CConfig::DmaWriteVideo_AIO_703() {
  SideDeviceExtension* ext = pDevExt;
  iosdk::CA7FpgaProxy* proxy = fpga_proxy;
  const uint32_t ch = m_channel_index;
  const uint32_t sdk = ch * 2 + 1;
  auto release_all = [&]() {
    for (int i = 0; proxy && i < 16 && is_hw_video_capture_ready_730(proxy, ch); i++) proxy->AdvanceVideoCaptureBuffer(ch);
  };
  {
    KMutexGuard api(m_api_mutex);
    // Stopped, the ring holds every frame the card took before the restart; those taken since the
    // thread was asked for go with the restart: counted. A full ring dropped every frame whose
    // period ended after its newest one, up to the stop: those are counted by the card's time and
    // the frames' period.
    if (proxy) proxy->StopVideoCapture(ch);
    uint64_t full_at = 0;
    if (proxy && proxy->IsVideoCaptureBufferFull(ch) && io_api->Io_GetVideoPlaybackFrameBeginTimeStamp(&full_at) != 0)
      full_at = 0;
    LONG discarded = 0;
    LONGLONG newest = 0, period = 0;
    for (int i = 0; proxy && i < 16 && !proxy->IsVideoCaptureBufferEmpty(ch); i++) {
      uint32_t n = 0;
      uint64_t stamp = 0;
      proxy->GetVideoCaptureBufferReadNo(&n, ch);
      proxy->GetVideoCaptureBufferTimeStamp(n, &stamp, ch);
      if ((LONGLONG)stamp > video_thread_start_time) discarded++;
      if (full_at && stamp <= full_at) {
        if (newest && (LONGLONG)stamp > newest) period = (LONGLONG)stamp - newest;
        newest = (LONGLONG)stamp;
      }
      proxy->AdvanceVideoCaptureBuffer(ch);
    }
    if (period > 0 && newest > video_thread_start_time) discarded += (LONG)(((LONGLONG)full_at - newest) / period);
    restart_capture(true);
    ring_empty_since = 0;
    uint64_t card_time = 0;
    io_api->Io_GetVideoPlaybackFrameBeginTimeStamp(&card_time);
    start_card_time = (LONGLONG)card_time;
    poll_input_730();
    release_all();
    InterlockedExchange(&video_start_discarded, discarded);
    video_dma_started = 0;
    video_dma_completed = 0;
    dma_dur_max = dma_dur_sum = 0;
    dma_dur_min = 1000000;
    ready_max = not_ready_max = ready_since = not_ready_since = 0;
  }
  for (auto& c : loop_counters) c = 0;
  autodrop_window_start = 0;
  autodrop_card_frames = autodrop_out_frames = autodrop_overflow_frames = autodrop_dropped_frames = 0;
  target_frame_time = auto_target_frame_time = 0;
  last_accepted_time = 0;
  slots_ok = 0;
  hw_ready = false;
  cap_hw_num_v = 0;
  last_report_time = now_100ns();

  while (!InterlockedCompareExchange(&video_thread_stop, 0, 0)) {
    loop_counters[kLoopPasses]++;
    wait_timer_us(100);
    const LONGLONG now = now_100ns();
    if (now - last_report_time > kReportPeriod && shared_long(video_readers) != 0) {
      DbgPrint("tolvane  %p  V ch:%d  f_cast:%I64d-%I64d-%I64d  h_cast:%I64d-%I64d  t0:%d t1:%d  t2:%d  t3:%d  t4:%d  "
               "t5:%d  t6:%d  t7:%d  t8:%d t9:%d ta:%d   tb:%d  tc:%d  td:%d hw_num:%d  hw_ready:%d HVFLock:%d\n",
               (void*)this, (int)ch, dma_dur_min, dma_dur_max, dma_dur_sum, ready_max, not_ready_max,
               (int)loop_counters[0], (int)loop_counters[1], (int)loop_counters[2], (int)loop_counters[3],
               (int)loop_counters[4], (int)loop_counters[5], (int)loop_counters[6], (int)loop_counters[7],
               (int)loop_counters[8], (int)loop_counters[9], (int)loop_counters[10], (int)loop_counters[11],
               (int)loop_counters[12], (int)loop_counters[13], (int)cap_hw_num_v, hw_ready ? 1 : 0, (int)HVFLock);
      last_report_time = now;
      for (auto& c : loop_counters) c = 0;
      dma_dur_min = 10000000;
      dma_dur_max = dma_dur_sum = ready_max = not_ready_max = 0;
    }
    if (!proxy) continue;
    KMutexGuard dma(m_dma_mutex);
    KMutexGuard api(m_api_mutex);
    // The pins are woken under the pass's own mutexes (a stopping pin leaves the list under the
    // API mutex): one card-wide acquisition a pass, not two.
    wake_pins(true, 0);
    // Facade calls that may wait (source selection, pixel format, gamut) run here, below
    // DISPATCH_LEVEL; the register, slot and programming work below runs at DISPATCH_LEVEL.
    poll_input_730();
    bool accepted = false;
    {
      DispatchLevel raised;
      ext->aio_busy = read_register(ext, kRegAioBusy);
      if (!check_capture_v_ready()) continue;
      proxy->GetVideoCaptureBufferReadNo(&frame_read_no, ch);
      uint64_t stamp = 0;
      proxy->GetVideoCaptureBufferTimeStamp(frame_read_no, &stamp, ch);
      frame_time = (LONGLONG)stamp;
      if (!is_cap_v_time_valid()) continue;
      autodrop_card_frames++;
      if (is_skip_frame_v() || is_autodrop_frame_v() || !recheck_cap_v()) continue;
      last_accepted_time = frame_time;
      video_transfer_bytes = video_transfer_length();
      const uint32_t index = program_transfer(true, frame_time, frame_read_no);
      proxy->AdvanceVideoCaptureBuffer(ch);
      if (index != kNoSlot) {
        InterlockedIncrement(&video_dma_started);
        accepted = true;
      } else {
        loop_counters[kLoopNoRecord]++;
      }
      slots_ok = 0;
    }
    if (accepted) {
      autodrop_out_frames++;
      loop_counters[kLoopAccepted]++;
    }
  }
  {
    KMutexGuard api(m_api_mutex);
    io_api->Io_VideoCaptureStop(sdk);
    release_all();
  }
  end_dma_thread();
}
