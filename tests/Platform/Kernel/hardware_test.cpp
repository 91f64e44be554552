// The kernel stand-in's hardware side: configuration requests answered from a PCI function,
// register mappings routed to their device, interrupts, DMA adapters and common buffers, MDLs,
// user-memory probes, user event handles, hardware events and devices with a security descriptor.
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Kernel/hw_poll.h"
#include "Platform/Kernel/hw_sim.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/kernel_fixture.h"

namespace {

class Hardware : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"\\Device\\Pdo0");
    ASSERT_EQ(IoCreateDevice(nullptr, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo_), STATUS_SUCCESS);
  }
  void TearDown() override {
    if (pdo_) IoDeleteDevice(pdo_);
    KernelTest::TearDown();
  }
  PDEVICE_OBJECT pdo_ = nullptr;
};

struct Recorder : hwsim::MmioDevice {
  std::vector<std::pair<uint64_t, uint32_t>> writes;
  uint32_t mmio_read32(uint64_t physical) override { return (uint32_t)physical; }
  void mmio_write32(uint64_t physical, uint32_t value) override { writes.emplace_back(physical, value); }
};

NTSTATUS read_config(PDEVICE_OBJECT device, ULONG offset, void* out, ULONG length) {
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  IO_STATUS_BLOCK io{};
  PIRP irp = IoBuildSynchronousFsdRequest(IRP_MJ_PNP, device, nullptr, 0, nullptr, &event, &io);
  PIO_STACK_LOCATION s = IoGetNextIrpStackLocation(irp);
  s->MinorFunction = IRP_MN_READ_CONFIG;
  s->Parameters.ReadWriteConfig = {PCI_WHICHSPACE_CONFIG, out, offset, length};
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  NTSTATUS status = IoCallDriver(device, irp);
  EXPECT_EQ(KeReadStateEvent(&event), 1) << "completed and its event set";
  EXPECT_EQ(io.Status, status);
  return status;
}

TEST_F(Hardware, ConfigurationReadsAreAnsweredFromTheFunctionBelowTheStack) {
  hwsim::PciFunction f;
  f.bar_address[2] = 0xE8000000;
  f.bar_length[2] = 0x20000;
  f.set_ids(0x10EE, 0x7030, 0x1A55, 0x7030, 1);
  uint32_t v = 0;
  EXPECT_EQ(read_config(pdo_, 0, &v, 4), STATUS_NOT_SUPPORTED) << "no function attached";
  hwsim::attach_pci_function(pdo_, &f);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Device\\Fdo0");
  PDEVICE_OBJECT fdo = nullptr;
  ASSERT_EQ(IoCreateDevice(nullptr, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &fdo), STATUS_SUCCESS);
  pdo_->AttachedDevice = fdo;
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(pdo_);
  EXPECT_EQ(top, fdo);
  EXPECT_EQ(read_config(top, 0x18, &v, 4), STATUS_SUCCESS);
  EXPECT_EQ(v, 0xE8000000u);
  EXPECT_EQ(read_config(top, 0, &v, 4), STATUS_SUCCESS);
  EXPECT_EQ(v, 0x703010EEu);
  EXPECT_EQ(read_config(top, 254, &v, 4), STATUS_INVALID_PARAMETER);
  f.present = false;
  EXPECT_EQ(read_config(top, 0, &v, 4), STATUS_SUCCESS);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  ObDereferenceObject(top);
  pdo_->AttachedDevice = nullptr;
  IoDeleteDevice(fdo);
  IoDeleteDevice(pdo_);  // detaches the function
  pdo_ = nullptr;
  EXPECT_TRUE(kernelsim::irql_violations().empty());
}

