// Playback writes: when each frame and audio block is to appear on the card's output, decided
// against the card's clock, with re-synchronisation after gaps, late and early data, the audio
// rate corrected for the drift of the card clock, and statistics; the two starts of playback.
#include <cstdlib>
#include <cstring>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/fifo.h"
#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "AVStreamDriver/CardAccess/video_process.h"
#include "IOApi/Facade/CA7FpgaProxy.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Ks/ksmedia.h"
#include "Runtime/lock_guards.h"
#include "Runtime/pool_tags.h"
#include "Runtime/runtime.h"

namespace {
// Times here are in 100 ns units: 400000 is 40 ms, one frame at 25 frames a second. It applies
// when a frame comes without a header or with a period of zero or less.
constexpr LONGLONG kDefaultFramePeriod = 400000;
constexpr LONGLONG kAudioJump = 6400000;        // a later audio time than this re-synchronises
constexpr LONGLONG kAudioLateMargin = 800000;   // audio due sooner than this is late
constexpr LONGLONG kYoungSync = 20000000;       // 2 s
// One unit above 360 ms, so the >= test against it means strictly more than 360 ms ahead.
constexpr LONGLONG kFarAhead = 3600001;
constexpr LONGLONG kDriftSpan = 3000000000LL;   // 300 s
constexpr double kNominalRate = 48000.0;
constexpr LONGLONG kAudioRetryLimit = 1000000;  // a refused block is retried every 1 ms for 0.1 s
constexpr LONGLONG kExtAudioRetry = 1000000;    // a block from a user buffer: 0.1 s of retries
constexpr LONGLONG kWatchActive = 5000000;      // output watch while a reset is owed: 500 ms
constexpr LONGLONG kWatchIdle = 20000000;       // otherwise 2 s
constexpr LONGLONG kExtReportPeriod = 100000000;  // 10 s
constexpr DWORD kFourccUyvy = PV_FOURCC("UYVY");

// Must run before the caller increments s.out: a count of zero marks the first lead of an
// interval, which seeds both extremes whatever they held before.
void note_lead(CTolvaneAPI::PlaybackStats& s, LONGLONG lead) {
  if (s.out == 0 || lead > s.max_lead) s.max_lead = lead;
  if (s.out == 0 || lead < s.min_lead) s.min_lead = lead;
}
}  // namespace

// On false neither output is written. The system time is taken straight after the card read, still
// under the API mutex, so that the two form a pair the drift measurement can compare.
bool CTolvaneAPI::playback_card_time(LONGLONG* card, LONGLONG* system) {
  if (!io_api || !m_api_mutex) return false;
  KMutexGuard guard(m_api_mutex);
  // A read the card left unanswered gave the SDK all ones, which it may take for a time: not the
  // card's.
  const LONG mark = answer_mark(pDevExt);
  if (!card_answered_since(pDevExt, mark)) return false;
  uint64_t t = 0;
  if (io_api->Io_GetVideoPlaybackFrameBeginTimeStamp(&t) != iosdk::IOAPI_OK) return false;
  if (!card_answered_since(pDevExt, mark)) return false;
  *card = static_cast<LONGLONG>(t);
  if (system) *system = now_100ns();
  return true;
}

// Ties input time to card time: from here on an input at base_input + n maps to base_card + n plus
// the lead. Clearing last_input means the next input is not tested for a jump, as it has no
// predecessor. The record's offset is left as it was.
void CTolvaneAPI::resync(PlayoutRecord& r, LONGLONG card, LONGLONG input, PlaybackStats& stats) {
  r.base_card = card;
  r.base_input = input;
  r.fast = r.late = false;
  r.last_input = kNoTime;
  r.synced = true;
  stats.resync++;
}

uint32_t CTolvaneAPI::TolvaneStartDmaReadVideo(uint32_t mode) {
  check_card_reset();
  video_playout = PlayoutRecord{};
  playback_video_mode = mode;
  DbgPrint("tolvane  %s  playback_video_mode:%d\n", "CTolvaneAPI::TolvaneStartDmaReadVideo", mode);
  if (io_api) io_api->Io_SetVideoMode(mode, get_playback_channel());
  // An A7 card's playback ring plays once its channel is switched on.
  if (is_aio_type() && fpga_proxy) fpga_proxy->EnableVideoPlaybackChannel(playback_hw_channel());
  // Makes the next output watch in write_video_ext reset the video output once, without waiting
  // for a change to be seen.
  output_watch_active = true;
  playback_video_lead = 0;
  playback_video_window = 0;
  return 0;
}

