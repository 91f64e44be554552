// Playback DMA to the card: audio blocks and video frames from the playback writers into the card's
// playback rings, for the first generation (one raw playback transfer and its completion) and the
// A7 generation (DMA block 0x1800 with the ring advances owed until the engine is idle); the
// packing of PCM into the card's audio layout and the playback channel.
#include <cstdlib>
#include <cstring>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/dma_slots.h"
#include "AVStreamDriver/CardAccess/frame_sizes.h"
#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "AVStreamDriver/CardAccess/side_transfers.h"
#include "AVStreamDriver/CardAccess/video_process.h"
#include "IOApi/Facade/CA7FpgaProxy.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Ks/ksmedia.h"
#include "Runtime/lock_guards.h"
#include "Runtime/runtime.h"

namespace {

constexpr ULONG kRegFirstGenPlaybackStart = 0x1010;
constexpr ULONG kRegPlaybackDescriptor = 0x1018;
constexpr ULONG kRegA7PlaybackDma = 0x1800;  // card address, host address, length, control
constexpr ULONG kRegA7PlaybackBusy = 0x1B80;
constexpr ULONG kA7PlaybackEngineBusy = 0xFF;  // the busy byte of the engine at 0x1800
constexpr ULONG kA7DmaStart = 0x80000000;
constexpr ULONG kFirstGenStart = 0x80000001;
constexpr ULONG kRegAudioStatus = 0x2008, kRegAudioTimeLow = 0x200C, kRegAudioTimeHigh = 0x2010;
constexpr ULONG kRegVideoStatus = 0x3008, kRegVideoTimeLow = 0x300C, kRegVideoTimeHigh = 0x3010;
constexpr ULONG kRingFull = 0x80000000;
constexpr uint32_t kFpgaPulseMoves = 0x60200;  // from this version the pulses live in 0x2018 / 0x3058
constexpr uint32_t kFirstGenAudioBase = 0x4F56000;
constexpr uint32_t kFirstGenVideoBase = 41472000;
constexpr uint32_t kFirstGenVideoStride = 5184000;
constexpr uint32_t kPcmBlock = 7680;
constexpr uint32_t kCardAudioBlock = 30720;
constexpr uint32_t kSdPitch = 1600;
// Bounds of the waits the card may never end. A first-generation transfer not completed within
// kCompletionWait was lost by the card (long enough for a 1080-line frame over a slow bus, 4 MB at
// 20 MB/s): the frame or block is refused and handed again.
constexpr LONGLONG kCompletionWait = 2500000;  // 250 ms
// An A7 block still under way this long after its start was lost by the card: it is started again.
constexpr LONGLONG kLostA7Block = 1000000;  // 100 ms
constexpr uint32_t kIdleWaitMs = 1000;
constexpr uint32_t kIdleFineTries = 100;        // 1-us looks before 1-ms ones

const char kLengthTooSmall[] = "tolvane  %s    length too small %d  %d \n\n";

uint8_t* playback_data(SideDeviceExtension* ext) { return static_cast<uint8_t*>(ext->playback_buffer) + kDmaDataOffset; }
ULONG playback_bus(SideDeviceExtension* ext) { return static_cast<ULONG>(ext->playback_logical.QuadPart); }

// Whether the A7 playback engines are idle. A block whose engine is still busy kLostA7Block after
// `*started` was lost by the card: the engine is stopped and the block started again (its data is
// still in the playback buffer, which nothing fills while the engines are busy). A read of all ones
// tells nothing.
bool a7_idle(SideDeviceExtension* ext, LONGLONG* started) {
  const ULONG busy = read_register(ext, kRegA7PlaybackBusy);
  if (busy == 0) return true;
  if (busy != 0xFFFFFFFF && (busy & kA7PlaybackEngineBusy) && now_100ns() - *started >= kLostA7Block) {
    DbgPrint("tolvane  %s  playback block started again after %d ms\n", "a7_idle",
             (int)((now_100ns() - *started) / 10000));
    write_reg(ext, kRegA7PlaybackDma + 12, 0);
    write_reg(ext, kRegA7PlaybackDma + 12, kA7DmaStart);
    *started = now_100ns();
  }
  return false;
}

// Waits until the A7 playback engine is idle: first in 1-us steps, then in 1-ms steps, at most 1 s.
bool wait_a7_idle(SideDeviceExtension* ext, LONGLONG* started) {
  for (uint32_t i = 0; i < kIdleFineTries; i++) {
    if (a7_idle(ext, started)) return true;
    delay_us(1);
  }
  for (uint32_t ms = 0; ms < kIdleWaitMs; ms++) {
    if (a7_idle(ext, started)) return true;
    delay_us(1000);
  }
  return a7_idle(ext, started);
}

void program_a7_block(SideDeviceExtension* ext, uint32_t card, uint32_t length, LONGLONG* started) {
  write_reg(ext, kRegA7PlaybackDma, card);
  write_reg(ext, kRegA7PlaybackDma + 4, playback_bus(ext) + kDmaDataOffset);
  write_reg(ext, kRegA7PlaybackDma + 8, length);
  write_reg(ext, kRegA7PlaybackDma + 12, kA7DmaStart);
  *started = now_100ns();
}

// Read, clear, write; read, set, write; read, clear, write of bit 1.
void pulse_bit1(SideDeviceExtension* ext, ULONG reg) {
  write_reg(ext, reg, read_register(ext, reg) & ~2u);
  write_reg(ext, reg, read_register(ext, reg) | 2u);
  write_reg(ext, reg, read_register(ext, reg) & ~2u);
}

// Points the extension's playback wait event at `done` (or clears it).
void set_wait_event(SideDeviceExtension* ext, PKEVENT done) {
  CSpinLockGuard events(&ext->event_lock);
  ext->playback_wait_event = done;
}

// Waits, without the API mutex, for the poll DPC's completion of the raw playback transfer the
// caller started, at most kCompletionWait; false on expiry (the transfer is abandoned) and, at once,
// on a gone card.
bool wait_first_gen_playback(SideDeviceExtension* ext, KEVENT* done) {
  LARGE_INTEGER timeout;
  timeout.QuadPart = -kCompletionWait;
  const bool waited =
      !card_gone(ext) && KeWaitForSingleObject(done, Executive, KernelMode, FALSE, &timeout) == STATUS_SUCCESS;
  set_wait_event(ext, nullptr);
  return waited && !card_gone(ext);
}

// Starts the raw playback transfer of the extension's transfer fields; `done` is set on completion.
void start_first_gen_playback(SideDeviceExtension* ext, KEVENT* done) {
  KeInitializeEvent(done, NotificationEvent, FALSE);
  set_wait_event(ext, done);
  dma_raw_playback(ext);
  write_reg(ext, kRegFirstGenPlaybackStart, kFirstGenStart);
}

}  // namespace