// Configuration mechanism #1: bus 0, devices in attach order, function 0 only.
TEST_F(Hardware, ConfigurationPortsReachTheAttachedFunctionsInAttachOrder) {
  hwsim::PciFunction first, second;
  first.set_ids(0x10EE, 0x6000, 0x1A55, 0x6000, 1);
  second.set_ids(0x5456, 0x6400, 0x1A55, 0x6400, 1);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Device\\Pdo1");
  PDEVICE_OBJECT pdo1 = nullptr;
  ASSERT_EQ(IoCreateDevice(nullptr, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo1), STATUS_SUCCESS);
  hwsim::attach_pci_function(pdo_, &first);
  hwsim::attach_pci_function(pdo1, &second);
  PULONG address = reinterpret_cast<PULONG>(uintptr_t{0xCF8});
  PULONG data = reinterpret_cast<PULONG>(uintptr_t{0xCFC});
  auto read = [&](uint32_t a) {
    WRITE_PORT_ULONG(address, a);
    return READ_PORT_ULONG(data);
  };
  struct Case {
    uint32_t address, value;
  } reads[] = {
      {0x80000000, 0x600010EE}, {0x80000800, 0x64005456}, {0x80001000, 0xFFFFFFFF},  // device 2: none
      {0x80000100, 0xFFFFFFFF},                                                        // function 1
      {0x80010000, 0xFFFFFFFF},                                                        // bus 1
      {0x00000000, 0xFFFFFFFF},                                                        // not enabled
      {0x80000808, second.read32(8)},
  };
  for (const Case& c : reads) EXPECT_EQ(read(c.address), c.value) << std::hex << c.address;
  EXPECT_EQ(READ_PORT_ULONG(address), 0x80000808u);
  // Dword writes land from register 0x40 on; the ids stay.
  WRITE_PORT_ULONG(address, 0x80000860);
  WRITE_PORT_ULONG(data, 0x12345678);
  WRITE_PORT_ULONG(address, 0x80000800);
  WRITE_PORT_ULONG(data, 0);
  EXPECT_EQ(second.read32(0x60), 0x12345678u);
  EXPECT_EQ(read(0x80000800), 0x64005456u);
  EXPECT_EQ(second.port_writes, 1u);
  EXPECT_EQ(first.port_writes, 0u);
  // A detached function reads all ones and keeps its number.
  IoDeleteDevice(pdo_);
  pdo_ = nullptr;
  EXPECT_EQ(read(0x80000000), 0xFFFFFFFFu);
  EXPECT_EQ(read(0x80000800), 0x64005456u);
  IoDeleteDevice(pdo1);
}

TEST_F(Hardware, RegisterAccessReachesTheDeviceOwningThePhysicalAddress) {
  Recorder dev;
  hwsim::claim_mmio(0xE8000000, 0x20000, &dev);
  auto* regs = static_cast<volatile ULONG*>(MmMapIoSpace(PHYSICAL_ADDRESS{.QuadPart = 0xE8000000}, 0x20000, MmNonCached));
  ASSERT_NE(regs, nullptr);
  EXPECT_EQ(kernelsim::live_io_mappings(), 1u);
  EXPECT_EQ(READ_REGISTER_ULONG(regs + 0x600C / 4), 0xE800600Cu);
  WRITE_REGISTER_ULONG(regs + 0x1030 / 4, 77);
  ASSERT_EQ(dev.writes.size(), 1u);
  EXPECT_EQ(dev.writes[0].first, 0xE8001030u);
  EXPECT_EQ(dev.writes[0].second, 77u);
  hwsim::release_mmio(&dev);
  EXPECT_EQ(READ_REGISTER_ULONG(regs), 0xFFFFFFFFu) << "nobody answers";
  MmUnmapIoSpace((PVOID)regs, 0x20000);
  EXPECT_EQ(kernelsim::live_io_mappings(), 0u);

  expect_violations_checked();
  ULONG not_mapped = 0;
  EXPECT_EQ(READ_REGISTER_ULONG(&not_mapped), 0xFFFFFFFFu);
  EXPECT_EQ(kernelsim::irql_violations(), std::vector<std::string>{"register read outside a register mapping"});
  kernelsim::reset();
}

