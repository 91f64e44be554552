// Video input tracking: the channel's view of its input (source, lock, mode and its frame size,
// colour space, DDC still frame), its polls and the per-frame ready tests of the three thread
// generations.
#include <algorithm>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/capture_dma.h"
#include "AVStreamDriver/CardAccess/capture_request.h"
#include "AVStreamDriver/CardAccess/frame_sizes.h"
#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "IOApi/Facade/CA7FpgaProxy.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Core/VideoModeInfo.h"
#include "Runtime/runtime.h"

namespace {

constexpr LONGLONG kSecond = 10000000;
constexpr uint32_t kHdmiSource = 32;
constexpr LONGLONG kAudioStartGrace = kSecond;  // for the card's first audio buffer after the thread began
constexpr uint32_t kUnlockedReads = 2;  // reads in a row that find the input not locked: it has no signal

const char* lock_word(uint32_t status) { return status == 1 ? "locked" : "unlock"; }

// 1080p50, 1080p59.94 and 1080p60: the modes whose period the frame flag doubles.
bool is_frame_flag_mode(uint32_t mode) { return mode >= 42 && mode <= 44; }

}  // namespace

// ---------------------------------------------------------------- frame sizes
bool table_frame_size(uint32_t mode, uint32_t* width, uint32_t* height) {
  struct Row {
    uint32_t first, last, w, h;
  };
  static const Row kRows[] = {
      {0, 0, 720, 480},     {3, 3, 720, 480},     {1, 2, 720, 576},     {10, 16, 1280, 720},  {17, 17, 160, 144},
      {18, 18, 176, 120},   {19, 19, 176, 144},   {20, 20, 320, 240},   {21, 21, 352, 240},   {22, 22, 352, 288},
      {23, 23, 384, 288},   {24, 24, 512, 384},   {25, 25, 720, 288},   {26, 26, 704, 576},   {27, 27, 704, 480},
      {28, 28, 768, 576},   {29, 29, 856, 480},   {30, 37, 1920, 1080}, {42, 44, 1920, 1080}, {45, 46, 2048, 1080},
      {88, 88, 1280, 1024}, {103, 103, 1280, 1024}, {89, 89, 1024, 768}, {101, 101, 1024, 768}, {90, 90, 640, 480},
      {91, 91, 960, 540},   {100, 100, 800, 600}, {102, 102, 1280, 768}, {104, 104, 1280, 960}, {105, 105, 1360, 768},
      {119, 119, 1360, 768}, {106, 106, 1366, 768}, {118, 118, 1366, 768}, {107, 107, 1600, 1200},
      {109, 109, 1280, 800}, {110, 110, 1440, 900}, {112, 112, 1680, 1050}, {113, 113, 1440, 1050},
      {114, 114, 1440, 1080}, {115, 115, 1920, 1200}, {116, 116, 1600, 900}, {117, 117, 1368, 768},
  };
  for (const Row& r : kRows)
    if (mode >= r.first && mode <= r.last && mode < kModeDetected) {
      *width = r.w;
      *height = r.h;
      return true;
    }
  return false;
}

bool is_interlaced_mode(uint32_t mode) { return mode == 0 || mode == 1 || mode == 31 || mode == 32 || mode == 33; }

bool same_mode_class(uint32_t a, uint32_t b) {
  auto in = [](uint32_t m, uint32_t lo, uint32_t hi) { return m >= lo && m <= hi; };
  return a == b || (in(a, 10, 16) && in(b, 10, 16)) || (in(a, 30, 44) && in(b, 30, 44)) ||
         (in(a, 45, 46) && in(b, 45, 46));
}

void CConfig::mode_frame_size(uint32_t mode, uint32_t* width, uint32_t* height) {
  if (table_frame_size(mode, width, height)) return;
  iosdk::VideoModeInfo info;
  *width = *height = 0;
  if (io_api && io_api->GetVideoModeInfo(mode, m_channel_index * 2 + 1, &info) == 0) {
    *width = info.width;
    *height = info.height;
  }
}

