// The kernel stand-in's scheduling delay: thread wakes, timer expiries, DPCs and hardware events
// start late by a seeded delay up to the bound, in their order, and runs repeat for a seed.
#include <functional>
#include <string>
#include <vector>

#include "Platform/Kernel/hw_sim.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/kernel_fixture.h"

namespace {

using Jitter = KernelTest;

constexpr int64_t kMs = 10000;
constexpr int64_t kBound = 20 * kMs;

LARGE_INTEGER relative(int64_t hundred_ns) {
  LARGE_INTEGER d;
  d.QuadPart = -hundred_ns;
  return d;
}

// Waits (as the test) for `e` at most a second of kernel time.
bool wait_bounded(PKEVENT e) {
  LARGE_INTEGER to = relative(1000 * kMs);
  return KeWaitForSingleObject(e, Executive, KernelMode, FALSE, &to) == STATUS_SUCCESS;
}

// Starts a system thread and waits (bounded) until it has ended.
bool run_system_thread(PKSTART_ROUTINE routine, void* context) {
  HANDLE h;
  if (PsCreateSystemThread(&h, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, routine, context) != STATUS_SUCCESS)
    return false;
  PVOID th;
  ObReferenceObjectByHandle(h, SYNCHRONIZE, *PsThreadType, KernelMode, &th, nullptr);
  LARGE_INTEGER to = relative(10000 * kMs);
  const bool ended = KeWaitForSingleObject(th, Executive, KernelMode, FALSE, &to) == STATUS_SUCCESS;
  ObDereferenceObject(th);
  ZwClose(h);
  return ended;
}

constexpr int kSamples = 40;

// How late each of kSamples pieces of work of one kind started.
struct Kind {
  const char* name;
  std::vector<int64_t> (*lateness)();
};

// A system thread's timed waits of 1 ms: how long after their end it ran again.
std::vector<int64_t> thread_wakes() {
  std::vector<int64_t> late;
  run_system_thread(
      [](PVOID ctx) {
        for (int i = 0; i < kSamples; i++) {
          const int64_t t0 = kernelsim::now();
          LARGE_INTEGER d = relative(kMs);
          KeDelayExecutionThread(KernelMode, FALSE, &d);
          static_cast<std::vector<int64_t>*>(ctx)->push_back(kernelsim::now() - t0 - kMs);
        }
      },
      &late);
  return late;
}

// 1-ms timers the test waits on (its own wakes are never late).
std::vector<int64_t> timer_expiries() {
  std::vector<int64_t> late;
  for (int i = 0; i < kSamples; i++) {
    KTIMER timer;
    KeInitializeTimer(&timer);
    const int64_t t0 = kernelsim::now();
    KeSetTimer(&timer, relative(kMs), nullptr);
    KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, nullptr);
    late.push_back(kernelsim::now() - t0 - kMs);
  }
  return late;
}

struct DpcRun {
  KEVENT ran;
  int64_t at = 0;
};

void record_dpc(KDPC*, PVOID ctx, PVOID, PVOID) {
  auto* r = static_cast<DpcRun*>(ctx);
  r->at = kernelsim::now();
  KeSetEvent(&r->ran, 0, FALSE);
}

std::vector<int64_t> dpcs() {
  std::vector<int64_t> late;
  for (int i = 0; i < kSamples; i++) {
    DpcRun r;
    KeInitializeEvent(&r.ran, NotificationEvent, FALSE);
    KDPC dpc;
    KeInitializeDpc(&dpc, record_dpc, &r);
    const int64_t t0 = kernelsim::now();
    KeInsertQueueDpc(&dpc, nullptr, nullptr);
    if (!wait_bounded(&r.ran)) {
      KeRemoveQueueDpc(&dpc);  // a DPC that has not run must not run once `r` is gone
      break;
    }
    late.push_back(r.at - t0);
  }
  return late;
}

std::vector<int64_t> hardware_events() {
  std::vector<int64_t> late;
  int owner = 0;
  for (int i = 0; i < kSamples; i++) {
    KEVENT ran;
    KeInitializeEvent(&ran, NotificationEvent, FALSE);
    int64_t at = 0;
    const int64_t due = kernelsim::now() + kMs;
    hwsim::schedule_at(due, &owner, [&] {
      at = kernelsim::now();
      KeSetEvent(&ran, 0, FALSE);
    });
    if (!wait_bounded(&ran)) break;
    late.push_back(at - due);
  }
  // An event that has not run must not run once its locals are gone.
  hwsim::cancel_owner(&owner);
  return late;
}

const Kind kKinds[] = {
    {"thread wake", thread_wakes},
    {"timer expiry", timer_expiries},
    {"DPC", dpcs},
    {"hardware event", hardware_events},
};

TEST_F(Jitter, EachKindOfWorkStartsLateByUpToTheBoundAndOnTimeWithoutIt) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    kernelsim::set_jitter(0, 7);
    for (int64_t late : kind.lateness()) ASSERT_EQ(late, 0) << "no jitter: on time";
    kernelsim::set_jitter(kBound, 7);
    const std::vector<int64_t> late = kind.lateness();
    ASSERT_EQ(late.size(), size_t(kSamples)) << "every piece of work ran";
    int64_t most = 0, least = kBound;
    for (int64_t l : late) {
      EXPECT_GE(l, 0);
      EXPECT_LE(l, kBound);
      most = std::max(most, l);
      least = std::min(least, l);
    }
    EXPECT_GT(most, kBound / 2) << "late by up to the bound";
    EXPECT_LT(least, kBound / 2) << "and by less";
  }
}