// An access past the end of a mapping is recorded and reaches no device, not even one whose
// mapping the address space placed right behind it.
TEST_F(Hardware, AccessPastTheEndOfAMappingIsAViolationAndReachesNoDevice) {
  Recorder dev;
  hwsim::claim_mmio(0xE0000000, 0x10000, &dev);
  hwsim::claim_mmio(0xE8000000, 0x20000, &dev);
  auto* bar0 = MmMapIoSpace(PHYSICAL_ADDRESS{.QuadPart = 0xE0000000}, 0x10000, MmNonCached);
  auto* short_bar2 = static_cast<volatile ULONG*>(MmMapIoSpace(PHYSICAL_ADDRESS{.QuadPart = 0xE8000000}, 0x8000, MmNonCached));
  ASSERT_NE(bar0, nullptr);
  ASSERT_NE(short_bar2, nullptr);
  EXPECT_EQ(READ_REGISTER_ULONG(short_bar2 + 0x7FFC / 4), 0xE8007FFCu);
  expect_violations_checked();
  for (ULONG offset : {0x8000u, 0x7FFEu, 0x10000u | 0x600Cu}) {
    SCOPED_TRACE(offset);
    auto* reg = reinterpret_cast<volatile ULONG*>(reinterpret_cast<volatile uint8_t*>(short_bar2) + offset);
    EXPECT_EQ(READ_REGISTER_ULONG(reg), 0xFFFFFFFFu);
    WRITE_REGISTER_ULONG(reg, 5);
  }
  EXPECT_TRUE(dev.writes.empty());
  const std::vector<std::string> past = {"register read past the end of a register mapping",
                                         "register write past the end of a register mapping"};
  std::vector<std::string> expected;
  for (int i = 0; i < 3; i++) expected.insert(expected.end(), past.begin(), past.end());
  EXPECT_EQ(kernelsim::irql_violations(), expected);
  MmUnmapIoSpace(const_cast<ULONG*>(short_bar2), 0x8000);
  MmUnmapIoSpace(bar0, 0x10000);
  hwsim::release_mmio(&dev);
  kernelsim::reset();
}

BOOLEAN isr(PKINTERRUPT, PVOID context) {
  auto* seen = static_cast<KIRQL*>(context);
  *seen = KeGetCurrentIrql();
  return TRUE;
}

