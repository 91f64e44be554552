// Frame delivery: the oldest completed video slot of a channel through the pin's rules and up to
// six image stages into the pin's buffer, and the audio block pull.
#include <cstring>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/capture_dma.h"
#include "AVStreamDriver/CardAccess/capture_request.h"
#include "AVStreamDriver/CardAccess/frame_sizes.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "AVStreamDriver/CardAccess/video_process.h"
#include "Platform/Ks/ksmedia.h"
#include "Runtime/lock_guards.h"

namespace {

// The one read length TolvaneDmaWriteAudio accepts. Since the card's layout is four times as wide,
// one pull consumes 30720 bytes of a slot.
constexpr uint32_t kAudioPullBytes = 7680;

// Gives the driver's address of a slot's data. program_capture adds the same two offsets to the
// bus address, so both must change together.
uint8_t* slot_data(SideDeviceExtension* ext, const DmaSlotRecord& r) {
  return static_cast<uint8_t*>(ext->capture_buffer) + kDmaDataOffset + r.offset;
}

}  // namespace

bool unpack_card_audio(uint8_t* out, const uint8_t* in, uint32_t length) {
  // The input must hold four times `length` bytes, and `length` counts output bytes in whole
  // stereo pairs of 4.
  if (!out || !in || length % 4) return false;
  // Each 16 input bytes give 4 output bytes: one 16-bit sample from each of the first two 32-bit
  // words, with its bytes swapped, while the other 8 bytes are skipped. For i = 4 the sources are
  // in[17], in[16], in[21] and in[20].
  for (uint32_t i = 0; i < length; i += 4) {
    out[i] = in[4 * i + 1];
    out[i + 1] = in[4 * i];
    out[i + 2] = in[4 * i + 5];
    out[i + 3] = in[4 * i + 4];
  }
  return true;
}

// Clears the results of the previous call first, so that an early return leaves a frame time and a
// pending count of 0.
void CConfig::init_get_capture_video(CaptureRequest* request) {
  CardReadState& c = request->card;
  c.pending = 0;
  c.frame_time = 0;
  c.frame_time_aux = 0;
  c.crop_active = 0;
  c.interlaced = 0;
}

// Picks the completed slot of this channel with the lowest time code and holds it for reading. On
// success the caller must end the hold with release_capture_slot; on false nothing is held.
bool CConfig::take_capture_slot(CaptureRequest* request) {
  CardReadState& c = request->card;
  c.slot_held = 0;
  SideDeviceExtension* ext = pDevExt;
  // The cursor sets where the ring walk starts. As the whole ring is searched, it decides only
  // between slots of equal time code, where the first one met wins.
  DmaSlotRecord* cursor = c.video_cursor ? c.video_cursor : &ext->video_slots[0];
  DmaSlotRecord* best = nullptr;
  {
    CSpinLockGuard g(m_video_dma_lock);
    DmaSlotRecord* r = cursor;
    for (uint32_t i = 0; i < get_dma_slot_count_video(); i++, r = r->next) {
      if (r->status != kSlotComplete || r->channel_index != m_channel_index) continue;
      if (!best || r->time_code < best->time_code) best = r;
    }
    // Counted as a reader under the same lock as the search, so that the image can then be read
    // with the lock dropped.
    if (best) best->reading++;
  }
  if (!best) return false;
  c.video_cursor = cursor->next;
  c.slot_source = slot_data(ext, *best);
  c.frame_time = best->time_code;
  c.held_slot = best->index;
  c.slot_held = 1;
  return true;
}

// May be called repeatedly for one frame: slot_held makes later calls do nothing, so the reader
// count drops once per take.
void CConfig::release_capture_slot(CaptureRequest* request) {
  CardReadState& c = request->card;
  if (!c.slot_held) return;
  c.slot_held = 0;
  CSpinLockGuard g(m_video_dma_lock);
  DmaSlotRecord* r = &pDevExt->video_slots[c.held_slot % get_dma_slot_count_video()];
  // Read before slot_reader_done, which may give the record up for its next transfer and new
  // times.
  const LONGLONG duration = r->completion_time - r->start_time;
  slot_reader_done(r);
  if (duration > dma_dur_max) dma_dur_max = duration;
  if (duration < dma_dur_min) dma_dur_min = duration;
  dma_dur_sum += duration;
}