uint32_t CTolvaneAPI::TolvaneStartDmaReadAudio() {
  check_card_reset();
  audio_playout = PlayoutRecord{};
  // With no previous target, the first block after a start is not counted as a target
  // discontinuity.
  last_audio_target = kNoTime;
  if (is_aio_type() && fpga_proxy) fpga_proxy->EnableAudioPlaybackChannel(playback_hw_channel());
  playback_audio_lead = 0;
  playback_audio_window = 0;
  return 0;
}

// Returns 0 when the card took the frame and 1 when the caller may hand it again. The playback
// mutex is held throughout, DMA waits included, because both writers read each other's playout
// record. With mode word 2 video follows: it is timed by the audio record and never re-bases it.
uint32_t CTolvaneAPI::write_video_to_card(const uint8_t* data, uint32_t length, LONGLONG time,
                                          const KS_VIDEOINFOHEADER* header) {
  if (!io_api) return 1;
  KMutexGuard playback(&m_playback_mutex_obj);
  const bool follower = playback_mode_word == 2;
  PlayoutRecord& own = video_playout;
  PlayoutRecord& rec = follower ? audio_playout : video_playout;
  LONGLONG period = header ? header->AvgTimePerFrame : kDefaultFramePeriod;
  if (period <= 0) period = kDefaultFramePeriod;
  const LONGLONG lead = video_lead(period);
  LONGLONG c = 0;
  if (!playback_card_time(&c, nullptr)) return 1;
  // The drift gathered by the audio writer shifts video input by the same amount, keeping both
  // streams on one time line.
  const LONGLONG t = time + audio_drift;
  // The jump test needs the previous last_input, so it comes before the assignment below. At a
  // 400000 period, a step back or one of more than 6400000 (640 ms) re-synchronises, as does a
  // previous frame marked early or late. A retried frame has an equal time and passes.
  if (!follower && ((own.last_input != kNoTime && (t < own.last_input || t > own.last_input + 16 * period)) ||
                    own.fast || own.late))
    own.synced = false;
  own.last_input = t;
  if (!follower && !own.synced) resync(own, c, t, video_stats);
  // A follower has no time base until the other stream has synchronised, so its frames are refused
  // until then.
  if (!rec.synced) return 1;
  // With base_input 0, base_card 10000000, t 400000 and lead 800000, the frame is due at 11200000.
  LONGLONG target = (t - rec.base_input) + rec.base_card + lead;
  // A follower cannot move the shared base, so it corrects itself with its own offset, which also
  // holds for later frames. With c 100, target 40 and lead 20 the offset becomes 80 and the frame
  // lands at 120, which is c + lead.
  if (follower && (own.fast || own.late)) {
    own.offset = c - target + lead;
    own.fast = own.late = false;
  }
  target += own.offset;
  // A late frame is still sent, due at once; the mark makes the next call re-synchronise, or a
  // follower recompute its offset.
  if (target <= c) {
    video_stats.skip++;
    own.late = true;
    target = c;
  }
  // A frame due beyond this distance is pulled back to one lead ahead and marked, so that the next
  // call corrects the time base as for a late one.
  const LONGLONG largest = follower ? 3 * lead : video_window();
  if (target > c + largest) {
    DbgPrint("tolvane  %s  %d  %I64d  %I64d   %I64d  %d \n\n", "CTolvaneAPI::write_video_to_card", length, c, target,
             target - c, video_stats.fast);
    video_stats.fast++;
    own.fast = true;
    target = c + lead;
  }
  // Every refusal counts as hw_full, retries of the same frame included, so the count can exceed
  // the number of frames.
  if (!dma_video_to_card(data, length, target, header)) {
    video_stats.hw_full++;
    return 1;
  }
  note_lead(video_stats, target - c);
  video_stats.out++;
  return 0;
}

