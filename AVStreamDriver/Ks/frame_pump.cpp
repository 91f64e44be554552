#include "AVStreamDriver/Ks/frame_pump.h"

#include <algorithm>
#include <cstring>

#include "AVStreamDriver/CardAccess/video_process.h"
#include "AVStreamDriver/Ks/no_signal_picture.h"
#include "Platform/Kernel/interlocked64.h"
#include "Runtime/lock_guards.h"
#include "Runtime/pool_tags.h"
#include "Runtime/runtime.h"

namespace {

constexpr uint32_t kYuy2Black = 0x80108010;
constexpr uint32_t kDarkPixel = 0x00100D0D;  // B 0x0D, G 0x0D, R 0x10, A 0
constexpr LONGLONG kSettle = 40000000;       // 4 s
constexpr LONGLONG kStatsPeriod = 100000000;  // 10 s
constexpr uint32_t kAudioBlock = 1920;        // bytes an audio producer writes per frame
constexpr LONGLONG kGridSlack = 1000;         // 100 us: a card stamp's distance from its frame grid

bool is_planar(uint32_t code) { return code == kFourccNv12 || code == kFourccYv12 || code == kFourccI420; }

}  // namespace

CHardwareSimulation::CHardwareSimulation() {
  KeInitializeDpc(&m_dpc, dpc_routine, this);
  KeInitializeEvent(&m_stop_event, NotificationEvent, FALSE);
  KeInitializeSpinLock(&m_mapping_lock);
  KeInitializeSpinLock(&m_ready_lock);
  InitializeListHead(&m_mappings);
  std::memset(&m_request, 0, sizeof m_request);
  KeInitializeEvent(&m_ready_event, NotificationEvent, FALSE);
  KeInitializeEvent(&m_drained_event, NotificationEvent, FALSE);
  m_request.signal = this;
}

void CHardwareSimulation::frames_arrived() { KeSetEvent(&m_ready_event, 0, FALSE); }

CHardwareSimulation::~CHardwareSimulation() {
  if (m_mapping_list_ready) {
    ExDeleteNPagedLookasideList(&m_mapping_list);
    m_mapping_list_ready = false;
  }
  release_buffers();
  DbgPrint("tolvane  AVS %s, %d\n", "CHardwareSimulation::~CHardwareSimulation", __LINE__);
}

void CHardwareSimulation::release_buffers() {
  if (m_buffer_store) {
    m_buffer_store->release_payload(m_buf_a);
    m_buffer_store->release_payload(m_buf_b);
  }
  m_buf_a = m_buf_b = nullptr;
  if (m_scratch_store) {
    m_scratch_store->release_payload(m_request.scratch[0]);
    m_scratch_store->release_payload(m_request.scratch[1]);
  }
  m_request.scratch[0] = m_request.scratch[1] = nullptr;
}

void CHardwareSimulation::init(ICaptureSink* sink, uint32_t max_frame_size) {
  m_sink = sink;
  m_is_audio = max_frame_size < 7681;
  m_screen_ready = false;
  release_buffers();
  // Buffers smaller than the largest frame would be written past: treat them as missing.
  if (m_buffer_store && m_buffer_store->initialised() &&
      m_buffer_store->entry_size() - fifo::kHeaderSize >= max_frame_size) {
    m_buf_a = m_buffer_store->get_free_payload();
    m_buf_b = m_buffer_store->get_free_payload();
  }
  if (!m_buf_a || !m_buf_b) {
    if (m_buffer_store) {
      m_buffer_store->release_payload(m_buf_a);
      m_buffer_store->release_payload(m_buf_b);
    }
    m_buf_a = m_buf_b = nullptr;
    DbgPrint("tolvane  %s  STATUS_INSUFFICIENT_RESOURCES\n", "CHardwareSimulation::init");
    return;
  }
  if (m_is_audio) {
    std::memset(m_buf_a, 0, max_frame_size);
  } else {
    auto* w = reinterpret_cast<uint32_t*>(m_buf_a);
    for (uint32_t i = 0; i < max_frame_size / 4; i++) w[i] = kYuy2Black;
  }
  std::memset(&m_request, 0, sizeof m_request);
  KeInitializeEvent(&m_ready_event, NotificationEvent, FALSE);
  m_request.signal = this;
  m_request.destination = m_buf_a;
  m_request.queued_mappings = &m_queued_count;
  if (!m_is_audio && m_scratch_store) {
    m_request.scratch[0] = m_scratch_store->get_free_payload();
    m_request.scratch[1] = m_scratch_store->get_free_payload();
  }
  m_format_code = 0;
  m_max_frame_size = max_frame_size;
  m_frame_size = m_request.frame_size = max_frame_size;
  m_fifo.init(max_frame_size, m_is_audio ? 16 : 4);
  // The worker's queue entries (as many as the queue holds, and the one it fills) are made ready
  // with the pin, before its stream starts, rather than at the first frames, where fresh memory
  // would hold the worker up.
  m_fifo.prepare(m_fifo.max_count() + 1);
  InterlockedExchange(&m_direct, 1);
}