// Decides which of the six stages the held frame needs, from the card's bits per pixel and the
// pin's format. It moves no pixels; get_capture_video runs the stages.
void CConfig::set_capture_stage_flags(CaptureRequest* request) {
  CardReadState& c = request->card;
  c.stage_sd = c.stage_scale = c.stage_deinterlace = c.stage_convert = c.stage_mirror = c.stage_flip = 0;
  const KS_BITMAPINFOHEADER& bmi = request->video_info->bmiHeader;
  const uint32_t compression = bmi.biCompression;
  // A crop counts only if an edge is set and some picture remains: with a width of 720, edges of
  // 700 and 20 turn it off.
  const bool crop = (crop_left || crop_right || crop_top || crop_bottom) && crop_left + crop_right < c.src_width &&
                    crop_top + crop_bottom < c.src_height;
  const bool interlaced = is_interlaced_mode(video_mode);
  const bool sd = sd_pitch && video_mode <= 3;
  // Cards whose bit count is never chosen (the older generations) deliver 16-bit frames.
  switch (card_frame_bits ? card_frame_bits : 16) {
    case 16:
      c.crop_active = crop;
      c.interlaced = interlaced;
      c.stage_mirror = flip != 0;
      // Scaling is skipped only when both modes are of the same class and nothing is cropped.
      c.stage_scale = !(same_mode_class(video_mode, request->video_mode) && !crop);
      c.stage_deinterlace = interlaced && deinterlace != 0;
      c.stage_sd = sd;
      c.stage_convert = compression != kFourccYuy2;
      break;
    case 24:
      c.crop_active = crop;
      c.interlaced = interlaced;
      c.stage_mirror = flip != 0;
      c.stage_deinterlace = interlaced && deinterlace != 0;
      c.stage_sd = sd;
      // A 24-bit RGB pin needs just its rows reversed, while 32-bit RGB and YUY2 pins need a
      // conversion. Frames of 24 bits get no scale stage.
      if (compression == 0 && bmi.biBitCount == 24)
        c.stage_flip = 1;
      else if ((compression == 0 && bmi.biBitCount == 32) || compression == kFourccYuy2)
        c.stage_convert = 1;
      break;
    default:
      break;
  }
  // With flip 1 the mirror stage would make the same row reversal as the flip stage. Two reversals
  // cancel out, so both are dropped.
  if (c.stage_flip && flip == 1) c.stage_flip = c.stage_mirror = 0;
  c.current = c.slot_source;
}

// Converts an image that already has the pin's width and height, since neither the source nor the
// output gets a size of its own here.
void CConfig::convert_yuy2_frame(CaptureRequest* request, const uint8_t* src, uint8_t* dst) {
  const KS_BITMAPINFOHEADER& bmi = request->video_info->bmiHeader;
  const uint32_t w = request->card.pin_width, h = request->card.pin_height;
  switch (bmi.biCompression) {
    case 0:
      if (bmi.biBitCount == 24) yuy2_to_bgr24(src, w, h, dst);
      if (bmi.biBitCount == 32) yuy2_to_bgr32(src, w, h, dst);
      break;
    case kFourccNv12:
      yuy2_to_nv12(src, w, h, dst);
      break;
    case kFourccYv12:
      yuy2_to_yv12(src, w, h, dst);
      break;
    case kFourccI420:
      yuy2_to_i420(src, w, h, dst);
      break;
    default:
      break;
  }
}