bool pack_card_audio(uint8_t* out, const uint8_t* in, uint32_t length) {
  if (!out || !in || length % 4) return false;
  for (uint32_t i = 0; i < length; i += 4) {
    out[4 * i] = in[i + 1];
    out[4 * i + 1] = in[i];
    out[4 * i + 4] = in[i + 3];
    out[4 * i + 5] = in[i + 2];
  }
  return true;
}

uint32_t CConfig::playback_hw_channel() {
  const uint32_t index = get_playback_channel();
  if (io_api) {
    iosdk::ChannelInfo info;
    if (io_api->GetChannelTable().GetAny(index, &info)) return info.hardwareChannel;
  }
  return index;
}

uint32_t CConfig::playback_frame_bytes(uint32_t* width, uint32_t* height) {
  mode_frame_size(playback_video_mode, width, height);
  return *width * *height * 2;
}

// Copies or scales the frame into the playback buffer; the bytes of the card frame, 0 when the
// frame was refused (nothing written). `pitch` 0: packed lines.
static uint32_t place_frame(CConfig& c, uint8_t* dst, const uint8_t* src, uint32_t length,
                            const KS_VIDEOINFOHEADER* header, uint32_t width, uint32_t height, uint32_t pitch,
                            uint32_t bytes) {
  static const char kName[] = "CConfig::dma_video_to_card";
  if (length == 0) {
    DbgPrint(kLengthTooSmall, kName, 0, bytes);
    return bytes;
  }
  const bool interlaced = is_interlaced_mode(c.playback_video_mode);
  if (header) {
    const uint32_t w = static_cast<uint32_t>(std::abs(header->bmiHeader.biWidth));
    const uint32_t h = static_cast<uint32_t>(std::abs(header->bmiHeader.biHeight));
    if (w != width || h != height) {
      // A picture larger than the bytes it came with is refused.
      if (uint64_t(w) * h * 2 > length || w == 0 || h == 0) {
        c.playback_copy_refusals++;
        return 0;
      }
      return resize_yuy2_full(interlaced, src, w, h, dst, width, height, pitch) ? bytes : 0;
    }
  }
  if (pitch && pitch != width * 2) {
    // Last line first: in place (the black frame at open) no line overwrites one still to move.
    const uint32_t line = width * 2;
    const uint32_t whole = line ? length / line : 0;
    uint32_t lines = whole < height ? whole : height;
    while (lines--) std::memmove(dst + lines * pitch, src + lines * line, line);
    return bytes;
  }
  // At most the mode's size; the source may be the buffer itself (the black frame at open).
  std::memmove(dst, src, length < bytes ? length : bytes);
  return bytes;
}

