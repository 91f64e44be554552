// Register access of the card access layer and of the card SDK: plain 32-bit stores into the
// register mapping (BAR2), reads either by plain loads (cards that allow it) or by the write-back
// protocol (the card writes the value into host memory at the area armed in register 0x1030);
// the card-reset and FPGA-mode flags.
//
// Register values are big-endian on the card: reads return host order, writes take the value
// already in card order (callers swap with RtlUlongByteSwap).
#pragma once

#include <cstdint>

#include "IOApi/Bus/RegisterHooks.h"
#include "Platform/Kernel/ntddk.h"

struct SideDeviceExtension;

// Registers the card access layer itself uses.
constexpr uint32_t kRegWriteBackArea = 0x1030;
constexpr uint32_t kRegCardTypeNew = 0x6000;
constexpr uint32_t kRegFpgaReset = 0x6004;
constexpr uint32_t kRegIdentification = 0x6008;
constexpr uint32_t kRegFpgaVersion = 0x600C;
constexpr uint32_t kRegCardTypeOld = 0x6010;
constexpr uint32_t kRegDna = 0x6048;
// A write of 0 to (offset | kReadRequest) asks the card for the value of `offset`.
constexpr uint32_t kReadRequest = 0x10000;
// Registers lie below kRegisterWindowEnd; the register mapping must hold them and their read
// requests.
constexpr uint32_t kRegisterWindowEnd = 0x8000;
constexpr uint32_t kRegisterMappingLength = kReadRequest + kRegisterWindowEnd;
// Identification bit of the cards that can be read directly.
constexpr uint32_t kDirectReadBit = 0x800;
// FPGA version from which the card type is in 0x6000.
constexpr uint32_t kFpgaTypeAt6000 = 0x70300;

// Write-back reads: three tries of 20 ms each; after more than 1000 failed reads in a row every
// read fails at once. A card whose reads have failed in a row for kWedgedAfter (from the start of
// the first of them) is wedged, even while it still answers on the PCI bus: it is let go as a card
// that is gone. A shorter stall costs the reads of its time, not the card.
constexpr int kWriteBackTries = 3;
constexpr LONGLONG kWriteBackTimeout = 200000;  // 100-ns units
constexpr LONG kReadFailureShortCut = 1000;
constexpr LONGLONG kWedgedAfter = iosdk::kCardWedgedAfter;
// Each look at the area costs this many microseconds of busy stall.
constexpr ULONG kWriteBackPollStallUs = 2;
constexpr ULONG kWriteBackRetryPauseUs = 100;

// The card is gone: every register access of the extension returns at once (reads all ones,
// writes dropped) without touching the mapping. Set by CConfig::mark_card_gone, never cleared: the
// device refuses new pins and their runs from then on.
bool card_gone(const SideDeviceExtension* ext);
// Whether the card still answers on the PCI bus (its identification is not all ones); asked at
// PASSIVE_LEVEL only, through the configuration space, never through the register mapping.
bool card_answers_pci(const SideDeviceExtension* ext);
// The mark a reading through the card SDK starts from: the count of write-back reads that failed.
LONG answer_mark(SideDeviceExtension* ext);
// Whether the card answered reads since `mark`: no write-back read failed meanwhile, and a card read
// directly does not read all ones now. A reading taken while it did not is not the card's.
bool card_answered_since(SideDeviceExtension* ext, LONG mark);

// Registers whose value is a bus address of host memory: no client reads or writes them.
bool holds_host_address(uint32_t offset);

ULONG read_register(SideDeviceExtension* ext, ULONG offset);
ULONG read_register_imp(SideDeviceExtension* ext, ULONG offset);
ULONG ReadRegister_WriteBack_imp(SideDeviceExtension* ext, ULONG offset);
// `address` is register mapping + offset; `value` in card order.
void write_register(volatile ULONG* address, ULONG value, SideDeviceExtension* ext);
void write_register_imp(volatile ULONG* address, ULONG value);
// Register `offset` := `value` given in host order: swapped into card order, then write_register.
void write_reg(SideDeviceExtension* ext, ULONG offset, ULONG value);
// register mapping + offset, or null before the start.
volatile ULONG* register_address(SideDeviceExtension* ext, ULONG offset);

// The card SDK's hooks read_register_hook and write_register_hook are declared once, in
// IOApi/Bus/RegisterHooks.h, and defined in register_access.cpp; the context is the address
// of a CConfig's pDevExt.

// Switches the extension into FPGA mode (a tool owns the card) once, with a 100-ms pause.
void set_fpga_mode(SideDeviceExtension* ext);
