#include "AVStreamDriver/Ks/hardware_simulation.h"

#include <algorithm>
#include <cstring>

#include "AVStreamDriver/CardAccess/video_process.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/no_signal_picture.h"

namespace {

constexpr uint32_t kYuy2Black = 0x80108010;
constexpr uint32_t kDarkPixel = 0x00100D0D;  // B 0x0D, G 0x0D, R 0x10, A 0
constexpr LONGLONG kSettle = 40000000;       // 4 s
constexpr LONGLONG kStatsPeriod = 100000000;  // 10 s
constexpr uint32_t kAudioBlock = 1920;        // bytes an audio producer writes per frame

LONGLONG system_time() {
  LARGE_INTEGER t;
  KeQuerySystemTime(&t);
  return t.QuadPart;
}

bool is_planar(uint32_t code) { return code == kFourccNv12 || code == kFourccYv12 || code == kFourccI420; }

}  // namespace

CHardwareSimulation::CHardwareSimulation() {
  KeInitializeDpc(&m_dpc, dpc_routine, this);
  KeInitializeEvent(&m_stopEvent, NotificationEvent, FALSE);
  KeInitializeSpinLock(&m_mappingLock);
  KeInitializeSpinLock(&m_readyLock);
  InitializeListHead(&m_mappings);
  std::memset(&m_request, 0, sizeof m_request);
  KeInitializeEvent(&m_request.ready_event, NotificationEvent, FALSE);
}

CHardwareSimulation::~CHardwareSimulation() {
  if (m_mappingListReady) {
    ExDeleteNPagedLookasideList(&m_mappingList);
    m_mappingListReady = false;
  }
  release_buffers();
  DbgPrint("tolvane  AVS %s, %d\n", "CHardwareSimulation::~CHardwareSimulation", __LINE__);
}

void CHardwareSimulation::release_buffers() {
  if (m_bufferStore) {
    m_bufferStore->release_payload(m_bufA);
    m_bufferStore->release_payload(m_bufB);
  }
  m_bufA = m_bufB = nullptr;
  if (m_scratchStore) {
    m_scratchStore->release_payload(m_request.scratch[0]);
    m_scratchStore->release_payload(m_request.scratch[1]);
  }
  m_request.scratch[0] = m_request.scratch[1] = nullptr;
}

void CHardwareSimulation::init(ICaptureSink* sink, uint32_t max_frame_size) {
  m_sink = sink;
  m_isAudio = max_frame_size < 7681;
  m_screenReady = false;
  release_buffers();
  // Buffers smaller than the largest frame would be written past: treat them as missing.
  if (m_bufferStore && m_bufferStore->initialised() &&
      m_bufferStore->entry_size() - fifo::kHeaderSize >= max_frame_size) {
    m_bufA = m_bufferStore->get_free_payload();
    m_bufB = m_bufferStore->get_free_payload();
  }
  if (!m_bufA || !m_bufB) {
    if (m_bufferStore) {
      m_bufferStore->release_payload(m_bufA);
      m_bufferStore->release_payload(m_bufB);
    }
    m_bufA = m_bufB = nullptr;
    DbgPrint("tolvane  %s  STATUS_INSUFFICIENT_RESOURCES\n", "CHardwareSimulation::init");
    return;
  }
  if (m_isAudio) {
    std::memset(m_bufA, 0, max_frame_size);
  } else {
    auto* w = reinterpret_cast<uint32_t*>(m_bufA);
    for (uint32_t i = 0; i < max_frame_size / 4; i++) w[i] = kYuy2Black;
  }
  std::memset(&m_request, 0, sizeof m_request);
  KeInitializeEvent(&m_request.ready_event, NotificationEvent, FALSE);
  m_request.destination = m_bufA;
  m_request.queued_mappings = &m_queuedCount;
  if (!m_isAudio && m_scratchStore) {
    m_request.scratch[0] = m_scratchStore->get_free_payload();
    m_request.scratch[1] = m_scratchStore->get_free_payload();
  }
  m_formatCode = 0;
  m_maxFrameSize = max_frame_size;
  m_frameSize = m_request.frame_size = max_frame_size;
  m_fifo.init(max_frame_size, m_isAudio ? 16 : 4);
  m_direct = true;
}

