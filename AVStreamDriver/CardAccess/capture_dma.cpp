// Capture DMA programming: the register bits of the capture threads, the descriptor and registers of
// a transfer into a claimed slot record, and the older generations' handshake registers.
#include "AVStreamDriver/CardAccess/capture_dma.h"

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "AVStreamDriver/CardAccess/side_transfers.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Runtime/byte_order.h"
#include "Runtime/lock_guards.h"

namespace {

// A register read that returns all ones twice in a row failed.
bool read_checked(SideDeviceExtension* ext, ULONG reg, ULONG* value) {
  // A PCI device that does not answer reads as all ones, hence the second try. A register that
  // really holds 0xFFFFFFFF is also reported as failed.
  ULONG v = read_register(ext, reg);
  if (v == 0xFFFFFFFF) v = read_register(ext, reg);
  *value = v;
  return v != 0xFFFFFFFF;
}

}  // namespace

// ---------------------------------------------------------------- register bits
int set_register_bit(SideDeviceExtension* ext, ULONG reg, uint32_t bit) {
  ULONG v = 0;
  if (!read_checked(ext, reg, &v)) {
    DbgPrint("tolvane  %s fail  ulRegOffset %d  bit_offset %d \n\n", "set_register_bit", (int)reg, (int)bit);
    return 0;
  }
  // Reached only after a good read, so the all ones of a failed read are never written back. The
  // read and write are separate accesses without a lock, so callers must not overlap on one
  // register.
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

// The result has three values, so callers must compare it: a plain truth test would take the -1 of
// a failed read for a set bit.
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
  // The card is given 32-bit addresses, so the common buffer must lie below 4 GB on the bus.
  const uint32_t bus = (uint32_t)ext->capture_logical.u.LowPart;
  const uint32_t host = bus + kDmaDataOffset + r->offset;
  // The poll DPC reads and clears this word too.
  __atomic_store_n(reinterpret_cast<volatile uint32_t*>(buffer + kDmaStatusOffset), 0u, __ATOMIC_RELEASE);
  uint8_t* d = buffer + kDmaDescriptorOffset;
  // The descriptor counts 32-bit words in 22 bits, while the length registers below take bytes.
  // 4147200 bytes become 1036800 words, stored as 00 0F D2 00.
  store_be32(d, (length / 4) & 0x3FFFFF);
  store_be32(d + 4, card_address);
  store_be32(d + 8, 0);
  store_be32(d + 12, host);
  write_reg(ext, kRegCaptureDmaBuffer, bus);
  if (c.is_aio_type()) {
    // AIO channels have register blocks 256 bytes apart: channel 3 starts at 0x1700.
    const ULONG base = kRegAioDmaBase + 256 * r->dma_channel;
    write_reg(ext, base, card_address);
    write_reg(ext, base + 4, host);
    write_reg(ext, base + 8, length);
  } else {
    write_reg(ext, kRegFirstGenCardAddress, card_address);
    write_reg(ext, kRegFirstGenCardAddress + 4, host);
    write_reg(ext, kRegFirstGenCardAddress + 8, length);
  }
  // The flags are set before the timer is armed, so the poll finds them in place. The transfer
  // itself waits for start_capture_dma.
  InterlockedExchange(&ext->capture_transfer.busy, 1);
  InterlockedExchange(&ext->capture_transfer.done, 0);
  arm_poll_timer(ext);
}

// Claims the next free record of the video or audio ring for `length` bytes from `card_address`,
// stamped `time`, and programs its transfer: the record's index, or kNoSlot when none is free.
uint32_t claim_capture_slot(CConfig& c, SideDeviceExtension* ext, bool video, LONGLONG time, uint32_t length,
                            uint32_t card_address) {
  const uint32_t index =
      video ? get_dma_frame_write_index(&ext->current_video, get_dma_slot_count_video(), &c.video_readers)
            : get_dma_frame_write_index(&ext->current_audio, get_dma_slot_count_audio(), &c.audio_readers);
  // With no free record, the card's registers and the descriptor are left untouched.
  if (index == kNoSlot) return kNoSlot;
  DmaSlotRecord* r = video ? &ext->video_slots[index] : &ext->audio_slots[index];
  r->time_code = time;
  r->length = length;
  // The channel must be in the record before program_capture, which picks the register block by
  // it.
  r->dma_channel = video ? c.video_dma_channel : c.audio_dma_channel;
  r->channel_index = c.m_channel_index;
  program_capture(c, ext, r, card_address, length);
  return index;
}

}  // namespace

// `busy` holds one byte per channel: 0x0000FF01 has channels 0 and 1 busy, so a search from 0 to 3
// gives 2. `last` must not exceed 3, or the shift would leave the 32-bit word.
uint32_t free_dma_channel(uint32_t busy, uint32_t first, uint32_t last) {
  for (uint32_t c = first; c <= last; c++)
    if (((busy >> (8 * c)) & 0xFF) == 0) return c;
  return kNoSlot;
}

// Call it after the record's transfer is programmed. AIO cards start through the channel's own
// register at offset 12; others, or a missing owner, use the one shared control register.
void start_capture_dma(SideDeviceExtension* ext, DmaSlotRecord* r) {
  CTolvaneAPI* owner = ext->owner;
  if (owner && owner->is_aio_type())
    write_reg(ext, kRegAioDmaBase + 256 * r->dma_channel + 12, 0x80000000u);
  else
    write_reg(ext, kRegCaptureDmaControl, 0x80000001u);
}

void stop_capture_dma(SideDeviceExtension* ext, uint32_t channel) {
  write_reg(ext, kRegAioDmaBase + 256 * channel + 12, 0);
}

