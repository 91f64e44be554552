// The kernel stand-in's hardware side: the PCI bus of the simulated functions, register mappings
// routed to simulated devices, interrupts, DMA adapters with their common buffers (the only host
// memory a simulated device reaches), MDLs, user-memory probes and synchronous requests.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Platform/Kernel/hw_sim.h"
#include "Platform/Kernel/kernel_internal.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Kernel/ntddk.h"

struct KINTERRUPT {
  PKSERVICE_ROUTINE routine;
  PVOID context;
  ULONG vector;
  KIRQL irql;
};

namespace {

constexpr uint32_t kBusBase = 0x10000000;  // common buffers get bus addresses from here up
constexpr uint64_t kBusEnd = 0xFFFF0000;
constexpr size_t kPage = 4096;

// Every register mapping is followed by a reserved guard range that nothing else is mapped into,
// so an access past a mapping's end is caught instead of landing in a neighbouring mapping.
constexpr size_t kMappingGuard = 0x100000;

struct Mapping {
  uintptr_t va;
  size_t length;
  uint64_t physical;
};
struct MmioClaim {
  uint64_t physical;
  uint64_t length;
  hwsim::MmioDevice* device;
};
struct CommonBuffer {
  uint32_t bus;
  size_t length;
  void* va;
  PDMA_ADAPTER adapter;
};
struct UserRange {
  uintptr_t base;
  size_t length;
  bool writable;
};
struct Adapter {
  DMA_ADAPTER base;  // first: the adapter's address is the block's
  PDEVICE_OBJECT pdo;
};

struct Hardware {
  std::mutex lock;
  std::map<PDEVICE_OBJECT, hwsim::PciFunction*> pci;
  // Bus 0 of the configuration ports: device n is the n-th function attached (null once detached).
  std::vector<PDEVICE_OBJECT> pci_slots;
  uint32_t config_address = 0;  // port 0xCF8
  std::vector<Mapping> mappings;
  std::vector<MmioClaim> claims;
  std::vector<PKINTERRUPT> interrupts;
  std::set<Adapter*> adapters;
  std::map<uint32_t, CommonBuffer> buffers;  // by bus address
  std::set<PMDL> mdls;
  std::set<PIRP> built_irps;
  std::vector<UserRange> user_ranges;
  std::function<void()> after_probe;
  // kernelsim::after_register_writes: the watched register's bus address (0: none), its action and
  // whether the action runs now.
  std::atomic<uint64_t> watched{0};
  std::shared_ptr<std::function<bool(ULONG)>> watch;
  bool watch_running = false;
  int fail_buffers = 0;
  int fail_skip = 0;
  size_t buffer_limit = 0;
};

Hardware& H() {
  static Hardware* h = new Hardware;
  return *h;
}

void reset_hardware() {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  h.fail_buffers = 0;
  h.fail_skip = 0;
  h.buffer_limit = 0;
  h.user_ranges.clear();
  // Slots of detached functions go; the attached keep their order.
  h.pci_slots.erase(std::remove(h.pci_slots.begin(), h.pci_slots.end(), nullptr), h.pci_slots.end());
  h.config_address = 0;
  h.after_probe = nullptr;
  h.watch = nullptr;
  h.watched = 0;
  h.watch_running = false;
}

struct Init {
  Init() { kernelinternal::add_reset_hook(reset_hardware); }
} g_init;

// The mapping holding `va`, as a physical address; false when none does. `past_end` tells an
// access that starts in a mapping or its guard range but does not end inside the mapping.
bool physical_of(const volatile void* va, uint64_t* physical, bool* past_end) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  auto a = reinterpret_cast<uintptr_t>(va);
  *past_end = false;
  for (const Mapping& m : h.mappings) {
    if (a >= m.va && a + 4 <= m.va + m.length) {
      *physical = m.physical + (a - m.va);
      return true;
    }
    if (a >= m.va && a < m.va + m.length + kMappingGuard) *past_end = true;
  }
  return false;
}