void CConfig::make_pending_advances(iosdk::CA7FpgaProxy* proxy, uint32_t channel) {
  if (video_advance_pending) proxy->AdvanceVideoPlaybackBuffer(channel);
  if (audio_advance_pending) proxy->AdvanceAudioPlaybackBuffer(channel);
  video_advance_pending = audio_advance_pending = false;
}

void CConfig::finish_playback_transfers(bool wait) {
  if (!is_aio_type() || !pDevExt || !m_api_mutex || !io_api) return;
  KMutexGuard guard(m_api_mutex);
  if (!video_advance_pending && !audio_advance_pending) return;
  iosdk::CA7FpgaProxy* proxy = io_api->GetFpgaProxy();
  const bool idle = wait ? wait_a7_idle(pDevExt, &playback_block_started) : a7_idle(pDevExt, &playback_block_started);
  if (proxy && idle) make_pending_advances(proxy, playback_hw_channel());
}

uint32_t CConfig::dma_audio_to_card(const uint8_t* buffer, uint32_t length, LONGLONG time) {
  static const char kName[] = "CConfig::dma_audio_to_card";
  SideDeviceExtension* ext = pDevExt;
  if (is_aio_type()) {
    if (!buffer) return 1;
    if (!ext || !ext->playback_buffer || !m_api_mutex || !io_api) return 0;
    bool sent = false, full = false;
    {
      KMutexGuard guard(m_api_mutex);
      iosdk::CA7FpgaProxy* proxy = io_api->GetFpgaProxy();
      if (!proxy) return 0;
      const uint32_t ch = playback_hw_channel();
      const bool idle = a7_idle(ext, &playback_block_started);
      if (idle) make_pending_advances(proxy, ch);
      full = proxy->IsAudioPlaybackBufferFull(ch);
      if (idle && !full) {
        uint32_t index = 0;
        proxy->GetAudioPlaybackBufferWriteNo(&index, ch);
        proxy->SetAudioPlaybackFrameTimeStamp(static_cast<uint64_t>(time), ch);
        if (length < kPcmBlock)
          DbgPrint(kLengthTooSmall, kName, length, kPcmBlock);
        else
          pack_card_audio(playback_data(ext), buffer, kPcmBlock);
        using W = ChannelCardMemoryLayout::Word;
        ChannelCardMemoryLayout layout = card_memory;
        if (fpga_proxy) fpga_proxy->GetChannelMemoryLayout(&layout, ch);
        program_a7_block(ext, layout.words[W::kAudioPlaybackBase] + index * layout.words[W::kAudioPlaybackStride],
                         kCardAudioBlock, &playback_block_started);
        audio_advance_pending = true;
        sent = true;
      }
    }
    if (sent) return 1;
    // A busy engine (a frame still on its way) refuses without counting: the writer retries until
    // it is idle. A full ring counts; from the tenth refusal on the block is given up.
    if (!full) return 0;
    return ++audio_refusals >= 10 ? kAudioGivenUp : 0;
  }

  if (!ext || !ext->playback_buffer || !m_api_mutex) return 0;
  KEVENT done;
  {
    KMutexGuard guard(m_api_mutex);
    if (read_register(ext, kRegAudioStatus) & kRingFull) return 0;
    if (!buffer) return 1;
    const uint32_t index = read_register(ext, kRegAudioStatus) & 7;
    const ULONGLONG t = static_cast<ULONGLONG>(time) / 100;
    write_reg(ext, kRegAudioTimeLow, static_cast<ULONG>(t));
    write_reg(ext, kRegAudioTimeHigh, static_cast<ULONG>(t >> 32));
    SideTransfer& tr = ext->playback_transfer;
    tr.register_offset = kRegPlaybackDescriptor;
    tr.card_address = kFirstGenAudioBase + index * kCardAudioBlock;
    tr.length = kCardAudioBlock;
    if (length < kPcmBlock)
      DbgPrint(kLengthTooSmall, kName, length, kPcmBlock);
    else
      pack_card_audio(playback_data(ext), buffer, kPcmBlock);
    start_first_gen_playback(ext, &done);
  }
  if (!wait_first_gen_playback(ext, &done)) return 0;
  KMutexGuard guard(m_api_mutex);
  pulse_bit1(ext, fpga_version < kFpgaPulseMoves ? 0x2004 : 0x2018);
  return 1;
}

