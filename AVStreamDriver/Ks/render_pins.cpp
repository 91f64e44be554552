// The playback filters' input pins: format checks, state changes and the per-pass work of the
// audio pin (40-ms blocks gathered from the graph's frames) and the video pin (one frame a pass,
// RGB converted to YUY2 once); the audio pin's worker thread.
#include <cstdlib>
#include <cstring>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/video_process.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "AVStreamDriver/Ks/render_device.h"
#include "AVStreamDriver/Ks/video_capture_pin.h"
#include "Runtime/lock_guards.h"
#include "Runtime/pool_tags.h"
#include "Runtime/runtime.h"

namespace {

// 82 is the 64-byte KS format header plus an 18-byte WAVEFORMATEX. The video minimum below follows
// the same way: 64 + 48 + a 40-byte bitmap header = 152.
constexpr ULONG kAudioFormatMinimum = 82;
constexpr ULONG kVideoFormatMinimum = 152;
constexpr ULONG kFormatHeader = 64;        // the KS format header before the VIDEOINFOHEADER
constexpr ULONG kBitmapOffset = 112;       // biSize in the format
constexpr ULONG kHeaderExtra = 48;         // the VIDEOINFOHEADER before its bitmap header
constexpr LONGLONG kJumpPrint = 20000;     // 2 ms
constexpr LONGLONG kResyncJump = 100000;   // 10 ms
// 40 ms in 100-ns units, the time one audio block of kBlockBytes lasts. Stream times in these pins
// use the same unit.
constexpr LONGLONG kBlockPeriod = 400000;

// Yields null when the device has no mix context or no playback part, so callers test the result
// before they reach through it.
CRenderDevice* render_of(PKSPIN pin) {
  CMixDevice* mix = get_device_context(KsGetDevice(pin));
  return mix ? mix->m_playback_device : nullptr;
}

// Deletes every clone stream pointer, its frame's DataUsed set to 0.
void delete_clones(PKSPIN pin) {
  // The first clone is asked for again after each deletion, so no link of a deleted clone is
  // followed.
  while (PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(pin)) {
    if (clone->StreamHeader) clone->StreamHeader->DataUsed = 0;
    KsStreamPointerDelete(clone);
  }
}

// KS gets STATUS_PENDING and does not call again until a new trigger. The frames are pulled by
// work() through the leading edge pointer instead, so nothing is processed in this callback.
NTSTATUS process_nothing(PKSPIN) { return STATUS_PENDING; }
NTSTATUS connect_nothing(PKSPIN) { return STATUS_SUCCESS; }

}  // namespace

// ---------------------------------------------------------------- audio
const KSPIN_DISPATCH CAudioRenderPin::kDispatch = {
    CAudioRenderPin::DispatchCreate, nullptr, process_nothing, nullptr, CAudioRenderPin::DispatchSetFormat,
    CRenderPinBase::DispatchSetState<CAudioRenderPin>, connect_nothing, nullptr, nullptr, nullptr};

// The worker goes first because work() writes into m_staging without a lock. Freeing the buffer
// before the thread is stopped would leave it writing to released pool.
CAudioRenderPin::~CAudioRenderPin() {
  stop_work();
  if (m_staging) ExFreePoolWithTag(m_staging, kTagVideoFormat);
}