NTSTATUS CHardwareSimulation::Start(CImageSynthesizer* synth, LONGLONG interval, uint32_t width, uint32_t height,
                                   uint32_t frame_size) {
  m_synth = synth;
  m_interval = m_wait_interval = interval;
  m_width = width;
  m_height = height;
  m_frame_size = frame_size;
  m_is_audio = frame_size < 7681;
  m_queued_count = 0;
  m_bytes_queued = 0;
  m_partial = 0;
  m_completed = 0;
  InitializeListHead(&m_mappings);
  m_signal = 0;
  InterlockedExchange(&m_drained, 0);
  m_missed = 0;
  m_first_miss = 0;
  m_pending_no_signal = 0;
  m_missed_frames = m_missed_filled = 0;
  clear_statistics();
  m_base_time = now_100ns();
  m_no_signal_time = m_last_dpc_time = m_stats_time = m_base_time;
  if (!m_buf_a || !m_buf_b) return STATUS_INSUFFICIENT_RESOURCES;
  // The frame and the BGRA master of the no-signal screen must fit the buffers.
  if (frame_size > m_max_frame_size || (!m_is_audio && (uint64_t)width * height * 4 > m_max_frame_size))
    return STATUS_INVALID_PARAMETER;
  ExInitializeNPagedLookasideList(&m_mapping_list, nullptr, nullptr, 0, sizeof(MappingEntry), kTagMappingList, 0);
  m_mapping_list_ready = true;
  if (m_synth) {
    m_synth->SetImageSize(width, height);
    m_synth->SetBuffer(m_buf_a);
  }
  m_sink->SetSynthesisBuffer(m_buf_a);
  m_last_source = m_buf_a;
  fill_eia189a_screen();
  m_initial = true;
  m_screen_ready = true;
  start_work();
  InterlockedExchange(&m_state, kPumpRunning);
  return STATUS_SUCCESS;
}

void CHardwareSimulation::wait_for_dpc_ack() {
  // Only the DPC sets the stop event; the worker queues it at least once per interval while the
  // pump runs. The wait is bounded so that a pump whose worker never started cannot hang.
  LARGE_INTEGER timeout;
  timeout.QuadPart = -std::max<LONGLONG>(10000000, 4 * m_interval);
  KeWaitForSingleObject(&m_stop_event, Executive, KernelMode, FALSE, &timeout);
}

NTSTATUS CHardwareSimulation::Pause(bool pause) {
  clear_statistics();
  if (pause && state() == kPumpRunning) {
    KeClearEvent(&m_stop_event);
    InterlockedExchange(&m_stop_request, 1);
    wait_for_dpc_ack();
    InterlockedExchange(&m_state, kPumpPaused);
  } else if (!pause && state() == kPumpPaused) {
    if (m_interval > 0) InterlockedExchange(&m_InterruptTime, (LONG)((now_100ns() - m_base_time) / m_interval));
    InterlockedExchange(&m_state, kPumpRunning);
  }
  return STATUS_SUCCESS;
}

NTSTATUS CHardwareSimulation::Stop() {
  stop_work();
  while (read_shared(m_dpc_queued) != 0) delay_us(1000);
  KeRemoveQueueDpc(&m_dpc);
  // Once the worker has stopped no DPC would acknowledge a stop request: do not wait for one.
  InterlockedExchange(&m_state, kPumpStopped);
  if (m_synth) m_synth->SetBuffer(nullptr);
  if (m_sink) m_sink->SetSynthesisBuffer(nullptr);
  {
    CSpinLockGuard g(&m_mapping_lock);
    while (!IsListEmpty(&m_mappings)) {
      auto* e = CONTAINING_RECORD(RemoveHeadList(&m_mappings), MappingEntry, link);
      ExFreeToNPagedLookasideList(&m_mapping_list, e);
    }
    m_queued_count = 0;
    m_bytes_queued = 0;
  }
  if (m_mapping_list_ready) {
    ExDeleteNPagedLookasideList(&m_mapping_list);
    m_mapping_list_ready = false;
  }
  DbgPrint("tolvane  %p  %s  out \n\n", (void*)this, "CHardwareSimulation::Stop");
  return STATUS_SUCCESS;
}