// A register access outside every mapping: recorded, never passed on.
void outside_mapping(bool past_end, const char* access) {
  const std::string what =
      std::string("register ") + access + (past_end ? " past the end of a register mapping" : " outside a register mapping");
  kernelinternal::add_violation(what.c_str());
}

hwsim::MmioDevice* owner_of(uint64_t physical) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  for (const MmioClaim& c : h.claims)
    if (physical >= c.physical && physical + 4 <= c.physical + c.length) return c.device;
  return nullptr;
}

// The PCI function below `device` in its stack.
hwsim::PciFunction* function_below(PDEVICE_OBJECT device) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  for (auto& [pdo, function] : h.pci)
    for (PDEVICE_OBJECT d = pdo; d; d = d->AttachedDevice)
      if (d == device) return function;
  return nullptr;
}

bool in_user_memory_locked(Hardware& h, const volatile void* address, size_t length, bool write) {
  auto a = reinterpret_cast<uintptr_t>(address);
  for (const UserRange& r : h.user_ranges)
    if (a >= r.base && a + length <= r.base + r.length && a + length >= a) return r.writable || !write;
  return false;
}

bool in_user_memory(const volatile void* address, size_t length, bool write) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  return in_user_memory_locked(h, address, length, write);
}

NTSTATUS probe(const volatile void* address, size_t length, ULONG alignment, bool write) {
  if (length == 0) return STATUS_SUCCESS;
  if (alignment > 1 && reinterpret_cast<uintptr_t>(address) % alignment != 0) return STATUS_DATATYPE_MISALIGNMENT;
  if (!in_user_memory(address, length, write)) return STATUS_ACCESS_VIOLATION;
  std::function<void()> action;
  {
    Hardware& h = H();
    std::lock_guard<std::mutex> g(h.lock);
    action.swap(h.after_probe);
  }
  if (action) action();
  return STATUS_SUCCESS;
}

// The copy of a guarded block: the range is checked again with the copy, under the lock that
// its unmapping takes, so a range gone since the probe faults instead of being touched.
NTSTATUS guarded_copy(void* destination, const void* source, const volatile void* user, size_t length, bool write) {
  NTSTATUS s = probe(user, length, 1, write);
  if (!NT_SUCCESS(s) || length == 0) return s;
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  if (!in_user_memory_locked(h, user, length, write)) return STATUS_ACCESS_VIOLATION;
  std::memcpy(destination, source, length);
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- DMA operations
VOID put_adapter(PDMA_ADAPTER adapter) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  auto* a = reinterpret_cast<Adapter*>(adapter);
  if (!h.adapters.erase(a)) {
    kernelinternal::add_violation("PutDmaAdapter of an unknown adapter");
    return;
  }
  for (auto& [bus, b] : h.buffers)
    if (b.adapter == adapter) kernelinternal::add_violation("PutDmaAdapter with common buffers still allocated");
  delete a;
}

PVOID allocate_common_buffer(PDMA_ADAPTER adapter, ULONG length, PHYSICAL_ADDRESS* logical, BOOLEAN) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  logical->QuadPart = 0;
  if (length == 0) return nullptr;
  if (h.buffer_limit && length > h.buffer_limit) return nullptr;
  if (h.fail_buffers > 0) {
    if (h.fail_skip > 0) {
      h.fail_skip--;
    } else {
      h.fail_buffers--;
      return nullptr;
    }
  }
  size_t rounded = (length + kPage - 1) / kPage * kPage;
  uint64_t bus = kBusBase;
  for (auto& [start, b] : h.buffers) {
    if (bus + rounded <= start) break;
    bus = std::max<uint64_t>(bus, (start + b.length + kPage - 1) / kPage * kPage);
  }
  if (bus + rounded > kBusEnd) return nullptr;
  void* va = std::aligned_alloc(kPage, rounded);
  if (!va) return nullptr;
  std::memset(va, 0, rounded);
  h.buffers[(uint32_t)bus] = CommonBuffer{(uint32_t)bus, length, va, adapter};
  logical->QuadPart = (LONGLONG)bus;
  return va;
}