uint32_t CConfig::detected_frame_bytes() {
  const uint32_t bits = card_frame_bits ? card_frame_bits : 16;
  const uint64_t detected = (uint64_t)detected_width * detected_height * bits / 8;
  if (detected > 0 && detected <= (uint64_t)bits * 2304000 / 8) return (uint32_t)detected;
  // Runs at DISPATCH_LEVEL: the mode's size was taken when the mode was stored.
  const uint64_t bytes = (uint64_t)mode_width * mode_height * bits / 8;
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFF : (uint32_t)bytes;
}

// ---------------------------------------------------------------- mode update
void CConfig::update_video_mode(bool fpga_poll) {
  static const char kName[] = "CConfig::update_video_mode";
  uint32_t mode = 0;
  if (!io_api || io_api->Io_GetVideoMode(&mode, m_channel_index * 2 + 1) != 0 || mode == video_mode) {
    refresh_detect_mode();
    return;
  }
  DbgPrint("tolvane  %s  channel:%d  new video_mode %d ==> %d   %d\n", kName, (int)m_channel_index, (int)mode,
           (int)video_mode, (int)card_frame_interval);
  video_mode = mode;
  mode_change_count++;
  if (mode != kModeDetected) {
    card_frame_interval = CalcFramePeriod(mode, is_aio_type() ? 0 : 1);
    // The card takes the frames of those modes at the input's own rate whatever the flag.
    card_frame_period = is_frame_flag_mode(mode) ? CalcFramePeriod(mode, 0) : card_frame_interval;
    // A mode outside the driver's table takes the card's size for it.
    uint32_t w = 0, h = 0;
    mode_frame_size(mode, &w, &h);
    detected_width = mode_width = w;
    detected_height = mode_height = h;
  }
  detected_interlaced = is_interlaced_mode(mode) ? 1 : 0;
  if (fpga_poll) io_api->Io_AutoChangeSourceV2(m_channel_index);
  refresh_detect_mode();
}

void CConfig::refresh_detect_mode() {
  if (video_mode != kModeDetected || !io_api) return;
  iosdk::VideoModeInfo info;
  io_api->GetVideoModeInfo(kModeDetected, m_channel_index * 2 + 1, &info);
  mode_width = info.width;
  mode_height = info.height;
  uint32_t w = info.width > 2048 ? 2048 : info.width;
  uint32_t h = info.height > 1200 ? 1200 : info.height;
  if (w == 2048 && h > 1080) h = 1080;
  if (h == 1200 && w > 1920) w = 1920;
  detected_width = w;
  detected_height = h;
  card_frame_interval = card_frame_period = info.frame_period;
}

LONG CConfig::input_report() const {
  if (last_input_poll == 0) return kInputUnread;
  // An HDMI input whose status the card cannot report is captured as locked, but not known to be.
  if (video_source == kHdmiSource && hdmi_status) return kInputNotLocked;
  return lock_state == 1 && (int32_t)video_mode < (int32_t)kModeNone ? kInputLocked : kInputNotLocked;
}

// The channel's audio comes with its input (read by the video thread) once the card shows audio
// buffers; its first buffer may take a while after the audio thread began or the input was read
// locked. While no video pin runs nothing reads the input: its audio is there while the card
// showed a buffer within the grace. An input without audio leaves the pins their silence. An input
// read not locked once may be locking (its next read comes a second later, and the card brings its
// audio once it is read locked): its audio is late, not missing, until a second read finds it not
// locked still.
LONG CConfig::audio_input_report() const {
  const LONG seen = InterlockedCompareExchange(const_cast<volatile LONG*>(&audio_buffers_seen), 0, 0);
  if (!video_users && seen == 1)
    return now_100ns() - audio_seen_time < kAudioStartGrace ? kInputLocked : kInputNotLocked;
  const LONG input = video_users && seen >= 0 ? input_report() : kInputNotLocked;
  if (input == kInputNotLocked && video_users && seen >= 0 && lock_state != 1 && lock_reads < kUnlockedReads)
    return kInputUnread;
  if (input == kInputNotLocked || seen == 1) return input;
  // The card brings an input's audio a while after the input locks: the grace counts from the
  // thread's start or from the read that found the input locked, whichever came later.
  const LONGLONG since = std::max<LONGLONG>(audio_thread_start_time, lock_state == 1 ? lock_change_time : 0);
  return now_100ns() - since < kAudioStartGrace ? kInputUnread : kInputNotLocked;
}

