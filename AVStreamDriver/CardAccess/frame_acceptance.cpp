// Frame acceptance: the channel's rules for each frame the card reports (time validity, skip,
// automatic drop with its 2-s adaptation, overload re-check), the per-pin repeat and rate rules,
// the target interval and the time adjustment.
#include <cstdlib>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/capture_dma.h"
#include "AVStreamDriver/CardAccess/capture_request.h"
#include "IOApi/Facade/CA7FpgaProxy.h"
#include "Platform/Ks/ksmedia.h"
#include "Runtime/runtime.h"

namespace {

constexpr LONGLONG kAutodropWindow = 20000000;  // 2 s
constexpr LONG kAutodropMax = 2000000;

LONG per_second(LONG count) { return count > 0 ? (LONG)(kAutodropWindow / count) : 0; }

}  // namespace

void CConfig::release_video_frame() {
  if (fpga_version >= kFpgaNewestGeneration && fpga_proxy && is_aio_type())
    fpga_proxy->AdvanceVideoCaptureBuffer(m_channel_index);
  else
    pulse_advance(true);
}

bool CConfig::is_cap_v_time_valid() {
  if (frame_time < start_card_time) {
    release_video_frame();
    return false;
  }
  return true;
}

namespace {

// Due periods with no frame in reach after which the grid starts anew: the reach of each due time
// holds one of a steady input's frames, so only an input whose frames no longer come where the
// grid expects them, or a thread that was late, goes that long without one.
constexpr LONGLONG kRegridPeriods = 8;

// One frame a due period on a grid of `interval` fixed from the first frame passed: a frame passes
// when it lies within `reach` before or after a due time not yet served (half the period of the
// frames offered: the one nearest the due time), those between due times are skipped, and a due
// time whose reach holds no frame is dropped (the stamps count it). Late frames do not move the
// grid: a frame in no reach starts it anew only more than kRegridPeriods past the next due time,
// and, where the interval holds a whole number of the frames offered, off their grid (the input's
// frames moved). `*due` is the next due time, 0 before the first frame.
bool grid_skip(LONGLONG* due, LONGLONG time, LONGLONG interval, LONGLONG reach) {
  if (*due != 0) {
    const LONGLONG late = time - *due;
    if (late < -reach) return true;
    const LONGLONG periods = (late + reach) / interval;  // due times before the frame's own
    if (late - periods * interval >= reach) {
      if (late <= kRegridPeriods * interval) return true;
      const LONGLONG offered = 2 * reach, whole = (interval + reach) / offered;
      const LONGLONG off = late % offered;
      const bool on_grid = off <= offered / 4 || off >= offered - offered / 4;
      if (std::llabs(interval - whole * offered) <= offered / 100 && on_grid) return true;
    } else {
      *due += (periods + 1) * interval;
      return false;
    }
  }
  *due = time + interval;
  return false;
}

}  // namespace

// The channel's rate rule: a target slower than the card's frames passes one a due period.
bool CConfig::skip_rule(LONGLONG* target, LONGLONG time) {
  const LONGLONG interval = target_avg_time(), period = card_frame_period;
  if (interval <= period) {
    *target = 0;
    return false;
  }
  return grid_skip(target, time, interval, period / 2);
}

bool CConfig::is_skip_frame_v() {
  if (!skip_rule(&target_frame_time, frame_time)) return false;
  release_video_frame();
  loop_counters[kLoopSkipped]++;
  return true;
}

bool CConfig::is_autodrop_frame_v() {
  if (!autodrop_enabled) return false;
  autodrop_frame_handle();
  const LONG a = auto_avg();
  if (auto_target_frame_time == 0 || frame_time - auto_target_frame_time > 2LL * a) auto_target_frame_time = frame_time;
  if (a > target_avg_time()) {
    if (auto_target_frame_time > frame_time) {
      release_video_frame();
      loop_counters[kLoopAutodropped]++;
      autodrop_dropped_frames++;
      return true;
    }
  } else {
    auto_target_frame_time = frame_time;
  }
  auto_target_frame_time += a;
  return false;
}