VOID free_common_buffer(PDMA_ADAPTER, ULONG length, PHYSICAL_ADDRESS logical, PVOID va, BOOLEAN) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  auto it = h.buffers.find((uint32_t)logical.QuadPart);
  if (it == h.buffers.end() || it->second.va != va || it->second.length != length) {
    kernelinternal::add_violation("FreeCommonBuffer of a buffer that was not allocated so");
    return;
  }
  std::free(it->second.va);
  h.buffers.erase(it);
}

DMA_OPERATIONS g_dma_operations = {sizeof(DMA_OPERATIONS), put_adapter, allocate_common_buffer, free_common_buffer};

}  // namespace

// ---------------------------------------------------------------- requests
PDEVICE_OBJECT IoGetAttachedDeviceReference(PDEVICE_OBJECT device) {
  PDEVICE_OBJECT top = device;
  while (top && top->AttachedDevice) top = top->AttachedDevice;
  return top;
}

PIRP IoBuildSynchronousFsdRequest(ULONG majorFunction, PDEVICE_OBJECT, PVOID buffer, ULONG length,
                                  PLARGE_INTEGER startingOffset, PKEVENT event, PIO_STATUS_BLOCK status) {
  auto* irp = new IRP{};
  irp->Type = 6;
  irp->Size = sizeof(IRP);
  irp->RequestorMode = KernelMode;
  irp->UserBuffer = buffer;
  irp->UserEvent = event;
  irp->UserIosb = status;
  irp->Stack.MajorFunction = (UCHAR)majorFunction;
  irp->Stack.Parameters.Read.Length = length;
  if (startingOffset) irp->Stack.Parameters.Read.ByteOffset = *startingOffset;
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  h.built_irps.insert(irp);
  return irp;
}

VOID IoCompleteRequest(PIRP irp, CHAR) {
  {
    Hardware& h = H();
    std::lock_guard<std::mutex> g(h.lock);
    if (!h.built_irps.erase(irp)) return;  // the harness owns its requests
  }
  if (irp->UserIosb) *irp->UserIosb = irp->IoStatus;
  if (irp->UserEvent) KeSetEvent(irp->UserEvent, IO_NO_INCREMENT, FALSE);
  delete irp;
}

NTSTATUS IoCallDriver(PDEVICE_OBJECT device, PIRP irp) {
  irp->Stack.DeviceObject = device;
  UCHAR major = irp->Stack.MajorFunction;
  UCHAR minor = irp->Stack.MinorFunction;
  if (major == IRP_MJ_PNP && (minor == IRP_MN_READ_CONFIG || minor == IRP_MN_WRITE_CONFIG)) {
    // The functional drivers pass configuration requests down; the bus answers them.
    auto& p = irp->Stack.Parameters.ReadWriteConfig;
    if (hwsim::PciFunction* f = function_below(device)) {
      if (p.WhichSpace != PCI_WHICHSPACE_CONFIG || p.Offset > 256 || p.Length > 256 - p.Offset || !p.Buffer) {
        irp->IoStatus.Status = STATUS_INVALID_PARAMETER;
        irp->IoStatus.Information = 0;
      } else {
        auto* bytes = static_cast<uint8_t*>(p.Buffer);
        if (minor == IRP_MN_READ_CONFIG) {
          if (f->present)
            std::memcpy(bytes, f->config + p.Offset, p.Length);
          else
            std::memset(bytes, 0xFF, p.Length);
        } else if (f->present) {
          std::memcpy(f->config + p.Offset, bytes, p.Length);
        }
        irp->IoStatus.Status = STATUS_SUCCESS;
        irp->IoStatus.Information = p.Length;
      }
    }
    NTSTATUS status = irp->IoStatus.Status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
  }
  PDRIVER_DISPATCH handler = device && device->DriverObject ? device->DriverObject->MajorFunction[major] : nullptr;
  if (!handler) {
    irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_INVALID_DEVICE_REQUEST;
  }
  return handler(device, irp);
}