uint32_t CHardwareSimulation::ProgramScatterGatherMappings(uint8_t** cursor, uint8_t* data, uint32_t byte_count,
                                                           uint32_t stride, CloneContext* context,
                                                           uint32_t frame_extent) {
  CSpinLockGuard g(&m_mapping_lock);
  if (!m_mapping_list_ready) return 0;
  auto* e = static_cast<MappingEntry*>(ExAllocateFromNPagedLookasideList(&m_mapping_list));
  if (!e) return 0;
  e->data = data;
  e->bytes = byte_count;
  e->context = context;
  if (cursor) *cursor += byte_count;
  InterlockedExchangeAdd(&m_bytes_queued, (LONG)byte_count);
  InsertTailList(&m_mappings, &e->link);
  InterlockedIncrement(&m_queued_count);
  if (byte_count != frame_extent)
    DbgPrint("tolvane  %s %d mappingsCnt = %d  %d  %d  stride%d\n", "CHardwareSimulation::ProgramScatterGatherMappings",
             __LINE__, byte_count, frame_extent, (int)m_bytes_queued, stride);
  if (!m_is_audio) InterlockedExchange(&m_direct, byte_count <= m_frame_size ? 1 : 0);
  return byte_count;
}

void CHardwareSimulation::copy_padded(uint8_t* dst, uint32_t dst_bytes, const uint8_t* src, uint32_t n) {
  if (m_height == 0) return;
  uint32_t lines, src_pitch, row;
  if (is_planar(m_format_code)) {
    lines = m_height / 2 * 3;
    src_pitch = row = m_width;
  } else {
    lines = m_height;
    src_pitch = row = n / m_height;
  }
  if (lines == 0) return;
  uint32_t dst_pitch = dst_bytes / lines;
  row = std::min(row, dst_pitch);
  for (uint32_t i = 0; i < lines && (uint64_t)i * src_pitch + row <= n; i++)
    std::memcpy(dst + (size_t)i * dst_pitch, src + (size_t)i * src_pitch, row);
}

NTSTATUS CHardwareSimulation::FillScatterGatherBuffers(LONGLONG time, const uint8_t* source) {
  uint32_t n = m_frame_size;
  if (m_sink->GetKsFrameLength() == 1920) {
    set_timing(100000, 0, true);
    n = 1920;
  }
  const uint32_t total = n;
  // An audio block goes into as many KS frames as it takes; what the queued frames cannot hold
  // waits for the next ones.
  if (m_is_audio && m_partial < n) {
    n -= m_partial;
    source += m_partial;
  }
  {
    CSpinLockGuard g(&m_mapping_lock);
    while (n > 0 && !IsListEmpty(&m_mappings) && (m_is_audio || (uint32_t)m_bytes_queued >= n)) {
      auto* e = CONTAINING_RECORD(m_mappings.Flink, MappingEntry, link);
      if (e->data == m_producing) break;  // the worker writes into it: it is not the client's yet
      uint32_t c = std::min(n, e->bytes);
      if (m_frame_size >= 7681 && e->bytes > n) {
        copy_padded(e->data, e->bytes, source, n);
      } else if (e->data != source) {  // in direct mode the frame is already in place
        std::memcpy(e->data, source, c);
      }
      e->context->time = time;
      e->context->duration = m_interval;
      e->context->missed = m_missed_filled;
      e->context->offset = total - n;
      e->context->bytes = c;
      n -= c;
      source += c;
      InterlockedExchangeAdd(&m_bytes_queued, -(LONG)e->bytes);
      InterlockedIncrement(&m_completed);
      RemoveEntryList(&e->link);
      InterlockedDecrement(&m_queued_count);
      ExFreeToNPagedLookasideList(&m_mapping_list, e);
    }
  }
  if (time > m_last_delivered + 10000000)
    DbgPrint("tolvane  %s time_code discontinued  %I64d\n", "CHardwareSimulation::FillScatterGatherBuffers",
             (long long)((time - m_last_delivered) / 10000));
  m_last_delivered = time;
  if (m_is_audio) m_partial = n ? total - n : 0;
  return n ? STATUS_INSUFFICIENT_RESOURCES : STATUS_SUCCESS;
}

void CHardwareSimulation::set_timing(LONGLONG interval, uint32_t mode_changes, bool clear_ready) {
  if (interval == m_interval && mode_changes == m_last_mode_changes) return;
  if (clear_ready) {
    CSpinLockGuard g(&m_ready_lock);
    m_ready = false;
  }
  if ((int32_t)m_last_mode_changes > 1) m_settle_start = now_100ns();
  m_interval = interval;
  m_last_mode_changes = mode_changes;
}