// Returns 0 when the block was sent, 1 when it must be kept and tried again, and -1 when it is
// given up; the caller removes the block on 0 and on -1. The caller holds the playback mutex. With
// mode word 1 audio follows the video record.
int CTolvaneAPI::write_audio_to_card_imp(const uint8_t* block, uint32_t length, LONGLONG time) {
  const bool follower = playback_mode_word == 1;
  PlayoutRecord& own = audio_playout;
  PlayoutRecord& rec = follower ? video_playout : audio_playout;
  const LONGLONG lead = audio_lead(kAudioBlockPeriod);
  LONGLONG c = 0, s = 0;
  if (!playback_card_time(&c, &s)) return 1;

  // A system start of zero means no measurement is running; the first readable clock pair begins
  // one.
  if (m_drift_system_start == 0) {
    m_drift_card_start = c;
    m_drift_system_start = s;
  } else if (s - m_drift_system_start >= kDriftSpan) {
    const LONGLONG card_span = c - m_drift_card_start, system_span = s - m_drift_system_start;
    // If the card advances 3000300000 while the system advances 3000000000, the measured rate is
    // 48000 * 1.0001 = 48004.8, and the drift grows by 300000, or 30 ms.
    const double measured = kNominalRate * static_cast<double>(card_span) / static_cast<double>(system_span);
    // Only with this flag set are the drift and the resampler corrected; the measured rate is
    // recorded either way.
    if (clock_ref.one) {
      audio_drift += card_span - system_span;
      m_playback_resampler.set_rate(kNominalRate, measured);
    }
    clock_ref.rate_b = static_cast<float>(measured);
    // The next span starts at this pair, so each stretch of drift is added just once.
    m_drift_card_start = c;
    m_drift_system_start = s;
    clock_ref.valid = 0;
  }

  // Statistics only. An equal time is a block offered again after a refusal, not a gap. The sum is
  // signed, so overlaps reduce it.
  if (own.last_input != kNoTime && own.last_input != time && own.last_input + kAudioBlockPeriod != time) {
    audio_stats.gap_sum += time - (own.last_input + kAudioBlockPeriod);
    audio_stats.input_discontinuities++;
  }
  if (!follower && ((own.last_input != kNoTime && (time < own.last_input || time > own.last_input + kAudioJump)) ||
                    own.late || own.fast))
    own.synced = false;
  own.last_input = time;
  if (!follower && !own.synced) resync(own, c, time, audio_stats);
  if (!rec.synced) return 1;

  LONGLONG target = (time - rec.base_input) + rec.base_card + lead;
  // A block due less than 80 ms from now is dropped rather than sent, and when audio keeps its own
  // time base the mark re-synchronises it at the next block.
  if (target < c + kAudioLateMargin) {
    DbgPrint("tolvane  %s  %d  is_late:%lld  lwt:%lld  valid_audio_buffer_length:%d\n\n",
             "CTolvaneAPI::write_audio_to_card_imp", length, c + kAudioLateMargin - target, target,
             m_valid_audio_buffer_length);
    audio_stats.late++;
    own.late = true;
    return -1;
  }
  if (target > c + audio_window()) {
    audio_stats.fast++;
    // An early block is pulled back to the window's edge only within 2 s of the sync, or when it
    // is over 360 ms ahead and playback_audio_window is zero. Otherwise it is counted as fast but
    // keeps its computed time.
    if (c - rec.base_card < kYoungSync || (target - c >= kFarAhead && playback_audio_window == 0)) {
      own.fast = true;
      target = c + audio_window();
    }
  }
  const uint32_t sent = dma_audio_to_card(block, length, target);
  if (!sent) {
    audio_stats.hw_full++;
    return 1;
  }
  // Returning -1 lets the caller discard the block, so a ring that stays full does not hold up
  // those behind it.
  if (sent == kAudioGivenUp) {
    audio_stats.dropped++;
    return -1;
  }
  note_lead(audio_stats, target - c);
  audio_stats.out++;
  // Targets normally lie one block period apart; a re-synchronisation or a pulled-back block shows
  // up here.
  if (last_audio_target != kNoTime && target != last_audio_target + kAudioBlockPeriod)
    audio_stats.target_discontinuities++;
  last_audio_target = target;
  return 0;
}