// ---------------------------------------------------------------- register mappings
PVOID MmMapIoSpace(PHYSICAL_ADDRESS physical, SIZE_T length, MEMORY_CACHING_TYPE) {
  if (length == 0) return nullptr;
  void* va = mmap(nullptr, length + kMappingGuard, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (va == MAP_FAILED) return nullptr;
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  h.mappings.push_back(Mapping{reinterpret_cast<uintptr_t>(va), length, (uint64_t)physical.QuadPart});
  return va;
}

VOID MmUnmapIoSpace(PVOID base, SIZE_T length) {
  Hardware& h = H();
  {
    std::lock_guard<std::mutex> g(h.lock);
    auto it = std::find_if(h.mappings.begin(), h.mappings.end(),
                           [&](const Mapping& m) { return m.va == reinterpret_cast<uintptr_t>(base); });
    if (it == h.mappings.end() || it->length != length) {
      kernelinternal::add_violation("MmUnmapIoSpace of a range that was not mapped so");
      return;
    }
    h.mappings.erase(it);
  }
  munmap(base, length + kMappingGuard);
}

ULONG READ_REGISTER_ULONG(volatile ULONG* reg) {
  uint64_t physical;
  bool past_end;
  if (!physical_of(reg, &physical, &past_end)) {
    outside_mapping(past_end, "read");
    return 0xFFFFFFFF;
  }
  hwsim::MmioDevice* d = owner_of(physical);
  return d ? d->mmio_read32(physical) : 0xFFFFFFFF;  // nobody answers: all ones
}

namespace {

// Runs the register-write watch's action after a write to its register; it ends once the action
// returns true (unless the action set another watch).
void run_write_watch(uint64_t physical, ULONG value) {
  Hardware& h = H();
  std::shared_ptr<std::function<bool(ULONG)>> action;
  {
    std::lock_guard<std::mutex> g(h.lock);
    if (h.watched != physical || !h.watch || h.watch_running) return;
    action = h.watch;
    h.watch_running = true;
  }
  const bool done = (*action)(value);
  std::lock_guard<std::mutex> g(h.lock);
  if (h.watch != action) return;
  h.watch_running = false;
  if (!done) return;
  h.watch = nullptr;
  h.watched = 0;
}

}  // namespace

VOID WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value) {
  uint64_t physical;
  bool past_end;
  if (!physical_of(reg, &physical, &past_end)) {
    outside_mapping(past_end, "write");
    return;
  }
  if (hwsim::MmioDevice* d = owner_of(physical)) d->mmio_write32(physical, value);
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  if (physical == H().watched.load(std::memory_order_acquire)) run_write_watch(physical, value);
}

// ---------------------------------------------------------------- interrupts
NTSTATUS IoConnectInterrupt(PKINTERRUPT* interrupt, PKSERVICE_ROUTINE routine, PVOID context, PKSPIN_LOCK,
                            ULONG vector, KIRQL irql, KIRQL, KINTERRUPT_MODE, BOOLEAN, KAFFINITY, BOOLEAN) {
  *interrupt = nullptr;
  if (!routine) return STATUS_INVALID_PARAMETER;
  auto* i = new KINTERRUPT{routine, context, vector, irql};
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  h.interrupts.push_back(i);
  *interrupt = i;
  return STATUS_SUCCESS;
}