// ---------------------------------------------------------------- older generations
bool CConfig::is_hw_video_capture_ready(SideDeviceExtension* ext) {
  // A gone card has no input to look at.
  if (is_card_gone()) return false;
  poll_video_input();
  if (lock_state != 1 || (int32_t)video_mode >= (int32_t)kModeNone) return false;
  if (test_register_bit(ext, kRegVideoStatus, 30) != 0) return false;
  set_register_bit(ext, capture_control_register(true), 1);
  for (int i = 0; i < 1000; i++)
    if (test_register_bit(ext, kRegVideoStatus, 29) == 1) return true;
  DbgPrint("tolvane  is_hw_video_capture_ready : wait until Register 0x5008 bit[29] is 1 timeout!\n");
  return false;
}

void CConfig::poll_video_input() {
  static const char kName[] = "CConfig::is_hw_video_capture_ready";
  const LONGLONG now = now_100ns();
  if (io_api && !is_card_gone() && now - last_input_poll > kSecond) {
    // A card that did not answer for a moment tells nothing of its input: the reading waits for
    // the next look.
    const LONG mark = answer_mark(pDevExt);
    if (!card_answered_since(pDevExt, mark)) return;
    uint32_t source = video_source;
    if (io_api->Io_GetVideoSource(1, &source) == 0 && source != video_source) {
      DbgPrint("tolvane  %s  new video source %d\n", kName, (int)source);
      video_source = source;
    }
    uint32_t status = 0xFFFFFFFF;
    // A card that cannot report its HDMI input's status is taken as locked: without the status
    // such an input would never be captured.
    if (video_source == kHdmiSource && hdmi_status)
      status = 1;
    else
      io_api->Io_GetChannelInputStatus(video_source, 1, &status);
    if (!card_answered_since(pDevExt, mark)) return;
    last_input_poll = now;
    lock_reads = status == lock_state ? lock_reads + 1 : 1;
    if (status != lock_state) {
      if (lock_state != 0xFFFFFFFF) lock_change_count++;
      DbgPrint("tolvane  %s :  %d  --> %s   + %d\n", kName, (int)video_source, lock_word(status),
               (int)lock_change_count);
      lock_state = status;
      lock_change_time = now;
    }
  }
}

void CConfig::timer_check_video_capture(LONGLONG* last, int force) {
  const LONGLONG now = now_100ns();
  if (now - *last < (force ? kSecond : 2 * kSecond)) return;
  *last = now;
  if (!io_api || is_card_gone()) return;
  if ((force && lock_state != 1) || lock_change_count != 0) {
    io_api->Io_AutoChangeSourceV2(m_channel_index);
    lock_change_count = 0;
  }
  update_video_mode(false);
  update_video_gamut();
}