void CConfig::autodrop_frame_handle() {
  static const char kName[] = "CConfig::autodrop_frame_handle";
  if (!autodrop_enabled) return;
  const LONGLONG now = now_100ns();
  if (autodrop_window_start == 0) {
    autodrop_window_start = now;
    autodrop_card_frames = autodrop_out_frames = autodrop_overflow_frames = autodrop_dropped_frames = 0;
    return;
  }
  if (now - autodrop_window_start < kAutodropWindow) return;
  if (autodrop_dropped_frames > 0) autodrop_card_frames--;
  const LONG card = per_second(autodrop_card_frames);
  const LONG out = per_second(autodrop_out_frames);
  const LONG a = auto_avg(), i = target_avg_time();
  const LONG diff = card > a ? card - a : a - card;
  const LONG step = a / 10;
  uint32_t tag = 0;
  if (autodrop_overflow_frames > 0) {
    if (a <= i) {
      InterlockedExchange(&auto_avg_time, out + i / 100);
      tag = 1;
    } else if (out > a + step / 10) {
      InterlockedExchange(&auto_avg_time, a + step > kAutodropMax ? kAutodropMax : a + step);
      tag = 2;
    }
  } else if (autodrop_dropped_frames < 1 || diff < i / 100) {
    tag = 3;
  } else if (card <= i) {
    InterlockedExchange(&auto_avg_time, a - step <= i ? i : a - step);
    tag = 4;
  }
  autodrop_last_tag = tag;
  DbgPrint("tolvane  %s  tag = %d, avg: card = %d,out = %d, auto = %d, g_avg = %d, target = %d,cnt:%d,%d,%d,%d, dur: avg "
           "= %d,min = %d\n",
           kName, (int)tag, (int)card, (int)out, (int)auto_avg(), (int)card_frame_interval, (int)i,
           (int)autodrop_card_frames, (int)autodrop_overflow_frames, (int)autodrop_dropped_frames,
           (int)autodrop_out_frames, (int)diff, (int)step);
  autodrop_window_start = now;
  autodrop_card_frames = autodrop_out_frames = autodrop_overflow_frames = autodrop_dropped_frames = 0;
}

bool CConfig::recheck_cap_v() {
  static const char kName[] = "CConfig::recheck_cap_v";
  const LONG outstanding = video_dma_started - video_dma_completed;
  if (last_accepted_time < frame_time && outstanding < 2) return true;
  overload_lines++;
  DbgPrint("tolvane  %s   HW_buf v overload  time:%I64d  sz:%d\n", kName, (last_accepted_time - frame_time) / 10000,
           (int)outstanding);
  for (int n = 0; n < 10 && is_hw_video_capture_ready_730(fpga_proxy, m_channel_index); n++) {
    fpga_proxy->AdvanceVideoCaptureBuffer(m_channel_index);
    loop_counters[kLoopOverloadReleases]++;
  }
  return false;
}

void CConfig::set_target_time(CaptureRequest* pin, LONG value) {
  if (pin) {
    const LONGLONG avg = pin->video_info ? pin->video_info->AvgTimePerFrame : pin->frame_interval;
    if (avg < (LONGLONG)target_avg_time()) InterlockedExchange(&m_target_avg_time, (LONG)(uint32_t)avg);
  } else {
    InterlockedExchange(&m_target_avg_time, value);
  }
  InterlockedExchange(&auto_avg_time, target_avg_time());
}

LONG CConfig::get_frame_interval(CaptureRequest* pin) {
  const LONGLONG avg = pin ? (pin->video_info ? pin->video_info->AvgTimePerFrame : pin->frame_interval) : 0;
  const LONGLONG card = (LONGLONG)card_frame_period;
  return (LONG)(avg > card ? avg : card);
}

LONGLONG CConfig::set_adj_time(LONGLONG t) {
  const LONGLONG previous = InterlockedExchange64(&adj_time, t);
  DbgPrint("tolvane  %s %I64d\n", "CConfig::set_adj_time", t);
  return previous;
}

bool CConfig::is_repeated_frame(CaptureRequest* pin) {
  CardReadState& c = pin->card;
  const LONGLONG previous = c.prev_frame_time;
  c.prev_frame_time = c.frame_time;
  return previous != 0 && previous == c.frame_time;
}

bool CConfig::is_pin_rate_skip(CaptureRequest* pin) {
  CardReadState& c = pin->card;
  const LONGLONG avg = pin->video_info ? pin->video_info->AvgTimePerFrame : pin->frame_interval;
  const LONGLONG h = card_frame_period, i = target_avg_time();
  if (avg <= i || avg <= h) return false;
  if (c.due_card_period != h || c.due_target_interval != i) {
    c.pin_due_time = 0;
    c.due_card_period = h;
    c.due_target_interval = i;
  }
  // The channel passes its frames a target interval apart, or each of the card's.
  return grid_skip(&c.pin_due_time, c.frame_time, avg, (i > h ? i : h) / 2);
}