// Builds the pin object in two allocations and gives it to the pin's object bag. Until
// KsAddItemToObjectBag succeeds, a failure here must delete the object itself; afterwards the bag
// does that. The destructor runs on these failure paths too, so it has to cope with a worker that
// was not started and with a null m_staging.
NTSTATUS CAudioRenderPin::DispatchCreate(PKSPIN pin, PIRP) {
  CRenderDevice* render = render_of(pin);
  if (card_let_go(render ? render->m_tolvane : nullptr)) return STATUS_NO_SUCH_DEVICE;
  auto* self = new (NonPagedPool, kTagAudioRenderPin) CAudioRenderPin;
  if (!self) return STATUS_INSUFFICIENT_RESOURCES;
  self->m_staging = static_cast<uint8_t*>(ExAllocatePoolWithTag(NonPagedPool, kStagingBytes, kTagVideoFormat));
  if (!self->m_staging) {
    delete self;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  self->m_pin = pin;
  self->m_render = render;
  KeInitializeMutex(&self->m_mutex, 0);
  if (!NT_SUCCESS(KsAddItemToObjectBag(pin->Bag, self, delete_bag_item<CAudioRenderPin>))) {
    delete self;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  // Set last, so the state handlers, which reach the object through the context, do not meet one
  // that is half built.
  pin->Context = self;
  return STATUS_SUCCESS;
}

NTSTATUS CAudioRenderPin::DispatchSetFormat(PKSPIN pin, PKSDATAFORMAT oldFormat, PKSMULTIPLE_ITEM,
                                            const KSDATARANGE* range, const KSATTRIBUTE_LIST*) {
  static const char kName[] = "CAudioRenderPin::DispatchSetFormat";
  const PKSDATAFORMAT format = pin->ConnectionFormat;
  // Must precede the cast below: 82 bytes are what makes the whole WaveFormatEx readable.
  if (!format || format->FormatSize < kAudioFormatMinimum) return STATUS_BUFFER_TOO_SMALL;
  const auto* r = reinterpret_cast<const KSDATARANGE_AUDIO*>(range);
  const WAVEFORMATEX& w = reinterpret_cast<const KSDATAFORMAT_WAVEFORMATEX*>(format)->WaveFormatEx;
  // The range's maxima are taken as exact values, not as upper bounds. With a range of 2 channels,
  // 48000 Hz and 16 bits, a 44100 Hz format is turned down although it lies below the maximum.
  if (w.wFormatTag != WAVE_FORMAT_PCM || w.nChannels != r->MaximumChannels ||
      w.nSamplesPerSec != r->MaximumSampleFrequency || w.wBitsPerSample != r->MaximumBitsPerSample)
    return STATUS_NO_MATCH;
  if (!oldFormat) DbgPrint("tolvane  %s %d OldFormat NULL!\n", kName, __LINE__);
  DbgPrint("tolvane  %s   %d  %d  %d \n\n", kName, r->MaximumChannels, r->MaximumBitsPerSample,
           r->MaximumSampleFrequency);
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- states
NTSTATUS CRenderPinBase::SetState(KSSTATE to, KSSTATE from) {
  // Held for the whole transition, including the stopping of a worker. The audio worker does not
  // take m_mutex; if it did, stopping it under this lock could deadlock.
  KMutexGuard guard(&m_mutex);
  switch (to) {
    case KSSTATE_STOP:
      // m_hw_state is 0 when a RUN needs a full start, 1 when a paused pin still holds its
      // hardware and 2 while running. KS steps down through PAUSE and ACQUIRE, so the worker was
      // already stopped by pause_from_run().
      m_hw_state = 0;
      delete_clones(m_pin);
      on_stop();
      break;
    case KSSTATE_ACQUIRE:
      if (from == KSSTATE_STOP) {
        // A refused acquire fails the transition, so KS does not move the pin on to PAUSE and RUN.
        const NTSTATUS status = acquire_from_stop();
        if (!NT_SUCCESS(status)) return status;
      } else {
        // Coming down from PAUSE, the kept hardware state is forgotten: a later RUN then takes the
        // full start, not the resume that state 1 selects.
        m_hw_state = 0;
        delete_clones(m_pin);
      }
      break;
    case KSSTATE_PAUSE:
      // Going up from ACQUIRE nothing happens here, as the work begins at RUN. Going down, the
      // pin's own pause_from_run() names the state to keep: 0 for audio, 1 for video.
      if (from == KSSTATE_RUN) {
        m_hw_state = pause_from_run();
        delete_clones(m_pin);
      }
      break;
    case KSSTATE_RUN:
      if (card_let_go(m_render ? m_render->m_tolvane : nullptr)) return STATUS_NO_SUCH_DEVICE;
      // Clearing both times restarts the start window and the refusal grace. Left over from an
      // earlier run, they would make the window look expired at the first frame.
      m_first_seen = 0;
      m_refused_since = 0;
      // Must come before m_hw_state becomes 2, because the video pin's start_run() reads the old
      // value to choose between resuming and starting.
      start_run();
      m_hw_state = 2;
      break;
  }
  return STATUS_SUCCESS;
}

// Counts lost audio in whole blocks and carries the rest over in m_unplayed. For example three
// quarters of a block followed by half a block adds one to the dropped count and leaves a quarter.
// The sum is formed in 64 bits because on_stop() may pass 0xFFFFFFFF, which would wrap once a
// remainder is added.
void CAudioRenderPin::count_unplayed(uint32_t bytes) {
  CTolvaneAPI* t = m_render ? m_render->m_tolvane : nullptr;
  const uint64_t total = uint64_t(m_unplayed) + bytes;
  if (t) t->audio_stats.dropped += static_cast<uint32_t>(total / kBlockBytes);
  m_unplayed = static_cast<uint32_t>(total % kBlockBytes);
}

uint32_t CAudioRenderPin::pause_from_run() {
  // Before m_fill is read and cleared, since the running worker changes it without a lock. What is
  // still staged will not be played and is counted as lost.
  stop_work();
  count_unplayed(m_fill);
  m_fill = 0;
  if (CTolvaneAPI* t = m_render ? m_render->m_tolvane : nullptr) t->drop_held_audio();
  return 0;
}

// Walks the frames still queued, which also lets the leading edge pass over them, and counts their
// unread bytes as unplayed. A failed advance means there is no further frame and ends the loop.
void CAudioRenderPin::on_stop() {
  uint64_t queued = 0;
  PKSSTREAM_POINTER sp = KsPinGetLeadingEdgeStreamPointer(m_pin, KSSTREAM_POINTER_STATE_LOCKED);
  while (sp) {
    if (sp->StreamHeader && sp->StreamHeader->Data) queued += sp->OffsetIn.Remaining;
    if (KsStreamPointerAdvance(sp) != STATUS_SUCCESS) sp = nullptr;
  }
  // Clamped to 32 bits, as the sum is kept in 64 and count_unplayed() takes 32. A plain cast would
  // wrap a larger sum to a small number.
  count_unplayed(static_cast<uint32_t>(queued < 0xFFFFFFFFu ? queued : 0xFFFFFFFFu));
  // The remainder below one block is dropped at the end of the stream, so it does not add to the
  // losses of the next one.
  m_unplayed = 0;
}

// Clearing m_taken_in opens the start window again in work(). The counters are reset before the
// thread starts because the thread increments them without a lock.
void CAudioRenderPin::start_run() {
  m_taken_in = false;
  m_passes = m_out = m_empty = m_full = 0;
  start_work();
}

void CAudioRenderPin::start_work() { m_worker.start(work_thread, this, "CAudioRenderPin::start_work"); }

void CAudioRenderPin::stop_work() { m_worker.stop(); }

VOID CAudioRenderPin::work_thread(PVOID context) {
  auto* self = static_cast<CAudioRenderPin*>(context);
  CTolvaneAPI* t = self->m_render ? self->m_render->m_tolvane : nullptr;
  if (t) {
    // The braces release the API mutex before the loop begins; held further, it would shut out
    // other users of the card for the life of the thread.
    KMutexGuard api(t->m_api_mutex);
    t->TolvaneStartDmaReadAudio();
  }
  // The staging state is reset on the worker itself, ahead of the first work() call, so each run
  // begins with an empty block and no previous frame.
  self->m_fill = 0;
  self->m_buffer_time = 0;
  self->m_prev_time = self->m_prev_duration = 0;
  // 100000000 units of 100 ns are 10 seconds, the shortest time between two statistics lines.
  LONGLONG next_report = KeQueryInterruptTime() + 100000000;
  uint32_t reported_out = 0;
  while (!self->m_worker.stopping()) {
    // The result describes the last block tried in the pass, so these counters count passes, not
    // blocks. A pass that hands over two blocks adds one to m_out, and one that hands over a block
    // and is then refused adds one to m_full.
    const int result = self->work();
    self->m_passes++;
    if (result == kRenderHandedOver) self->m_out++;
    if (result == kRenderNothing) self->m_empty++;
    if (result == kRenderRefused) self->m_full++;
    // Nothing follows the last block yet: it is handed over once its transfer is done.
    if (result == kRenderNothing && t) t->finish_playback_transfers(false);
    wait_timer_us(1000);
    const LONGLONG now = KeQueryInterruptTime();
    if (now >= next_report) {
      // A period in which nothing was handed over prints nothing and keeps its other counters,
      // which then appear in the next line that is printed. After a report m_out is 0, and
      // reported_out below follows it.
      if (t && self->m_out != reported_out) {
        const CTolvaneAPI::PlaybackStats& s = t->audio_stats;
        DbgPrint("tolvane  %s  run_count %d out_count %d  skip %d  resync %d  hw_full %d rewrite %d fast %d  late %d  "
                 "data_nr %d  card_nr %d  o:%I64d-%I64d  f:%I64d  l:%I64d  d:%I64d  %I64d  e:%d-%d\n",
                 "CAudioRenderPin::work_thread", self->m_passes, self->m_out, s.skip, s.resync, self->m_full, 0,
                 s.fast, s.late, 0, 0, s.min_lead, s.max_lead, 0LL, 0LL, s.gap_sum, 0LL, s.target_discontinuities,
                 s.input_discontinuities);
        t->clear_playback_stats(false);
        self->m_passes = self->m_out = self->m_empty = self->m_full = 0;
      }
      reported_out = self->m_out;
      next_report = now + 100000000;
    }
  }
  // The stream's last block is on the card: hand it over, as no later transfer will.
  if (t) t->finish_playback_transfers();
  DbgPrint("tolvane  %s  exit  %d\n", "CAudioRenderPin::work_thread", self->m_worker.stopping());
  // Does not return, so destructors of objects still in scope would not run. Guards must therefore
  // be closed in inner blocks, as the one at the start of the thread is.
  PsTerminateSystemThread(STATUS_SUCCESS);
}

// One pass in two halves: waiting frames are copied into m_staging, then whole blocks are offered
// to the card from its front. Returns whether the last block offered was taken or refused, or
// kRenderNothing when no whole block was offered. m_buffer_time is the stream time of the first
// staged byte throughout.
int CAudioRenderPin::work() {
  static const char kName[] = "CAudioRenderPin::work";
  CTolvaneAPI* t = m_render ? m_render->m_tolvane : nullptr;
  // Read once, so the start window and the refusal grace of a pass are measured against the same
  // instant.
  const LONGLONG now = KeQueryInterruptTime();
  // Every frame waiting is taken in (up to the intake limit): a pass that starts late must not
  // leave the pin behind its 10-ms frames.
  PKSSTREAM_POINTER sp = nullptr;
  for (;;) {
    sp = KsPinGetLeadingEdgeStreamPointer(m_pin, KSSTREAM_POINTER_STATE_LOCKED);
    // Frames without data are stepped over, as there is nothing to copy and their header may be
    // missing. A failed advance means the queue is empty.
    while (sp && (!sp->StreamHeader || !sp->StreamHeader->Data || sp->OffsetIn.Count == 0)) {
      if (KsStreamPointerAdvance(sp) != STATUS_SUCCESS) {
        sp = nullptr;
        break;
      }
    }
    if (!sp) break;
    // Until the first frame is accepted, frames seen within kStartWindow are released unplayed.
    // The window runs from the first frame seen, not from RUN, so a source that begins late gets
    // it in full.
    if (!m_taken_in) {
      if (!m_first_seen) m_first_seen = now;
      if (now - m_first_seen < kStartWindow) {
        KsStreamPointerUnlock(sp, TRUE);
        m_dropped++;
        sp = nullptr;
        continue;
      }
    }
    const PKSSTREAM_HEADER h = sp->StreamHeader;
    const ULONG count = sp->OffsetIn.Count;
    m_taken_in = true;
    // Leaves the loop with the frame still locked. It is unlocked without being released at the
    // end of the pass, so the next pass meets the same frame and no audio is lost.
    if (m_fill >= kIntakeLimit || m_fill + count > kStagingBytes) break;
    const LONGLONG time = h->PresentationTime.Time;
    // Positive for an overlap with the previous frame, negative for a gap. Beyond 2 ms it is only
    // logged; whether the block restarts is decided separately below. A frame of 100000 at time 0
    // followed by one at 130000 gives -30000 and a log line.
    const LONGLONG diff = m_prev_time + m_prev_duration - time;
    if (diff > kJumpPrint || diff < -kJumpPrint)
      DbgPrint("tolvane  %s   %d  m_mtime %I64d  m_Duration %I64d   diff_time  %I64d  cur_dur %I64d \n", kName, count,
               m_prev_time, m_prev_duration, diff, h->Duration);
    m_prev_time = time;
    m_prev_duration = h->Duration;
    // The time the next byte should have: staged bytes are turned into whole milliseconds, then
    // into 100-ns units. Half a block gives 20 ms, so 200000 after m_buffer_time. The fraction cut
    // off is below 1 ms, small beside the 10-ms tolerance.
    const LONGLONG expected = LONGLONG(uint64_t(m_fill) * 40 / kBlockBytes) * 10000 + m_buffer_time;
    // A frame more than 10 ms from its expected time cannot join the staged audio, because a block
    // carries one time for its whole length. What is staged is counted as lost and the frame
    // starts a new block. With 200000 expected, a frame at 300000 still joins and one at 300001
    // does not.
    if (m_fill && (time - expected > kResyncJump || expected - time > kResyncJump)) {
      count_unplayed(m_fill);
      m_fill = 0;
      m_resyncs++;
      DbgPrint("tolvane  %s  m_buffer_time  %I64d  m_buffer_point %d    cur_time  %I64d  cur_dur %I64d \n", kName,
               m_buffer_time, m_fill, time, h->Duration);
    }
    if (m_fill == 0) m_buffer_time = time;
    std::memcpy(m_staging + m_fill, sp->OffsetIn.Data, count);
    m_fill += count;
    // TRUE releases the frame and moves the leading edge on, which is possible here since its
    // bytes were copied.
    KsStreamPointerUnlock(sp, TRUE);
    sp = nullptr;
  }
  int result = kRenderNothing;
  // Blocks are handed over while the card takes them: a late pass catches up.
  while (m_fill >= kBlockBytes && t && result != kRenderRefused) {
    const bool taken = t->write_audio_to_card(m_staging, kBlockBytes, m_buffer_time) == 0;
    // A refused block stays at the front and is offered again in later passes until kGrace has
    // gone by since the first refusal; then it is given up and counted. Giving up still returns
    // kRenderRefused, which ends the loop for this pass.
    if (taken || (m_refused_since && now - m_refused_since > kGrace)) {
      if (!taken) t->audio_stats.dropped++;
      // Advances for a dropped block too, so the audio behind it keeps its own place in time
      // instead of sliding forward by 40 ms.
      m_buffer_time += kBlockPeriod;
      m_fill -= kBlockBytes;
      // memmove, since the remainder may be longer than a block and then overlaps its new place.
      // m_fill was already reduced to the length that is left.
      std::memmove(m_staging, m_staging + kBlockBytes, m_fill);
      m_refused_since = 0;
    } else if (!m_refused_since) {
      m_refused_since = now;
    }
    result = taken ? kRenderHandedOver : kRenderRefused;
  }
  // Reached with a frame when the intake limit stopped the loop. FALSE keeps it queued.
  if (sp) KsStreamPointerUnlock(sp, FALSE);
  return result;
}

// ---------------------------------------------------------------- video
const KSPIN_DISPATCH CVideoRenderPin::kDispatch = {
    CVideoRenderPin::DispatchCreate, nullptr, process_nothing, nullptr, CVideoRenderPin::DispatchSetFormat,
    CRenderPinBase::DispatchSetState<CVideoRenderPin>, connect_nothing, nullptr, nullptr, nullptr};

CVideoRenderPin::~CVideoRenderPin() {
  // The device is released only while it still names this pin as its owner, so a pin that lost it
  // does not stop another pin's worker. The worker must end before the buffers below are freed.
  if (m_device && m_device->m_pin == this) {
    KMutexGuard guard(&m_device->m_mutex);
    m_device->stop_work();
    m_device->release();
  }
  if (m_conversion) ExFreePoolWithTag(m_conversion, kTagVideoFormat);
  if (m_header) ExFreePoolWithTag(m_header, kTagVideoFormat);
}

// Copies the video header out of the connection format into a block of the pin's own. It does no
// range check and relies on DispatchSetFormat having found biSize inside FormatSize. A biSize of
// 40 gives 88 bytes, read from offset 64 up to 152. The old copy is freed after the new one is
// filled, so a failed allocation leaves the pin as it was.
bool CVideoRenderPin::VideoInfoHeader() {
  const PKSDATAFORMAT format = m_pin->ConnectionFormat;
  const auto* bytes = reinterpret_cast<const uint8_t*>(format);
  uint32_t bi_size = 0;
  std::memcpy(&bi_size, bytes + kBitmapOffset, 4);
  const uint32_t size = bi_size + kHeaderExtra;
  auto* copy = static_cast<KS_VIDEOINFOHEADER*>(ExAllocatePoolWithTag(NonPagedPool, size, kTagVideoFormat));
  if (!copy) return false;
  std::memcpy(copy, bytes + kFormatHeader, size);
  if (m_header) ExFreePoolWithTag(m_header, kTagVideoFormat);
  m_header = copy;
  m_header_size = size;
  return true;
}

NTSTATUS CVideoRenderPin::DispatchCreate(PKSPIN pin, PIRP) {
  CRenderDevice* render = render_of(pin);
  if (card_let_go(render ? render->m_tolvane : nullptr)) return STATUS_NO_SUCH_DEVICE;
  auto* self = new (NonPagedPool, kTagVideoRenderPin) CVideoRenderPin;
  if (!self) return STATUS_INSUFFICIENT_RESOURCES;
  self->m_conversion = static_cast<uint8_t*>(ExAllocatePoolWithTag(NonPagedPool, kConversionBytes, kTagVideoFormat));
  self->m_pin = pin;
  self->m_render = render;
  self->m_device = self->m_render ? self->m_render->m_video : nullptr;
  KeInitializeMutex(&self->m_mutex, 0);
  // The checks run left to right and the bag comes last, so whichever of them fails, the object is
  // not yet owned by the bag and is deleted here exactly once.
  if (!self->m_conversion || !self->VideoInfoHeader() ||
      !NT_SUCCESS(KsAddItemToObjectBag(pin->Bag, self, delete_bag_item<CVideoRenderPin>))) {
    delete self;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  // From here on the bag owns the object. The framing failure below therefore returns without a
  // delete, which would free it twice.
  pin->Context = self;
  // Frames of exactly the format's size, two of them.
  if (!NT_SUCCESS(set_exact_framing(pin, self->m_header->bmiHeader.biSizeImage))) return STATUS_INSUFFICIENT_RESOURCES;
  pin->StreamHeaderSize = 128;
  return STATUS_SUCCESS;
}

// Runs before DispatchCreate when a pin is opened, with no old format, and again on a later change
// of format. VideoInfoHeader() and work() read sizes from the header without testing them, so the
// limits they need are set here.
NTSTATUS CVideoRenderPin::DispatchSetFormat(PKSPIN pin, PKSDATAFORMAT oldFormat, PKSMULTIPLE_ITEM,
                                            const KSDATARANGE*, const KSATTRIBUTE_LIST*) {
  const PKSDATAFORMAT format = pin->ConnectionFormat;
  if (!format || !IsEqualGUID(format->Specifier, FORMAT_VideoInfo) || format->FormatSize < kVideoFormatMinimum)
    return STATUS_NO_MATCH;
  const auto* bytes = reinterpret_cast<const uint8_t*>(format);
  uint32_t bi_size = 0;
  std::memcpy(&bi_size, bytes + kBitmapOffset, 4);
  // Keeps the whole bitmap header inside the format. The sum is formed in 64 bits, as a huge
  // biSize would wrap 32 bits and pass. With a FormatSize of 152 the one size accepted is 40.
  if (bi_size < sizeof(KS_BITMAPINFOHEADER) || uint64_t(kBitmapOffset) + bi_size > format->FormatSize)
    return STATUS_INVALID_PARAMETER;
  if (!IsEqualGUID(format->MajorFormat, KSDATAFORMAT_TYPE_VIDEO) ||
      !(IsEqualGUID(format->SubFormat, MEDIASUBTYPE_YUY2) || IsEqualGUID(format->SubFormat, MEDIASUBTYPE_RGB32)))
    return STATUS_NO_MATCH;
  const KS_VIDEOINFOHEADER& v = reinterpret_cast<const KS_DATAFORMAT_VIDEOINFOHEADER*>(format)->VideoInfoHeader;
  const KS_BITMAPINFOHEADER& b = v.bmiHeader;
  const uint64_t height = static_cast<uint64_t>(std::llabs(b.biHeight));
  // The image must fit the size the header declares: 1920 x 1080 at 16 bits needs 4147200 bytes,
  // so a smaller biSizeImage is refused. Height counts by its magnitude, as a negative one marks a
  // top-down image.
  const uint64_t size = uint64_t(static_cast<uint32_t>(b.biWidth)) * height * (b.biBitCount / 8);
  if (b.biWidth <= 0 || size > 0xFFFFFFFFull || size > b.biSizeImage) return STATUS_INVALID_PARAMETER;
  // RGB is converted bottom-up into the conversion buffer: a top-down image, or one whose YUY2
  // form does not fit the buffer, is refused.
  if (b.biCompression == 0 && (b.biHeight <= 0 || uint64_t(b.biWidth) * height * 2 > kConversionBytes))
    return STATUS_INVALID_PARAMETER;
  if (oldFormat) {
    auto* self = static_cast<CVideoRenderPin*>(pin->Context);
    if (self) {
      // Replacing the header frees the old one, which acquire() was given and work() reads without
      // a lock. A change is therefore taken only from a stopped pin.
      if (self->m_hw_state != 0 || pin->DeviceState != KSSTATE_STOP) return STATUS_INVALID_DEVICE_STATE;
      if (!self->VideoInfoHeader()) return STATUS_INSUFFICIENT_RESOURCES;
    }
  }
  const char* name = b.biCompression == FOURCC_YUY2             ? "YUY2"
                     : b.biCompression == PV_FOURCC("NV12")     ? "NV12"
                     : b.biCompression == PV_FOURCC("YV12")     ? "YV12"
                     : b.biCompression == PV_FOURCC("I420")     ? "I420"
                                                                : "";
  DbgPrint("tolvane  %s  %s  %d %d %I64d \n\n", "CVideoRenderPin::DispatchSetFormat", name, b.biWidth, b.biHeight,
           v.AvgTimePerFrame / 10000);
  return STATUS_SUCCESS;
}

// Counts the frames that will not be shown, then gives the device back. m_acquired makes the
// release happen once per successful acquire, and m_device is not null when it is set.
void CVideoRenderPin::on_stop() {
  uint32_t queued = 0;
  PKSSTREAM_POINTER sp = KsPinGetLeadingEdgeStreamPointer(m_pin, KSSTREAM_POINTER_STATE_LOCKED);
  while (sp) {
    if (sp->StreamHeader && sp->StreamHeader->Data && sp->OffsetIn.Remaining) queued++;
    if (KsStreamPointerAdvance(sp) != STATUS_SUCCESS) sp = nullptr;
  }
  m_dropped += queued;
  if (CTolvaneAPI* t = m_render ? m_render->m_tolvane : nullptr) t->video_stats.dropped += queued;
  m_converted = false;
  m_refused_since = 0;
  if (m_acquired) {
    m_device->release();
    m_acquired = false;
  }
}

NTSTATUS CVideoRenderPin::acquire_from_stop() {
  // A pin may be created without a video device; the lack of one is reported here, before any step
  // that uses it.
  if (!m_device) return STATUS_INVALID_DEVICE_STATE;
  const NTSTATUS status = m_device->acquire(this, m_header);
  if (!NT_SUCCESS(status)) return status;
  m_acquired = true;
  return STATUS_SUCCESS;
}

// The device keeps the pin's hardware: RUN resumes only the worker.
uint32_t CVideoRenderPin::pause_from_run() {
  KMutexGuard device(&m_device->m_mutex);
  m_device->stop_work();
  // SetState() stores this 1 in m_hw_state, which is what makes start_run() resume instead of
  // starting anew.
  return 1;
}

void CVideoRenderPin::start_run() {
  // Until a first frame is written in this run, work() applies the start window and does not judge
  // lateness.
  m_written = false;
  if (m_hw_state != 1) {
    m_device->Start();
  } else {
    KMutexGuard device(&m_device->m_mutex);
    m_device->start_work();
  }
}

// A frame is due at the base pair's system time plus its distance from the base's stream time.
// With m_base_time 0 and m_base_now 1000000, a frame at 400000 is due at 1400000; at 1900000 it is
// 500000 late and overdue if video_window() is less. A time that runs back or leaps ahead belongs
// to a new timeline and is not called late.
bool CVideoRenderPin::overdue(LONGLONG time, LONGLONG now, LONGLONG period, const CTolvaneAPI* t) const {
  if (!t || time < m_last_time || time > m_last_time + kTimelineJump * period) return false;
  return now - (m_base_now + (time - m_base_time)) > t->video_window();
}

// Handles at most one frame beyond those it discards: finds it, converts RGB if needed and offers
// it to the card. A frame that is refused stays at the leading edge with its converted picture, so
// the next pass can offer it again without repeating the conversion.
int CVideoRenderPin::work() {
  CTolvaneAPI* t = m_render ? m_render->m_tolvane : nullptr;
  const LONGLONG now = KeQueryInterruptTime();
  // A header without a frame interval gets the default, since overdue() and the timeline test
  // multiply by the period.
  const LONGLONG period = m_header->AvgTimePerFrame > 0 ? m_header->AvgTimePerFrame : kDefaultPeriod;
  // Frames too late for their place on the output are missed and counted, every one waiting in
  // the same pass: a pass that starts late must not leave the pin behind.
  PKSSTREAM_POINTER sp = nullptr;
  bool missed = false;
  for (;;) {
    sp = KsPinGetLeadingEdgeStreamPointer(m_pin, KSSTREAM_POINTER_STATE_LOCKED);
    while (sp && (!sp->StreamHeader || !sp->StreamHeader->Data || sp->OffsetIn.Count == 0 ||
                  sp->OffsetIn.Remaining == 0)) {
      if (t) t->video_stats.dropped++;
      if (KsStreamPointerAdvance(sp) != STATUS_SUCCESS) sp = nullptr;
    }
    if (!sp) return missed ? kRenderRefused : kRenderNothing;
    const LONGLONG time = sp->StreamHeader->PresentationTime.Time;
    if (!m_written || !overdue(time, now, period, t)) break;
    KsStreamPointerUnlock(sp, TRUE);
    // The buffer may hold this frame's picture. If the flag stayed set, the next frame would go
    // out with the old picture.
    m_converted = false;
    m_refused_since = 0;
    m_last_time = time;
    m_dropped++;
    if (t) t->video_stats.dropped++;
    missed = true;
  }
  // Releases one frame and ends the pass, where the audio pin goes on to the next frame. m_written
  // stays false until the card takes a frame, but once the window has passed this test lets frames
  // through.
  if (!m_written) {
    if (!m_first_seen) m_first_seen = now;
    if (now - m_first_seen < kStartWindow) {
      DbgPrint("tolvane  %s  in:%d  out:%d,count:%d, remain:%d\n", "CVideoRenderPin::work", 0, 0, sp->OffsetIn.Count,
               sp->OffsetIn.Remaining);
      KsStreamPointerUnlock(sp, TRUE);
      m_dropped++;
      return kRenderNothing;
    }
  }
  const KS_BITMAPINFOHEADER& b = m_header->bmiHeader;
  const uint8_t* data = sp->OffsetIn.Data;
  uint32_t size = sp->OffsetIn.Remaining;
  if (b.biCompression == 0) {
    const uint32_t w = static_cast<uint32_t>(b.biWidth), h = static_cast<uint32_t>(b.biHeight);
    if (!m_converted) {
      if (b.biBitCount == 24)
        yuy2_fill_from_bgr24(m_conversion, w, h, data, true);
      else
        yuy2_fill_from_bgra(m_conversion, w, h, data);
      m_converted = true;
    }
    data = m_conversion;
    // YUY2 takes two bytes a pixel, so 1920 x 1080 gives 4147200. DispatchSetFormat has refused
    // RGB formats whose result exceeds kConversionBytes.
    size = w * h * 2;
  }
  const LONGLONG time = sp->StreamHeader->PresentationTime.Time;
  if (t && t->write_video_to_card(data, size, time, m_header) == 0) {
    // The base pair is set at the first written frame and again when the timeline jumps, not at
    // each frame. Lateness thus adds up against one fixed point instead of being forgiven frame by
    // frame.
    if (!m_written || time < m_last_time || time > m_last_time + kTimelineJump * period) {
      m_base_time = time;
      m_base_now = now;
    }
    m_last_time = time;
    m_refused_since = 0;
    m_written = true;
    m_converted = false;
    KsStreamPointerUnlock(sp, TRUE);
    return kRenderHandedOver;
  }
  if (!m_refused_since) m_refused_since = now;
  // A quarter of the frame period: at 400000 per frame the card may refuse for 100000, or 10 ms,
  // before the frame is given up. Until then it is unlocked with FALSE and stays queued.
  const LONGLONG grace = m_header->AvgTimePerFrame > 0 ? m_header->AvgTimePerFrame / 4 : kDefaultGrace;
  if (now - m_refused_since > grace) {
    KsStreamPointerUnlock(sp, TRUE);
    m_converted = false;
    m_dropped++;
    if (t) t->video_stats.dropped++;
    m_refused_since = 0;
  } else {
    KsStreamPointerUnlock(sp, FALSE);
  }
  return kRenderRefused;
}