void CHardwareSimulation::make_data_ready() {
  CSpinLockGuard g(&m_ready_lock);
  if (m_ready) return;
  fifo_entry* e = m_fifo.get();
  if (!e) return;
  m_ready_time = (LONGLONG)e->time_stamp;
  m_partial = 0;
  m_ready_in_place = e->ks_data != nullptr;
  m_ready_source = m_ready_in_place ? static_cast<const uint8_t*>(e->ks_data) : e->payload;
  if (m_kept[0]) m_fifo.release(m_kept[0]);
  m_kept[0] = m_kept[1];
  m_kept[1] = e;
  set_timing((LONGLONG)e->duration, e->mode_changes, false);
  m_ready = true;
}

bool CHardwareSimulation::frame_waiting() {
  CSpinLockGuard g(&m_ready_lock);
  return m_ready || m_fifo.count() != 0;
}

bool CHardwareSimulation::DataReady() {
  make_data_ready();
  CSpinLockGuard g(&m_ready_lock);
  return m_ready;
}

void CHardwareSimulation::dpc_routine(KDPC*, PVOID context, PVOID, PVOID) {
  auto* self = static_cast<CHardwareSimulation*>(context);
  self->FakeHardware();
  InterlockedDecrement(&self->m_dpc_queued);
}

void CHardwareSimulation::FakeHardware() {
  InterlockedIncrement(&m_InterruptTime);
  if (state() == kPumpRunning) {
    output_frame_at_dpc();
    LONGLONG now = now_100ns();
    if (now - m_stats_time >= kStatsPeriod) print_statistics(now);
  }
  m_sink->Interrupt();
  if (InterlockedExchange(&m_stop_request, 0)) KeSetEvent(&m_stop_event, 0, FALSE);
}

namespace {
constexpr LONGLONG kSilentInputTimeout = 50000000;  // 5 s without a frame of an input that gave none
}  // namespace

// An audio DPC delivers every produced block the queued KS frames take, a video DPC one frame.
void CHardwareSimulation::output_frame_at_dpc() {
  while (output_one_at_dpc() && m_is_audio && DataReady()) {
  }
}