TEST_F(Hardware, InterruptsRunTheirServiceRoutineAboveDispatchLevel) {
  KIRQL seen = 0;
  PKINTERRUPT i = nullptr;
  ASSERT_EQ(IoConnectInterrupt(&i, isr, &seen, nullptr, 0x51, 5, 5, LevelSensitive, TRUE, 1, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(kernelsim::connected_interrupts(), 1u);
  EXPECT_FALSE(hwsim::raise_interrupt(0x52));
  EXPECT_TRUE(hwsim::raise_interrupt(0x51));
  EXPECT_GT(seen, DISPATCH_LEVEL);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  IoDisconnectInterrupt(i);
  EXPECT_EQ(kernelsim::connected_interrupts(), 0u);
}

TEST_F(Hardware, CommonBuffersHave32BitBusAddressesAndInjectableFailures) {
  DEVICE_DESCRIPTION d = {};
  d.Master = TRUE;
  d.MaximumLength = 6912000;
  ULONG maps = 0;
  PDMA_ADAPTER a = IoGetDmaAdapter(pdo_, &d, &maps);
  ASSERT_NE(a, nullptr);
  EXPECT_GT(maps, 0u);
  PHYSICAL_ADDRESS l1, l2;
  void* b1 = a->DmaOperations->AllocateCommonBuffer(a, 14086144, &l1, FALSE);
  void* b2 = a->DmaOperations->AllocateCommonBuffer(a, 4096, &l2, FALSE);
  ASSERT_TRUE(b1 && b2);
  EXPECT_LT((uint64_t)l1.QuadPart + 14086144, 1ull << 32);
  EXPECT_EQ(l1.QuadPart % 4096, 0);
  EXPECT_GE(l2.QuadPart, l1.QuadPart + 14086144);
  // The bus-master door reaches inside live buffers only.
  uint32_t word = 0x11223344;
  EXPECT_TRUE(hwsim::bus_write((uint32_t)l2.QuadPart + 8, &word, 4));
  EXPECT_EQ(static_cast<uint32_t*>(b2)[2], 0x11223344u);
  expect_violations_checked();
  EXPECT_FALSE(hwsim::bus_write((uint32_t)l2.QuadPart + 4094, &word, 4));
  EXPECT_EQ(kernelsim::irql_violations().size(), 1u);
  kernelsim::reset();

  kernelsim::fail_common_buffers(1, 1);
  PHYSICAL_ADDRESS l3, none;
  void* b3 = a->DmaOperations->AllocateCommonBuffer(a, 4096, &l3, FALSE);
  EXPECT_NE(b3, nullptr);
  EXPECT_EQ(a->DmaOperations->AllocateCommonBuffer(a, 4096, &none, FALSE), nullptr);
  kernelsim::set_common_buffer_limit(8192);
  EXPECT_EQ(a->DmaOperations->AllocateCommonBuffer(a, 8193, &none, FALSE), nullptr);

  EXPECT_EQ(kernelsim::live_common_buffers(), 3u);
  a->DmaOperations->FreeCommonBuffer(a, 14086144, l1, b1, FALSE);
  a->DmaOperations->FreeCommonBuffer(a, 4096, l2, b2, FALSE);
  a->DmaOperations->FreeCommonBuffer(a, 4096, l3, b3, FALSE);
  EXPECT_EQ(kernelsim::live_common_buffers(), 0u);
  a->DmaOperations->PutDmaAdapter(a);
}

// The card's copies to and from host memory move exactly the bytes asked for at any alignment
// (the whole words of the middle and the single bytes at either end).
TEST_F(Hardware, BusMasterCopiesExactlyItsBytesAtAnyAlignment) {
  DEVICE_DESCRIPTION d = {};
  d.Master = TRUE;
  d.MaximumLength = 4096;
  ULONG maps = 0;
  PDMA_ADAPTER a = IoGetDmaAdapter(pdo_, &d, &maps);
  ASSERT_NE(a, nullptr);
  PHYSICAL_ADDRESS l;
  auto* host = static_cast<uint8_t*>(a->DmaOperations->AllocateCommonBuffer(a, 64, &l, FALSE));
  ASSERT_NE(host, nullptr);
  const uint32_t bus = (uint32_t)l.QuadPart;
  uint8_t data[16];
  for (int i = 0; i < 16; i++) data[i] = (uint8_t)(0xA0 + i);
  for (uint32_t offset = 0; offset < 5; offset++) {
    for (size_t length = 0; length <= 11; length++) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << length);
      std::memset(host, 0x55, 64);
      ASSERT_TRUE(hwsim::bus_write(bus + offset, data + 1, length));
      for (uint32_t i = 0; i < 32; i++) {
        const bool inside = i >= offset && i < offset + length;
        ASSERT_EQ(host[i], inside ? data[1 + i - offset] : 0x55) << "byte " << i;
      }
      uint8_t back[16];
      std::memset(back, 0x77, sizeof back);
      ASSERT_TRUE(hwsim::bus_read(bus + offset, back + 3, length));
      for (size_t i = 0; i < sizeof back; i++)
        ASSERT_EQ(back[i], i >= 3 && i < 3 + length ? data[1 + i - 3] : 0x77) << "read byte " << i;
    }
  }
  a->DmaOperations->FreeCommonBuffer(a, 64, l, host, FALSE);
  a->DmaOperations->PutDmaAdapter(a);
}