// ---------------------------------------------------------------- newest generation
void CConfig::poll_input_730() {
  static const char kName[] = "CConfig::is_hw_video_capture_ready_730";
  static const char kFpgaName[] = "CConfig::is_fpga_video_capture_ready";
  if (!io_api || is_card_gone()) return;
  const uint32_t ch = m_channel_index, sdk = ch * 2 + 1;
  const LONGLONG now = now_100ns();
  if (now - last_fpga_poll > kSecond) {
    last_fpga_poll = now;
    uint32_t source = 0, status = 0xFFFFFFFF, ready = 0;
    io_api->Io_GetVideoSource(sdk, &source);
    io_api->Io_GetChannelInputStatus(source, sdk, &status);
    // The facade hands the board support's own result through (1 for success on the A7 cards): the
    // flag, written only on success, is the answer.
    io_api->Io_IsVideoCaptureReady(sdk, &ready);
    HVFLock = ready;
    if (status != 1) {
      if (status != lock_state) {
        lock_reads = 0;  // the input's own read below counts
        DbgPrint("tolvane  %s :  %d  --> %s   + %d  channel_index:%d\n", kFpgaName, (int)source, lock_word(status),
                 (int)lock_state, (int)ch);
        lock_state = status;
      }
      io_api->Io_AutoChangeSourceV2(ch);
    } else {
      update_video_mode(true);
    }
  }
  if (now - last_input_poll >= kSecond + 1) {
    last_input_poll = now;
    uint32_t source = video_source;
    bool changed = false;
    if (io_api->Io_GetVideoSource(sdk, &source) == 0 && source != video_source) {
      uint8_t automatic = 0;
      if (io_api->Io_GetChannelAutoChangeSource(ch, &automatic) == 0 && automatic) {
        const uint32_t audio = (source <= 2 || source == 33) ? 0 : source == 17 ? 18 : source == 32 ? 32 : 1;
        io_api->Io_SetAudioSource(ch * 2, audio);
      }
      DbgPrint("tolvane  %s channel_index:%d new video source %d\n", kName, (int)ch, (int)source);
      video_source = source;
      changed = true;
    }
    uint32_t status = 0xFFFFFFFF;
    io_api->Io_GetChannelInputStatus(video_source, sdk, &status);
    lock_reads = status == lock_state ? lock_reads + 1 : 1;
    if (status != lock_state) {
      if (lock_state != 0xFFFFFFFF) lock_change_count++;
      DbgPrint("tolvane  %s :  %d  --> %s   + %d  channel_index:%d\n", kName, (int)video_source, lock_word(status),
               (int)lock_change_count, (int)ch);
      lock_state = status;
      lock_change_time = now;
      changed = true;
    }
    if (lock_state != 0 && changed) {
      card_frame_bits = 0;
      if (video_source != kHdmiSource)
        set_hw_color_space(16);
      else
        select_color_space();
    }
    update_video_gamut();
  }
  if (reselect_pending) {
    reselect_pending = false;
    uint32_t source = video_source;
    io_api->Io_GetVideoSource(sdk, &source);
    SetVideoSource(sdk, source, 1);
    if (fpga_proxy) fpga_proxy->SetVideoControlBit(ch);
    source_reselections++;
  }
}

bool CConfig::is_fpga_video_capture_ready(iosdk::CA7FpgaProxy* /*proxy*/, uint32_t /*channel*/) {
  return lock_state == 1 && HVFLock != 0;
}

bool CConfig::is_hw_video_capture_ready_730(iosdk::CA7FpgaProxy* proxy, uint32_t channel) {
  get_ddc_state(video_source, lock_state, channel);
  if (lock_state != 1 || (int32_t)video_mode >= (int32_t)kModeNone || !proxy) return false;
  if (!proxy->IsVideoCaptureBufferEmpty(channel)) {
    ring_empty_since = 0;
    if (fpga_version >= kFpgaNoFlagWait) return true;
    // The flag answers a request for the buffer: request it, poll, withdraw the request.
    proxy->LockVideoCaptureBuffer(channel);
    bool flag = false;
    for (int i = 0; i < kHandshakeReads && !flag; i++) flag = proxy->GetVideoCaptureBufferFlag(channel) != 0;
    proxy->ReleaseVideoCaptureBuffer(channel);
    return flag;
  }
  const LONGLONG now = now_100ns();
  if (!ring_empty_since) {
    ring_empty_since = now;
  } else if (now - ring_empty_since >= 2 * kSecond + 1) {
    // A locked input whose frames stopped: its source is selected again (below DISPATCH_LEVEL).
    reselect_pending = true;
    ring_empty_since = now;
  }
  return false;
}