bool CHardwareSimulation::output_one_at_dpc() {
  bool delivered = false;
  LONGLONG now = now_100ns();
  if (DataReady()) {
    InterlockedExchange(&m_signal, 1);
    m_missed = 0;
    m_first_miss = 0;
    const uint8_t* source;
    bool in_place;
    // The worker makes the next frame ready as soon as this one is taken.
    LONGLONG ready_time;
    {
      CSpinLockGuard g(&m_ready_lock);
      source = m_ready_source;
      in_place = m_ready_in_place;
      ready_time = m_ready_time;
    }
    if (!m_is_audio && !read_shared(m_request.show)) {
      if (!m_screen_ready) {
        fill_eia189a_screen();
        m_screen_ready = true;
      }
      source = m_buf_a;
      in_place = false;
    }
    // The card's first frame for the pin: those it took before it since its capture began for the
    // pin are missed (unless the no-signal frames stood in for them).
    if (!m_is_audio && !m_first_taken) {
      m_first_taken = true;
      if (m_missed_base == 0 && m_no_signal_delivered == 0)
        m_missed_base = InterlockedExchangeAdd64(&m_request.capture_start, 0);
    }
    // A frame the card took while the no-signal frames stood in for it comes too late: the
    // stream's stamps never go back (an audio block that begins before the silence's end overlaps it).
    const LONGLONG covered = m_no_signal_delivered + (m_is_audio ? m_interval : 1);
    bool stale = m_no_signal_delivered != 0 && ready_time < covered;
    if (in_place && !stale) {
      // A frame produced into a KS frame is only there while that KS frame is still the first
      // queued one; once it has been completed (with an earlier frame or a no-signal frame) it
      // belongs to the client again and must not be read: the frame is dropped.
      CSpinLockGuard g(&m_mapping_lock);
      stale = IsListEmpty(&m_mappings) || CONTAINING_RECORD(m_mappings.Flink, MappingEntry, link)->data != source;
    }
    if (stale) {
      {
        CSpinLockGuard g(&m_ready_lock);
        m_ready = false;
        InterlockedIncrement(&m_skip_count);
      }
      count_missed(ready_time);
      if (!m_is_audio) m_missed_frames++;  // the frame itself
    } else {
      m_missed_filled = m_missed_frames + missed_before(ready_time);
      if (NT_SUCCESS(FillScatterGatherBuffers(ready_time, source))) {
        {
          CSpinLockGuard g(&m_ready_lock);
          m_ready = false;
        }
        count_missed(ready_time);
        m_last_source = source;
        InterlockedIncrement(&m_out_count);
        delivered = true;
      }
    }
  } else if (m_is_audio && read_shared(m_queued_count) == 0) {
    // No KS frame to fill: the client, not the card, holds the blocks up; nothing is missed.
    m_first_miss = 0;
  } else {
    m_missed++;
    if (m_first_miss == 0) m_first_miss = now;
    LONGLONG elapsed = now - m_first_miss;
    // 0.4 s during the first second after the worker started, 1 s afterwards. Elapsed time is
    // measured on the system clock: the card's clock (T0) only stamps frames.
    LONGLONG video_timeout = (uint64_t)(now - m_worker_start_time) < 10000000 ? 4000000 : 10000000;
    LONGLONG timeout = m_is_audio ? 1000000 : video_timeout;
    // An input the card reports locked has frames that are only late: they are missed and counted
    // by their stamps, never stood in for by the no-signal frame, unless the card has not read the
    // input yet or no card frame came since the start (a card that takes none) for 5 s. Audio of a
    // locked input gets the silence after 5 s; the pin flags and counts the gap before it.
    const LONG input = InterlockedCompareExchange(&m_request.input, 0, 0);
    const bool nothing_came = m_is_audio || input == kInputUnread || !m_first_taken;
    const bool no_signal = input == kInputNotLocked || (nothing_came && elapsed >= kSilentInputTimeout);
    if (elapsed >= timeout && no_signal) {
      if (m_signal == 1 || m_initial) {
        m_initial = false;
        InterlockedExchange(&m_signal, 0);
        if (m_is_audio) {
          fill_eia189a_screen();
          m_last_source = m_buf_a;
        } else {
          m_screen_ready = false;
        }
        m_no_signal_time = m_last_delivered + elapsed;
        DbgPrint("tolvane  %s  No Signal\n", "CHardwareSimulation::output_frame_at_dpc");
      }
      if (!m_is_audio && !m_screen_ready && elapsed >= video_timeout) {
        fill_eia189a_screen();
        m_screen_ready = true;
        m_last_source = m_buf_a;
      }
      m_pending_no_signal++;
      m_no_signal_time += m_interval;
    }
  }
  if (m_pending_no_signal) {
    m_pending_no_signal--;
    // The periods between the last frame and this stand-in are missed: the stamps never jump
    // uncounted. The next card frame counts from it.
    if (!m_is_audio && m_missed_base != 0 && m_interval > 0 && m_no_signal_time > m_missed_base)
      m_missed_frames += std::max<LONGLONG>((m_no_signal_time - m_missed_base + m_interval / 2) / m_interval - 1, 0);
    m_missed_base = m_no_signal_time;
    m_missed_filled = m_missed_frames;
    if (NT_SUCCESS(FillScatterGatherBuffers(m_no_signal_time, m_last_source))) {
      m_no_signal_delivered = m_no_signal_time;
      InterlockedIncrement(&m_fill_count);
    } else {
      // Its time has passed: like a card frame no KS frame took, it is missed and counted.
      InterlockedIncrement(&m_drop_count);
      if (!m_is_audio) m_missed_frames++;
      m_partial = 0;  // the rest of a no-signal frame is not kept
    }
  }
  return delivered;
}

uint32_t CHardwareSimulation::drain(LONGLONG bound) {
  if (!m_is_audio || state() != kPumpRunning || !m_thread) return 0;
  KeClearEvent(&m_drained_event);
  InterlockedExchange(&m_drain_left, 0);
  InterlockedExchange(&m_drained, 0);
  InterlockedExchange(&m_request.drain, 1);
  LARGE_INTEGER timeout;
  timeout.QuadPart = -bound;
  const bool drained = KeWaitForSingleObject(&m_drained_event, Executive, KernelMode, FALSE, &timeout) != STATUS_TIMEOUT;
  InterlockedExchange(&m_request.drain, 0);
  if (!drained) DbgPrint("tolvane  %s  time out\n", "CHardwareSimulation::drain");
  return (uint32_t)read_shared(m_drain_left);
}

// The worker, after a pass of a drain that made nothing: once the DPC has handed over what the
// queued KS frames could take (none is left, or no block waits for them), the blocks left (the
// accumulation's whole blocks and the blocks made) are counted and let go, and nothing more is
// made: no block is both handed over and counted.
void CHardwareSimulation::end_drain() {
  if (read_shared(m_drained)) return;
  while (read_shared(m_dpc_queued) != 0) delay_us(1000);  // only this thread queues the pump's DPC
  if (read_shared(m_queued_count) != 0 && frame_waiting()) return;
  uint32_t left = (m_request.fill_level - m_request.read_position) / kAudioBlock;
  {
    CSpinLockGuard g(&m_ready_lock);
    left += (uint32_t)m_fifo.count() + (m_ready ? 1 : 0);
    m_ready = false;
  }
  m_fifo.drop_all();
  InterlockedExchange(&m_drained, 1);
  InterlockedExchange(&m_drain_left, (LONG)left);
  KeSetEvent(&m_drained_event, 0, FALSE);
}