TEST_F(Hardware, MdlsLockRegisteredUserMemoryOnly) {
  std::vector<uint8_t> user(8192), read_only(4096), elsewhere(4096);
  kernelsim::register_user_range(user.data(), user.size());
  kernelsim::register_user_range(read_only.data(), read_only.size(), false);
  struct Case {
    void* p;
    ULONG length;
    LOCK_OPERATION op;
    NTSTATUS status;
  } cases[] = {
      {user.data(), 8192, IoWriteAccess, STATUS_SUCCESS},
      {user.data() + 100, 8192, IoReadAccess, STATUS_ACCESS_VIOLATION},
      {read_only.data(), 4096, IoReadAccess, STATUS_SUCCESS},
      {read_only.data(), 4096, IoModifyAccess, STATUS_ACCESS_VIOLATION},
      {elsewhere.data(), 16, IoReadAccess, STATUS_ACCESS_VIOLATION},
  };
  for (auto& c : cases) {
    PMDL mdl = IoAllocateMdl(c.p, c.length, FALSE, FALSE, nullptr);
    ASSERT_NE(mdl, nullptr);
    EXPECT_EQ(MmProbeAndLockPagesGuarded(mdl, UserMode, c.op), c.status);
    if (NT_SUCCESS(c.status)) {
      EXPECT_EQ(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority), c.p);
      MmUnlockPages(mdl);
    }
    IoFreeMdl(mdl);
  }
  EXPECT_EQ(kernelsim::live_mdls(), 0u);
  EXPECT_EQ(ProbeForWriteGuarded(user.data() + 1, 4, 4), STATUS_DATATYPE_MISALIGNMENT);
  EXPECT_EQ(ProbeForReadGuarded(read_only.data(), 4096, 1), STATUS_SUCCESS);
  EXPECT_EQ(ProbeForWriteGuarded(read_only.data(), 4096, 1), STATUS_ACCESS_VIOLATION);
  kernelsim::unregister_user_range(user.data());
  EXPECT_EQ(ProbeForReadGuarded(user.data(), 4, 1), STATUS_ACCESS_VIOLATION);

  // Kernel memory needs no probe; a locked MDL freed without unlocking is a fault.
  expect_violations_checked();
  PMDL mdl = IoAllocateMdl(elsewhere.data(), 16, FALSE, FALSE, nullptr);
  EXPECT_EQ(MmProbeAndLockPagesGuarded(mdl, KernelMode, IoWriteAccess), STATUS_SUCCESS);
  IoFreeMdl(mdl);
  EXPECT_EQ(kernelsim::irql_violations(), std::vector<std::string>{"IoFreeMdl of an MDL with locked pages"});
  kernelsim::reset();
}

TEST_F(Hardware, UserEventHandlesAreCheckedByModeAndType) {
  HANDLE h = kernelsim::create_user_event();
  PVOID object = nullptr;
  EXPECT_EQ(ObReferenceObjectByHandle(h, EVENT_MODIFY_STATE, *PsThreadType, UserMode, &object, nullptr),
            STATUS_OBJECT_TYPE_MISMATCH);
  ASSERT_EQ(ObReferenceObjectByHandle(h, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &object, nullptr),
            STATUS_SUCCESS);
  EXPECT_EQ(object, kernelsim::user_event(h));
  // The tool closes its handle; the referenced event lives on.
  kernelsim::close_user_handle(h);
  KeSetEvent(static_cast<PKEVENT>(object), 0, FALSE);
  EXPECT_EQ(KeReadStateEvent(static_cast<PKEVENT>(object)), 1);
  ObDereferenceObject(object);
  EXPECT_EQ(ObReferenceObjectByHandle(h, 0, *ExEventObjectType, UserMode, &object, nullptr), STATUS_INVALID_HANDLE);

  // A kernel handle means nothing to a request from user mode.
  HANDLE thread = nullptr;
  ASSERT_EQ(PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, [](PVOID) {}, nullptr),
            STATUS_SUCCESS);
  EXPECT_EQ(ObReferenceObjectByHandle(thread, 0, *ExEventObjectType, UserMode, &object, nullptr), STATUS_INVALID_HANDLE);
  ZwClose(thread);
}

TEST_F(Hardware, HardwareEventsRunInDeadlineOrderOnTheKernelClock) {
  std::vector<int> order;
  int owner = 0, other = 0;
  int64_t t0 = kernelsim::now();
  hwsim::schedule_at(t0 + 300, &owner, [&] { order.push_back(3); });
  hwsim::schedule_at(t0 + 100, &owner, [&] { order.push_back(1); });
  hwsim::schedule_at(t0 + 200, &other, [&] { order.push_back(2); });
  EXPECT_EQ(hwsim::pending_events(&owner), 2u);
  kernelsim::advance(250);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  hwsim::cancel_owner(&owner);
  kernelsim::advance(1000);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(kernelsim::now(), t0 + 1250);
}

