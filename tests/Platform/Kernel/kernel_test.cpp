// The kernel stand-in: virtual clock, timers, DPCs, threads, locks, pool and debug output.
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/kernel_fixture.h"

namespace {

using Kernel = KernelTest;

TEST_F(Kernel, VirtualClockMovesOnlyWhileAnOutsideThreadWaits) {
  int64_t t0 = kernelsim::now();
  KEVENT e;
  KeInitializeEvent(&e, NotificationEvent, FALSE);
  EXPECT_EQ(kernelsim::now(), t0);
  LARGE_INTEGER to;
  to.QuadPart = -3 * 10000000LL;  // 3 s
  EXPECT_EQ(KeWaitForSingleObject(&e, Executive, KernelMode, FALSE, &to), STATUS_TIMEOUT);
  EXPECT_EQ(kernelsim::now(), t0 + 3 * 10000000LL);
  kernelsim::advance_ms(200);
  EXPECT_EQ(kernelsim::now(), t0 + 3 * 10000000LL + 2000000);
}

TEST_F(Kernel, ZeroTimeoutPollsAndSignalledObjectsSatisfyAtOnce) {
  KEVENT n, s;
  KeInitializeEvent(&n, NotificationEvent, TRUE);
  KeInitializeEvent(&s, SynchronizationEvent, TRUE);
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  EXPECT_EQ(KeWaitForSingleObject(&n, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);
  EXPECT_EQ(KeWaitForSingleObject(&n, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);  // stays set
  EXPECT_EQ(KeWaitForSingleObject(&s, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);
  EXPECT_EQ(KeWaitForSingleObject(&s, Executive, KernelMode, FALSE, &zero), STATUS_TIMEOUT);  // auto-reset
  PVOID both[2] = {&s, &n};
  EXPECT_EQ(KeWaitForMultipleObjects(2, both, WaitAny, Executive, KernelMode, FALSE, &zero, nullptr), STATUS_WAIT_0 + 1);
  EXPECT_EQ(KeWaitForMultipleObjects(2, both, WaitAll, Executive, KernelMode, FALSE, &zero, nullptr), STATUS_TIMEOUT);
}

// The stand-in's own time is the CPU time of every call of its primitives, uncontended ones too,
// and nothing else: neither what the calling thread does between calls nor the time a wait sleeps.
TEST_F(Kernel, TheStandInsTimeIsThePrimitivesCpuTimeOnly) {
  auto thread_cpu = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
  };
  kernelsim::standin_cpu_seconds();  // starts the count
  KEVENT e;
  KeInitializeEvent(&e, NotificationEvent, FALSE);
  double s0 = kernelsim::thread_standin_cpu_seconds();
  const double start = thread_cpu();
  while (thread_cpu() - start < 0.05) {
  }
  EXPECT_LT(kernelsim::thread_standin_cpu_seconds() - s0, 0.001) << "the thread's own work";
  s0 = kernelsim::thread_standin_cpu_seconds();
  for (int i = 0; i < 1000; i++) {
    KeSetEvent(&e, 0, FALSE);
    KeResetEvent(&e);
  }
  EXPECT_GT(kernelsim::thread_standin_cpu_seconds() - s0, 0) << "uncontended calls";
  s0 = kernelsim::thread_standin_cpu_seconds();
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    KeSetEvent(&e, 0, FALSE);
  });
  EXPECT_EQ(KeWaitForSingleObject(&e, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  setter.join();
  const double waited = kernelsim::thread_standin_cpu_seconds() - s0;
  EXPECT_GT(waited, 0);
  EXPECT_LT(waited, 0.1) << "a wait that slept 200 ms";
}

struct TickCtx {
  KTIMER timer;
  KDPC dpc;
  std::atomic<int> runs{0};
  std::atomic<int> irql{-1};
  std::atomic<int64_t> last{0};
};

void tick_dpc(KDPC*, PVOID ctx, PVOID, PVOID) {
  auto* c = static_cast<TickCtx*>(ctx);
  c->irql = KeGetCurrentIrql();
  c->last = kernelsim::now();
  c->runs++;
}

TEST_F(Kernel, PeriodicTimerRunsItsDpcAtDispatchLevelOnEveryPeriod) {
  TickCtx c;
  KeInitializeTimer(&c.timer);
  KeInitializeDpc(&c.dpc, tick_dpc, &c);
  LARGE_INTEGER due;
  due.QuadPart = -2 * 10000;  // first run after 2 ms, then every 1 ms
  int64_t t0 = kernelsim::now();
  KeSetTimerEx(&c.timer, due, 1, &c.dpc);
  kernelsim::advance_ms(11);
  KeCancelTimer(&c.timer);
  KeFlushQueuedDpcs();
  EXPECT_EQ(c.runs.load(), 10);
  EXPECT_EQ(c.irql.load(), DISPATCH_LEVEL);
  EXPECT_EQ(c.last.load(), t0 + 11 * 10000);
}

// Timers expire exactly on their due time until a driver asks for a timer resolution, then on
// the first tick of that resolution at or after it.
TEST_F(Kernel, ATimerExpiresOnTheFirstTickOfTheResolutionTheDriverAskedFor) {
  auto expiry = [](int64_t due_100ns) {
    KTIMER timer;
    KeInitializeTimer(&timer);
    LARGE_INTEGER due;
    due.QuadPart = due_100ns;
    KeSetTimer(&timer, due, nullptr);
    EXPECT_EQ(KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    return kernelsim::now();
  };
  const int64_t ms = 10000;
  kernelsim::advance(ms - kernelsim::now() % ms + 3000);  // 0.3 ms past a tick
  const int64_t tick = kernelsim::now() - 3000;
  EXPECT_EQ(expiry(-1000), tick + 4000);  // no request yet: exact
  ExSetTimerResolution(ms, TRUE);
  EXPECT_EQ(expiry(-1000), tick + ms);  // 0.5 ms: the next tick
  EXPECT_EQ(expiry(-25000), tick + 4 * ms);  // from a tick, 2.5 ms: the third tick after it
  EXPECT_EQ(expiry(tick + 6 * ms), tick + 6 * ms);  // an absolute time on a tick stays
  EXPECT_EQ(expiry(-ms), tick + 7 * ms);  // from a tick, one tick: the next
}

struct LoopCtx {
  KEVENT stop;
  std::atomic<int> rounds{0};
};

void loop_thread(PVOID ctx) {
  auto* c = static_cast<LoopCtx*>(ctx);
  LARGE_INTEGER ms;
  ms.QuadPart = -10000;
  while (KeWaitForSingleObject(&c->stop, Executive, KernelMode, FALSE, &ms) == STATUS_TIMEOUT) c->rounds++;
  PsTerminateSystemThread(STATUS_SUCCESS);
}

TEST_F(Kernel, SystemThreadRunsOnVirtualTimeAndIsWaitableByHandle) {
  LoopCtx c;
  KeInitializeEvent(&c.stop, NotificationEvent, FALSE);
  HANDLE h;
  ASSERT_EQ(PsCreateSystemThread(&h, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, loop_thread, &c), STATUS_SUCCESS);
  EXPECT_EQ(kernelsim::live_system_threads(), 1u);
  kernelsim::advance_ms(50);
  ASSERT_TRUE(kernelsim::settle());
  EXPECT_EQ(c.rounds.load(), 50);
  KeSetEvent(&c.stop, 0, FALSE);
  PVOID th;
  ASSERT_EQ(ObReferenceObjectByHandle(h, SYNCHRONIZE, *PsThreadType, KernelMode, &th, nullptr), STATUS_SUCCESS);
  LARGE_INTEGER to;
  to.QuadPart = -10000000;
  EXPECT_EQ(KeWaitForSingleObject(th, Executive, KernelMode, FALSE, &to), STATUS_SUCCESS);
  ObDereferenceObject(th);
  EXPECT_EQ(ZwClose(h), STATUS_SUCCESS);
  EXPECT_EQ(kernelsim::live_system_threads(), 0u);
}

struct MutexCtx {
  KMUTEX m;
  KEVENT holding;
  std::atomic<bool> got{false};
};

void mutex_thread(PVOID ctx) {
  auto* c = static_cast<MutexCtx*>(ctx);
  KeWaitForSingleObject(&c->m, Executive, KernelMode, FALSE, nullptr);
  c->got = true;
  KeReleaseMutex(&c->m, FALSE);
}

TEST_F(Kernel, MutexIsRecursiveForItsOwnerAndBlocksOthers) {
  MutexCtx c;
  KeInitializeMutex(&c.m, 0);
  KeWaitForSingleObject(&c.m, Executive, KernelMode, FALSE, nullptr);
  KeWaitForSingleObject(&c.m, Executive, KernelMode, FALSE, nullptr);  // recursive
  HANDLE h;
  ASSERT_EQ(PsCreateSystemThread(&h, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, mutex_thread, &c), STATUS_SUCCESS);
  ZwClose(h);
  ASSERT_TRUE(kernelsim::settle());
  EXPECT_FALSE(c.got.load());
  KeReleaseMutex(&c.m, FALSE);
  ASSERT_TRUE(kernelsim::settle());
  EXPECT_FALSE(c.got.load());
  KeReleaseMutex(&c.m, FALSE);
  ASSERT_TRUE(kernelsim::wait_system_threads_idle_exit(10000000));
  EXPECT_TRUE(c.got.load());
}

TEST_F(Kernel, WaitAtDispatchLevelIsRecordedNotFatal) {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  KIRQL old;
  KeAcquireSpinLock(&lock, &old);
  EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
  KeStallExecutionProcessor(50);  // a stall is allowed
  EXPECT_TRUE(kernelsim::irql_violations().empty());
  KEVENT e;
  KeInitializeEvent(&e, NotificationEvent, FALSE);
  LARGE_INTEGER to;
  to.QuadPart = -10000;
  EXPECT_EQ(KeWaitForSingleObject(&e, Executive, KernelMode, FALSE, &to), STATUS_TIMEOUT);
  KeReleaseSpinLock(&lock, old);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  ASSERT_EQ(kernelsim::irql_violations().size(), 1u);
  EXPECT_NE(kernelsim::irql_violations()[0].find("IRQL 2"), std::string::npos);
  expect_violations_checked();
}

struct SpinCtx {
  KSPIN_LOCK lock;
  std::atomic<int> inside{0};
  std::atomic<int> overlap{0};
};

void spin_thread(PVOID ctx) {
  auto* c = static_cast<SpinCtx*>(ctx);
  for (int i = 0; i < 20; i++) {
    KIRQL old;
    KeAcquireSpinLock(&c->lock, &old);
    if (c->inside++ != 0) c->overlap++;
    KeStallExecutionProcessor(50);  // stalls under the lock must not stop the clock for others
    c->inside--;
    KeReleaseSpinLock(&c->lock, old);
  }
}

TEST_F(Kernel, SpinLockExcludesWhileHoldersStallOnVirtualTime) {
  SpinCtx c;
  KeInitializeSpinLock(&c.lock);
  for (int i = 0; i < 3; i++) {
    HANDLE h;
    ASSERT_EQ(PsCreateSystemThread(&h, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, spin_thread, &c), STATUS_SUCCESS);
    ZwClose(h);
  }
  int64_t t0 = kernelsim::now();
  ASSERT_TRUE(kernelsim::wait_system_threads_idle_exit(10000000));
  EXPECT_EQ(c.overlap.load(), 0);
  EXPECT_GE(kernelsim::now() - t0, 60 * 500);  // 60 stalls of 50 us, one at a time
}

TEST_F(Kernel, PoolAccountsTagsAndInjectsFailures) {
  void* a = ExAllocatePoolWithTag(NonPagedPool, 16, PV_FOURCC("abcd"));
  void* b = ExAllocatePoolWithTag(NonPagedPool, 32, PV_FOURCC("wxyz"));
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("abcd")), 1u);
  EXPECT_EQ(kernelsim::live_bytes(), 48u);
  EXPECT_EQ(kernelsim::tag_string(PV_FOURCC("wxyz")), "wxyz");
  EXPECT_EQ(kernelsim::total_allocations(), 2u);
  kernelsim::fail_allocations(PV_FOURCC("wxyz"), 1, 1);
  void* c = ExAllocatePoolWithTag(NonPagedPool, 8, PV_FOURCC("abcd"));  // other tag: unaffected
  void* d = ExAllocatePoolWithTag(NonPagedPool, 8, PV_FOURCC("wxyz"));  // skipped
  EXPECT_EQ(kernelsim::pending_allocation_failures(), 1);
  void* e = ExAllocatePoolWithTag(NonPagedPool, 8, PV_FOURCC("wxyz"));  // fails
  EXPECT_EQ(kernelsim::pending_allocation_failures(), 0);
  void* f = ExAllocatePoolWithTag(NonPagedPool, 8, PV_FOURCC("wxyz"));
  EXPECT_EQ(kernelsim::total_allocations(), 5u) << "a failed allocation is not counted";
  EXPECT_NE(c, nullptr);
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(e, nullptr);
  EXPECT_NE(f, nullptr);
  for (void* p : {a, b, c, d, f}) ExFreePool(p);
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
  ExFreePool(a);  // double free is caught
  ASSERT_EQ(kernelsim::irql_violations().size(), 1u);
  expect_violations_checked();
}

// Pool memory is resident: a large block given back comes back, touched, at the next allocation
// of its size (refilled, not zeroed), while the accounting sees it freed; small blocks and other
// sizes take fresh memory.
TEST_F(Kernel, LargePoolBlocksStayResidentForTheirSize) {
  constexpr size_t kLarge = size_t(3) << 20;
  struct Case {
    const char* name;
    size_t freed, asked;
    bool same;
  } cases[] = {{"a large block, same size", kLarge, kLarge, true},
               {"a large block, another size", kLarge, kLarge + 4096, false},
               {"a small block", 4096, 4096, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A block kept alive while the other is freed, so the C library cannot hand back the same one.
    auto* held = static_cast<uint8_t*>(ExAllocatePoolWithTag(NonPagedPool, c.freed, PV_FOURCC("hold")));
    auto* a = static_cast<uint8_t*>(ExAllocatePoolWithTag(NonPagedPool, c.freed, PV_FOURCC("resi")));
    ASSERT_NE(a, nullptr);
    a[0] = 0;
    ExFreePool(a);
    EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("resi")), 0u);
    auto* b = static_cast<uint8_t*>(ExAllocatePoolWithTag(NonPagedPool, c.asked, PV_FOURCC("resi")));
    ASSERT_NE(b, nullptr);
    // Only a kept block is sure to come back: the C library may also reuse a freed one.
    if (c.same) EXPECT_EQ(b, a);
    EXPECT_EQ(b[0], 0xCD);
    EXPECT_EQ(kernelsim::live_bytes(), c.freed + c.asked);
    ExFreePool(b);
    ExFreePool(held);
  }
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
}

TEST_F(Kernel, DbgPrintCapturesLinesWithKernelConversions) {
  DbgPrint("tolvane  %s  %d\n", "CMixDevice::check_thread", 7);
  DbgPrint("part ");
  DbgPrint("%I64d %ws %04x\n\n", (long long)-5, u"wide", 0x2a);
  // Pointers print pointer-wide in upper-case hex without "0x", so "0x%p" reads once.
  DbgPrint("this:0x%p %p\n", reinterpret_cast<void*>(0xab12), static_cast<void*>(nullptr));
  auto lines = kernelsim::dbg_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "tolvane  CMixDevice::check_thread  7");
  EXPECT_EQ(lines[1], "part -5 wide 002a");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "this:0x000000000000AB12 0000000000000000");
}