void CHardwareSimulation::mark_run() {
  LONGLONG t = 0;
  m_run_time = m_sink && m_sink->GetCardTime(&t) ? t : 0;
}

LONGLONG CHardwareSimulation::missed_before(LONGLONG time) const {
  if (m_is_audio || m_interval <= 0) return 0;
  if (!m_card_frame_taken) {
    // The first card frame since the start: the frames taken between the card's capture start and
    // it, and those let go at the start; or, when the capture ran before the run, the frames stamped
    // after the run. Without a start (the first generation), the capture start the card layer gave
    // the pin's request is the base it is counted from (taken as the last frame's stamp when the
    // frame was placed).
    LONGLONG capture = 0, discarded = 0;
    if (m_sink->GetCaptureStart(&capture, &discarded)) {
      // The card's frames lie a period apart from its restart on, their stamps a few microseconds
      // either side of that grid: the restart itself is no frame. The capture start is the card's
      // time read just after the restart, less than a period after it: the frames up to the one in
      // hand are those of the periods that end after it.
      if (capture >= m_run_time) {
        const LONGLONG periods = (time - capture - kGridSlack + m_interval - 1) / m_interval;
        return std::max<LONGLONG>(periods - 1, 0) + discarded;
      }
      return time > m_run_time ? (time - m_run_time - 1) / m_interval : 0;
    }
  }
  if (m_missed_base == 0 || time <= m_missed_base) return 0;
  // The periods between the two frames' stamps but one.
  return std::max<LONGLONG>((time - m_missed_base + m_interval / 2) / m_interval - 1, 0);
}

void CHardwareSimulation::count_missed(LONGLONG time) {
  m_missed_frames += missed_before(time);
  if (time > m_missed_base) m_missed_base = time;
  m_card_frame_taken = true;
}

void CHardwareSimulation::fill_eia189a_screen() {
  DbgPrint("tolvane  %s  %d  %d\n\n", "CHardwareSimulation::fill_eia189a_screen", m_frame_size, 0);
  if (!m_buf_a || !m_buf_b) return;
  if (m_is_audio) {
    std::memset(m_buf_a, 0, m_frame_size);
    return;
  }
  const uint32_t w = m_width, h = m_height;
  auto* px = reinterpret_cast<uint32_t*>(m_buf_a);
  for (uint64_t i = 0; i < (uint64_t)w * h; i++) px[i] = kDarkPixel;
  if (kNoSignalPictureWidth <= w && kNoSignalPictureHeight <= h) {
    uint32_t x0 = (w - kNoSignalPictureWidth) / 2, y0 = (h - kNoSignalPictureHeight) / 2;
    const uint8_t* pic = g_no_signal_picture + 8;
    for (uint32_t r = 0; r < kNoSignalPictureHeight; r++)
      std::memcpy(m_buf_a + ((size_t)(y0 + r) * w + x0) * 4, pic + (size_t)r * kNoSignalPictureWidth * 4,
                  kNoSignalPictureWidth * 4);
  }
  const size_t pixels = (size_t)w * h;
  std::memcpy(m_buf_b, m_buf_a, pixels * 4);
  const uint32_t bits = m_synth ? m_synth->bit_count() : 32;
  if (m_format_code == kFourccYuy2) {
    yuy2_fill_from_bgra(m_buf_a, w, h, m_buf_b);
  } else if (is_planar(m_format_code)) {
    yuy2_fill_from_bgra(m_buf_a, w, h, m_buf_b);
    uint8_t* planar = m_buf_a + pixels * 2;
    if (m_format_code == kFourccNv12)
      yuy2_to_nv12(m_buf_a, w, h, planar);
    else if (m_format_code == kFourccYv12)
      yuy2_to_yv12(m_buf_a, w, h, planar);
    else
      yuy2_to_i420(m_buf_a, w, h, planar);
    std::memcpy(m_buf_a, planar, pixels * 3 / 2);
  } else if (m_format_code == 0 && bits == 24) {
    yuy2_fill_from_bgra(m_buf_a, w, h, m_buf_b);
    yuy2_to_bgr24(m_buf_a, w, h, m_buf_b);
    std::memcpy(m_buf_a, m_buf_b, pixels * 3);
  }
  // RGB32 and any other code: buffer A stays BGRA.
}