uint32_t CConfig::dma_video_to_card(const uint8_t* buffer, uint32_t length, LONGLONG time,
                                    const KS_VIDEOINFOHEADER* header) {
  SideDeviceExtension* ext = pDevExt;
  uint32_t width = 0, height = 0;
  if (is_aio_type()) {
    if (!buffer) return 1;
    if (!ext || !ext->playback_buffer || !m_api_mutex || !io_api) return 0;
    KMutexGuard guard(m_api_mutex);
    iosdk::CA7FpgaProxy* proxy = io_api->GetFpgaProxy();
    if (!proxy) return 0;
    const uint32_t ch = playback_hw_channel();
    // The frame still owed its advance counts: a ring it fills takes no further frame, whose
    // buffer would be one not shown yet.
    if (!wait_a7_idle(ext, &playback_block_started)) return 0;
    make_pending_advances(proxy, ch);
    if (proxy->IsVideoPlaybackBufferFull(ch)) return 0;
    if (proxy->IsVideoPlaybackBufferEmpty(ch)) video_underruns++;
    uint32_t index = 0;
    proxy->GetVideoPlaybackBufferWriteNo(&index, ch);
    const uint32_t bytes = playback_frame_bytes(&width, &height);
    if (bytes == 0 || bytes > kDmaMaxTransfer) return 0;
    if (!place_frame(*this, playback_data(ext), buffer, length, header, width, height, 0, bytes)) return 0;
    proxy->SetVideoPlaybackFrameTimeStamp(static_cast<uint64_t>(time), ch);
    using W = ChannelCardMemoryLayout::Word;
    ChannelCardMemoryLayout layout = card_memory;
    if (fpga_proxy) fpga_proxy->GetChannelMemoryLayout(&layout, ch);
    program_a7_block(ext, layout.words[W::kVideoPlaybackBase] + index * layout.words[W::kVideoPlaybackStride], bytes,
                     &playback_block_started);
    video_advance_pending = true;
    return 1;
  }

  if (!ext || !ext->playback_buffer || !m_api_mutex) return 0;
  KEVENT done;
  {
    KMutexGuard guard(m_api_mutex);
    if (read_register(ext, kRegVideoStatus) & kRingFull) return 0;
    if (!buffer) return 1;
    const uint32_t index = read_register(ext, kRegVideoStatus) & 7;
    const ULONGLONG t = static_cast<ULONGLONG>(time) / 100;
    write_reg(ext, kRegVideoTimeLow, static_cast<ULONG>(t));
    write_reg(ext, kRegVideoTimeHigh, static_cast<ULONG>(t >> 32));
    const uint32_t mode = playback_video_mode;
    uint32_t bytes = playback_frame_bytes(&width, &height);
    uint32_t pitch = 0;
    if (mode == 0 || mode == 1) {
      bytes = mode == 0 ? 768000 : 921600;
      pitch = kSdPitch;
    }
    if (bytes == 0 || bytes > kDmaMaxTransfer) return 0;
    SideTransfer& tr = ext->playback_transfer;
    tr.register_offset = kRegPlaybackDescriptor;
    tr.card_address = kFirstGenVideoBase + index * kFirstGenVideoStride;
    tr.length = bytes;
    if (!place_frame(*this, playback_data(ext), buffer, length, header, width, height, pitch, bytes)) return 0;
    start_first_gen_playback(ext, &done);
  }
  if (!wait_first_gen_playback(ext, &done)) return 0;
  KMutexGuard guard(m_api_mutex);
  pulse_bit1(ext, fpga_version < kFpgaPulseMoves ? 0x3004 : 0x3058);
  return 1;
}