// Checks the request, takes the oldest slot, runs the flagged stages and fills the pin's buffer.
// The image moves from slot to scratch buffers to output, with `cur` pointing at its latest copy.
LONGLONG CConfig::get_capture_video(CaptureRequest* request) {
  init_get_capture_video(request);
  CardReadState& c = request->card;
  SideDeviceExtension* ext = pDevExt;
  // These checks come before a slot is taken, so their returns have nothing to release.
  if (!request->video_info || !ext || !ext->capture_buffer || !request->destination) return 0;
  const KS_BITMAPINFOHEADER& bmi = request->video_info->bmiHeader;

  uint32_t pw = 0, ph = 0;
  mode_frame_size(request->video_mode, &pw, &ph);
  const uint64_t pixels = (uint64_t)pw * ph;
  uint64_t size;
  switch (bmi.biCompression) {
    case 0:
      size = pixels * bmi.biBitCount / 8;
      break;
    case kFourccYuy2:
      size = pixels * 2;
      break;
    case kFourccNv12:
    case kFourccYv12:
    case kFourccI420:
      // The 4:2:0 formats take 12 bits per pixel: 1920 by 1080 gives 3110400 bytes, against
      // 4147200 for YUY2.
      size = pixels / 2 * 3;
      break;
    default:
      size = pixels;
      break;
  }
  // A buffer too small for the whole frame is refused here, because the converters below get no
  // buffer length to stop at.
  if (pixels == 0 || request->frame_size < size) return 0;
  c.pin_width = pw;
  c.pin_height = ph;
  c.out_size = c.out_size_copy = (uint32_t)size;

  LONGLONG time = 0;
  if (take_capture_slot(request)) {
    // A frame dropped as a repeat or for the pin's rate still counts as taken; otherwise the
    // pending count would keep growing.
    if (is_repeated_frame(request) || is_pin_rate_skip(request)) {
      release_capture_slot(request);
      InterlockedExchangeAdd64(&c.frames_taken, 1);
      return 0;
    }
    set_capture_stage_flags(request);
    uint8_t* const out = request->destination;
    const uint8_t* cur = c.slot_source;
    uint32_t cur_bytes = 0;  // bytes the current image holds when it is not the slot
    const uint32_t bits = card_frame_bits ? card_frame_bits : 16;
    const uint8_t stages[6] = {c.stage_sd, c.stage_scale, c.stage_deinterlace, c.stage_mirror, c.stage_flip,
                               c.stage_convert};
    // Gives the last flagged stage the pin's buffer and earlier ones the scratch buffer that does
    // not hold the current image, so no stage writes over its own source. With SD packing and
    // mirroring flagged, packing goes to scratch[0] and mirroring to the output.
    auto destination = [&](int stage) -> uint8_t* {
      for (int later = stage + 1; later < 6; later++)
        if (stages[later]) return cur != request->scratch[0] ? request->scratch[0] : request->scratch[1];
      return out;
    };
    // Records where the image now is. Once it has left the slot, the slot is released at once
    // instead of being held through the remaining stages.
    auto moved = [&](uint8_t* d, uint32_t bytes) {
      cur = d;
      cur_bytes = bytes;
      if (cur != c.slot_source) release_capture_slot(request);
    };
    // Stages 1 to 5 need both scratch buffers and are skipped without them. The conversion writes
    // straight to the output and does not.
    const bool work = request->scratch[0] && request->scratch[1];

    // 1: SD lines of an 800-pixel pitch packed to 720 pixels.
    if (c.stage_sd && work) {
      uint8_t* d = destination(0);
      // At 16 bits a row keeps 1440 of its 1600 bytes, so 576 lines pack into 829440 bytes.
      const uint32_t row = bits * 720 / 8, pitch = bits * 800 / 8;
      const uint32_t lines = (video_mode == 1 || video_mode == 2) ? 576 : 480;
      for (uint32_t y = 0; y < lines; y++) std::memcpy(d + y * row, cur + y * pitch, row);
      moved(d, row * lines);
    }
    // 2: crop and scale to the pin's size.
    c.src_width = detected_width;
    c.src_height = detected_height;
    if (c.stage_scale && work && bits == 16) {
      uint8_t* d = destination(1);
      const uint32_t sw = c.src_width, sh = c.src_height;
      const uint32_t x = c.crop_active ? crop_left : 0, y = c.crop_active ? crop_top : 0;
      // A source 1920 wide with 8 cropped on both sides leaves 1904 to scale to the pin's width.
      const uint32_t rw = c.crop_active ? sw - crop_right - crop_left : sw;
      const uint32_t rh = c.crop_active ? sh - crop_bottom - crop_top : sh;
      // If resizing fails, `cur` stays where it was and the slot, if still in use, stays held.
      if (resize_yuy2(c.interlaced != 0, cur, sw, sh, x, y, rw, rh, d, pw, ph)) moved(d, pw * ph * 2);
    }
    // 3: deinterlace (16-bit frames).
    if (c.stage_deinterlace && work && bits == 16) {
      uint8_t* d = destination(2);
      const uint32_t step = pw * 2;
      bool done = false;
      switch (deinterlace) {
        case 1:
          // The blend runs only when both addresses are multiples of 16. Otherwise `done` stays
          // false and the frame goes on interlaced.
          if (((uintptr_t)cur % 16) == 0 && ((uintptr_t)d % 16) == 0)
            done = deinterlace_blend(d, cur, step, step, step, ph);
          break;
        case 2:
          done = deinterlace_swap_fields(d, cur, step, step, step, ph);
          break;
        case 3:
          done = deinterlace_shift_line(d, cur, step, step, step, ph);
          break;
        case 4:
          done = deinterlace_cavt_flipped(d, cur, step, step, step, ph, 10);
          break;
        case 5:
          done = deinterlace_cavt(d, cur, step, step, step, ph, 10);
          break;
        default:
          break;
      }
      if (done) moved(d, step * ph);
    }
    // 4: mirror.
    if (c.stage_mirror && work && (bits == 16 || bits == 24)) {
      uint8_t* d = destination(3);
      // Kind 2 is the row reversal that stage 5 also uses; set_capture_stage_flags relies on this
      // when it cancels the two.
      const uint32_t kind = flip == 2 ? 1 : 2;
      if (bits == 16)
        mirror_yuy2(cur, d, pw, ph, kind);
      else
        mirror_bgr24(cur, d, pw, ph, kind);
      moved(d, pw * ph * bits / 8);
    }
    // 5: bottom-up rows for 24-bit RGB pins.
    if (c.stage_flip && work) {
      uint8_t* d = destination(4);
      mirror_bgr24(cur, d, pw, ph, 2);
      moved(d, pw * ph * 3);
    }
    // 6: conversion into the output buffer.
    if (c.stage_convert) {
      const pvipp::CaptureDestinationScope client_buffer;
      if (bits == 16) {
        convert_yuy2_frame(request, cur, out);
        moved(out, (uint32_t)size);
      } else if (bits == 24) {
        if (bmi.biCompression == 0 && bmi.biBitCount == 32) {
          // Widened into the output first and then mirrored in place, so this path needs no
          // scratch buffer.
          bgr24_to_bgr32(cur, pw, ph, out);
          mirror_bgr32(out, out, pw, ph);
          moved(out, (uint32_t)size);
        } else if (bmi.biCompression == kFourccYuy2) {
          yuy2_fill_from_bgr24(out, pw, ph, cur, false);
          moved(out, (uint32_t)size);
        }
      }
    }
    // Output: the image copied as it stands, never more than its buffer got; the rest of the
    // pin's frame is black-level zero.
    if (cur != out) {
      uint32_t available = cur_bytes;
      // An image still in the slot is as long as its transfer was. The record can be read here
      // because `moved` has not released it.
      if (cur == c.slot_source) available = ext->video_slots[c.held_slot % get_dma_slot_count_video()].length;
      // A biSizeImage of 0 means the computed size is used. If 4147200 bytes are wanted and
      // 1036800 are available, 1036800 are copied and 3110400 zeroed.
      uint64_t want = bmi.biSizeImage ? bmi.biSizeImage : size;
      if (want > request->frame_size) want = request->frame_size;
      const uint32_t n = (uint32_t)(want < available ? want : available);
      std::memcpy(out, cur, n);
      if (want > n) std::memset(out + n, 0, (size_t)(want - n));
    }
    // Adding 0 is an atomic read of a value that other threads may change.
    const uint32_t show = (uint32_t)InterlockedExchangeAdd(&ddc_show, 0);
    c.ddc_show = show;
    InterlockedExchange(&request->show, (LONG)(uint8_t)show);
    // Must follow the copy above, which may read from the slot. If a stage has already released
    // it, this does nothing.
    release_capture_slot(request);
    InterlockedExchangeAdd64(&c.frames_taken, 1);
    time = c.frame_time;
  }
  const LONGLONG ready = InterlockedExchangeAdd64(&c.frames_ready, 0);
  const LONGLONG taken = InterlockedExchangeAdd64(&c.frames_taken, 0);
  // With 10 frames ready and 7 taken, 3 are pending. If taken is ahead, the 0 set at the start
  // stands.
  if (ready >= taken) c.pending = ready - taken;
  return time;
}