VOID IoDisconnectInterrupt(PKINTERRUPT interrupt) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  auto it = std::find(h.interrupts.begin(), h.interrupts.end(), interrupt);
  if (it == h.interrupts.end()) {
    kernelinternal::add_violation("IoDisconnectInterrupt of an interrupt that is not connected");
    return;
  }
  h.interrupts.erase(it);
  delete interrupt;
}

// ---------------------------------------------------------------- DMA adapters
PDMA_ADAPTER IoGetDmaAdapter(PDEVICE_OBJECT physicalDevice, PDEVICE_DESCRIPTION description,
                             PULONG numberOfMapRegisters) {
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) kernelinternal::add_violation("IoGetDmaAdapter above PASSIVE_LEVEL");
  if (!physicalDevice || !description) return nullptr;
  auto* a = new Adapter{};
  a->base.Version = 1;
  a->base.Size = sizeof(DMA_ADAPTER);
  a->base.DmaOperations = &g_dma_operations;
  a->pdo = physicalDevice;
  if (numberOfMapRegisters) *numberOfMapRegisters = description->MaximumLength / kPage + 1;
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  h.adapters.insert(a);
  return &a->base;
}

// ---------------------------------------------------------------- MDLs and probes
PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN, BOOLEAN, PIRP) {
  if (length == 0) return nullptr;
  auto* mdl = new MDL{};
  auto a = reinterpret_cast<uintptr_t>(virtualAddress);
  mdl->Size = sizeof(MDL);
  mdl->StartVa = reinterpret_cast<PVOID>(a & ~(uintptr_t)(kPage - 1));
  mdl->ByteOffset = (ULONG)(a & (kPage - 1));
  mdl->ByteCount = length;
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  h.mdls.insert(mdl);
  return mdl;
}

VOID MmBuildMdlForNonPagedPool(PMDL mdl) {
  mdl->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL;
  mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
}

NTSTATUS MmProbeAndLockPagesGuarded(PMDL mdl, KPROCESSOR_MODE mode, LOCK_OPERATION operation) {
  if (mdl->MdlFlags & MDL_PAGES_LOCKED) kernelinternal::add_violation("MmProbeAndLockPages of locked pages");
  if (mode == UserMode) {
    NTSTATUS s = probe(MmGetMdlVirtualAddress(mdl), mdl->ByteCount, 1, operation != IoReadAccess);
    if (!NT_SUCCESS(s)) return s;
  }
  mdl->MdlFlags |= MDL_PAGES_LOCKED;
  mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
  return STATUS_SUCCESS;
}

VOID MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE mode, LOCK_OPERATION operation) {
  if (!NT_SUCCESS(MmProbeAndLockPagesGuarded(mdl, mode, operation)))
    kernelinternal::add_violation("MmProbeAndLockPages raised outside a guarded block");
}

VOID MmUnlockPages(PMDL mdl) {
  if (!(mdl->MdlFlags & MDL_PAGES_LOCKED)) {
    kernelinternal::add_violation("MmUnlockPages of pages that are not locked");
    return;
  }
  mdl->MdlFlags &= ~MDL_PAGES_LOCKED;
}

VOID IoFreeMdl(PMDL mdl) {
  if (!mdl) return;
  if (mdl->MdlFlags & MDL_PAGES_LOCKED) kernelinternal::add_violation("IoFreeMdl of an MDL with locked pages");
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  if (!h.mdls.erase(mdl)) {
    kernelinternal::add_violation("IoFreeMdl of an unknown MDL");
    return;
  }
  delete mdl;
}

PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG) {
  if (!(mdl->MdlFlags & (MDL_PAGES_LOCKED | MDL_SOURCE_IS_NONPAGED_POOL))) return nullptr;
  return mdl->MappedSystemVa;
}