// Returns 0 when the input was consumed, even if it was dropped or is still buffered, and 1 when
// the caller must hand it again. Input is resampled onto the end of the buffer, and whole blocks
// are then sent from its front.
uint32_t CTolvaneAPI::write_audio_to_card(const uint8_t* data, uint32_t length, LONGLONG time) {
  if (!io_api) return 1;
  KMutexGuard playback(&m_playback_mutex_obj);
  if (!m_resample_buffer) {
    m_resample_buffer =
        static_cast<uint8_t*>(ExAllocatePoolWithTag(NonPagedPool, kResampleBufferBytes, kTagVideoFormat));
    if (!m_resample_buffer) return 1;
    m_playback_resampler.init();
  }
  bool taken = false;
  // With two blocks or more already waiting, the input is not accepted and this call only drains
  // the buffer.
  if (m_valid_audio_buffer_length < 2 * kPcmBlockBytes) {
    // Only whole blocks play; another length is dropped.
    if (length != kPcmBlockBytes || !data) {
      audio_stats.dropped++;
      return 0;
    }
    // Counted in sample frames of 4 bytes, two 16-bit samples each; the last 4 bytes of the buffer
    // stay out of reach.
    const uint32_t room = (kResampleBufferBytes - 4 - m_valid_audio_buffer_length) / 4;
    const uint32_t produced =
        m_playback_resampler.process(reinterpret_cast<const int16_t*>(data),
                                     reinterpret_cast<int16_t*>(m_resample_buffer + m_valid_audio_buffer_length),
                                     kPcmBlockBytes / 4, room);
    m_valid_audio_buffer_length += produced * 4;
    taken = true;
  }
  // The refusal count covers this whole call. At one try per millisecond the tenth full-ring
  // refusal comes well before the 0.1 s limit.
  audio_refusals = 0;
  const LONGLONG start = static_cast<LONGLONG>(KeQueryInterruptTime());
  // Resampling can yield slightly more or less than a block, so a call may send none, one or
  // several; the remainder waits for the next input.
  while (m_valid_audio_buffer_length >= kPcmBlockBytes) {
    // Once a block has gone out, time advances by one block period per block and the caller's time
    // is ignored; it only sets the starting point while last_sent_block_time is zero.
    const LONGLONG input = last_sent_block_time ? last_sent_block_time + kAudioBlockPeriod : time;
    const int r = write_audio_to_card_imp(m_resample_buffer, kPcmBlockBytes, input);
    // A dropped block advances the time like a sent one, so the audio after it keeps its place
    // instead of sliding earlier.
    if (r == 0 || r == -1) {
      m_valid_audio_buffer_length -= kPcmBlockBytes;
      std::memmove(m_resample_buffer, m_resample_buffer + kPcmBlockBytes, m_valid_audio_buffer_length);
      last_sent_block_time = input;
      continue;
    }
    // Bounded: the block stays buffered for the next call.
    if (static_cast<LONGLONG>(KeQueryInterruptTime()) - start >= kAudioRetryLimit) break;
    // The wait leaves the playback mutex to the video writer: a card that takes no audio (a full
    // ring that never plays) must not hold its frames back.
    KeReleaseMutex(&m_playback_mutex_obj, FALSE);
    delay_us(1000);
    // The guard releases the mutex on leaving, so it must be owned again here. drop_held_audio may
    // have run meanwhile, which is why the loop reads the buffered length afresh.
    KeWaitForSingleObject(&m_playback_mutex_obj, Executive, KernelMode, FALSE, nullptr);
  }
  return taken ? 0 : 1;
}

// Discards whole blocks only; a shorter tail moves to the front and is completed by the next
// resampled input.
void CTolvaneAPI::drop_held_audio() {
  KMutexGuard playback(&m_playback_mutex_obj);
  const uint32_t blocks = m_valid_audio_buffer_length / kPcmBlockBytes;
  if (blocks == 0) return;
  audio_stats.dropped += blocks;
  m_valid_audio_buffer_length -= blocks * kPcmBlockBytes;
  std::memmove(m_resample_buffer, m_resample_buffer + blocks * kPcmBlockBytes, m_valid_audio_buffer_length);
}

