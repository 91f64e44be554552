// Capture DMA programming: the capture registers, the register-bit operations of the capture
// threads, the AIO DMA channels and the start of a programmed transfer.
#pragma once

#include <cstdint>

#include "AVStreamDriver/CardAccess/dma_slots.h"
#include "Platform/Kernel/ntddk.h"

struct SideDeviceExtension;

constexpr ULONG kRegCaptureDmaControl = 0x1000;
constexpr ULONG kRegCaptureDmaBuffer = 0x1008;
constexpr ULONG kRegFirstGenCardAddress = 0x1040;
constexpr ULONG kRegAioDmaBase = 0x1400;
constexpr ULONG kRegAioBusy = 0x1780;
constexpr ULONG kRegAudioControlOld = 0x4004;
constexpr ULONG kRegAudioControl = 0x4058;
constexpr ULONG kRegAudioStatus = 0x4008;
constexpr ULONG kRegAudioStampLow = 0x400C;
constexpr ULONG kRegAudioStampHigh = 0x402C;
constexpr ULONG kRegVideoControlOld = 0x5004;
constexpr ULONG kRegVideoControl = 0x5058;
constexpr ULONG kRegVideoStatus = 0x5008;
constexpr ULONG kRegVideoStampLow = 0x500C;
constexpr ULONG kRegVideoStampHigh = 0x502C;
constexpr uint32_t kFpgaOldControlBelow = 0x60200;
constexpr uint32_t kFpgaNewestGeneration = 0x70300;
constexpr uint32_t kFpgaNoFlagWait = 0x70306;
constexpr uint32_t kAudioDmaChannel = 3;
// Reads of the older generations' ready flag before a handshake gives up.
constexpr int kHandshakeReads = 1000;

// The lowest AIO DMA channel of `first`..`last` whose busy byte is 0, else kNoSlot.
uint32_t free_dma_channel(uint32_t busy, uint32_t first, uint32_t last);

void start_capture_dma(SideDeviceExtension* ext, DmaSlotRecord* record);
// Stops AIO DMA channel `channel`: its start bit cleared, the card drops its transfer and the
// channel's busy byte reads 0.
void stop_capture_dma(SideDeviceExtension* ext, uint32_t channel);

// One register bit: 1 (or the bit) on success, 0 / -1 when the register read failed twice.
int set_register_bit(SideDeviceExtension* ext, ULONG reg, uint32_t bit);
int clear_register_bit(SideDeviceExtension* ext, ULONG reg, uint32_t bit);
int test_register_bit(SideDeviceExtension* ext, ULONG reg, uint32_t bit);