// A part cancelled while its event runs (a card being destroyed while its tick runs on the clock
// thread) is not armed again by that event: the tick that re-arms itself after the cancel has
// begun arms nothing, so nothing of the owner is left to run once the cancel returns.
TEST_F(Hardware, CancellingAnOwnerRefusesTheArmingOfItsRunningEvent) {
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  hwsim::EventId rearmed = 1;
  int owner = 0;
  hwsim::schedule_at(kernelsim::now(), &owner, [&] {
    // A second event of the owner shows when the cancel has begun: it is taken off.
    hwsim::schedule_at(kernelsim::now() + 1000000, &owner, [] {});
    {
      std::lock_guard<std::mutex> lk(m);
      started = true;
    }
    cv.notify_all();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (hwsim::pending_events(&owner) != 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    rearmed = hwsim::schedule_at(kernelsim::now() + 100, &owner, [] {});
  });
  {
    std::unique_lock<std::mutex> lk(m);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(20), [&] { return started; })) << "the event ran on the clock thread";
  }
  hwsim::cancel_owner(&owner);
  EXPECT_EQ(rearmed, 0u) << "the running event armed its cancelled owner";
  EXPECT_EQ(hwsim::pending_events(&owner), 0u);
  // Once cancelled, the owner may be armed again (a new part at the same address).
  EXPECT_NE(hwsim::schedule_at(kernelsim::now() + 100, &owner, [] {}), 0u);
  hwsim::cancel_owner(&owner);
}

// A hardware event that a waiting thread runs while it drives the clock is the card's work, not
// the stand-in's: the stand-in's own CPU time leaves it out, the events' time holds it.
TEST_F(Hardware, AnEventRunInsideAWaitIsNotCountedAsTheStandInsTime) {
  auto thread_cpu = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
  };
  const double standin0 = kernelsim::standin_cpu_seconds();
  const double events0 = kernelsim::hw_event_cpu_seconds();
  double burned = 0;
  int owner = 0;
  hwsim::schedule_at(kernelsim::now() + 100, &owner, [&] {
    const double start = thread_cpu();
    while (thread_cpu() - start < 0.05) {
    }
    burned = thread_cpu() - start;
  });
  LARGE_INTEGER d;
  d.QuadPart = -1000;
  KeDelayExecutionThread(KernelMode, FALSE, &d);
  hwsim::cancel_owner(&owner);  // an event that did not run must not write `burned` later
  ASSERT_GE(burned, 0.05) << "the event ran during the wait";
  EXPECT_LT(kernelsim::standin_cpu_seconds() - standin0, 0.025);
  EXPECT_GE(kernelsim::hw_event_cpu_seconds() - events0, 0.05);
}

// On the real clock a hardware event that takes long (a frame drawn, a transfer copied) holds up
// no timed wait of the driver's threads.
TEST_F(Hardware, OnTheRealClockATimedWaitEndsWhileAHardwareEventStillRuns) {
  kernelsim::set_clock_mode(kernelsim::ClockMode::Real);
  std::mutex m;
  std::condition_variable cv;
  bool started = false, release = false, ended = false;
  int owner = 0;
  hwsim::schedule_at(kernelsim::now(), &owner, [&] {
    std::unique_lock<std::mutex> lk(m);
    started = true;
    cv.notify_all();
    // Bounded so that a broken clock fails the test rather than hanging it.
    cv.wait_for(lk, std::chrono::seconds(20), [&] { return release; });
    ended = !release;
  });
  {
    std::unique_lock<std::mutex> lk(m);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(20), [&] { return started; }));
  }
  KEVENT never;
  KeInitializeEvent(&never, NotificationEvent, FALSE);
  LARGE_INTEGER timeout;
  timeout.QuadPart = -10000;  // 1 ms
  EXPECT_EQ(KeWaitForSingleObject(&never, Executive, KernelMode, FALSE, &timeout), STATUS_TIMEOUT);
  bool still_running;
  {
    std::lock_guard<std::mutex> lk(m);
    still_running = !ended;
    release = true;
  }
  cv.notify_all();
  hwsim::cancel_owner(&owner);
  kernelsim::set_clock_mode(kernelsim::ClockMode::Virtual);
  EXPECT_TRUE(still_running);
}