NTSTATUS ProbeForReadGuarded(const volatile VOID* address, SIZE_T length, ULONG alignment) {
  return probe(address, length, alignment, false);
}
NTSTATUS ProbeForWriteGuarded(volatile VOID* address, SIZE_T length, ULONG alignment) {
  return probe(address, length, alignment, true);
}
NTSTATUS CopyFromUserGuarded(PVOID destination, const volatile VOID* userSource, SIZE_T length) {
  return guarded_copy(destination, const_cast<const void*>(userSource), userSource, length, false);
}
NTSTATUS CopyToUserGuarded(volatile VOID* userDestination, const VOID* source, SIZE_T length) {
  return guarded_copy(const_cast<void*>(userDestination), source, userDestination, length, true);
}
VOID ProbeForRead(const volatile VOID* address, SIZE_T length, ULONG alignment) {
  if (!NT_SUCCESS(ProbeForReadGuarded(address, length, alignment)))
    kernelinternal::add_violation("ProbeForRead raised outside a guarded block");
}
VOID ProbeForWrite(volatile VOID* address, SIZE_T length, ULONG alignment) {
  if (!NT_SUCCESS(ProbeForWriteGuarded(address, length, alignment)))
    kernelinternal::add_violation("ProbeForWrite raised outside a guarded block");
}

// ---------------------------------------------------------------- I/O ports
namespace {
constexpr ULONG kConfigAddressPort = 0xCF8;
constexpr ULONG kConfigDataPort = 0xCFC;
constexpr uint32_t kConfigEnable = 0x80000000u;
constexpr uint32_t kFirstWritableRegister = 0x40;
constexpr uint32_t kCacheLineRegister = 0x0C;

// The function the configuration address names, or null (absent: reads all ones).
hwsim::PciFunction* addressed_function(Hardware& h, uint32_t* reg) {
  const uint32_t a = h.config_address;
  *reg = a & 0xFC;
  const uint32_t bus = a >> 16 & 0xFF, device = a >> 11 & 0x1F, function = a >> 8 & 7;
  if (!(a & kConfigEnable) || bus != 0 || function != 0 || device >= h.pci_slots.size()) return nullptr;
  auto it = h.pci.find(h.pci_slots[device]);
  return it == h.pci.end() || !it->second->present ? nullptr : it->second;
}
}  // namespace

ULONG READ_PORT_ULONG(PULONG port) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  const ULONG p = static_cast<ULONG>(reinterpret_cast<uintptr_t>(port));
  if (p == kConfigAddressPort) return h.config_address;
  if (p != kConfigDataPort) return 0xFFFFFFFF;
  uint32_t reg = 0;
  hwsim::PciFunction* f = addressed_function(h, &reg);
  return f ? f->read32(reg) : 0xFFFFFFFF;
}

VOID WRITE_PORT_ULONG(PULONG port, ULONG value) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  const ULONG p = static_cast<ULONG>(reinterpret_cast<uintptr_t>(port));
  if (p == kConfigAddressPort) {
    h.config_address = value;
    return;
  }
  if (p != kConfigDataPort) return;
  uint32_t reg = 0;
  hwsim::PciFunction* f = addressed_function(h, &reg);
  if (!f) return;
  if (reg == kCacheLineRegister) {
    // Of the header only the cache-line size and the latency timer take writes.
    std::memcpy(f->config + reg, &value, 2);
    f->port_writes++;
    return;
  }
  if (reg < kFirstWritableRegister) return;
  std::memcpy(f->config + reg, &value, 4);
  f->port_writes++;
}

