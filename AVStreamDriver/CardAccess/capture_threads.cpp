// Capture DMA: the slot records and the programming of transfers into them, and the per-channel
// audio and video DMA threads of the three card generations, which poll the card for frames,
// decide which to take and program their transfers.
#include <cstring>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/capture_dma.h"
#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "AVStreamDriver/CardAccess/side_transfers.h"
#include "AVStreamDriver/Ks/hardware_simulation.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "IOApi/Facade/CA7FpgaProxy.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Ks/ksmedia.h"

namespace {

constexpr LONGLONG kReportPeriod = 100000000;  // 10 s
constexpr LONGLONG kFirstGenDmaTimeout = 60000000;  // 6 s
constexpr int kHandshakeReads = 1000;
constexpr uint32_t kReleaseBurst = 10;
constexpr NTSTATUS kDeviceBusy = (NTSTATUS)0x80000011L;

LONGLONG now_100ns() {
  LARGE_INTEGER t;
  KeQuerySystemTime(&t);
  return t.QuadPart;
}

void write_reg(SideDeviceExtension* ext, ULONG offset, ULONG value) {
  write_register(register_address(ext, offset), RtlUlongByteSwap(value), ext);
}

void store_be(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

// A register read that returns all ones twice in a row failed.
bool read_checked(SideDeviceExtension* ext, ULONG reg, ULONG* value) {
  ULONG v = read_register(ext, reg);
  if (v == 0xFFFFFFFF) v = read_register(ext, reg);
  *value = v;
  return v != 0xFFFFFFFF;
}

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

// Ends a system thread whose handle is kept in `handle`: waits for it without time-out.
void join_thread(HANDLE* handle) {
  if (!*handle) return;
  PVOID thread = nullptr;
  if (NT_SUCCESS(ObReferenceObjectByHandle(*handle, SYNCHRONIZE, *PsThreadType, KernelMode, &thread, nullptr))) {
    KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(thread);
  }
  ZwClose(*handle);
  *handle = nullptr;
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

// ---------------------------------------------------------------- slot records
namespace {
void free_record(DmaSlotRecord* r) {
  r->status = kSlotFree;
  r->readed = 0;
  r->reading = 0;
  r->hw_valid = 0;
  r->channel_index = 0xFFFFFFFF;
}
}  // namespace

void release_when_read(DmaSlotRecord* r) {
  if (!r->th || (LONG)r->readed < *r->th) return;
  free_record(r);
}

uint32_t get_dma_frame_write_index(DmaSlotRecord** cursor, uint32_t n, volatile LONG* readers) {
  DmaSlotRecord* r = *cursor;
  uint32_t index = kNoSlot;
  for (uint32_t i = 0; i < n; i++, r = r->next) {
    release_when_read(r);
    if (r->status != kSlotFree) continue;
    r->status = kSlotProgrammed;
    r->th = readers;
    r->start_time = now_100ns();
    index = r->index;
    break;
  }
  if (index == kNoSlot) DbgPrint("tolvane  ### %s  %d\n", "get_dma_frame_write_index", __LINE__);
  *cursor = (*cursor)->next;
  return index;
}

void mark_slot_complete(DmaSlotRecord* r) {
  if (r->status != kSlotProgrammed) return;
  r->status = kSlotComplete;
  r->hw_valid = 1;
  r->reading = 0;
  r->readed = 0;
  r->completion_time = now_100ns();
}

void free_unfilled_slot(DmaSlotRecord* r) {
  if (r->status == kSlotProgrammed) free_record(r);
}

void slot_reader_done(DmaSlotRecord* r) {
  r->readed++;
  release_when_read(r);
}

uint32_t free_dma_channel(uint32_t busy, uint32_t first, uint32_t last) {
  for (uint32_t c = first; c <= last; c++)
    if (((busy >> (8 * c)) & 0xFF) == 0) return c;
  return kNoSlot;
}

bool reap_and_check(DmaSlotRecord* records, uint32_t count, uint32_t owner, uint32_t most, uint32_t busy,
                    uint32_t* completed) {
  DmaSlotRecord* oldest = nullptr;
  for (uint32_t i = 0; i < count; i++) {
    DmaSlotRecord* r = &records[i];
    if (r->dma_channel == 0xFFFFFFFF || r->channel_index != owner) continue;
    if (!oldest || r->time_code < oldest->time_code) oldest = r;
  }
  *completed = 0;
  if (oldest && oldest->dma_channel < 4 && ((busy >> (8 * oldest->dma_channel)) & 0xFF) == 0) {
    mark_slot_complete(oldest);
    oldest->dma_channel = 0xFFFFFFFF;
    *completed = 1;
  }
  bool any_free = false;
  uint32_t held = 0;
  for (uint32_t i = 0; i < count; i++) {
    DmaSlotRecord* r = &records[i];
    release_when_read(r);
    if (r->channel_index == owner) held++;
    if (r->status == kSlotFree) any_free = true;
  }
  return any_free && held < most;
}

// ---------------------------------------------------------------- register bits
int set_register_bit(SideDeviceExtension* ext, ULONG reg, uint32_t bit) {
  ULONG v = 0;
  if (!read_checked(ext, reg, &v)) {
    DbgPrint("tolvane  %s fail  ulRegOffset %d  bit_offset %d \n\n", "set_register_bit", (int)reg, (int)bit);
    return 0;
  }
  write_reg(ext, reg, v | (1u << bit));
  return 1;
}

int clear_register_bit(SideDeviceExtension* ext, ULONG reg, uint32_t bit) {
  ULONG v = 0;
  if (!read_checked(ext, reg, &v)) {
    DbgPrint("tolvane  %s fail  ulRegOffset %d  bit_offset %d \n\n", "clear_register_bit", (int)reg, (int)bit);
    return 0;
  }
  write_reg(ext, reg, v & ~(1u << bit));
  return 1;
}

int test_register_bit(SideDeviceExtension* ext, ULONG reg, uint32_t bit) {
  ULONG v = 0;
  if (!read_checked(ext, reg, &v)) {
    DbgPrint("tolvane  %s fail  ulRegOffset %d  bit_offset %d \n\n", "test_register_bit", (int)reg, (int)bit);
    return -1;
  }
  return (v >> bit) & 1;
}

// ---------------------------------------------------------------- transfers
namespace {

// Descriptor, buffer address and the transfer registers of a claimed record.
void program_capture(CConfig& c, SideDeviceExtension* ext, DmaSlotRecord* r, uint32_t card_address,
                     uint32_t length) {
  auto* buffer = static_cast<uint8_t*>(ext->capture_buffer);
  const uint32_t bus = (uint32_t)ext->capture_logical.u.LowPart;
  const uint32_t host = bus + kDmaDataOffset + r->offset;
  *reinterpret_cast<volatile uint32_t*>(buffer + kDmaStatusOffset) = 0;
  uint8_t* d = buffer + kDmaDescriptorOffset;
  store_be(d, (length / 4) & 0x3FFFFF);
  store_be(d + 4, card_address);
  store_be(d + 8, 0);
  store_be(d + 12, host);
  write_reg(ext, kRegCaptureDmaBuffer, bus);
  if (c.is_aio_type()) {
    const ULONG base = kRegAioDmaBase + 256 * r->dma_channel;
    write_reg(ext, base, card_address);
    write_reg(ext, base + 4, host);
    write_reg(ext, base + 8, length);
  } else {
    write_reg(ext, kRegFirstGenCardAddress, card_address);
    write_reg(ext, kRegFirstGenCardAddress + 4, host);
    write_reg(ext, kRegFirstGenCardAddress + 8, length);
  }
  InterlockedExchange(&ext->capture_transfer.busy, 1);
  InterlockedExchange(&ext->capture_transfer.done, 0);
  arm_poll_timer(ext);
}

}  // namespace

void start_capture_dma(SideDeviceExtension* ext, DmaSlotRecord* r) {
  CTolvaneAPI* owner = ext->owner;
  if (owner && owner->is_aio_type())
    write_reg(ext, kRegAioDmaBase + 256 * r->dma_channel + 12, 0x80000000u);
  else
    write_reg(ext, kRegCaptureDmaControl, 0x80000001u);
}

bool CConfig::is_aio_type() const {
  const uint32_t type = io_api ? io_api->m_uiCardType : card_type;
  return type >= 0x7000 && type <= 0x7FFF;
}

uint32_t CConfig::video_transfer_length() {
  uint32_t bytes = detected_frame_bytes();
  const uint32_t bits = card_frame_bits ? card_frame_bits : 16;
  if (sd_pitch && video_mode <= 3) bytes = 800 * ((video_mode == 1 || video_mode == 2) ? 576 : 480) * bits / 8;
  return (uint32_t)(((uint64_t)bytes + 1023) & ~1023ull);
}

uint32_t CConfig::prepare_dma_video_capture(SideDeviceExtension* ext, LONGLONG time, uint32_t read_no) {
  const uint32_t length = video_transfer_bytes;
  // A frame larger than a slot is not transferred at all.
  if (length == 0 || length > kVideoSlotBytes) {
    if (oversize_frames++ == 0)
      DbgPrint("tolvane  %s  frame of %u bytes exceeds the slot\n", "CConfig::prepare_dma_video_capture", length);
    return kNoSlot;
  }
  using W = ChannelCardMemoryLayout;
  const uint32_t card_address = card_memory.words[W::kVideoCaptureStride] * read_no + card_memory.words[W::kVideoCaptureBase];
  const uint32_t index = get_dma_frame_write_index(&ext->current_video, get_dma_slot_count_video(), &video_readers);
  if (index == kNoSlot) return kNoSlot;
  DmaSlotRecord* r = &ext->video_slots[index];
  r->time_code = time;
  r->length = length;
  r->dma_channel = video_dma_channel;
  r->channel_index = m_channel_index;
  program_capture(*this, ext, r, card_address, length);
  return index;
}

uint32_t CConfig::prepare_dma_audio_capture(SideDeviceExtension* ext, LONGLONG time, uint32_t read_no) {
  using W = ChannelCardMemoryLayout;
  const uint32_t card_address = read_no * kAudioSlotBytes + card_memory.words[W::kAudioCaptureBase];
  const uint32_t index = get_dma_frame_write_index(&ext->current_audio, get_dma_slot_count_audio(), &audio_readers);
  if (index == kNoSlot) return kNoSlot;
  DmaSlotRecord* r = &ext->audio_slots[index];
  r->time_code = time;
  r->length = kAudioSlotBytes;
  r->dma_channel = audio_dma_channel;
  r->channel_index = m_channel_index;
  program_capture(*this, ext, r, card_address, kAudioSlotBytes);
  return index;
}

uint32_t CConfig::first_gen_free_slot(bool video) {
  CSpinLockGuard g(video ? m_video_dma_lock : m_audio_dma_lock);
  DmaSlotRecord* r = video ? pDevExt->current_video : pDevExt->current_audio;
  release_when_read(r);
  return r->status == kSlotFree ? r->index : kNoSlot;
}

// ---------------------------------------------------------------- waking pins
void CConfig::wake_pins(bool video, uint32_t n) {
  PinList& list = video ? video_pins : audio_pins;
  for (uint32_t i = 0; i < list.m_count; i++) {
    CaptureRequest* pin = list.m_pins[i];
    CardReadState& c = pin->card;
    if (n) {
      InterlockedExchangeAdd64(&c.frames_ready, n);
      KeSetEvent(&pin->ready_event, 0, FALSE);
      continue;
    }
    const LONGLONG ready = InterlockedExchangeAdd64(&c.frames_ready, 0);
    const LONGLONG behind = ready - c.frames_taken;
    if (video && (behind < 0 || behind >= 4)) {
      c.frames_taken = ready;
      KeSetEvent(&pin->ready_event, 0, FALSE);
    } else if (behind > 0) {
      KeSetEvent(&pin->ready_event, 0, FALSE);
    }
  }
}

// ---------------------------------------------------------------- thread control
NTSTATUS CConfig::TolvaneStartDmaWriteAudioThread(CaptureRequest* pin) {
  audio_users++;
  audio_readers = (LONG)audio_users;
  if (pin && pDevExt) {
    pin->card.audio_cursor = pDevExt->current_audio;
    pin->card.audio_prev_time = 0;
  }
  if (pin) audio_pins.add(pin);
  // A thread that ended by itself (or was never created) is made again.
  if (!audio_thread_stop && !audio_thread_ended && audio_thread) return STATUS_SUCCESS;
  // A card that is not open has nothing to capture: no thread.
  if (!io_api || !pDevExt) return STATUS_SUCCESS;
  join_thread(&audio_thread);
  check_card_reset();
  audio_pin = pin;
  audio_thread_stop = false;
  audio_thread_ended = 0;
  NTSTATUS status =
      PsCreateSystemThread(&audio_thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, audio_thread_entry, this);
  if (!NT_SUCCESS(status)) audio_thread = nullptr;
  return status;
}

NTSTATUS CConfig::TolvaneStartDmaWriteVideoThread(CaptureRequest* pin) {
  static const char kName[] = "CConfig::TolvaneStartDmaWriteVideoThread";
  video_users++;
  video_readers = (LONG)video_users;
  if (pin && pDevExt) {
    CardReadState& c = pin->card;
    c.video_cursor = pDevExt->current_video;
    c.prev_frame_time = c.pin_due_time = 0;
    c.frames_taken = 0;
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
  if (!video_thread_stop && !video_thread_ended && video_thread) return STATUS_SUCCESS;
  if (!io_api || !pDevExt) return STATUS_SUCCESS;
  join_thread(&video_thread);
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
  video_source = 0xFFFFFFFF;
  lock_state = 0xFFFFFFFF;
  card_frame_bits = 0;
  lock_change_count = 0;
  last_input_poll = 0;
  last_fpga_poll = 0;
  LONGLONG last = 0;
  timer_check_video_capture(&last, 1);
  if (io_api) io_api->Io_AutoChangeSourceV2(m_channel_index);
  DbgPrint("tolvane  %s   video_mode %d    HW:%d   target:%d\n", kName, (int)video_mode, (int)card_frame_interval,
           (int)m_target_avg_time);
  video_thread_stop = false;
  video_thread_ended = 0;
  NTSTATUS status =
      PsCreateSystemThread(&video_thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, video_thread_entry, this);
  if (!NT_SUCCESS(status)) video_thread = nullptr;
  return status;
}

NTSTATUS CConfig::TolvaneStopDmaWriteAudioThread(CaptureRequest* pin) {
  {
    KMutexGuard api(m_api_mutex);
    if (audio_users) audio_users--;
    audio_readers = (LONG)audio_users;
    if (audio_pin == pin) audio_pin = nullptr;
    if (pin) audio_pins.remove(pin);
    if (audio_users != 0) return kDeviceBusy;
    audio_thread_stop = true;
  }
  join_thread(&audio_thread);
  if (pin && pDevExt) free_channel_slots(pDevExt->audio_slots, m_audio_dma_lock, pin->channel);
  return STATUS_SUCCESS;
}

NTSTATUS CConfig::TolvaneStopDmaWriteVideoThread(CaptureRequest* pin) {
  {
    KMutexGuard api(m_api_mutex);
    if (video_users) video_users--;
    video_readers = (LONG)video_users;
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
    video_thread_stop = true;
  }
  join_thread(&video_thread);
  if (pin && pDevExt) free_channel_slots(pDevExt->video_slots, m_video_dma_lock, pin->channel);
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- older generations' registers
ULONG CConfig::capture_control_register(bool video) const {
  if (fpga_version < kFpgaOldControlBelow) return video ? kRegVideoControlOld : kRegAudioControlOld;
  return video ? kRegVideoControl : kRegAudioControl;
}

void CConfig::pulse_advance(bool video) {
  const ULONG reg = capture_control_register(video);
  clear_register_bit(pDevExt, reg, 2);
  set_register_bit(pDevExt, reg, 2);
  clear_register_bit(pDevExt, reg, 2);
}

bool CConfig::read_older_stamp(bool video, uint32_t* read_no, LONGLONG* time) {
  ULONG status = 0;
  if (!read_checked(pDevExt, video ? kRegVideoStatus : kRegAudioStatus, &status)) return false;
  const uint32_t n = (status >> 8) & 7;
  const ULONG low = read_register(pDevExt, (video ? kRegVideoStampLow : kRegAudioStampLow) + 4 * n);
  const ULONG high = read_register(pDevExt, (video ? kRegVideoStampHigh : kRegAudioStampHigh) + 4 * n);
  *read_no = n;
  *time = (LONGLONG)((((uint64_t)high << 32) | low) * 100);
  return true;
}

void CConfig::release_waiting_video(uint32_t most) {
  for (uint32_t i = 0; i < most && is_hw_video_capture_ready(pDevExt); i++) pulse_advance(true);
}

bool CConfig::is_hw_audio_capture_ready(SideDeviceExtension* ext) {
  const int empty = test_register_bit(ext, kRegAudioStatus, 30);
  if (empty != 0) {
    capture_status = 1;
    return false;
  }
  set_register_bit(ext, capture_control_register(false), 1);
  for (int i = 0; i < kHandshakeReads; i++)
    if (test_register_bit(ext, kRegAudioStatus, 29) == 1) return true;
  capture_status = 2;
  return false;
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
  const uint32_t sdk = m_channel_index * 2 + 1;
  {
    KMutexGuard api(m_api_mutex);
    io_api->Io_VideoCaptureStop(sdk);
    io_api->Io_VideoCaptureStart(sdk);
    release_waiting_video(64);
  }
  LONGLONG last = 0, skip_target = 0, last_poll = 0;
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  bool timed_out = false;
  while (!video_thread_stop && !timed_out) {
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
        ext->capture_event = &event;
      }
      video_transfer_bytes = video_transfer_length();
      {
        CSpinLockGuard g(m_video_dma_lock);
        index = prepare_dma_video_capture(ext, t, read_no);
        if (index != kNoSlot) start_capture_dma(ext, &ext->video_slots[index]);
      }
      if (index == kNoSlot) {
        CSpinLockGuard g(&ext->event_lock);
        ext->capture_event = nullptr;
        pulse_advance(true);
        continue;
      }
    }
    // The DMA mutex stays held: the card's single engine carries one transfer at a time.
    timed_out = !finish_first_gen_transfer(true, &event, index);
  }
  if (timed_out) InterlockedExchange(&video_thread_ended, 1);
  delay_ms(50);
  PsTerminateSystemThread(STATUS_SUCCESS);
}

// Waits up to 6 s for the poll timer to complete the transfer into record `index`, then hands the
// record to the pins. A transfer that never completed filled nothing: its record is freed instead
// and no frame is announced. False after a time-out.
bool CConfig::finish_first_gen_transfer(bool video, PKEVENT event, uint32_t index) {
  SideDeviceExtension* ext = pDevExt;
  LARGE_INTEGER timeout;
  timeout.QuadPart = -kFirstGenDmaTimeout;
  const bool completed = KeWaitForSingleObject(event, Executive, KernelMode, FALSE, &timeout) != STATUS_TIMEOUT;
  if (!completed) DbgPrint("tolvane  dma_frame_write  time out\n\n");
  KMutexGuard api(m_api_mutex);
  {
    CSpinLockGuard g(&ext->event_lock);
    ext->capture_event = nullptr;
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
  return completed;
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
  const uint32_t sdk = m_channel_index * 2;
  {
    KMutexGuard api(m_api_mutex);
    io_api->Io_AudioCaptureStop(sdk);
    io_api->Io_AudioCaptureStart(sdk);
  }
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  bool timed_out = false;
  while (!audio_thread_stop && !timed_out) {
    delay_us(1000);
    bool failed = false;
    {
      KMutexGuard dma(m_dma_mutex);
      uint32_t index = kNoSlot;
      {
        KMutexGuard api(m_api_mutex);
        wake_pins(false, 0);
        if (first_gen_free_slot(false) == kNoSlot || !is_hw_audio_capture_ready(ext)) {
          failed = true;
        } else {
          uint32_t read_no = 0;
          LONGLONG t = 0;
          read_older_stamp(false, &read_no, &t);
          KeClearEvent(&event);
          {
            CSpinLockGuard g(&ext->event_lock);
            ext->capture_event = &event;
          }
          CSpinLockGuard g(m_audio_dma_lock);
          index = prepare_dma_audio_capture(ext, t, read_no);
          if (index != kNoSlot) start_capture_dma(ext, &ext->audio_slots[index]);
        }
      }
      if (!failed && index != kNoSlot) timed_out = !finish_first_gen_transfer(false, &event, index);
    }
    if (failed) delay_us(5000);
  }
  if (timed_out) InterlockedExchange(&audio_thread_ended, 1);
  delay_ms(50);
  PsTerminateSystemThread(STATUS_SUCCESS);
}

void CConfig::DmaWriteVideo_AIO() {
  static const char kName[] = "CConfig::DmaWriteVideo_AIO";
  SideDeviceExtension* ext = pDevExt;
  const uint32_t sdk = m_channel_index * 2 + 1;
  {
    KMutexGuard api(m_api_mutex);
    io_api->Io_VideoCaptureStop(sdk);
    io_api->Io_VideoCaptureStart(sdk);
    release_waiting_video(64);
    ext->capture_event = nullptr;
    video_dma_started = 0;
    video_dma_completed = 0;
  }
  LONGLONG last = 0, skip_target = 0, last_poll = 0;
  while (!video_thread_stop) {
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
      uint32_t done = 0;
      bool slots;
      {
        CSpinLockGuard g(m_video_dma_lock);
        slots = reap_and_check(ext->video_slots, get_dma_slot_count_video(), 0, max_video_slots, ext->aio_busy, &done);
      }
      if (done) {
        InterlockedExchangeAdd(&video_dma_completed, (LONG)done);
        wake_pins(true, done);
      }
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
          uint32_t index;
          {
            CSpinLockGuard g(m_video_dma_lock);
            index = prepare_dma_video_capture(ext, t, read_no);
            if (index != kNoSlot) start_capture_dma(ext, &ext->video_slots[index]);
          }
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
  delay_ms(50);
  PsTerminateSystemThread(STATUS_SUCCESS);
}

void CConfig::DmaWriteAudio_AIO() {
  SideDeviceExtension* ext = pDevExt;
  const uint32_t sdk = m_channel_index * 2;
  {
    KMutexGuard api(m_api_mutex);
    io_api->Io_AudioCaptureStop(sdk);
    io_api->Io_AudioCaptureStart(sdk);
    ext->capture_event = nullptr;
  }
  while (!audio_thread_stop) {
    delay_us(1000);
    bool failed = false;
    {
      KMutexGuard dma(m_dma_mutex);
      KMutexGuard api(m_api_mutex);
      wake_pins(false, 0);
      ext->aio_busy = read_register(ext, kRegAioBusy);
      uint32_t done = 0;
      bool slots;
      {
        CSpinLockGuard g(m_audio_dma_lock);
        slots = reap_and_check(ext->audio_slots, get_dma_slot_count_audio(), 0, 4, ext->aio_busy, &done);
      }
      if (done) {
        InterlockedExchangeAdd(&audio_dma_completed, (LONG)done);
        wake_pins(false, done);
      }
      audio_dma_channel = 0xFFFFFFFF;
      const bool ready = is_hw_audio_capture_ready(ext);
      const bool channel = free_dma_channel(ext->aio_busy, kAudioDmaChannel, kAudioDmaChannel) != kNoSlot;
      if (slots && ready && channel) {
        audio_dma_channel = kAudioDmaChannel;
        uint32_t read_no = 0;
        LONGLONG t = 0;
        read_older_stamp(false, &read_no, &t);
        CSpinLockGuard g(m_audio_dma_lock);
        const uint32_t index = prepare_dma_audio_capture(ext, t, read_no);
        if (index != kNoSlot) start_capture_dma(ext, &ext->audio_slots[index]);
      } else {
        failed = true;
      }
    }
    if (failed) delay_us(5000);
  }
  delay_ms(50);
  PsTerminateSystemThread(STATUS_SUCCESS);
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
    io_api->Io_AudioCaptureStop(ch * 2);
    io_api->Io_AudioCaptureStart(ch * 2);
    ext->capture_event = nullptr;
    for (int i = 0; proxy && i < 64 && proxy_ready(); i++) proxy->AdvanceAudioCaptureBuffer(ch);
  }
  LONGLONG last = 0, last_report = now_100ns();
  uint32_t no_slot_passes = 0;
  while (!audio_thread_stop) {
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
    uint32_t done = 0;
    bool slots;
    {
      CSpinLockGuard g(m_audio_dma_lock);
      slots = reap_and_check(ext->audio_slots, get_dma_slot_count_audio(), ch, 4, ext->aio_busy, &done);
    }
    if (done) {
      InterlockedExchangeAdd(&audio_dma_completed, (LONG)done);
      wake_pins(false, done);
    }
    const bool ready = proxy_ready();
    const bool channel = free_dma_channel(ext->aio_busy, kAudioDmaChannel, kAudioDmaChannel) != kNoSlot;
    if (slots && ready && channel) {
      audio_dma_channel = kAudioDmaChannel;
      uint32_t read_no = 0;
      uint64_t stamp = 0;
      proxy->GetAudioCaptureBufferReadNo(&read_no, ch);
      proxy->GetAudioCaptureBufferTimeStamp(read_no, &stamp, ch);
      if (last < (LONGLONG)stamp) {
        last = (LONGLONG)stamp;
        CSpinLockGuard g(m_audio_dma_lock);
        const uint32_t index = prepare_dma_audio_capture(ext, (LONGLONG)stamp, read_no);
        if (index != kNoSlot) start_capture_dma(ext, &ext->audio_slots[index]);
      } else {
        // Transferred on an earlier pass: its buffer goes back now.
        proxy->AdvanceAudioCaptureBuffer(ch);
      }
    } else if (ready && !slots) {
      proxy->AdvanceAudioCaptureBuffer(ch);  // no slot: the block is lost
      if (++no_slot_passes == 500) {
        for (const DmaSlotRecord& r : ext->audio_slots)
          DbgPrint("tolvane  frame a %d  status:%d  hw_valid:%d  reading:%d  readed:%d  dma_channel:%d  channel_index:%d "
                   "th:%d time_code:%I64d\n",
                   (int)r.index, (int)r.status, (int)r.hw_valid, (int)r.reading, (int)r.readed, (int)r.dma_channel,
                   (int)r.channel_index, r.th ? (int)*r.th : 0, r.time_code);
      }
    }
  }
  delay_ms(50);
  PsTerminateSystemThread(STATUS_SUCCESS);
}

bool CConfig::check_capture_v_ready() {
  SideDeviceExtension* ext = pDevExt;
  iosdk::CA7FpgaProxy* proxy = fpga_proxy;
  const uint32_t ch = m_channel_index;
  if (!is_fpga_video_capture_ready(proxy, ch)) {
    loop_counters[1]++;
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
  uint32_t done = 0;
  {
    CSpinLockGuard g(m_video_dma_lock);
    slots_ok = reap_and_check(ext->video_slots, get_dma_slot_count_video(), ch, max_video_slots, ext->aio_busy, &done);
  }
  if (done) {
    InterlockedExchangeAdd(&video_dma_completed, (LONG)done);
    wake_pins(true, done);
  }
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
  if (video_readers == 0) {
    video_dma_started = 0;
    video_dma_completed = 0;
  }
  if (slots_ok && hw_ready && video_dma_channel != 0xFFFFFFFF) return true;
  if (!slots_ok && !hw_ready)
    loop_counters[5]++;
  else if (!slots_ok)
    loop_counters[2]++;
  else if (!hw_ready)
    loop_counters[3]++;
  else
    loop_counters[4]++;
  if (loop_counters[2] == 1000 && loop_counters[3] == 0 && loop_counters[4] == 0) {
    for (const DmaSlotRecord& r : ext->video_slots)
      DbgPrint("tolvane  frame v %d  status:%d  hw_valid:%d  reading:%d  readed:%d  dma_channel:%d  channel_index:%d "
               "th:%d time_code:%I64d\n",
               (int)r.index, (int)r.status, (int)r.hw_valid, (int)r.reading, (int)r.readed, (int)r.dma_channel,
               (int)r.channel_index, r.th ? (int)*r.th : 0, r.time_code);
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
    io_api->Io_VideoCaptureStop(sdk);
    io_api->Io_VideoCaptureStart(sdk);
    ext->capture_event = nullptr;
    ring_empty_since = 0;
    uint64_t card_time = 0;
    io_api->Io_GetVideoPlaybackFrameBeginTimeStamp(&card_time);
    start_card_time = (LONGLONG)card_time;
    poll_input_730();
    release_all();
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

  while (!video_thread_stop) {
    loop_counters[0]++;
    wait_timer_us(100);
    const LONGLONG now = now_100ns();
    {
      // A stopping pin leaves the list under the API mutex.
      KMutexGuard api(m_api_mutex);
      wake_pins(true, 0);
    }
    if (now - last_report_time > kReportPeriod && video_readers != 0) {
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
      uint32_t index;
      {
        CSpinLockGuard g(m_video_dma_lock);
        index = prepare_dma_video_capture(ext, frame_time, frame_read_no);
        if (index != kNoSlot) start_capture_dma(ext, &ext->video_slots[index]);
      }
      proxy->AdvanceVideoCaptureBuffer(ch);
      if (index != kNoSlot) {
        InterlockedIncrement(&video_dma_started);
        accepted = true;
      } else {
        loop_counters[7]++;
      }
      slots_ok = 0;
    }
    if (accepted) {
      autodrop_out_frames++;
      loop_counters[6]++;
    }
  }
  {
    KMutexGuard api(m_api_mutex);
    io_api->Io_VideoCaptureStop(sdk);
    release_all();
  }
  delay_ms(50);
  PsTerminateSystemThread(STATUS_SUCCESS);
}