bool CConfig::is_aio_type() const {
  // The type held by io_api wins over the stored card_type. 0x7000 and 0x7FFF both count as AIO,
  // 0x8000 does not.
  const uint32_t type = io_api ? io_api->m_uiCardType : card_type;
  return type >= 0x7000 && type <= 0x7FFF;
}

uint32_t CConfig::video_transfer_length() {
  uint32_t bytes = detected_frame_bytes();
  const uint32_t bits = card_frame_bits ? card_frame_bits : 16;
  // These SD frames arrive with 800 pixels per line, which get_capture_video later packs to 720.
  // At 16 bits and 576 lines that is 921600 bytes.
  if (sd_pitch && video_mode <= 3) bytes = 800 * ((video_mode == 1 || video_mode == 2) ? 576 : 480) * bits / 8;
  // Rounds up to a multiple of 1024, so 1000000 becomes 1000448. The sum is made in 64 bits so
  // that it cannot wrap.
  return (uint32_t)(((uint64_t)bytes + 1023) & ~1023ull);
}

uint32_t CConfig::prepare_dma_video_capture(SideDeviceExtension* ext, LONGLONG time, uint32_t read_no) {
  const uint32_t length = video_transfer_bytes;
  // A frame larger than a slot is not transferred at all.
  if (length == 0 || length > kVideoSlotBytes) {
    // Every oversized frame is counted but only the first is logged.
    if (oversize_frames++ == 0)
      DbgPrint("tolvane  %s  frame of %u bytes exceeds the slot\n", "CConfig::prepare_dma_video_capture", length);
    return kNoSlot;
  }
  using W = ChannelCardMemoryLayout;
  // Frame buffers lie one stride apart in card memory, so read_no 2 is the base plus two strides.
  // Audio blocks use the fixed slot size as their stride.
  const uint32_t card_address = card_memory.words[W::kVideoCaptureStride] * read_no + card_memory.words[W::kVideoCaptureBase];
  return claim_capture_slot(*this, ext, true, time, length, card_address);
}

uint32_t CConfig::prepare_dma_audio_capture(SideDeviceExtension* ext, LONGLONG time, uint32_t read_no) {
  using W = ChannelCardMemoryLayout;
  const uint32_t card_address = read_no * kAudioSlotBytes + card_memory.words[W::kAudioCaptureBase];
  return claim_capture_slot(*this, ext, false, time, kAudioSlotBytes, card_address);
}

// Looks at the current record only and does not search the ring. A record whose readers are done
// is released first, so it can be reported as free; nothing is claimed.
uint32_t CConfig::first_gen_free_slot(bool video) {
  CSpinLockGuard g(video ? m_video_dma_lock : m_audio_dma_lock);
  DmaSlotRecord* r = video ? pDevExt->current_video : pDevExt->current_audio;
  release_when_read(r);
  return r->status == kSlotFree ? r->index : kNoSlot;
}

// ---------------------------------------------------------------- older generations' registers
ULONG CConfig::capture_control_register(bool video) const {
  // Firmware below 0x60200 has its control bits at another address, so bit changes must get their
  // register from here.
  if (fpga_version < kFpgaOldControlBelow) return video ? kRegVideoControlOld : kRegAudioControlOld;
  return video ? kRegVideoControl : kRegAudioControl;
}

// Drives bit 2 low, high and low again. The first clear makes sure of a rising edge even if the
// bit was left set.
void CConfig::pulse_advance(bool video) {
  const ULONG reg = capture_control_register(video);
  clear_register_bit(pDevExt, reg, 2);
  set_register_bit(pDevExt, reg, 2);
  clear_register_bit(pDevExt, reg, 2);
}

bool CConfig::read_older_stamp(bool video, uint32_t* read_no, LONGLONG* time) {
  ULONG status = 0;
  if (!read_checked(pDevExt, video ? kRegVideoStatus : kRegAudioStatus, &status)) return false;
  // Bits 8 to 10 give the buffer number, 0 to 7, which also selects the stamp: video buffer 3
  // reads 0x5018 and 0x5038.
  const uint32_t n = (status >> 8) & 7;
  const ULONG low = read_register(pDevExt, (video ? kRegVideoStampLow : kRegAudioStampLow) + 4 * n);
  const ULONG high = read_register(pDevExt, (video ? kRegVideoStampHigh : kRegAudioStampHigh) + 4 * n);
  *read_no = n;
  *time = (LONGLONG)((((uint64_t)high << 32) | low) * 100);
  return true;
}

void CConfig::release_waiting_video(uint32_t most) {
  // `most` bounds the loop, since new frames may arrive while the waiting ones are being released.
  for (uint32_t i = 0; i < most && is_hw_video_capture_ready(pDevExt); i++) pulse_advance(true);
}

void CConfig::release_waiting_audio(uint32_t most) {
  for (uint32_t i = 0; i < most && is_hw_audio_capture_ready(pDevExt); i++) pulse_advance(false);
}

bool CConfig::is_hw_audio_capture_ready(SideDeviceExtension* ext) {
  const int empty = test_register_bit(ext, kRegAudioStatus, 30);
  // A failed read gives -1 and is treated like an empty queue, so nothing is requested from a card
  // that does not answer.
  if (empty != 0) {
    capture_status = 1;
    return false;
  }
  // Bit 1 asks for the block, and bit 29 is then read up to 1000 times for the answer. A failed
  // read counts as not ready yet; running out sets capture_status to 2, apart from the 1 for
  // empty.
  set_register_bit(ext, capture_control_register(false), 1);
  for (int i = 0; i < kHandshakeReads; i++)
    if (test_register_bit(ext, kRegAudioStatus, 29) == 1) return true;
  capture_status = 2;
  return false;
}
