#include "AVStreamDriver/Ks/audio_capture_pin.h"

#include <algorithm>
#include <cstring>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/capture_device.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "Runtime/lock_guards.h"
#include "Runtime/pool_object.h"
#include "Runtime/pool_tags.h"
#include "Runtime/runtime.h"

namespace {

constexpr ULONG kWaveFormatSize = 82;  // KSDATAFORMAT + WAVEFORMATEX
constexpr ULONG kOptionsFlags = KSSTREAM_HEADER_OPTIONSF_TIMEVALID | KSSTREAM_HEADER_OPTIONSF_DURATIONVALID;
constexpr uint32_t kAccumulationBytes = kAudioAccumulationBytes;  // 890,880
constexpr uint32_t kNodelayLimit = 61440;                          // 32 blocks waiting
constexpr LONGLONG kDrainBound = 2000000;  // 200 ms for handing over what waits at a pause
constexpr LONGLONG kGapTolerance = 10000;  // a frame more than 1 ms after the last one's end follows a gap

CAudioCapturePin* pin_object(PKSPIN pin) { return static_cast<CAudioCapturePin*>(pin->Context); }

// A block is due one duration after the last one's place in the schedule (at once for the first,
// and while the pin stops); a pin that runs late delivers what waits until it is back on time.
bool block_due(const CaptureRequest* r, LONGLONG now, LONGLONG slack) {
  return r->last_delivery_time == 0 || InterlockedCompareExchange(const_cast<volatile LONG*>(&r->drain), 0, 0) ||
         now - r->last_delivery_time >= r->duration - slack;
}
void schedule_next(CaptureRequest* r, LONGLONG now) {
  r->last_delivery_time = r->last_delivery_time == 0 ? now : r->last_delivery_time + 100000;
}

// The card time of the block about to be taken: the first entry of the time table, removed.
void take_block_time(CaptureRequest* r) {
  r->block_time = r->block_time_count ? r->block_times[0] : r->block_time;
  if (r->block_time_count) {
    std::memmove(r->block_times, r->block_times + 1, (r->block_time_count - 1) * sizeof r->block_times[0]);
    r->block_time_count--;
  }
}

// Takes one block from the accumulation and moves the rest to its start.
void take_block(CaptureRequest* r) {
  std::memcpy(r->destination, r->accumulation + r->read_position, CAudioCapturePin::kBlockBytes);
  r->read_position += CAudioCapturePin::kBlockBytes;
  const uint32_t rest = r->fill_level - r->read_position;
  if (rest) std::memmove(r->accumulation, r->accumulation + r->read_position, rest);
  r->read_position = 0;
  r->fill_level = rest;
}

}  // namespace

const KSPIN_DISPATCH CAudioCapturePin::kDispatch = {
    CAudioCapturePin::DispatchCreate,    nullptr, CAudioCapturePin::DispatchProcess, nullptr,
    CAudioCapturePin::DispatchSetFormat, CAudioCapturePin::DispatchSetState,
    nullptr,                             nullptr, nullptr,
    nullptr};

// ---------------------------------------------------------------- construction
CAudioCapturePin::CAudioCapturePin(PKSPIN pin, CMixDevice* mix, CCaptureDevice* capture, uint32_t channel)
    : CCapturePinBase(pin, capture),
      m_resampler(16, 2),
      m_audio(capture ? capture->m_audio : nullptr),
      m_fifo_a(&mix->m_video_fifo_a),
      m_fifo_b(&mix->m_video_fifo_b),
      m_fifo_audio(&mix->m_audio_fifo),
      m_accumulation(nullptr),
      m_delay_persistent(nullptr),
      m_delay(0),
      m_silence(0),
      m_delay_hw_init_time(0),
      m_rate(48000),
      m_ks_frame_length(kBlockBytes),
      m_synthesis_buffer(nullptr),
      m_state(KSSTATE_STOP),
      m_first_completion(false),
      m_discontinuities(0),
      m_lost_time(0),
      m_time_base_set(false),
      m_first_time(0),
      m_last_time(0),
      m_last_end(0),
      m_dither(-100) {
  m_pump.set_stores(m_fifo_audio, nullptr);
  m_pump.init(this, kReadBytes);
  m_accumulation = m_fifo_audio->get_free_payload();
  CaptureRequest& r = m_pump.request();
  r.accumulation = m_accumulation;
  r.channel = channel;
  if (CTolvaneAPI* t = capture ? capture->m_tolvane : nullptr) {
    CConfig& cfg = channel < t->channel_count ? static_cast<CConfig&>(t->channel(channel)) : *t;
    m_delay_persistent = &cfg.m_delay_persistent;
    m_delay = std::min(*m_delay_persistent, kMaxDelay);
  }
}