NTSTATUS CHardwareSimulation::Start(CImageSynthesizer* synth, LONGLONG interval, uint32_t width, uint32_t height,
                                   uint32_t frame_size) {
  m_synth = synth;
  m_interval = m_waitInterval = interval;
  m_width = width;
  m_height = height;
  m_frameSize = frame_size;
  m_isAudio = frame_size < 7681;
  m_queuedCount = 0;
  m_bytesQueued = 0;
  m_completed = 0;
  InitializeListHead(&m_mappings);
  m_signal = 0;
  m_missed = 0;
  m_firstMiss = 0;
  m_pendingNoSignal = 0;
  clear_statistics();
  m_baseTime = system_time();
  m_noSignalTime = m_lastDpcTime = m_statsTime = m_baseTime;
  if (!m_bufA || !m_bufB) return STATUS_INSUFFICIENT_RESOURCES;
  // The frame and the BGRA master of the no-signal screen must fit the buffers.
  if (frame_size > m_maxFrameSize || (!m_isAudio && (uint64_t)width * height * 4 > m_maxFrameSize))
    return STATUS_INVALID_PARAMETER;
  ExInitializeNPagedLookasideList(&m_mappingList, nullptr, nullptr, 0, sizeof(MappingEntry), kMappingTag, 0);
  m_mappingListReady = true;
  if (m_synth) {
    m_synth->SetImageSize(width, height);
    m_synth->SetBuffer(m_bufA);
  }
  m_sink->SetSynthesisBuffer(m_bufA);
  m_lastSource = m_bufA;
  fill_eia189a_screen();
  m_initial = true;
  m_screenReady = true;
  start_work();
  m_state = 2;
  return STATUS_SUCCESS;
}

void CHardwareSimulation::wait_for_dpc_ack() {
  // Only the DPC sets the stop event; the worker queues it at least once per interval while the
  // pump runs. The wait is bounded so that a pump whose worker never started cannot hang.
  LARGE_INTEGER timeout;
  timeout.QuadPart = -std::max<LONGLONG>(10000000, 4 * m_interval);
  KeWaitForSingleObject(&m_stopEvent, Executive, KernelMode, FALSE, &timeout);
}

NTSTATUS CHardwareSimulation::Pause(bool pause) {
  clear_statistics();
  if (pause && m_state == 2) {
    KeClearEvent(&m_stopEvent);
    InterlockedExchange(&m_stopRequest, 1);
    wait_for_dpc_ack();
    m_state = 1;
  } else if (!pause && m_state == 1) {
    if (m_interval > 0) m_InterruptTime = (uint32_t)((system_time() - m_baseTime) / m_interval);
    m_state = 2;
  }
  return STATUS_SUCCESS;
}

NTSTATUS CHardwareSimulation::Stop() {
  stop_work();
  while (m_dpcQueued != 0) delay_us(1000);
  KeRemoveQueueDpc(&m_dpc);
  // Once the worker has stopped no DPC would acknowledge a stop request: do not wait for one.
  m_state = 0;
  if (m_synth) m_synth->SetBuffer(nullptr);
  if (m_sink) m_sink->SetSynthesisBuffer(nullptr);
  {
    CSpinLockGuard g(&m_mappingLock);
    while (!IsListEmpty(&m_mappings)) {
      auto* e = CONTAINING_RECORD(RemoveHeadList(&m_mappings), MappingEntry, link);
      ExFreeToNPagedLookasideList(&m_mappingList, e);
    }
    m_queuedCount = 0;
    m_bytesQueued = 0;
  }
  if (m_mappingListReady) {
    ExDeleteNPagedLookasideList(&m_mappingList);
    m_mappingListReady = false;
  }
  DbgPrint("tolvane  %p  %s  out \n\n", (void*)this, "CHardwareSimulation::Stop");
  return STATUS_SUCCESS;
}