// ---------------------------------------------------------------- simulator doors
namespace hwsim {

void PciFunction::set_ids(uint16_t vendor, uint16_t device, uint16_t subsystemVendor, uint16_t subsystem,
                          uint8_t revision) {
  auto put16 = [&](int at, uint16_t v) {
    config[at] = (uint8_t)v;
    config[at + 1] = (uint8_t)(v >> 8);
  };
  put16(0x00, vendor);
  put16(0x02, device);
  put16(0x04, 0x0006);  // memory space and bus master enabled
  config[0x08] = revision;
  config[0x0B] = 0x04;  // multimedia controller
  config[0x0A] = 0x80;
  put16(0x2C, subsystemVendor);
  put16(0x2E, subsystem);
  sync_bars();
}

void PciFunction::sync_bars() {
  for (int i = 0; i < 6; i++) {
    uint32_t v = bar_length[i] ? (uint32_t)bar_address[i] : 0;
    std::memcpy(config + 0x10 + 4 * i, &v, 4);
  }
  config[0x3C] = (uint8_t)interrupt_vector;
  config[0x3D] = interrupt_level ? 1 : 0;
}

uint32_t PciFunction::read32(uint32_t offset) const {
  uint32_t v = 0xFFFFFFFF;
  if (present && offset <= 252) std::memcpy(&v, config + offset, 4);
  return v;
}

void attach_pci_function(PDEVICE_OBJECT physicalDevice, PciFunction* function) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  if (function) {
    if (!h.pci.count(physicalDevice)) h.pci_slots.push_back(physicalDevice);
    h.pci[physicalDevice] = function;
  } else {
    h.pci.erase(physicalDevice);
    std::replace(h.pci_slots.begin(), h.pci_slots.end(), physicalDevice, PDEVICE_OBJECT(nullptr));
  }
}

PciFunction* pci_function_of(PDEVICE_OBJECT physicalDevice) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  auto it = h.pci.find(physicalDevice);
  return it == h.pci.end() ? nullptr : it->second;
}

void claim_mmio(uint64_t physical, uint64_t length, MmioDevice* device) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  h.claims.push_back(MmioClaim{physical, length, device});
}

void release_mmio(MmioDevice* device) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  h.claims.erase(std::remove_if(h.claims.begin(), h.claims.end(), [&](const MmioClaim& c) { return c.device == device; }),
                 h.claims.end());
}

namespace {
// A device's DMA reaches host memory beside the processors, not as one of their threads: aligned
// 32-bit words land whole (a processor polling a word through a volatile pointer sees it before
// or after, never torn), and the race detector, which knows only threads, does not see the
// device's accesses, so a driver polling its common buffer is not taken for racing with them.
__attribute__((no_sanitize("thread"), noinline)) void dma_copy(void* to, const void* from, size_t length) {
  auto* d = static_cast<uint8_t*>(to);
  auto* s = static_cast<const uint8_t*>(from);
  for (; length && reinterpret_cast<uintptr_t>(d) % 4; ++d, ++s, --length)
    __atomic_store_n(d, __atomic_load_n(s, __ATOMIC_RELAXED), __ATOMIC_RELAXED);
  for (; length >= 4; d += 4, s += 4, length -= 4) {
    uint32_t word;
    __builtin_memcpy(&word, s, 4);
    __atomic_store_n(reinterpret_cast<uint32_t*>(d), word, __ATOMIC_RELAXED);
  }
  for (; length; ++d, ++s, --length) __atomic_store_n(d, __atomic_load_n(s, __ATOMIC_RELAXED), __ATOMIC_RELAXED);
}

// The common buffer holding [bus, bus + length), or null.
CommonBuffer* buffer_at(Hardware& h, uint32_t bus, size_t length) {
  auto it = h.buffers.upper_bound(bus);
  if (it == h.buffers.begin()) return nullptr;
  --it;
  CommonBuffer& b = it->second;
  if ((uint64_t)bus + length > (uint64_t)b.bus + b.length) return nullptr;
  return &b;
}

// The common buffer holding the whole range; null, with the violation named, when none does.
CommonBuffer* bus_target(Hardware& h, uint32_t busAddress, size_t length, const char* violation) {
  CommonBuffer* b = buffer_at(h, busAddress, length);
  if (!b) kernelinternal::add_violation(violation);
  return b;
}
}  // namespace