// Pulls one block with the same oldest-first search as the video path, but under the audio lock
// and matching the channel named in the request.
LONGLONG CConfig::TolvaneDmaWriteAudio(CaptureRequest* request) {
  SideDeviceExtension* ext = pDevExt;
  if (!request || request->read_length != kAudioPullBytes || !ext || !ext->capture_buffer || !request->destination)
    return 0;
  CardReadState& c = request->card;
  DmaSlotRecord* cursor = c.audio_cursor ? c.audio_cursor : &ext->audio_slots[0];
  DmaSlotRecord* best = nullptr;
  {
    CSpinLockGuard g(m_audio_dma_lock);
    DmaSlotRecord* r = cursor;
    for (uint32_t i = 0; i < get_dma_slot_count_audio(); i++, r = r->next) {
      if (r->status != kSlotComplete || r->channel_index != request->channel) continue;
      if (!best || r->time_code < best->time_code) best = r;
    }
    if (best) best->reading++;
  }
  if (!best) return 0;
  c.audio_cursor = cursor->next;
  const LONGLONG t = best->time_code;
  // The same block can be found again while its record is still complete. A previous time of 0
  // means there was none, so it never matches.
  if (c.audio_prev_time != 0 && c.audio_prev_time == t) {
    // Delivered before: counted as read so the record frees and the next block can come.
    CSpinLockGuard g(m_audio_dma_lock);
    slot_reader_done(best);
    return 0;
  }
  c.audio_prev_time = t;
  // Runs without the spin lock; the reader count taken above marks the record as in use meanwhile.
  unpack_card_audio(request->destination, slot_data(ext, *best), kAudioPullBytes);
  {
    CSpinLockGuard g(m_audio_dma_lock);
    slot_reader_done(best);
  }
  c.audio_blocks++;
  c.audio_last_time = t;
  return t;
}