// A zero-length wait: the SDK's Sleep(0) between looks of a poll.
NTSTATUS zero_wait() {
  KTIMER timer;
  KeInitializeTimer(&timer);
  LARGE_INTEGER due{};
  KeSetTimer(&timer, due, nullptr);
  return KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, nullptr);
}

// A zero-length wait lasts until the state the thread last polled changes, once; without such a
// time, or with one told from a hardware event, it ends at once.
TEST_F(Hardware, AZeroLengthWaitLastsUntilThePolledStateChanges) {
  const int64_t t0 = kernelsim::now();
  EXPECT_EQ(zero_wait(), STATUS_SUCCESS);
  EXPECT_EQ(kernelsim::now(), t0) << "nothing polled";

  hwsim::state_changes_in(900);
  hwsim::state_changes_in(700);  // the later look replaces the earlier
  EXPECT_EQ(zero_wait(), STATUS_SUCCESS);
  EXPECT_EQ(kernelsim::now(), t0 + 700);
  EXPECT_EQ(zero_wait(), STATUS_SUCCESS);
  EXPECT_EQ(kernelsim::now(), t0 + 700) << "a time is used once";

  int owner = 0;
  hwsim::schedule_at(t0 + 800, &owner, [] { hwsim::state_changes_in(5000); });
  kernelsim::advance(200);
  EXPECT_EQ(zero_wait(), STATUS_SUCCESS);
  EXPECT_EQ(kernelsim::now(), t0 + 900) << "a hardware event polls for no thread";
}

// A time told before the kernel starts over (the clock back at its start) is not waited for.
TEST_F(KernelTest, AZeroLengthWaitForgetsATimeToldBeforeAReset) {
  hwsim::state_changes_in(5000);
  kernelsim::reset();
  const int64_t t0 = kernelsim::now();
  EXPECT_EQ(zero_wait(), STATUS_SUCCESS);
  EXPECT_EQ(kernelsim::now(), t0);
}

TEST_F(Hardware, SecureDevicesAdmitOnlyTheGroupsTheirDescriptorNames) {
  UNICODE_STRING name, sddl;
  RtlInitUnicodeString(&name, u"\\Device\\Secure0");
  RtlInitUnicodeString(&sddl, u"D:P(A;;GA;;;SY)(A;;GA;;;BA)");
  PDRIVER_OBJECT driver = kssim::create_driver(u"\\Driver\\Secure");
  driver->MajorFunction[IRP_MJ_CREATE] = [](PDEVICE_OBJECT, PIRP irp) {
    irp->IoStatus.Status = STATUS_SUCCESS;
    return STATUS_SUCCESS;
  };
  PDEVICE_OBJECT dev = nullptr;
  ASSERT_EQ(IoCreateDeviceSecure(driver, 0, &name, FILE_DEVICE_UNKNOWN, FILE_DEVICE_SECURE_OPEN, FALSE, &sddl, nullptr,
                                 &dev),
            STATUS_SUCCESS);
  EXPECT_EQ(kssim::create(dev, nullptr, kssim::Caller::User).status, STATUS_ACCESS_DENIED);
  EXPECT_EQ(kssim::create(dev, nullptr, kssim::Caller::Administrator).status, STATUS_SUCCESS);
  EXPECT_EQ(kssim::create(dev, nullptr, kssim::Caller::System).status, STATUS_SUCCESS);
  IoDeleteDevice(dev);
  kssim::delete_driver(driver);
}

}  // namespace