void CHardwareSimulation::start_work() {
  if (!read_shared(m_worker_stop)) return;
  InterlockedExchange(&m_worker_stop, 0);
  LONGLONG t = m_ready_time;
  if (m_sink->GetCardTime(&t)) m_ready_time = t;
  m_t0 = m_last_delivered = m_no_signal_time = m_ready_time;
  m_missed_base = 0;
  m_first_taken = false;
  m_card_frame_taken = false;
  m_no_signal_delivered = 0;
  m_worker_start_time = now_100ns();
  m_settle_start = 0;
  m_last_mode_changes = 0;
  RTL_OSVERSIONINFOW v;
  std::memset(&v, 0, sizeof v);
  v.dwOSVersionInfoSize = sizeof v;
  RtlGetVersion(&v);
  m_os_flag = v.dwBuildNumber >= kOsBuild2004 ? kOsFlag2004 : 0;
  ExSetTimerResolution(10000, TRUE);
  DbgPrint("tolvane  %s  OSVer: %d, %d, %d, %d\n\n", "CHardwareSimulation::start_work", (int)v.dwMajorVersion,
           (int)v.dwMinorVersion, (int)v.dwBuildNumber, (int)m_os_flag);
  if (!NT_SUCCESS(PsCreateSystemThread(&m_thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, worker_routine, this))) {
    m_thread = nullptr;
    InterlockedExchange(&m_worker_stop, 1);  // no worker runs; a later start may try again
  }
}

void CHardwareSimulation::stop_work() {
  InterlockedExchange(&m_worker_stop, 1);
  if (!m_thread) return;
  // The worker may be waiting out a long frame interval: wake it, and wait until it has left,
  // however long its interval, so that it never outlives the pin.
  KeSetEvent(&m_ready_event, 0, FALSE);
  PVOID thread = nullptr;
  if (NT_SUCCESS(ObReferenceObjectByHandle(m_thread, SYNCHRONIZE, *PsThreadType, KernelMode, &thread, nullptr))) {
    KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(thread);
  } else {
    DbgPrint("tolvane  %s  ObReferenceObjectByHandle  fail...\n", "CHardwareSimulation::stop_work");
  }
  ZwClose(m_thread);
  m_thread = nullptr;
}

void CHardwareSimulation::worker_routine(PVOID context) { static_cast<CHardwareSimulation*>(context)->work_fifo(); }

void CHardwareSimulation::queue_dpc(LONGLONG now, bool pace) {
  const bool first = read_shared(m_InterruptTime) == 0 && read_shared(m_dpc_queued) == 0;
  if (first) DbgPrint("tolvane  INIT %s %d KeInsertQueueDpc in\n", "CHardwareSimulation::work_fifo", __LINE__);
  InterlockedIncrement(&m_dpc_queued);
  if (!KeInsertQueueDpc(&m_dpc, nullptr, nullptr)) InterlockedDecrement(&m_dpc_queued);  // already queued
  if (first) DbgPrint("tolvane  INIT %s %d KeInsertQueueDpc out\n", "CHardwareSimulation::work_fifo", __LINE__);
  if (!pace)
    m_last_dpc_time = now;
  else if (now - m_last_dpc_time < 4 * m_interval)
    m_last_dpc_time += m_interval;
  else
    m_last_dpc_time = now;
}

void CHardwareSimulation::wait_one_ms() {
  if (m_os_flag == kOsFlag2004)
    delay_us(1000);
  else
    wait_timer_us(1000);
}

bool CHardwareSimulation::produce(LONGLONG now) {
  // Produce straight into the first KS frame only when it holds the whole frame as it is
  // (an audio block is 1920 bytes); a smaller frame would be written past, a larger video
  // frame needs the line-by-line copy from the payload. The entry keeps the KS pointer only
  // when the frame went there, so the DPC takes it from where it was written. While a
  // produced frame still waits for the DPC, that KS frame is the one it goes into: a new
  // frame written there would take the waiting frame's place and stamp. The DPC keeps off
  // the KS frame being written until the frame is made.
  const bool may_direct = read_shared(m_direct) && !frame_waiting();
  uint8_t* first = nullptr;
  bool in_place = false;
  {
    CSpinLockGuard g(&m_mapping_lock);
    if (!IsListEmpty(&m_mappings)) {
      const MappingEntry* e = CONTAINING_RECORD(m_mappings.Flink, MappingEntry, link);
      first = e->data;
      in_place = may_direct && (m_is_audio ? e->bytes >= std::max(m_frame_size, kAudioBlock) : e->bytes == m_frame_size);
      if (in_place) m_producing = first;
    }
  }
  if (!first) return false;
  m_request.destination = in_place ? first : m_held->payload;
  m_request.ks_data = first;
  m_held->ks_data = in_place ? first : nullptr;
  m_request.frame_size = m_frame_size;
  const bool made = m_sink->DataReady(&m_request);
  if (in_place) {
    CSpinLockGuard g(&m_mapping_lock);
    m_producing = nullptr;
  }
  if (!made) return false;
  m_held->time_stamp = (uint64_t)m_request.time_stamp;
  m_held->duration = (uint64_t)m_request.duration;
  m_held->mode_changes = m_request.mode_change_count;
  m_held->length = m_frame_size;
  m_fifo.put(m_held);
  m_held = nullptr;
  InterlockedIncrement(&m_ready_count);
  if (read_shared(m_dpc_queued) == 0) queue_dpc(now, false);
  return true;
}

