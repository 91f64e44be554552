#include "AVStreamDriver/CardAccess/register_access.h"

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "Runtime/byte_order.h"
#include "Runtime/runtime.h"

namespace {

// Bytes 4 to 7 of the area as they lie in memory: echo (big-endian), byte 6, done byte.
uint32_t load_status(const volatile uint8_t* area) {
  return __atomic_load_n(reinterpret_cast<const volatile uint32_t*>(area + 4), __ATOMIC_ACQUIRE);
}

void clear_word(volatile uint8_t* p) { __atomic_store_n(reinterpret_cast<volatile uint32_t*>(p), 0u, __ATOMIC_RELEASE); }

}  // namespace

bool card_gone(const SideDeviceExtension* ext) {
  return ext && InterlockedCompareExchange(const_cast<volatile LONG*>(&ext->card_gone), 0, 0) != 0;
}

bool card_answers_pci(const SideDeviceExtension* ext) {
  ULONG ids = 0;
  if (!ext || KeGetCurrentIrql() >= DISPATCH_LEVEL ||
      !NT_SUCCESS(read_pci_config(ext->physical_device, 0, sizeof ids, &ids)))
    return true;
  return ids != 0xFFFFFFFF;
}

LONG answer_mark(SideDeviceExtension* ext) { return ext ? InterlockedCompareExchange(&ext->failed_reads, 0, 0) : 0; }

bool card_answered_since(SideDeviceExtension* ext, LONG mark) {
  if (!ext) return true;
  if (InterlockedCompareExchange(&ext->failed_reads, 0, 0) != mark) return false;
  return !ext->read_reg_direct || read_register(ext, kRegIdentification) != 0xFFFFFFFF;
}

volatile ULONG* register_address(SideDeviceExtension* ext, ULONG offset) {
  if (!ext || !ext->register_mapping || card_gone(ext)) return nullptr;
  return reinterpret_cast<volatile ULONG*>(static_cast<uint8_t*>(ext->register_mapping) + offset);
}

ULONG read_register(SideDeviceExtension* ext, ULONG offset) {
  if (!ext || ext->fpga_mode) return 0xFFFFFFFF;
  return read_register_imp(ext, offset);
}

ULONG read_register_imp(SideDeviceExtension* ext, ULONG offset) {
  if (!ext) return 0xFFFFFFFF;
  if (ext->read_reg_direct) {
    volatile ULONG* reg = register_address(ext, offset);
    return reg ? RtlUlongByteSwap(READ_REGISTER_ULONG(reg)) : 0xFFFFFFFF;
  }
  return ReadRegister_WriteBack_imp(ext, offset);
}

ULONG ReadRegister_WriteBack_imp(SideDeviceExtension* ext, ULONG offset) {
  static const char kName[] = "ReadRegister_WriteBack_imp";
  if (!ext->register_mapping || !ext->write_back_area || card_gone(ext) || ext->read_failures > kReadFailureShortCut)
    return 0xFFFFFFFF;
  volatile uint8_t* area = ext->write_back_area;
  const LONGLONG began = now_100ns();
  // A card marked gone meanwhile is tried no more.
  for (int attempt = 0; attempt < kWriteBackTries && !card_gone(ext); attempt++) {
    KIRQL old = KeAcquireSpinLockRaiseToDpc(&ext->write_back_lock);
    write_register_imp(register_address(ext, offset | kReadRequest), 0);
    const LONGLONG start = now_100ns();
    bool answered = false;
    for (;;) {
      bool late = now_100ns() - start > kWriteBackTimeout;
      if (area[7] == 0x01) {
        answered = true;
        break;
      }
      if (late) break;
      KeStallExecutionProcessor(kWriteBackPollStallUs);
    }
    if (answered) {
      ULONG echo = (ULONG)area[4] << 8 | area[5];
      if (echo == 0 || echo == offset) {
        clear_word(area + 4);
        ULONG value = load_be32(area);
        clear_word(area);
        KeReleaseSpinLock(&ext->write_back_lock, old);
        InterlockedExchange(&ext->read_failures, 0);
        return value;
      }
      DbgPrint("tolvane  %s  ERROR  t--> 0x%x  ulFlag 0x%x  r--> pulGetRegister[1] 0x%x \n\n", kName, offset, echo,
               load_status(area));
      // The stale answer must not satisfy the next try.
      clear_word(area + 4);
    }
    write_register_imp(register_address(ext, kRegWriteBackArea), RtlUlongByteSwap(ext->write_back_bus + 1));
    KeReleaseSpinLock(&ext->write_back_lock, old);
    // A timer wait is not allowed at DISPATCH_LEVEL: there the pause is a busy stall.
    if (KeGetCurrentIrql() >= DISPATCH_LEVEL)
      KeStallExecutionProcessor(kWriteBackRetryPauseUs);
    else
      delay_us_imp(kWriteBackRetryPauseUs);
    InterlockedExchange(&ext->card_reset, 1);
    DbgPrint("tolvane  %s  0x%x  fail...  try %d \n\n", kName, offset, attempt);
  }
  DbgPrint("tolvane  %s  0x%x  fail...\n\n", kName, offset);
  InterlockedIncrement(&ext->failed_reads);
  if (InterlockedIncrement(&ext->read_failures) == 1) InterlockedExchange64(&ext->failing_since, began);
  const bool wedged = now_100ns() - InterlockedExchangeAdd64(&ext->failing_since, 0) >= kWedgedAfter;
  // A card that no longer answers on the bus is gone, and so is one that has answered no read for
  // kWedgedAfter: no further read waits for it.
  if (ext->owner && !card_gone(ext) && (wedged || !card_answers_pci(ext))) ext->owner->mark_card_gone();
  return 0xFFFFFFFF;
}

void write_register(volatile ULONG* address, ULONG value, SideDeviceExtension* ext) {
  if (ext && ext->fpga_mode) return;
  write_register_imp(address, value);
}

void write_reg(SideDeviceExtension* ext, ULONG offset, ULONG value) {
  write_register(register_address(ext, offset), RtlUlongByteSwap(value), ext);
}

void write_register_imp(volatile ULONG* address, ULONG value) {
  // Without a register mapping there is nowhere to write.
  if (!address) return;
  WRITE_REGISTER_ULONG(address, value);
}

ULONG read_register_hook(void* context, ULONG offset) {
  auto* ext = context ? *static_cast<SideDeviceExtension**>(context) : nullptr;
  return read_register(ext, offset);
}

void write_register_hook(void* context, ULONG offset, ULONG value) {
  auto* ext = context ? *static_cast<SideDeviceExtension**>(context) : nullptr;
  if (!ext || ext->fpga_mode) return;
  write_register_imp(register_address(ext, offset), value);
}

void set_fpga_mode(SideDeviceExtension* ext) {
  if (ext->fpga_mode) return;
  InterlockedExchange(&ext->fpga_mode, 1);
  DbgPrint("tolvane  %s  ON\n", "set_fpga_mode");
  CConfig::delay_ms(100);
}

// Registers whose value is a bus address of host memory.
bool holds_host_address(uint32_t offset) {
  switch (offset) {
    case 0x1008:  // capture descriptor address
    case 0x1018:  // playback descriptor address
    case 0x1030:  // write-back area
    case 0x1044:  // capture data
    case 0x104C:  // capture buffer
    case 0x1054:  // playback data
    case 0x105C:  // playback buffer
      return true;
    default:
      // Host-address word of the eight DMA engines.
      return offset >= 0x1400 && offset < 0x1C00 && (offset & 0xFF) == 0x04;
  }
}