// DPCs start in the order queued and hardware events run in the order of their times, however
// late each is.
TEST_F(Jitter, DpcsAndHardwareEventsKeepTheirOrder) {
  kernelsim::set_jitter(kBound, 11);
  constexpr int kCount = 16;
  struct Ordered {
    std::vector<int> order;
    KEVENT all;
  } o;
  KeInitializeEvent(&o.all, NotificationEvent, FALSE);
  struct Entry {
    KDPC dpc;
    Ordered* o;
    int index;
  } entries[kCount];
  for (int i = 0; i < kCount; i++) {
    entries[i] = {{}, &o, i};
    KeInitializeDpc(
        &entries[i].dpc,
        [](KDPC*, PVOID ctx, PVOID, PVOID) {
          auto* e = static_cast<Entry*>(ctx);
          e->o->order.push_back(e->index);
          if (e->o->order.size() == kCount) KeSetEvent(&e->o->all, 0, FALSE);
        },
        &entries[i]);
    KeInsertQueueDpc(&entries[i].dpc, nullptr, nullptr);
  }
  ASSERT_TRUE(wait_bounded(&o.all)) << "the DPCs ran";
  std::vector<int> expected;
  for (int i = 0; i < kCount; i++) expected.push_back(i);
  EXPECT_EQ(o.order, expected) << "DPCs";

  o.order.clear();
  KeClearEvent(&o.all);
  int owner = 0;
  const int64_t t0 = kernelsim::now();
  for (int i = kCount - 1; i >= 0; i--)
    hwsim::schedule_at(t0 + i * 100, &owner, [&o, i] {
      o.order.push_back(i);
      if (o.order.size() == kCount) KeSetEvent(&o.all, 0, FALSE);
    });
  ASSERT_TRUE(wait_bounded(&o.all)) << "the events ran";
  EXPECT_EQ(o.order, expected) << "hardware events";
}

// A run on the virtual clock repeats for a seed: a thread's waits, a periodic timer's DPC and a
// chain of hardware events each land at the same times again, and at others with another seed.
TEST_F(Jitter, ARunOnTheVirtualClockRepeatsForItsSeed) {
  struct Run {
    std::vector<std::string> log;
    KTIMER timer;
    KDPC dpc;
    int ticks = 0;
    int owner = 0;
    int64_t t0 = 0;
    void note(const char* what) { log.push_back(std::string(what) + "@" + std::to_string(kernelsim::now() - t0)); }
    void chain(int left) {
      hwsim::schedule_at(kernelsim::now() + 3 * kMs, &owner, [this, left] {
        note("event");
        if (left > 1) chain(left - 1);
      });
    }
  };
  auto run = [](uint64_t seed) {
    Run r;
    kernelsim::set_jitter(kBound, seed);
    r.t0 = kernelsim::now();
    KeInitializeTimer(&r.timer);
    KeInitializeDpc(
        &r.dpc,
        [](KDPC*, PVOID ctx, PVOID, PVOID) {
          auto* r = static_cast<Run*>(ctx);
          if (r->ticks++ < 8) r->note("tick");
        },
        &r);
    KeSetTimerEx(&r.timer, relative(2 * kMs), 5, &r.dpc);
    r.chain(8);
    HANDLE h;
    EXPECT_EQ(PsCreateSystemThread(
                  &h, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                  [](PVOID ctx) {
                    for (int i = 0; i < 8; i++) {
                      LARGE_INTEGER d = relative(4 * kMs);
                      KeDelayExecutionThread(KernelMode, FALSE, &d);
                    }
                    static_cast<Run*>(ctx)->note("thread");
                  },
                  &r),
              STATUS_SUCCESS);
    ZwClose(h);
    EXPECT_TRUE(kernelsim::wait_system_threads_idle_exit(10000 * kMs));
    kernelsim::advance(400 * kMs);
    KeCancelTimer(&r.timer);
    KeFlushQueuedDpcs();
    hwsim::cancel_owner(&r.owner);
    return r.log;
  };
  const std::vector<std::string> first = run(5);
  EXPECT_EQ(first.size(), 17u);
  EXPECT_EQ(run(5), first);
  EXPECT_NE(run(6), first);
}

// A DPC taken off the queue while it waits to start leaves the queue idle: flushing it ends.
TEST_F(Jitter, ADpcRemovedBeforeItsLateStartLeavesTheQueueIdle) {
  kernelsim::set_jitter(kBound, 3);
  struct Flush {
    KDPC dpc;
    bool ran = false;
  } f;
  KeInitializeDpc(&f.dpc, [](KDPC*, PVOID ctx, PVOID, PVOID) { static_cast<Flush*>(ctx)->ran = true; }, &f);
  int removed = 0;
  for (int i = 0; i < 8 && !removed; i++) {
    KeInsertQueueDpc(&f.dpc, nullptr, nullptr);
    ASSERT_TRUE(kernelsim::settle());
    removed = KeRemoveQueueDpc(&f.dpc);
    if (!removed) ASSERT_TRUE(run_system_thread([](PVOID) { KeFlushQueuedDpcs(); }, nullptr));
  }
  ASSERT_TRUE(removed) << "a DPC still waiting for its start";
  f.ran = false;
  EXPECT_TRUE(run_system_thread([](PVOID) { KeFlushQueuedDpcs(); }, nullptr)) << "the flush ended";
  EXPECT_FALSE(f.ran);
}

}  // namespace