// ---------------------------------------------------------------- frames from user buffers
PMDL CTolvaneAPI::lock_user_frame(const PlaybackFrameDescriptor& d) {
  PVOID address = reinterpret_cast<PVOID>(static_cast<uintptr_t>(d.address));
  if (!address || d.length == 0) return nullptr;
  // Must run in the process that owns the address. On success the caller owns the locked MDL and
  // must unlock its pages before freeing it.
  PMDL mdl = IoAllocateMdl(address, d.length, FALSE, FALSE, nullptr);
  if (!mdl) return nullptr;
  if (!NT_SUCCESS(MmProbeAndLockPagesGuarded(mdl, UserMode, IoReadAccess))) {
    IoFreeMdl(mdl);
    return nullptr;
  }
  if (!NT_SUCCESS(ProbeForReadGuarded(address, d.length, 1))) {
    // The pages are already locked at this point, so they are unlocked before the MDL is freed; in
    // the failure above there was only the MDL to free.
    MmUnlockPages(mdl);
    IoFreeMdl(mdl);
    return nullptr;
  }
  return mdl;
}

void CTolvaneAPI::report_ext_stats(bool video) {
  const LONGLONG now = static_cast<LONGLONG>(KeQueryInterruptTime());
  LONGLONG& next = video ? m_next_video_ext_report : m_next_audio_ext_report;
  // The first call only arms the timer, so the first report covers a full period.
  if (next == 0) next = now + kExtReportPeriod;
  if (now < next) return;
  next = now + kExtReportPeriod;
  PlaybackStats& s = video ? video_stats : audio_stats;
  if (video)
    DbgPrint("tolvane  %s   out_count %d  skip %d  resync %d  hw_full %d  fast %d  late %d  o:%I64d  f:%I64d  l:%I64d  "
             "%I64d\n",
             "CTolvaneAPI::write_video_ext", s.out, s.skip, s.resync, s.hw_full, s.fast, s.late, s.min_lead, s.max_lead,
             s.gap_sum, 0LL);
  else
    DbgPrint("tolvane  %s   out_count %d  skip %d  resync %d  hw_full %d  fast %d  late %d  o:%I64d  f:%I64d  l:%I64d  "
             "%I64d  e:%d-%d  %d\n",
             "CTolvaneAPI::write_audio_ext", s.out, s.skip, s.resync, s.hw_full, s.fast, s.late, s.min_lead, s.max_lead,
             s.gap_sum, 0LL, s.target_discontinuities, s.input_discontinuities, 0);
  // Each report covers only its own interval; the counts move into the reported totals and are not
  // lost.
  clear_playback_stats(video);
}

namespace {
// Adds the counts of `s` to `into`; the leads are the wider of the two.
void add_counts(CTolvaneAPI::PlaybackStats& into, const CTolvaneAPI::PlaybackStats& s) {
  // The leads are merged before the counts because into.out == 0 says that no extremes are held
  // yet. An interval without output has no leads and is skipped.
  if (s.out != 0 && (into.out == 0 || s.max_lead > into.max_lead)) into.max_lead = s.max_lead;
  if (s.out != 0 && (into.out == 0 || s.min_lead < into.min_lead)) into.min_lead = s.min_lead;
  into.out += s.out;
  into.skip += s.skip;
  into.resync += s.resync;
  into.hw_full += s.hw_full;
  into.fast += s.fast;
  into.late += s.late;
  into.target_discontinuities += s.target_discontinuities;
  into.input_discontinuities += s.input_discontinuities;
  into.dropped += s.dropped;
  into.gap_sum += s.gap_sum;
}
}  // namespace

// Sums the intervals already reported and the one still running, so a report in between does not
// change the result.
CTolvaneAPI::PlaybackStats CTolvaneAPI::playback_totals(bool video) const {
  PlaybackStats total = video ? m_video_reported : m_audio_reported;
  add_counts(total, video ? video_stats : audio_stats);
  return total;
}