bool bus_read(uint32_t busAddress, void* out, size_t length) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  CommonBuffer* b = bus_target(h, busAddress, length, "bus-master read outside a common buffer");
  if (!b) return false;
  dma_copy(out, static_cast<uint8_t*>(b->va) + (busAddress - b->bus), length);
  return true;
}

bool bus_write(uint32_t busAddress, const void* data, size_t length) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  CommonBuffer* b = bus_target(h, busAddress, length, "bus-master write outside a common buffer");
  if (!b) return false;
  dma_copy(static_cast<uint8_t*>(b->va) + (busAddress - b->bus), data, length);
  return true;
}

bool bus_write(uint32_t busAddress, const BusPiece* pieces, size_t count) {
  size_t length = 0;
  for (size_t i = 0; i < count; i++) length += pieces[i].length;
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  CommonBuffer* b = bus_target(h, busAddress, length, "bus-master write outside a common buffer");
  if (!b) return false;
  auto* d = static_cast<uint8_t*>(b->va) + (busAddress - b->bus);
  for (size_t i = 0; i < count; d += pieces[i].length, i++) dma_copy(d, pieces[i].data, pieces[i].length);
  return true;
}

bool raise_interrupt(ULONG vector) {
  std::vector<KINTERRUPT> targets;
  {
    Hardware& h = H();
    std::lock_guard<std::mutex> g(h.lock);
    for (PKINTERRUPT i : h.interrupts)
      if (i->vector == vector) targets.push_back(*i);
  }
  bool claimed = false;
  for (KINTERRUPT& i : targets) {
    KIRQL old = kernelinternal::swap_irql(i.irql > DISPATCH_LEVEL ? i.irql : (KIRQL)(DISPATCH_LEVEL + 1));
    if (i.routine(&i, i.context)) claimed = true;
    kernelinternal::swap_irql(old);
  }
  return claimed;
}

}  // namespace hwsim

// ---------------------------------------------------------------- test controls
namespace kernelsim {

size_t live_io_mappings() {
  std::lock_guard<std::mutex> g(H().lock);
  return H().mappings.size();
}
size_t connected_interrupts() {
  std::lock_guard<std::mutex> g(H().lock);
  return H().interrupts.size();
}
size_t live_dma_adapters() {
  std::lock_guard<std::mutex> g(H().lock);
  return H().adapters.size();
}
size_t live_common_buffers() {
  std::lock_guard<std::mutex> g(H().lock);
  return H().buffers.size();
}
size_t live_mdls() {
  std::lock_guard<std::mutex> g(H().lock);
  return H().mdls.size();
}
void fail_common_buffers(int count, int skip) {
  std::lock_guard<std::mutex> g(H().lock);
  H().fail_buffers = count;
  H().fail_skip = skip;
}
void set_common_buffer_limit(size_t limit) {
  std::lock_guard<std::mutex> g(H().lock);
  H().buffer_limit = limit;
}
void register_user_range(const void* base, size_t length, bool writable) {
  std::lock_guard<std::mutex> g(H().lock);
  H().user_ranges.push_back(UserRange{reinterpret_cast<uintptr_t>(base), length, writable});
}
void unregister_user_range(const void* base) {
  std::lock_guard<std::mutex> g(H().lock);
  auto& r = H().user_ranges;
  r.erase(std::remove_if(r.begin(), r.end(), [&](const UserRange& u) { return u.base == reinterpret_cast<uintptr_t>(base); }),
          r.end());
}
void after_next_user_probe(std::function<void()> action) {
  std::lock_guard<std::mutex> g(H().lock);
  H().after_probe = std::move(action);
}
void after_register_writes(uint64_t physical, std::function<bool(ULONG value)> action) {
  Hardware& h = H();
  std::lock_guard<std::mutex> g(h.lock);
  h.watch = action ? std::make_shared<std::function<bool(ULONG)>>(std::move(action)) : nullptr;
  h.watched = h.watch ? physical : 0;
  h.watch_running = false;
}

}  // namespace kernelsim