// ---------------------------------------------------------------- DDC still frame
void CConfig::get_ddc_state(uint32_t source, uint32_t lock, uint32_t channel) {
  static const char kName[] = "CConfig::get_ddc_state";
  const uint32_t type = io_api ? io_api->m_uiCardType : card_type;
  if (type != 0x7060 || ddc_still == 0 || source != kHdmiSource || lock != 1) {
    ddc_state = 0;
    InterlockedExchange(&ddc_show, 1);
    return;
  }
  const LONGLONG now = now_100ns();
  if (ddc_state == 0) {
    ddc_state = 1;
    ddc_time = now;
    InterlockedExchange(&ddc_show, 0);
    DbgPrint("tolvane  DDC !!!!!!  %s :  %d  --> DDC_LOCK %d, channel  %d, show %d, delaytime %d\n", kName, 6117,
             (int)ddc_state, (int)channel, (int)ddc_show, (int)ddc_still);
  } else if (ddc_state == 1 && now - ddc_time > (LONGLONG)ddc_still * kSecond) {
    ddc_state = 2;
    InterlockedExchange(&ddc_show, 1);
    DbgPrint("tolvane  DDC !!!!!!  %s :  %d  --> DDC_NORMAL %d, channel  %d, show %d, delaytime %d\n", kName, 6125,
             (int)ddc_state, (int)channel, (int)ddc_show, (int)ddc_still);
  }
}

// ---------------------------------------------------------------- colour space
void CConfig::set_hw_color_space(uint32_t bits) {
  static const char kName[] = "CConfig::set_hw_color_space";
  if (card_frame_bits == bits || !io_api) return;
  DbgPrint("tolvane  %s   %d\n", kName, (int)bits);
  const uint32_t sdk = m_channel_index * 2 + 1;
  const uint32_t format = (bits == 24 || bits == 32) ? 7 : bits == 12 ? 8 : 0;
  io_api->Io_SetPixelFormat(sdk, format);
  uint32_t got = 0;
  io_api->Io_GetPixelFormat(sdk, &got);
  card_frame_bits = got == 2 ? 32 : got == 7 ? 24 : got == 8 ? 12 : 16;
  DbgPrint("tolvane  3333333333333 %s  %d  %d,get: %d,%d\n", kName, 11679, (int)format, (int)got, (int)card_frame_bits);
  if (fpga_version >= kFpgaNewestGeneration && fpga_proxy) fpga_proxy->GetChannelMemoryLayout(&card_memory, m_channel_index);
}

bool CConfig::is_pixel_format_supported(uint32_t bits) {
  const uint32_t format = (bits == 24 || bits == 32) ? 7 : bits == 12 ? 8 : 0;
  for (uint32_t i = 0; i < pixel_format_count && i < 8; i++)
    if (pixel_formats[i] == format) return true;
  return false;
}

void CConfig::select_color_space() {
  uint32_t bits = 16;
  if (is_pixel_format_supported(24) && requested_compression == 0 && (requested_bits == 24 || requested_bits == 32))
    bits = 24;
  else if (is_pixel_format_supported(12) && requested_compression == kFourccNv12)
    bits = 12;
  set_hw_color_space(bits);
}

// ---------------------------------------------------------------- frame periods
uint32_t CConfig::CalcFramePeriod(uint32_t mode, uint32_t frame) {
  switch (mode) {
    case 0: case 13: case 33: case 35:
      return 333667;
    case 1: case 11: case 30: case 31:
      return 400000;
    case 2: case 14: case 88:
      return 200000;
    case 3: case 15: case 90: case 91: case 100: case 101: case 102: case 103: case 104: case 105: case 106:
    case 107: case 109: case 110: case 112: case 113: case 114: case 115: case 116:
      return 166667;
    case 10: case 36: case 45:
      return 416667;
    case 12: case 32: case 34:
      return 333333;
    case 16:
      return 166834;
    case 37: case 46:
      return 417083;
    case 42:
      return frame ? 400000 : 200000;
    case 43:
      return frame ? 333667 : 166834;
    case 44:
      return frame ? 333333 : 166667;
    case 89: case 117: case 118: case 119:
      return 133334;
    default: {
      iosdk::VideoModeInfo info;
      if (io_api) io_api->GetVideoModeInfo(mode, m_channel_index * 2 + 1, &info);
      return info.frame_period;
    }
  }
}