TEST_F(Kernel, DbgPrintEchoesCompletedLinesToTheGivenStream) {
  FILE* echo = std::tmpfile();
  ASSERT_NE(echo, nullptr);
  kernelsim::set_dbg_echo(echo);
  DbgPrint("one\ntw");
  DbgPrint("o\n");
  kernelsim::set_dbg_echo(nullptr);
  DbgPrint("three\n");
  std::rewind(echo);
  char text[64] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, echo), 8u);
  EXPECT_STREQ(text, "one\ntwo\n");
  std::fclose(echo);
  EXPECT_EQ(kernelsim::dbg_lines().size(), 3u);
}

TEST_F(Kernel, DevicesAndLinksCompareNamesCaseInsensitively) {
  UNICODE_STRING n1, n2, l1;
  RtlInitUnicodeString(&n1, u"\\Device\\zEV6000_v100-0");
  RtlInitUnicodeString(&n2, u"\\DEVICE\\ZEV6000_V100-0");
  RtlInitUnicodeString(&l1, u"\\DosDevices\\zEV6000_v100-0");
  PDEVICE_OBJECT d1 = nullptr, d2 = nullptr;
  ASSERT_EQ(IoCreateDevice(nullptr, 64, &n1, FILE_DEVICE_UNKNOWN, 0, FALSE, &d1), STATUS_SUCCESS);
  EXPECT_EQ(IoCreateDevice(nullptr, 64, &n2, FILE_DEVICE_UNKNOWN, 0, FALSE, &d2), STATUS_OBJECT_NAME_COLLISION);
  EXPECT_EQ(IoCreateSymbolicLink(&l1, &n1), STATUS_SUCCESS);
  EXPECT_EQ(kernelsim::symbolic_links().size(), 1u);
  EXPECT_EQ(IoDeleteSymbolicLink(&l1), STATUS_SUCCESS);
  IoDeleteDevice(d1);
  EXPECT_TRUE(kernelsim::device_names().empty());
}

}  // namespace