void CTolvaneAPI::clear_playback_stats(bool video) {
  PlaybackStats& s = video ? video_stats : audio_stats;
  add_counts(video ? m_video_reported : m_audio_reported, s);
  s = PlaybackStats{};
}

void CTolvaneAPI::write_video_ext() {
  // Works on a copy, so every step below sees the same address, length and time.
  const PlaybackFrameDescriptor d = video_descriptor;
  KS_VIDEOINFOHEADER header;
  std::memcpy(&header, d.format, sizeof header);
  if (PMDL mdl = lock_user_frame(d)) {
    const uint8_t* data = static_cast<const uint8_t*>(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority));
    uint8_t* payload = m_playback_fifo ? m_playback_fifo->get_free_payload() : nullptr;
    if (data && payload && header.bmiHeader.biCompression == kFourccUyvy) {
      // Reordered into the payload when the picture fits both the user's bytes and the payload.
      const uint64_t w = static_cast<uint32_t>(header.bmiHeader.biWidth);
      const uint64_t h = static_cast<uint32_t>(std::abs(header.bmiHeader.biHeight));
      // Computed in 64 bits so that large header dimensions cannot wrap round and pass the size
      // test. A 1920 by 1080 picture needs 4147200 bytes.
      const uint64_t bytes = w * h * 2;
      if (header.bmiHeader.biWidth > 0 && bytes <= d.length && bytes <= m_playback_fifo->entry_size() - fifo::kHeaderSize) {
        yuy2_to_uyvy(data, static_cast<uint32_t>(w), static_cast<uint32_t>(h), payload);
        data = payload;
      }
    }
    // Retries last about one frame period, after which the frame is abandoned. The time is checked
    // after each write, so there is at least one attempt.
    const LONGLONG limit = header.AvgTimePerFrame > 0 ? header.AvgTimePerFrame : kExtAudioRetry;
    const LONGLONG start = static_cast<LONGLONG>(KeQueryInterruptTime());
    while (data) {
      const uint32_t r = write_video_to_card(data, d.length, static_cast<LONGLONG>(d.time), &header);
      if (r == 0 || r == 0xFFFFFFFF || static_cast<LONGLONG>(KeQueryInterruptTime()) - start > limit) break;
      delay_us(1000);
    }
    // Released only after the loop, since data may point into the payload; it goes back even when
    // no reordering took place.
    if (payload) m_playback_fifo->release_payload(payload);
    MmUnlockPages(mdl);
    IoFreeMdl(mdl);
  }
  // The output watch: a reset owed after a change, looked for every 2 s.
  const LONGLONG now = static_cast<LONGLONG>(KeQueryInterruptTime());
  if (now >= m_next_output_watch && io_api && m_api_mutex) {
    KMutexGuard api(m_api_mutex);
    // A change seen now is not reset at once: it shortens the next interval to 500 ms, and that
    // pass does the reset and returns to the 2 s interval.
    if (output_watch_active) {
      io_api->Io_ResetVideoOutput();
      output_watch_active = false;
    } else if (io_api->Io_IsVideoOutputChanged()) {
      output_watch_active = true;
    }
    m_next_output_watch = now + (output_watch_active ? kWatchActive : kWatchIdle);
  }
  report_ext_stats(true);
}

void CTolvaneAPI::write_audio_ext() {
  const PlaybackFrameDescriptor d = audio_descriptor;
  if (PMDL mdl = lock_user_frame(d)) {
    const uint8_t* data = static_cast<const uint8_t*>(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority));
    const LONGLONG start = static_cast<LONGLONG>(KeQueryInterruptTime());
    // A null mapping skips the loop. A refused block is offered again for 0.1 s, but a single call
    // can itself spend about that long on blocks already buffered.
    while (data) {
      const uint32_t r = write_audio_to_card(data, d.length, static_cast<LONGLONG>(d.time));
      if (r == 0 || r == 0xFFFFFFFF || static_cast<LONGLONG>(KeQueryInterruptTime()) - start > kExtAudioRetry) break;
      delay_us(1000);
    }
    MmUnlockPages(mdl);
    IoFreeMdl(mdl);
  }
  report_ext_stats(false);
}