CAudioCapturePin::~CAudioCapturePin() {
  leave_time_base();
  m_fifo_audio->release_payload(m_accumulation);
  m_pump.request().accumulation = nullptr;
  delete m_synth;
  if (m_clock) m_clock->Release();
}

NTSTATUS CAudioCapturePin::DispatchCreate(PKSPIN pin, PIRP) {
  PKSFILTER filter = KsPinGetParentFilter(pin);
  PKSFILTERFACTORY factory = KsFilterGetParentFilterFactory(filter);
  PKSDEVICE device = KsPinGetDevice(pin);
  CMixDevice* mix = get_device_context(device);
  CCaptureDevice* capture = get_capture_device(device);
  if (card_let_go(capture ? capture->m_tolvane : nullptr)) return STATUS_NO_SUCH_DEVICE;
  const uint32_t channel = capture && capture->m_audio ? capture->m_audio->channel_of(factory) : 0;
  auto* object = new (NonPagedPool, kTagAudioPin) CAudioCapturePin(pin, mix, capture, channel);
  if (!object) return STATUS_INSUFFICIENT_RESOURCES;
  NTSTATUS status = KsAddItemToObjectBag(pin->Bag, object, delete_bag_item<CAudioCapturePin>);
  if (!NT_SUCCESS(status)) {
    delete object;
    return status;
  }
  pin->Context = object;
  // Without both pump buffers the pin could never run: it is not created.
  if (!object->m_pump.buffer_a() || !object->m_pump.buffer_b()) return STATUS_INSUFFICIENT_RESOURCES;
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- format
NTSTATUS CAudioCapturePin::IntersectHandler(PVOID, PIRP, PKSP_PIN, PKSDATARANGE callerRange,
                                            PKSDATARANGE descriptorRange, ULONG bufferLength, PVOID data,
                                            PULONG dataLength) {
  if (callerRange->FormatSize < sizeof(KSDATARANGE_AUDIO)) return STATUS_BUFFER_TOO_SMALL;
  if (bufferLength == 0) {
    *dataLength = kWaveFormatSize;
    return STATUS_BUFFER_OVERFLOW;
  }
  if (bufferLength < kWaveFormatSize) return STATUS_BUFFER_TOO_SMALL;
  const auto* caller = reinterpret_cast<const KSDATARANGE_AUDIO*>(callerRange);
  const auto* desc = reinterpret_cast<const KSDATARANGE_AUDIO*>(descriptorRange);
  if (caller->MaximumChannels > 2 || caller->MinimumBitsPerSample < 16 || caller->MaximumBitsPerSample > 16 ||
      caller->MinimumSampleFrequency < 44100 || caller->MaximumSampleFrequency > 48000) {
    *dataLength = kWaveFormatSize;
    return STATUS_NO_MORE_MATCHES;
  }
  KSDATAFORMAT_WAVEFORMATEX result;
  std::memset(&result, 0, sizeof result);
  result.DataFormat = desc->DataRange;
  WAVEFORMATEX& w = result.WaveFormatEx;
  w.wFormatTag = 1;  // PCM
  w.nChannels = (WORD)desc->MaximumChannels;
  w.nSamplesPerSec = desc->MaximumSampleFrequency;
  w.wBitsPerSample = (WORD)desc->MaximumBitsPerSample;
  w.nBlockAlign = (WORD)(w.wBitsPerSample / 8 * w.nChannels);
  w.nAvgBytesPerSec = w.nBlockAlign * w.nSamplesPerSec;
  w.cbSize = 0;
  result.DataFormat.FormatSize = kWaveFormatSize;
  result.DataFormat.SampleSize = w.nBlockAlign;
  std::memcpy(data, &result, kWaveFormatSize);
  *dataLength = kWaveFormatSize;
  auto within = [](ULONG v, ULONG lo, ULONG hi) { return v >= lo && v <= hi; };
  if (desc->MaximumChannels > caller->MaximumChannels ||
      !within(desc->MinimumBitsPerSample, caller->MinimumBitsPerSample, caller->MaximumBitsPerSample) ||
      !within(desc->MinimumSampleFrequency, caller->MinimumSampleFrequency, caller->MaximumSampleFrequency))
    return STATUS_NO_MATCH;
  return STATUS_SUCCESS;
}

NTSTATUS CAudioCapturePin::DispatchSetFormat(PKSPIN pin, PKSDATAFORMAT oldFormat, PKSMULTIPLE_ITEM,
                                             const KSDATARANGE* dataRange, const KSATTRIBUTE_LIST*) {
  if (!oldFormat) DbgPrint("tolvane  %s %d OldFormat NULL!\n", "CAudioCapturePin::DispatchSetFormat", __LINE__);
  const KSDATAFORMAT* format = pin->ConnectionFormat;
  if (!format || format->FormatSize < kWaveFormatSize) return STATUS_BUFFER_TOO_SMALL;
  const auto* w = reinterpret_cast<const WAVEFORMATEX*>(reinterpret_cast<const uint8_t*>(format) + sizeof(KSDATAFORMAT));
  if (w->wFormatTag != 1 || w->nChannels != 2) return STATUS_NO_MATCH;
  if (w->nSamplesPerSec != 48000 && w->nSamplesPerSec != 44100) return STATUS_NO_MATCH;
  const auto* range = reinterpret_cast<const KSDATARANGE_AUDIO*>(dataRange);
  if (range && w->wBitsPerSample == 16 && w->nChannels == range->MaximumChannels &&
      w->nSamplesPerSec == range->MaximumSampleFrequency && w->wBitsPerSample == range->MaximumBitsPerSample) {
    DbgPrint("tolvane  %s   %d  %d  %d \n\n", "CAudioCapturePin::DispatchSetFormat", (int)w->nChannels,
             (int)w->wBitsPerSample, (int)w->nSamplesPerSec);
    return STATUS_SUCCESS;
  }
  return STATUS_NO_MATCH;
}

// ---------------------------------------------------------------- states
NTSTATUS CAudioCapturePin::DispatchSetState(PKSPIN pin, KSSTATE to, KSSTATE from) {
  return pin_object(pin)->SetState(to, from);
}

NTSTATUS CAudioCapturePin::SetState(KSSTATE to, KSSTATE from) {
  if (from != m_state) return STATUS_UNSUCCESSFUL;
  const NTSTATUS status = change_state(to, from);
  if (NT_SUCCESS(status)) m_state = to;
  return status;
}

void CAudioCapturePin::clear_acquire_counters() {
  m_frames_completed = 0;
  m_discontinuities = 0;
  m_lost_time = 0;
}

// Answers success even when the pause failed. What the card delivered goes to the queued KS frames
// first; what they cannot take is counted as lost.
NTSTATUS CAudioCapturePin::pause_from_run() {
  if (const uint32_t left = m_pump.drain(kDrainBound)) {
    m_lost_time += (LONGLONG)left * 100000;
    DbgPrint("tolvane  %s  %d blocks left at the pause\n", "CAudioCapturePin::pause_from_run", (int)left);
  }
  m_pending_clone = nullptr;
  if (NT_SUCCESS(Pause(true))) m_pump_state = kPumpPaused;
  return STATUS_SUCCESS;
}

void CAudioCapturePin::reset_run_times() {
  m_time_base_set = false;
  m_first_time = 0;
  m_last_time = 0;
  m_last_end = 0;
}

NTSTATUS CAudioCapturePin::Acquire() {
  delete m_synth;
  // The YUV kind of synthesizer, under the RGB kind's tag.
  m_synth = new (NonPagedPool, kTagSynthRgb) CImageSynthesizer(CImageSynthesizer::kYuv, false);
  if (CTolvaneAPI* t = m_capture ? m_capture->m_tolvane : nullptr) {
    KMutexGuard api(t->m_api_mutex);
    t->check_card_reset();
  }
  return m_synth ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS CAudioCapturePin::Start() {
  CaptureRequest& r = m_pump.request();
  m_silence = 0;
  m_delay_hw_init_time = 0;
  r.read_length = kReadBytes;
  r.read_position = 0;
  r.fill_level = 0;
  std::memset(r.block_times, 0, sizeof r.block_times);
  r.block_time_count = 0;
  r.block_time = 0;
  r.last_read_time = 0;
  r.last_delivery_time = 0;
  r.duration = 0;
  InterlockedExchange(&r.drain, 0);
  r.read_count = 0;
  r.first_block_count = 0;
  r.first_block = 0;
  r.resync = 0;
  r.clone_count = 0;
  r.first_frame = 1;
  r.pin = this;
  r.frame_interval = 100000;
  r.ks_frame_length = (uint32_t)m_ks_frame_length;
  m_dither = -100;
  m_completed_seen = 0;
  m_first_completion = true;
  if (m_accumulation) std::memset(m_accumulation, 0, kAccumulationBytes);

  m_rate = 48000;
  if (const KSDATAFORMAT* f = m_pin->ConnectionFormat; f && f->FormatSize >= kWaveFormatSize) {
    const auto* w = reinterpret_cast<const WAVEFORMATEX*>(reinterpret_cast<const uint8_t*>(f) + sizeof(KSDATAFORMAT));
    if (w->nSamplesPerSec == 44100 || w->nSamplesPerSec == 48000) m_rate = w->nSamplesPerSec;
  }
  m_resampler.set_rate(48000.0, m_rate);
  LONGLONG run = 0;
  InterlockedExchange64(&r.capture_start, GetCardTime(&run) ? run : 0);
  if (m_audio) m_audio->Start(&r);
  const NTSTATUS status = m_pump.Start(m_synth, 100000, 32, 30, m_rate * kBlockBytes / 48000);
  // A pump that did not start leaves no request with the DMA thread.
  if (!NT_SUCCESS(status) && m_audio) m_audio->Pause(true, &r);
  return status;
}

NTSTATUS CAudioCapturePin::Pause(bool pause) {
  if (m_audio) m_audio->Pause(pause, &m_pump.request());
  return m_pump.Pause(pause);
}

// ---------------------------------------------------------------- frames
NTSTATUS CAudioCapturePin::DispatchProcess(PKSPIN pin) { return pin_object(pin)->Process(); }

NTSTATUS CAudioCapturePin::Process() { return process_frames(m_pump, &m_ks_frame_length); }

void CAudioCapturePin::CompleteMappings(uint32_t count) {
  const uint32_t block = m_rate * kBlockBytes / 48000;
  {
    CSpinLockGuard lock(&m_capture->m_stream_lock);
    PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(m_pin);
    while (count != 0 && clone && clone != m_pending_clone) {
      PKSSTREAM_POINTER next = KsStreamPointerGetNextClone(clone);
      auto* context = static_cast<CloneContext*>(clone->Context);
      PKSSTREAM_HEADER header = clone->StreamHeader;
      const ULONG remaining = clone->OffsetOut.Remaining;
      // A KS frame receives at most one block: a larger frame completes with the block, a smaller
      // one with its share of it, the block's rest going on into the next frames. Duration and
      // time describe the bytes delivered (4 bytes per sample frame at the pin's rate).
      header->DataUsed = context->bytes ? std::min<ULONG>(remaining, context->bytes) : std::min<ULONG>(remaining, block);
      header->Duration = bytes_to_time(header->DataUsed);
      header->PresentationTime.Numerator = 1;
      header->PresentationTime.Denominator = 1;

      const LONGLONG time = context->time + bytes_to_time(context->offset);
      header->OptionsFlags = kOptionsFlags;
      if (!m_time_base_set) {
        m_time_base_set = true;
        m_first_time = time;
        DbgPrint("tolvane  %s  audio HW time init %I64d\n   \n", "CAudioCapturePin::CompleteMappings",
                 (long long)time);
      } else if (time > m_last_end + kGapTolerance || time < m_last_time) {
        // Samples missing before this frame (or its stamp going back): the frame carries the data
        // discontinuity flag and its true stamp; the stretch missing is counted.
        m_discontinuities++;
        if (time > m_last_end) m_lost_time += time - m_last_end;
        header->OptionsFlags |= KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY;
      }
      m_last_time = time;
      m_last_end = time + header->Duration;
      header->PresentationTime.Time = stamp_time(time);
      m_dither = -m_dither;  // successive frames alternate +100, -100
      if (header->PresentationTime.Time + m_dither >= 0) header->PresentationTime.Time += m_dither;

      m_frames_completed++;
      if (m_first_completion) {
        m_first_completion = false;
        DbgPrint("tolvane  INIT %s %d timestamp:%I64d\n", "CAudioCapturePin::CompleteMappings", __LINE__,
                 (long long)time);
      }
      KsStreamPointerDelete(clone);
      count--;
      clone = next;
    }
  }
  if (m_attempt_processing) KsPinAttemptProcessing(m_pin, TRUE);
}

LONGLONG CAudioCapturePin::bytes_to_time(uint32_t bytes) const { return (LONGLONG)bytes * 10000000 / ((LONGLONG)m_rate * 4); }

NTSTATUS CAudioCapturePin::CleanupReferences() { return cleanup_clones("CAudioCapturePin::CleanupReferences"); }

// ---------------------------------------------------------------- capture sink
void CAudioCapturePin::Interrupt() { complete_new_mappings(m_pump); }

bool CAudioCapturePin::GetCardTime(LONGLONG* time) { return m_audio && m_audio->GetCardTime(time); }

void CAudioCapturePin::reset_delay() {
  CaptureRequest& r = m_pump.request();
  m_silence = 0;
  m_delay_hw_init_time = 0;
  r.read_position = 0;
  r.fill_level = 0;
  r.block_time_count = 0;
  r.block_time = 0;
  r.last_read_time = 0;
  r.resync = 0;
}

void CAudioCapturePin::resample_block(CaptureRequest* request) {
  if (!m_synthesis_buffer || !request->destination) return;
  // The request holds one block, whatever the size of the KS frames it goes into.
  const uint32_t n_in = kBlockBytes / 4;
  const uint32_t n = m_resampler.process(reinterpret_cast<const int16_t*>(request->destination),
                                         reinterpret_cast<int16_t*>(m_synthesis_buffer), n_in, kBlockBytes / 4);
  std::memcpy(request->destination, m_synthesis_buffer, (size_t)n * 4);
  request->block_length = n * 4;
}

bool CAudioCapturePin::DataReady(CaptureRequest* request) {
  if (!m_audio) return false;
  CTolvaneAPI* t = m_capture->m_tolvane;
  request->ks_frame_length = GetKsFrameLength();
  const LONGLONG adj = t ? t->get_adj_time() : 0;

  if (t && t->is_card_type_7000()) {
    const bool ok = m_audio->DataReady_nodelay(request);
    if (ok && m_rate == 44100) resample_block(request);
    return ok;
  }

  // The delay setting, bounded to what the accumulation and the time table can hold.
  const uint32_t setting = m_delay_persistent ? std::min(*m_delay_persistent, kMaxDelay) : 0;
  if (setting != m_delay && m_silence >= m_delay) {
    reset_delay();
    m_delay = setting;
  }
  if (m_delay != 0 && request->resync) {
    request->resync = 0;
    reset_delay();
  }

  if (m_silence < m_delay) {  // delay fill: silence first, the card read ahead meanwhile
    m_audio->read_block(request);
    if (m_delay_hw_init_time == 0 && request->block_time != 0) m_delay_hw_init_time = request->block_time;
    const LONGLONG now = now_100ns();
    if (block_due(request, now, 5000) && m_delay_hw_init_time != 0) {
      m_silence += 100000;
      request->time_stamp = m_delay_hw_init_time + m_silence + adj;
      request->duration = 100000;
      schedule_next(request, now);
      if (request->destination) std::memset(request->destination, 0, kBlockBytes);
      request->block_length = kBlockBytes;
      return true;
    }
    return false;
  }
  if (m_delay != 0 && request->last_read_time - request->block_time + 400000 < (LONGLONG)m_delay) {
    m_audio->read_block(request);  // keep the card ahead of the delayed output by the delay
    return false;
  }
  const bool ok = m_audio->DataReady_imp(request);
  if (ok && m_rate == 44100) resample_block(request);
  if (ok) request->time_stamp += (LONGLONG)m_delay + adj;
  return ok;
}

// ---------------------------------------------------------------- CAudioCaptureDevice: block assembly
bool CAudioCaptureDevice::read_block(CaptureRequest* r) {
  // A read needs room for its bytes and for the stamps of its four blocks: a block without its
  // own stamp would take another's.
  if (!r->accumulation || r->fill_level + kReadLength > kAccumulationBytes ||
      r->block_time_count + kReadLength / kBlockLength > kAudioBlockTableSize)
    return false;
  r->read_length = kReadLength;
  uint8_t* block = r->destination;
  r->destination = r->accumulation + r->fill_level;
  // Blocks that waited in the card's ring since before the pin's run are let go: the stream begins
  // with the run (at most a full ring of them, so that a read stays bounded).
  const LONGLONG run = InterlockedExchangeAdd64(&r->capture_start, 0);
  LONGLONG t = 0;
  for (int i = 0; i <= kCardRingBlocks; i++) {
    t = m_tolvane->TolvaneDmaWriteAudio(r);
    if (t == 0 || run == 0 || t + kReadDuration > run) break;
    t = 0;
  }
  r->destination = block;
  if (t == 0) return false;
  if (r->last_read_time != 0 && t > r->last_read_time + 2000000) r->resync = 1;
  r->last_read_time = t;
  r->read_count++;
  for (LONGLONG k = 0; k < 4; k++) r->block_times[r->block_time_count++] = t + k * 100000;
  const bool started = r->fill_level == 0;
  if (started) {
    r->block_time = t;
    r->first_block = 1;
    r->first_block_count++;
  }
  r->fill_level += kReadLength;
  return started;
}

bool CAudioCaptureDevice::DataReady_imp(CaptureRequest* r) {
  const LONGLONG now = now_100ns();
  if (!block_due(r, now, 11000)) return false;
  if (!r->destination) return true;
  read_block(r);
  if (r->fill_level - r->read_position < kBlockLength) return false;
  take_block(r);
  take_block_time(r);
  r->time_stamp = r->block_time;
  r->duration = 100000;
  schedule_next(r, now);
  r->block_length = kBlockLength;
  return true;
}

// As DataReady_imp, but more than 32 blocks waiting are all dropped: the next block's stamp, its
// card read's, shows the gap.
bool CAudioCaptureDevice::DataReady_nodelay(CaptureRequest* r) {
  const LONGLONG now = now_100ns();
  if (!block_due(r, now, 11000)) return false;
  if (!r->destination) return true;
  read_block(r);
  if (r->fill_level - r->read_position > kNodelayLimit) {
    r->read_position = r->fill_level = 0;
    r->block_time_count = 0;
  }
  if (r->fill_level - r->read_position < kBlockLength) return false;
  take_block(r);
  take_block_time(r);
  r->time_stamp = r->block_time + m_tolvane->get_adj_time();
  r->duration = 100000;
  schedule_next(r, now);
  r->block_length = kBlockLength;
  return true;
}