uint32_t CHardwareSimulation::ProgramScatterGatherMappings(uint8_t** cursor, uint8_t* data, uint32_t byte_count,
                                                           uint32_t stride, CloneContext* context,
                                                           uint32_t frame_extent) {
  CSpinLockGuard g(&m_mappingLock);
  if (!m_mappingListReady) return 0;
  auto* e = static_cast<MappingEntry*>(ExAllocateFromNPagedLookasideList(&m_mappingList));
  if (!e) return 0;
  e->data = data;
  e->bytes = byte_count;
  e->context = context;
  if (cursor) *cursor += byte_count;
  InterlockedExchangeAdd(&m_bytesQueued, (LONG)byte_count);
  InsertTailList(&m_mappings, &e->link);
  InterlockedIncrement(&m_queuedCount);
  if (byte_count != frame_extent)
    DbgPrint("tolvane  %s %d mappingsCnt = %d  %d  %d  stride%d\n", "CHardwareSimulation::ProgramScatterGatherMappings",
             __LINE__, byte_count, frame_extent, (int)m_bytesQueued, stride);
  if (!m_isAudio) m_direct = byte_count <= m_frameSize;
  return byte_count;
}

void CHardwareSimulation::copy_padded(uint8_t* dst, uint32_t dst_bytes, const uint8_t* src, uint32_t n) {
  if (m_height == 0) return;
  uint32_t lines, src_pitch, row;
  if (is_planar(m_formatCode)) {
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
  uint32_t n = m_frameSize;
  if (m_sink->GetKsFrameLength() == 1920) {
    set_timing(100000, 0, true);
    n = 1920;
  }
  {
    CSpinLockGuard g(&m_mappingLock);
    while (n > 0 && !IsListEmpty(&m_mappings) && (uint32_t)m_bytesQueued >= n) {
      auto* e = CONTAINING_RECORD(m_mappings.Flink, MappingEntry, link);
      uint32_t c = std::min(n, e->bytes);
      if (m_frameSize >= 7681 && e->bytes > n) {
        copy_padded(e->data, e->bytes, source, n);
      } else if (e->data != source) {  // in direct mode the frame is already in place
        std::memcpy(e->data, source, c);
      }
      e->context->time = time;
      e->context->duration = m_interval;
      n -= c;
      source += c;
      InterlockedExchangeAdd(&m_bytesQueued, -(LONG)e->bytes);
      InterlockedIncrement(&m_completed);
      RemoveEntryList(&e->link);
      InterlockedDecrement(&m_queuedCount);
      ExFreeToNPagedLookasideList(&m_mappingList, e);
    }
  }
  if (time > m_lastDelivered + 10000000)
    DbgPrint("tolvane  %s time_code discontinued  %I64d\n", "CHardwareSimulation::FillScatterGatherBuffers",
             (long long)((time - m_lastDelivered) / 10000));
  m_lastDelivered = time;
  return n ? STATUS_INSUFFICIENT_RESOURCES : STATUS_SUCCESS;
}

void CHardwareSimulation::set_timing(LONGLONG interval, uint32_t mode_changes, bool clear_ready) {
  if (interval == m_interval && mode_changes == m_lastModeChanges) return;
  if (clear_ready) {
    CSpinLockGuard g(&m_readyLock);
    m_ready = false;
  }
  if ((int32_t)m_lastModeChanges > 1) m_settleStart = system_time();
  m_interval = interval;
  m_lastModeChanges = mode_changes;
}

void CHardwareSimulation::make_data_ready() {
  CSpinLockGuard g(&m_readyLock);
  if (m_ready) return;
  fifo_entry* e = m_fifo.get();
  if (!e) return;
  m_readyTime = (LONGLONG)e->time_stamp;
  m_readyInPlace = e->ks_data != nullptr;
  m_readySource = m_readyInPlace ? static_cast<const uint8_t*>(e->ks_data) : e->payload;
  if (m_kept[0]) m_fifo.release(m_kept[0]);
  m_kept[0] = m_kept[1];
  m_kept[1] = e;
  set_timing((LONGLONG)e->duration, e->mode_changes, false);
  m_ready = true;
}

bool CHardwareSimulation::DataReady() {
  make_data_ready();
  CSpinLockGuard g(&m_readyLock);
  return m_ready;
}

void CHardwareSimulation::dpc_routine(KDPC*, PVOID context, PVOID, PVOID) {
  auto* self = static_cast<CHardwareSimulation*>(context);
  self->FakeHardware();
  InterlockedDecrement(&self->m_dpcQueued);
}

void CHardwareSimulation::FakeHardware() {
  m_InterruptTime++;
  if (m_state == 2) {
    output_frame_at_dpc();
    LONGLONG now = system_time();
    if (now - m_statsTime >= kStatsPeriod) print_statistics(now);
  }
  m_sink->Interrupt();
  if (InterlockedExchange(&m_stopRequest, 0)) KeSetEvent(&m_stopEvent, 0, FALSE);
}

void CHardwareSimulation::output_frame_at_dpc() {
  LONGLONG now = system_time();
  if (DataReady()) {
    InterlockedExchange(&m_signal, 1);
    m_missed = 0;
    m_firstMiss = 0;
    const uint8_t* source;
    bool in_place;
    {
      CSpinLockGuard g(&m_readyLock);
      source = m_readySource;
      in_place = m_readyInPlace;
    }
    if (!m_isAudio && !m_request.show) {
      if (!m_screenReady) {
        fill_eia189a_screen();
        m_screenReady = true;
      }
      source = m_bufA;
      in_place = false;
    }
    bool stale = false;
    if (in_place) {
      // A frame produced into a KS frame is only there while that KS frame is still the first
      // queued one; once it has been completed (with an earlier frame or a no-signal frame) it
      // belongs to the client again and must not be read: the frame is dropped.
      CSpinLockGuard g(&m_mappingLock);
      stale = IsListEmpty(&m_mappings) || CONTAINING_RECORD(m_mappings.Flink, MappingEntry, link)->data != source;
    }
    if (stale) {
      CSpinLockGuard g(&m_readyLock);
      m_ready = false;
      m_skipCount++;
    } else if (NT_SUCCESS(FillScatterGatherBuffers(m_readyTime, source))) {
      {
        CSpinLockGuard g(&m_readyLock);
        m_ready = false;
      }
      m_lastSource = source;
      m_outCount++;
    }
  } else {
    m_missed++;
    if (m_firstMiss == 0) m_firstMiss = now;
    LONGLONG elapsed = now - m_firstMiss;
    // 0.4 s during the first second after the worker started, 1 s afterwards. Elapsed time is
    // measured on the system clock: the card's clock (T0) only stamps frames.
    LONGLONG video_timeout = (uint64_t)(now - m_workerStartTime) < 10000000 ? 4000000 : 10000000;
    LONGLONG timeout = m_isAudio ? 1000000 : video_timeout;
    if (elapsed >= timeout) {
      if (m_signal == 1 || m_initial) {
        m_initial = false;
        InterlockedExchange(&m_signal, 0);
        if (m_isAudio) {
          fill_eia189a_screen();
          m_lastSource = m_bufA;
        } else {
          m_screenReady = false;
        }
        m_noSignalTime = m_lastDelivered + elapsed;
        DbgPrint("tolvane  %s  No Signal\n", "CHardwareSimulation::output_frame_at_dpc");
      }
      if (!m_isAudio && !m_screenReady && elapsed >= video_timeout) {
        fill_eia189a_screen();
        m_screenReady = true;
        m_lastSource = m_bufA;
      }
      m_pendingNoSignal++;
      m_noSignalTime += m_interval;
    }
  }
  if (m_pendingNoSignal) {
    m_pendingNoSignal--;
    if (NT_SUCCESS(FillScatterGatherBuffers(m_noSignalTime, m_lastSource)))
      m_fillCount++;
    else
      m_dropCount++;
  }
}

void CHardwareSimulation::fill_eia189a_screen() {
  DbgPrint("tolvane  %s  %d  %d\n\n", "CHardwareSimulation::fill_eia189a_screen", m_frameSize, 0);
  if (!m_bufA || !m_bufB) return;
  if (m_isAudio) {
    std::memset(m_bufA, 0, m_frameSize);
    return;
  }
  const uint32_t w = m_width, h = m_height;
  auto* px = reinterpret_cast<uint32_t*>(m_bufA);
  for (uint64_t i = 0; i < (uint64_t)w * h; i++) px[i] = kDarkPixel;
  if (kNoSignalPictureWidth <= w && kNoSignalPictureHeight <= h) {
    uint32_t x0 = (w - kNoSignalPictureWidth) / 2, y0 = (h - kNoSignalPictureHeight) / 2;
    const uint8_t* pic = g_no_signal_picture + 8;
    for (uint32_t r = 0; r < kNoSignalPictureHeight; r++)
      std::memcpy(m_bufA + ((size_t)(y0 + r) * w + x0) * 4, pic + (size_t)r * kNoSignalPictureWidth * 4,
                  kNoSignalPictureWidth * 4);
  }
  const size_t pixels = (size_t)w * h;
  std::memcpy(m_bufB, m_bufA, pixels * 4);
  const uint32_t bits = m_synth ? m_synth->bit_count() : 32;
  if (m_formatCode == kFourccYuy2) {
    yuy2_fill_from_bgra(m_bufA, w, h, m_bufB);
  } else if (is_planar(m_formatCode)) {
    yuy2_fill_from_bgra(m_bufA, w, h, m_bufB);
    uint8_t* planar = m_bufA + pixels * 2;
    if (m_formatCode == kFourccNv12)
      yuy2_to_nv12(m_bufA, w, h, planar);
    else if (m_formatCode == kFourccYv12)
      yuy2_to_yv12(m_bufA, w, h, planar);
    else
      yuy2_to_i420(m_bufA, w, h, planar);
    std::memcpy(m_bufA, planar, pixels * 3 / 2);
  } else if (m_formatCode == 0 && bits == 24) {
    yuy2_fill_from_bgra(m_bufA, w, h, m_bufB);
    yuy2_to_bgr24(m_bufA, w, h, m_bufB);
    std::memcpy(m_bufA, m_bufB, pixels * 3);
  }
  // RGB32 and any other code: buffer A stays BGRA.
}

void CHardwareSimulation::start_work() {
  if (!m_workerStop) return;
  m_workerStop = 0;
  LONGLONG t = m_readyTime;
  if (m_sink->GetCardTime(&t)) m_readyTime = t;
  m_T0 = m_lastDelivered = m_noSignalTime = m_readyTime;
  m_workerStartTime = system_time();
  m_settleStart = 0;
  m_lastModeChanges = 0;
  RTL_OSVERSIONINFOW v;
  std::memset(&v, 0, sizeof v);
  v.dwOSVersionInfoSize = sizeof v;
  RtlGetVersion(&v);
  m_osFlag = v.dwBuildNumber >= 19041 ? 2004 : 0;
  ExSetTimerResolution(10000, TRUE);
  DbgPrint("tolvane  %s  OSVer: %d, %d, %d, %d\n\n", "CHardwareSimulation::start_work", (int)v.dwMajorVersion,
           (int)v.dwMinorVersion, (int)v.dwBuildNumber, (int)m_osFlag);
  if (!NT_SUCCESS(PsCreateSystemThread(&m_thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, worker_routine, this))) {
    m_thread = nullptr;
    m_workerStop = 1;  // no worker runs; a later start may try again
  }
}

void CHardwareSimulation::stop_work() {
  m_workerStop = 1;
  if (!m_thread) return;
  PVOID thread = nullptr;
  if (NT_SUCCESS(ObReferenceObjectByHandle(m_thread, SYNCHRONIZE, *PsThreadType, KernelMode, &thread, nullptr))) {
    LARGE_INTEGER timeout;
    timeout.QuadPart = -10000000;
    KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, &timeout);
    ObDereferenceObject(thread);
  } else {
    DbgPrint("tolvane  %s  ObReferenceObjectByHandle  fail...\n", "CHardwareSimulation::stop_work");
  }
  ZwClose(m_thread);
  m_thread = nullptr;
}