void CHardwareSimulation::work_fifo() {
  {
    CSpinLockGuard g(&m_ready_lock);
    m_ready = false;
  }
  m_kept[0] = m_kept[1] = nullptr;
  while (!read_shared(m_worker_stop)) {
    if (!m_is_audio) {
      if (read_shared(m_queued_count) == 0) wait_one_ms();
      LARGE_INTEGER timeout;
      timeout.QuadPart = -m_wait_interval;
      KeWaitForSingleObject(&m_ready_event, Executive, KernelMode, FALSE, &timeout);
    } else {
      wait_one_ms();
    }
    LONGLONG now = now_100ns();
    // A drain asked for while a pass runs is served by the next pass: this one made only what was
    // due by its time, and the drain ends only once a pass has made every block it could.
    const bool draining = m_is_audio && InterlockedCompareExchange(&m_request.drain, 0, 0) != 0;
    bool made = false;
    if (state() == kPumpRunning) {
      // An audio pin makes, in one pass, every block that is due, as many as the queue takes: a
      // late pin catches up. A video pin makes one frame. Once a drain has counted what is left,
      // nothing more is made.
      for (;;) {
        if (read_shared(m_drained)) break;
        if (!m_held) m_held = m_fifo.get_free();
        if (!m_held || read_shared(m_queued_count) == 0) break;
        if (m_is_audio && m_fifo.count() >= m_fifo.max_count()) break;
        if (!produce(now)) break;
        made = true;
        if (!m_is_audio) break;
      }
      if (now <= m_settle_start + kSettle) m_fifo.drop_all();
      make_data_ready();
      if (read_shared(m_dpc_queued) < 2) {
        bool ready;
        {
          CSpinLockGuard g(&m_ready_lock);
          ready = m_ready;
        }
        if (ready || now - m_last_dpc_time >= m_interval + 2000) queue_dpc(now, true);
      }
      if (draining && !made) end_drain();
    }
    KeClearEvent(&m_ready_event);
  }
  {
    CSpinLockGuard g(&m_ready_lock);
    for (auto*& e : m_kept) {
      if (e) m_fifo.release(e);
      e = nullptr;
    }
    m_ready = false;
  }
  if (m_held) m_fifo.release(m_held);
  m_held = nullptr;
  m_fifo.drop_all();
  PsTerminateSystemThread(STATUS_SUCCESS);
}

void CHardwareSimulation::clear_statistics() {
  for (volatile LONG* count : {&m_out_count, &m_ready_count, &m_skip_count, &m_fill_count, &m_drop_count, &m_error_count})
    InterlockedExchange(count, 0);
}

void CHardwareSimulation::print_statistics(LONGLONG now) {
  DbgPrint(
      "tolvane  %06x  %s  %d  out_count:%d  ready:%d  skip:%d  fill:%d  drop:%d  buffer_sz:%d-%d  e:%d  "
      "%I64d:%I64d  a-v:%I64d,%I64d,%I64d  dur %I64d  t1:%d  t2:%d  t3:%d  t4:%d t5:%d, show:%d,t6:%d t7:%d,t8:%d "
      "t9:%d ta:%d\n",
      (unsigned)((uintptr_t)this & 0xFFFFFF), m_is_audio ? "audio capture" : "video capture", (int)m_request.channel,
      (int)read_shared(m_out_count), (int)read_shared(m_ready_count), (int)read_shared(m_skip_count),
      (int)read_shared(m_fill_count), (int)read_shared(m_drop_count), (int)m_fifo.count(), (int)m_fifo.max_count(),
      (int)read_shared(m_error_count), (long long)m_last_delivered, (long long)now, 0LL, 0LL, 0LL,
      (long long)m_interval, (int)m_missed, (int)m_pending_no_signal, (int)read_shared(m_queued_count), (int)m_completed,
      (int)read_shared(m_dpc_queued), (int)read_shared(m_request.show), 0, 0, 0, 0, 0);
  m_stats_time = now;
  clear_statistics();
}