void CHardwareSimulation::worker_routine(PVOID context) { static_cast<CHardwareSimulation*>(context)->work_fifo(); }

void CHardwareSimulation::queue_dpc(LONGLONG now, bool pace) {
  const bool first = m_InterruptTime == 0 && m_dpcQueued == 0;
  if (first) DbgPrint("tolvane  INIT %s %d KeInsertQueueDpc in\n", "CHardwareSimulation::work_fifo", __LINE__);
  InterlockedIncrement(&m_dpcQueued);
  if (!KeInsertQueueDpc(&m_dpc, nullptr, nullptr)) InterlockedDecrement(&m_dpcQueued);  // already queued
  if (first) DbgPrint("tolvane  INIT %s %d KeInsertQueueDpc out\n", "CHardwareSimulation::work_fifo", __LINE__);
  if (!pace)
    m_lastDpcTime = now;
  else if (now - m_lastDpcTime < 4 * m_interval)
    m_lastDpcTime += m_interval;
  else
    m_lastDpcTime = now;
}

void CHardwareSimulation::wait_one_ms() {
  if (m_osFlag == 2004)
    delay_us(1000);
  else
    wait_timer_us(1000);
}

void CHardwareSimulation::work_fifo() {
  {
    CSpinLockGuard g(&m_readyLock);
    m_ready = false;
  }
  m_kept[0] = m_kept[1] = nullptr;
  while (!m_workerStop) {
    if (!m_isAudio) {
      if (m_queuedCount == 0) wait_one_ms();
      LARGE_INTEGER timeout;
      timeout.QuadPart = -m_waitInterval;
      KeWaitForSingleObject(&m_request.ready_event, Executive, KernelMode, FALSE, &timeout);
    } else {
      wait_one_ms();
    }
    LONGLONG now = system_time();
    if (!m_held) m_held = m_fifo.get_free();
    if (m_state == 2) {
      if (m_held && m_queuedCount > 0) {
        uint8_t* first = nullptr;
        uint32_t first_bytes = 0;
        {
          CSpinLockGuard g(&m_mappingLock);
          if (!IsListEmpty(&m_mappings)) {
            const MappingEntry* e = CONTAINING_RECORD(m_mappings.Flink, MappingEntry, link);
            first = e->data;
            first_bytes = e->bytes;
          }
        }
        if (first) {
          // Produce straight into the first KS frame only when it holds the whole frame as it is
          // (an audio block is 1920 bytes); a smaller frame would be written past, a larger video
          // frame needs the line-by-line copy from the payload. The entry keeps the KS pointer
          // only when the frame went there, so the DPC takes it from where it was written.
          const bool in_place =
              m_direct && (m_isAudio ? first_bytes >= std::max(m_frameSize, kAudioBlock) : first_bytes == m_frameSize);
          m_request.destination = in_place ? first : m_held->payload;
          m_request.ks_data = first;
          m_held->ks_data = in_place ? first : nullptr;
          m_request.frame_size = m_frameSize;
          if (m_sink->DataReady(&m_request)) {
            m_held->time_stamp = (uint64_t)m_request.time_stamp;
            m_held->duration = (uint64_t)m_request.duration;
            m_held->mode_changes = m_request.mode_change_count;
            m_held->length = m_frameSize;
            m_fifo.put(m_held);
            m_held = nullptr;
            m_readyCount++;
            if (m_dpcQueued == 0) queue_dpc(now, false);
          }
        }
      }
      if (now <= m_settleStart + kSettle) m_fifo.drop_all();
      make_data_ready();
      if (m_dpcQueued < 2) {
        bool ready;
        {
          CSpinLockGuard g(&m_readyLock);
          ready = m_ready;
        }
        if (ready || now - m_lastDpcTime >= m_interval + 2000) queue_dpc(now, true);
      }
    }
    KeClearEvent(&m_request.ready_event);
  }
  {
    CSpinLockGuard g(&m_readyLock);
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
  m_outCount = m_readyCount = m_skipCount = m_fillCount = m_dropCount = m_errorCount = 0;
}

void CHardwareSimulation::print_statistics(LONGLONG now) {
  DbgPrint(
      "tolvane  %06x  %s  %d  out_count:%d  ready:%d  skip:%d  fill:%d  drop:%d  buffer_sz:%d-%d  e:%d  "
      "%I64d:%I64d  a-v:%I64d,%I64d,%I64d  dur %I64d  t1:%d  t2:%d  t3:%d  t4:%d t5:%d, show:%d,t6:%d t7:%d,t8:%d "
      "t9:%d ta:%d\n",
      (unsigned)((uintptr_t)this & 0xFFFFFF), m_isAudio ? "audio capture" : "video capture", (int)m_request.channel,
      (int)m_outCount, (int)m_readyCount, (int)m_skipCount, (int)m_fillCount, (int)m_dropCount, (int)m_fifo.count(),
      (int)m_fifo.max_count(), (int)m_errorCount, (long long)m_lastDelivered, (long long)now, 0LL, 0LL, 0LL,
      (long long)m_interval, (int)m_missed, (int)m_pendingNoSignal, (int)m_queuedCount, (int)m_completed,
      (int)m_dpcQueued, (int)m_request.show, 0, 0, 0, 0, 0);
  m_statsTime = now;
  clear_statistics();
}
