// The kernel stand-in: one big dispatcher lock, wait records satisfied by whoever changes state,
// a clock thread that fires timers and time-outs (and moves virtual time), a DPC thread. Each
// wait sleeps on its own condition variable and is woken only when satisfied; the clock thread
// is woken only when it has something to do. On the virtual clock, a thread about to block while
// nothing else could run does the clock thread's next steps itself (moving time, firing timers,
// running due hardware events) until its wait is satisfied or another thread becomes runnable.
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#define ASAN_UNPOISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#endif

#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Kernel/ntddk.h"
#include "Platform/Kernel/hw_sim.h"
#include "Platform/Kernel/hw_poll.h"

namespace {
// CPU time the stand-in spends on its own machinery (every call of its primitives with its waits
// and hand-overs, the clock and hardware threads, the pool allocator), and the CPU time of the
// hardware events, wherever they run, for measurements of the system's share. A thread CPU clock
// read is a system call: the count runs only once a measurement has asked for it.
std::atomic<bool> g_accounting{false};
std::atomic<int64_t> g_standin_ns{0};      // spans, on all but the clock and hardware threads
std::atomic<int64_t> g_hw_event_ns{0};    // hardware events, on any thread
std::atomic<int64_t> g_whole_event_ns{0};  // the part of it the clock and hardware threads ran
// The clock and hardware threads are the stand-in's whole, but for the events they run.
struct WholeThread {
  std::atomic<bool> valid{false};
  clockid_t clock;
  int64_t base = 0;
  void Register() {
    if (pthread_getcpuclockid(pthread_self(), &clock) == 0) valid = true;
  }
  int64_t Ns() const {
    timespec ts;
    if (!valid || clock_gettime(clock, &ts) != 0) return 0;
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
};
WholeThread g_clock_cpu, g_hw_cpu;
// Minor page faults inside hardware events, counted (a system call each side of an event) once a
// measurement has asked for them.
std::atomic<bool> g_fault_counting{false};
std::atomic<uint64_t> g_hw_event_faults{0};
long thread_minor_faults() {
  rusage r;
  return getrusage(RUSAGE_THREAD, &r) == 0 ? r.ru_minflt : 0;
}
int64_t thread_cpu_ns() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
// A span is timed on the monotonic clock, which costs no system call, for as long as its thread
// only runs. From the point where it may block, or wake a thread that may take its processor
// (span_may_block), it counts the thread's CPU time instead. Counted once, by the outermost of
// nested spans; a hardware event run inside one is taken out again (run_hw_events).
thread_local int t_standin_depth = 0;
thread_local bool t_span_open = false;      // this thread's outermost span is counting
thread_local int64_t t_span_start = 0;      // its monotonic start
thread_local int64_t t_span_ran = 0;        // its time up to the point it may block
thread_local int64_t t_span_cpu = -1;       // the thread's CPU time at that point, or -1
thread_local int64_t t_span_events = 0;     // CPU time of the hardware events it ran
thread_local int64_t t_standin_ns = 0;      // this thread's spans
thread_local bool t_whole_thread = false;   // the clock or hardware thread, accounted whole
// The part of the thread CPU clock reads (system calls) of a span that lies outside what they
// measure, found once when the count starts (calibrate_span_cost).
std::atomic<int64_t> g_cpu_reads_outside_ns{0};
void span_may_block() {
  if (!t_span_open || t_span_cpu >= 0) return;
  t_span_ran = monotonic_ns() - t_span_start;
  t_span_cpu = thread_cpu_ns();
}
struct StandinCpu {
  const bool on = t_standin_depth++ == 0 && !t_whole_thread && g_accounting.load(std::memory_order_relaxed);
  StandinCpu() {
    if (!on) return;
    t_span_open = true;
    t_span_cpu = -1;
    t_span_events = 0;
    t_span_start = monotonic_ns();
  }
  ~StandinCpu() {
    if (on) {
      const int64_t spent = t_span_cpu < 0 ? monotonic_ns() - t_span_start
                                           : t_span_ran + thread_cpu_ns() - t_span_cpu +
                                                 g_cpu_reads_outside_ns.load(std::memory_order_relaxed);
      g_standin_ns += spent - t_span_events;
      t_standin_ns += spent - t_span_events;
      t_span_open = false;
    }
    t_standin_depth--;
  }
};
// The CPU time an empty span that may block costs its thread beyond what it counts, over many.
void calibrate_span_cost() {
  constexpr int kSpans = 2000;
  const int64_t counted0 = g_standin_ns.load();
  const int64_t cpu0 = thread_cpu_ns();
  for (int i = 0; i < kSpans; i++) {
    const StandinCpu span;
    span_may_block();
  }
  const int64_t cpu = thread_cpu_ns() - cpu0;
  const int64_t counted = g_standin_ns.load() - counted0;
  g_standin_ns -= counted;
  t_standin_ns -= counted;
  g_cpu_reads_outside_ns = std::max<int64_t>(0, (cpu - counted) / kSpans);
}
// A lock taken inside a span: waiting for it may block.
void lock_in_span(std::mutex& m) {
  if (m.try_lock()) return;
  span_may_block();
  m.lock();
}
// The kernel lock as a primitive takes it. Every call of a primitive is the stand-in's: a span
// from before the lock to after the unlock. Waiting for the lock may block, and so may the rest
// of a call once it ends another thread's wait (the woken thread may take the processor or wait
// for the lock).
std::atomic<int> g_lock_waiters{0};  // threads blocked taking the kernel lock in a primitive or a wait
// Its callers (a primitive, a wait) hold the span.
void lock_kernel(std::mutex& m) {
  if (m.try_lock()) return;
  span_may_block();
  g_lock_waiters.fetch_add(1, std::memory_order_relaxed);
  m.lock();
  g_lock_waiters.fetch_sub(1, std::memory_order_relaxed);
}
class KernelLock {
 public:
  explicit KernelLock(std::mutex& m) : m_(m) { lock_kernel(m_); }
  ~KernelLock() {
    if (g_lock_waiters.load(std::memory_order_relaxed) > 0) span_may_block();  // the unlock wakes one
    m_.unlock();
  }
  KernelLock(const KernelLock&) = delete;
  KernelLock& operator=(const KernelLock&) = delete;

 private:
  const StandinCpu span_;  // ends after the unlock
  std::mutex& m_;
};
}  // namespace
#include "Platform/Kernel/kernel_internal.h"

namespace {

// Deadline of a due time (relative when negative), saturating instead of overflowing.
int64_t deadline_of(int64_t now, int64_t due) {
  if (due >= 0) return due;
  if (due == INT64_MIN) return INT64_MAX;
  const int64_t span = -due;
  return now > INT64_MAX - span ? INT64_MAX : now + span;
}

constexpr int64_t kEpoch = 134116992000000000LL;  // 2026-01-01 00:00:00 UTC, 100-ns units since 1601
constexpr int64_t kUnixToNt = 116444736000000000LL;
constexpr int64_t kNever = INT64_MAX;
constexpr size_t kMaxDbgLines = 200000;

enum ObjType : UCHAR { OT_None = 0, OT_NotifEvent = 1, OT_SyncEvent, OT_Mutex, OT_Semaphore, OT_Timer, OT_Thread };

struct WaitRec {
  PVOID* objects = nullptr;
  ULONG count = 0;
  WAIT_TYPE type = WaitAny;
  PKSPIN_LOCK spin = nullptr;  // spin-lock acquisition wait
  int64_t deadline = kNever;
  bool system = false;
  PKTHREAD thread = nullptr;
  bool done = false;
  NTSTATUS result = STATUS_SUCCESS;
  std::condition_variable* cv = nullptr;  // the waiting thread's, signalled once, when done
};

}  // namespace

struct KTHREAD {
  DISPATCHER_HEADER Header;
  bool system;
  PKSTART_ROUTINE start;
  PVOID context;
  uint64_t ordinal;  // creation order since the jitter was set: the thread's stream of scheduling delays
};

namespace {

struct ThreadState {
  PKTHREAD thread = nullptr;  // system thread object, or this outside thread's own record
  bool system = false;
  KIRQL irql = PASSIVE_LEVEL;
  KTHREAD own{};  // identity of an outside thread (mutex ownership)
};
thread_local ThreadState t_state;
thread_local std::condition_variable t_wait_cv;  // a thread blocks in one wait at a time
// Set while the thread runs a hardware event (the clock thread, or a waiter driving the clock).
thread_local bool t_in_hw_event = false;
// When the state the thread last polled changes (hwsim::state_changes_in), and the reset it was
// told in; the thread's next zero-length timer is due then.
struct PollChange {
  uint64_t generation = 0;
  int64_t when = 0;
};
thread_local PollChange t_poll_change;
std::atomic<uint64_t> g_clock_generation{1};  // moves on at every reset and clock-mode change
std::atomic<uint64_t> g_blind_polls{0};        // zero-length waits no device state bounded, since the reset
// The thread's draws of scheduling delays (kernelsim::set_jitter), counted since the jitter was
// last set; the DPC thread takes none at its wakes (each DPC draws its own).
struct JitterDraws {
  uint64_t generation = 0;
  uint64_t count = 0;
};
thread_local JitterDraws t_jitter_draws;
thread_local bool t_dpc_thread = false;
KTHREAD g_hw_thread{};  // identity of hardware events, wherever they run

PKTHREAD current_thread() {
  if (!t_state.thread) {
    t_state.own.Header.Type = OT_Thread;
    t_state.thread = &t_state.own;
  }
  return t_state.thread;
}

struct ObjRef {
  int refs;
  void (*destroy)(void*);
  const void* type = nullptr;  // object type, null when not typed
};

struct HwEvent {
  uint64_t id;
  const void* owner;
  std::function<void()> action;
};

struct Kernel {
  std::mutex lock;
  std::condition_variable cv;  // observers of the counts and the running event (settle, cancel_owner)
  std::condition_variable clock_cv;
  bool clock_sleeping = false;
  int64_t clock_until = INT64_MAX;  // real clock: the deadline the clock thread sleeps until
  // Real clock: hardware events run on their own thread, so that their cost never holds up a
  // timer or a timed wait of the driver's threads.
  std::condition_variable hw_cv;
  bool hw_sleeping = false;
  int64_t hw_until = INT64_MAX;  // the event time the hardware thread sleeps until
  bool hw_thread_started = false;
  bool driving = false;             // a waiter is doing the clock thread's work
  // clock
  // written under the lock; the virtual time is also read without it (kernelsim::now)
  std::atomic<kernelsim::ClockMode> mode{kernelsim::ClockMode::Virtual};
  std::atomic<int64_t> vnow{kEpoch};
  int64_t real_base = 0;
  std::chrono::steady_clock::time_point steady_base;
  // waits and timers
  std::list<WaitRec*> waits;
  std::vector<PKTIMER> timers;
  int sys_running = 0;  // system threads (and the DPC thread) not blocked in a kernel wait
  int ext_waiting = 0;  // outside threads blocked in a kernel wait
  int live_threads = 0;
  // DPCs
  std::deque<PKDPC> dpcs;
  KEVENT dpc_event{};  // synchronization: work queued
  KEVENT dpc_idle{};   // notification: queue empty and no routine running
  bool dpc_thread_started = false;
  bool clock_thread_started = false;
  // objects reached by handle; user-mode handles map to their objects
  std::unordered_map<void*, ObjRef> objects;
  std::unordered_map<void*, void*> user_handles;
  uintptr_t next_user_handle = 0x1004;
  // hardware events by deadline, and the owner of the one running (on the clock thread)
  std::multimap<int64_t, HwEvent> hw_events;
  uint64_t next_event_id = 1;
  const void* running_owner = nullptr;
  // Owners being cancelled while one of their events runs: nothing may arm them meanwhile.
  std::vector<const void*> cancelling;
  // Scheduling delay (kernelsim::set_jitter): its bound (100-ns units, 0: off), seed and
  // generation; the draws of the clock's own work (timer periods, DPCs of timers, hardware events,
  // in their order); how late the next hardware event runs; queued DPCs not yet started, in order.
  int64_t jitter_max = 0;
  uint64_t jitter_seed = 0;
  uint64_t jitter_generation = 1;
  uint64_t clock_draws = 0;
  int64_t hw_late = 0;
  std::deque<std::pair<int64_t, PKDPC>> late_dpcs;
  uint64_t next_thread_ordinal = 1;
  std::vector<void (*)()> reset_hooks;
  // pool
  std::mutex pool_lock;
  std::unordered_map<void*, kernelsim::PoolBlockInfo> blocks;
  // Large blocks given back, kept resident for the next allocation of their size (by size).
  std::multimap<size_t, void*> resident;
  size_t resident_bytes = 0;
  std::map<ULONG, size_t> alloc_counts;
  ULONG fail_tag = 0;
  int fail_count = 0;
  int fail_skip = 0;
  // debug output and diagnostics
  std::mutex dbg_lock;
  std::vector<std::string> lines;
  std::string partial;
  FILE* echo = nullptr;
  std::vector<std::string> violations;
  std::vector<kernelsim::AssertionRecord> assertions;
  ULONG build = 19045;
  ULONG timer_res = 156250;
  // Whether a driver asked for a timer resolution: from then on timers expire on its ticks.
  bool timer_res_set = false;
  int fail_threads = 0;  // thread creations still to fail
  // devices
  std::vector<PDEVICE_OBJECT> devices;
  std::map<PDEVICE_OBJECT, std::u16string> sddl;
  std::map<std::u16string, std::u16string> links;
};

Kernel& K() {
  static Kernel* k = new Kernel;  // never destroyed: threads may still block on it at exit
  return *k;
}

int64_t real_now_locked(Kernel& k) {
  auto d = std::chrono::steady_clock::now() - k.steady_base;
  return k.real_base + std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / 100;
}

int64_t now_locked(Kernel& k) {
  return k.mode == kernelsim::ClockMode::Virtual ? k.vnow.load() : real_now_locked(k);
}

int64_t add_saturating(int64_t t, int64_t late) { return t > kNever - late ? kNever : t + late; }

// A scheduling delay of the `n`th draw of `stream`: 0 .. the bound, a pure function of the seed,
// so each thread's delays, and the clock's, come in the same order in every run.
int64_t jitter_of(Kernel& k, uint64_t stream, uint64_t n) {
  auto mix = [](uint64_t z) {  // splitmix64's finaliser
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  };
  return int64_t(mix(k.jitter_seed ^ mix(stream * 0x9E3779B97F4A7C15ULL ^ mix(n))) % uint64_t(k.jitter_max + 1));
}

// The delay of the clock's own work: periodic timers, timers' DPCs, hardware events.
int64_t clock_late_locked(Kernel& k) {
  return k.jitter_max > 0 ? jitter_of(k, 0, k.clock_draws++) : 0;
}

// The delay of work the calling thread starts (a timer it sets, a DPC it queues, its own wake);
// a hardware event draws from the clock's stream.
int64_t thread_late_locked(Kernel& k) {
  if (k.jitter_max <= 0) return 0;
  if (t_in_hw_event) return clock_late_locked(k);
  if (t_jitter_draws.generation != k.jitter_generation) t_jitter_draws = {k.jitter_generation, 0};
  PKTHREAD self = current_thread();
  const uint64_t stream = t_dpc_thread ? 1 : self->ordinal ? self->ordinal + 2 : 2;  // 2: outside threads
  return jitter_of(k, stream, t_jitter_draws.count++);
}

}  // namespace
namespace kernelinternal {
void add_violation(const char* what) {
  Kernel& k = K();
  std::lock_guard<std::mutex> g(k.dbg_lock);
  k.violations.push_back(what);
}
}  // namespace kernelinternal
namespace {

void add_violation(const std::string& what) {
  Kernel& k = K();
  std::lock_guard<std::mutex> g(k.dbg_lock);
  k.violations.push_back(what);
}

// ---------------------------------------------------------------- satisfying waits
bool signaled_for(PVOID obj, PKTHREAD thread) {
  auto* h = static_cast<DISPATCHER_HEADER*>(obj);
  switch (h->Type) {
    case OT_Mutex: {
      auto* m = static_cast<PKMUTEX>(obj);
      return h->SignalState > 0 || m->OwnerThread == thread;
    }
    default:
      return h->SignalState > 0;
  }
}

void acquire(PVOID obj, PKTHREAD thread) {
  auto* h = static_cast<DISPATCHER_HEADER*>(obj);
  switch (h->Type) {
    case OT_SyncEvent:
      h->SignalState = 0;
      break;
    case OT_Mutex:
      static_cast<PKMUTEX>(obj)->OwnerThread = thread;
      h->SignalState--;
      break;
    case OT_Semaphore:
      h->SignalState--;
      break;
    case OT_Timer:
      if (static_cast<PKTIMER>(obj)->TimerType == SynchronizationTimer) h->SignalState = 0;
      break;
    default:
      break;
  }
}

bool spin_try(PKSPIN_LOCK l) {
  std::atomic_ref<ULONG_PTR> a(*l);
  ULONG_PTR expect = 0;
  return a.compare_exchange_strong(expect, 1, std::memory_order_acquire);
}

bool try_satisfy(WaitRec& w) {
  if (w.spin) {
    if (spin_try(w.spin)) {
      w.result = STATUS_SUCCESS;
      return true;
    }
    return false;
  }
  if (w.count == 0) return false;
  if (w.type == WaitAny) {
    for (ULONG i = 0; i < w.count; i++) {
      if (signaled_for(w.objects[i], w.thread)) {
        acquire(w.objects[i], w.thread);
        w.result = STATUS_WAIT_0 + (NTSTATUS)i;
        return true;
      }
    }
    return false;
  }
  for (ULONG i = 0; i < w.count; i++)
    if (!signaled_for(w.objects[i], w.thread)) return false;
  for (ULONG i = 0; i < w.count; i++) acquire(w.objects[i], w.thread);
  w.result = STATUS_WAIT_0;
  return true;
}

void finish_wait(Kernel& k, WaitRec* w) {
  w->done = true;
  if (w->system)
    k.sys_running++;
  else
    k.ext_waiting--;
  span_may_block();  // the woken thread may take this one's processor
  w->cv->notify_one();
}

// The next timer or wait deadline, and (virtual clock) the next hardware event.
// When a timer expires: its due time, late by its scheduling delay.
int64_t expiry_of(PKTIMER t) { return add_saturating(t->DueTime, t->Late); }

// When the next hardware event runs (kNever: none): events run in the order of their times, the
// next one late by the hardware's current scheduling delay.
int64_t next_hw_event_locked(Kernel& k) {
  return k.hw_events.empty() ? kNever : add_saturating(k.hw_events.begin()->first, k.hw_late);
}

int64_t next_deadline_locked(Kernel& k) {
  int64_t d = kNever;
  for (PKTIMER t : k.timers) d = std::min(d, expiry_of(t));
  for (WaitRec* w : k.waits) d = std::min(d, w->deadline);
  if (!k.late_dpcs.empty()) d = std::min(d, k.late_dpcs.front().first);
  if (k.mode == kernelsim::ClockMode::Virtual) d = std::min(d, next_hw_event_locked(k));
  return d;
}

bool hw_due_locked(Kernel& k, int64_t now) { return next_hw_event_locked(k) <= now; }

// Virtual clock: every kernel thread blocked while an outside thread waits, so time may move.
bool time_may_move_locked(Kernel& k) {
  return k.ext_waiting > 0 && k.sys_running == 0 && k.dpcs.empty() && !k.running_owner;
}

// Whether the sleeping clock thread has work: due hardware events, time to move, or (real
// clock) a deadline before the one it sleeps until.
bool clock_has_work_locked(Kernel& k) {
  if (k.mode == kernelsim::ClockMode::Virtual) {
    if (k.running_owner || k.driving) return false;
    return hw_due_locked(k, k.vnow) || (time_may_move_locked(k) && next_deadline_locked(k) != kNever);
  }
  return next_deadline_locked(k) < k.clock_until;
}

// Called with the lock held after any state change: wakes the clock thread if it now has work,
// and the observers of the counts.
void poke(Kernel& k) {
  k.cv.notify_all();  // costs nothing without waiters
  if (k.clock_sleeping && clock_has_work_locked(k)) {
    k.clock_sleeping = false;
    const StandinCpu account;
    span_may_block();
    k.clock_cv.notify_one();
  }
  if (k.hw_sleeping && k.mode == kernelsim::ClockMode::Real && next_hw_event_locked(k) < k.hw_until) {
    k.hw_sleeping = false;
    k.hw_cv.notify_one();
  }
}

// Called with the lock held after any state change.
void wake_satisfiable(Kernel& k) {
  for (auto it = k.waits.begin(); it != k.waits.end();) {
    WaitRec* w = *it;
    if (try_satisfy(*w)) {
      finish_wait(k, w);
      it = k.waits.erase(it);
    } else {
      ++it;
    }
  }
  poke(k);
}

// Queues `dpc` to start `late` from now: at once, or (with a scheduling delay) once its time has
// come and every DPC queued before it has started. False when it was queued already.
bool queue_dpc_locked(Kernel& k, PKDPC dpc, PVOID a1, PVOID a2, int64_t late) {
  if (dpc->Inserted) return false;
  dpc->Inserted = 1;
  dpc->SystemArgument1 = a1;
  dpc->SystemArgument2 = a2;
  k.dpc_idle.Header.SignalState = 0;
  if (late > 0 || !k.late_dpcs.empty()) {
    k.late_dpcs.emplace_back(add_saturating(now_locked(k), late), dpc);
    return true;
  }
  k.dpcs.push_back(dpc);
  k.dpc_event.Header.SignalState = 1;
  return true;
}

// Fires timers and ends timed waits whose deadline has come.
void expire_locked(Kernel& k, int64_t now) {
  while (!k.late_dpcs.empty() && k.late_dpcs.front().first <= now) {
    k.dpcs.push_back(k.late_dpcs.front().second);
    k.late_dpcs.pop_front();
    k.dpc_event.Header.SignalState = 1;
  }
  for (size_t i = 0; i < k.timers.size();) {
    PKTIMER t = k.timers[i];
    if (expiry_of(t) <= now) {
      t->Header.SignalState = 1;
      if (t->Dpc) queue_dpc_locked(k, t->Dpc, nullptr, nullptr, clock_late_locked(k));
      if (t->Period > 0) {
        t->DueTime += (int64_t)t->Period * 10000;
        if (t->DueTime <= now) t->DueTime = now + (int64_t)t->Period * 10000;
        t->Late = clock_late_locked(k);
        i++;
      } else {
        t->Header.Inserted = 0;
        k.timers.erase(k.timers.begin() + (long)i);
      }
    } else {
      i++;
    }
  }
  wake_satisfiable(k);
  for (auto it = k.waits.begin(); it != k.waits.end();) {
    WaitRec* w = *it;
    if (w->deadline <= now) {
      w->result = STATUS_TIMEOUT;
      finish_wait(k, w);
      it = k.waits.erase(it);
    } else {
      ++it;
    }
  }
  poke(k);
}

// Runs the hardware events due at `now`, outside the lock, one at a time; true when one ran.
// The caller makes sure no other event is running.
bool run_hw_events(Kernel& k, std::unique_lock<std::mutex>& lk, int64_t now) {
  if (!hw_due_locked(k, now)) return false;
  // An event runs outside every system thread, at PASSIVE_LEVEL, whichever thread carries it.
  const ThreadState saved = t_state;
  t_state.system = false;
  t_state.irql = PASSIVE_LEVEL;
  t_state.thread = &g_hw_thread;
  t_in_hw_event = true;
  while (hw_due_locked(k, now)) {
    auto it = k.hw_events.begin();
    HwEvent e = std::move(it->second);
    k.hw_events.erase(it);
    k.running_owner = e.owner;
    lk.unlock();
    // An event's own work is the simulated card's, never the stand-in's: taken out of the clock or
    // hardware thread's time and of the span of a waiting thread that runs it.
    const bool counting = g_accounting.load(std::memory_order_relaxed);
    const bool in_span = t_span_open;
    span_may_block();
    t_span_open = false;
    const int64_t start = counting ? thread_cpu_ns() : 0;
    const bool count_faults = g_fault_counting.load(std::memory_order_relaxed);
    const long faults = count_faults ? thread_minor_faults() : 0;
    e.action();
    if (count_faults) g_hw_event_faults += static_cast<uint64_t>(thread_minor_faults() - faults);
    const int64_t spent = counting ? thread_cpu_ns() - start : 0;
    g_hw_event_ns += spent;
    if (t_whole_thread) g_whole_event_ns += spent;
    if (in_span) t_span_events += spent;
    t_span_open = in_span;
    e.action = nullptr;  // the action's captures go before the lock is taken again
    lk.lock();
    k.running_owner = nullptr;
    k.hw_late = clock_late_locked(k);
    poke(k);
  }
  t_in_hw_event = false;
  t_state.system = saved.system;
  t_state.irql = saved.irql;
  t_state.thread = saved.thread;
  return true;
}

void clock_thread_main() {
  Kernel& k = K();
  t_whole_thread = true;
  g_clock_cpu.Register();
  std::unique_lock<std::mutex> lk(k.lock);
  for (;;) {
    if (k.mode == kernelsim::ClockMode::Virtual && !k.running_owner && !k.driving && run_hw_events(k, lk, k.vnow))
      continue;
    if (k.mode == kernelsim::ClockMode::Virtual) {
      // Time moves only while an outside thread waits and every kernel thread is blocked.
      if (!k.driving && time_may_move_locked(k)) {
        int64_t d = next_deadline_locked(k);
        if (d != kNever) {
          if (d > k.vnow) k.vnow = d;
          expire_locked(k, k.vnow);
          continue;
        }
      }
      k.clock_until = kNever;
      k.clock_sleeping = true;
      k.clock_cv.wait(lk);
      k.clock_sleeping = false;
    } else {
      int64_t now = real_now_locked(k);
      expire_locked(k, now);
      int64_t d = next_deadline_locked(k);
      k.clock_until = d;
      k.clock_sleeping = true;
      if (d == kNever) {
        k.clock_cv.wait(lk);
      } else {
        auto until = k.steady_base + std::chrono::nanoseconds((d - k.real_base) * 100);
        k.clock_cv.wait_until(lk, until);
      }
      k.clock_sleeping = false;
    }
  }
}

// Real clock: runs each hardware event when its time comes. The virtual clock runs them on the
// clock thread or a waiting thread instead, in order with the timers.
void hw_thread_main() {
  Kernel& k = K();
  t_whole_thread = true;
  g_hw_cpu.Register();
  std::unique_lock<std::mutex> lk(k.lock);
  for (;;) {
    const bool real = k.mode == kernelsim::ClockMode::Real;
    if (real && !k.running_owner && run_hw_events(k, lk, real_now_locked(k))) continue;
    k.hw_until = real && !k.running_owner ? next_hw_event_locked(k) : kNever;
    k.hw_sleeping = true;
    if (k.hw_until == kNever) {
      k.hw_cv.wait(lk);
    } else {
      k.hw_cv.wait_until(lk, k.steady_base + std::chrono::nanoseconds((k.hw_until - k.real_base) * 100));
    }
    k.hw_sleeping = false;
  }
}

// Virtual clock, the calling thread about to block in `w`: while no other kernel thread could run,
// does here what the clock thread would do next (due hardware events, then moving time to the next
// deadline and firing what is due), so a wait the clock would end next needs no hand-over. True
// when the wait ended (result in w.result); false when the thread has to block.
bool drive_clock_locked(Kernel& k, std::unique_lock<std::mutex>& lk, WaitRec& w) {
  if (k.mode != kernelsim::ClockMode::Virtual || w.spin || k.running_owner || k.driving) return false;
  k.driving = true;
  bool ended = false;
  for (;;) {
    if (try_satisfy(w)) {
      ended = true;
    } else if (w.deadline <= k.vnow) {
      w.result = STATUS_TIMEOUT;
      ended = true;
    }
    // Events due now run before the thread goes on, as the clock thread would run them next.
    if (!k.running_owner && hw_due_locked(k, k.vnow)) {
      run_hw_events(k, lk, k.vnow);
      if (ended) break;
      continue;
    }
    if (ended || k.mode != kernelsim::ClockMode::Virtual) break;
    // The clock moves only while an outside thread waits (this one, or another while a system
    // thread drives) and nothing else of the kernel could run.
    const int others_running = k.sys_running - (w.system ? 1 : 0);
    if (others_running != 0 || !k.dpcs.empty() || k.running_owner || (w.system && k.ext_waiting == 0)) break;
    const int64_t d = std::min(next_deadline_locked(k), w.deadline);
    if (d == kNever) break;
    if (d > k.vnow) k.vnow = d;
    expire_locked(k, k.vnow);
  }
  k.driving = false;
  poke(k);
  return ended;
}

// `*blocked` tells whether the wait had to wait.
NTSTATUS wait_once(PVOID* objects, ULONG count, WAIT_TYPE type, PLARGE_INTEGER timeout, PKSPIN_LOCK spin,
                   bool check_irql, bool* blocked) {
  const StandinCpu account;
  Kernel& k = K();
  PKTHREAD self = current_thread();
  if (check_irql && t_state.irql >= DISPATCH_LEVEL && !(timeout && timeout->QuadPart == 0)) {
    char buf[96];
    snprintf(buf, sizeof buf, "wait on a dispatcher object at IRQL %u", (unsigned)t_state.irql);
    add_violation(buf);
  }
  WaitRec w;
  w.objects = objects;
  w.count = count;
  w.type = type;
  w.spin = spin;
  w.system = t_state.system;
  w.thread = self;
  lock_kernel(k.lock);
  std::unique_lock<std::mutex> lk(k.lock, std::adopt_lock);
  int64_t now = now_locked(k);
  if (timeout) w.deadline = deadline_of(now, timeout->QuadPart);
  if (try_satisfy(w)) return w.result;
  if (w.deadline <= now) return STATUS_TIMEOUT;
  *blocked = true;
  if (drive_clock_locked(k, lk, w)) return w.result;
  w.cv = &t_wait_cv;
  k.waits.push_back(&w);
  if (w.system)
    k.sys_running--;
  else
    k.ext_waiting++;
  poke(k);
  span_may_block();
  while (!w.done) w.cv->wait(lk);
  return w.result;
}

// A thread's wait. A system thread that had to wait may start late once its wait has ended (a
// scheduling delay); a spin-lock wait, a stall and the DPC thread's wait for work do not.
NTSTATUS wait_core(PVOID* objects, ULONG count, WAIT_TYPE type, PLARGE_INTEGER timeout, PKSPIN_LOCK spin,
                   bool check_irql, bool may_start_late = true) {
  bool blocked = false;
  const NTSTATUS result = wait_once(objects, count, type, timeout, spin, check_irql, &blocked);
  if (!blocked || !may_start_late || spin || !t_state.system || t_dpc_thread) return result;
  Kernel& k = K();
  LARGE_INTEGER late;
  {
    KernelLock g(k.lock);
    late.QuadPart = -thread_late_locked(k);
  }
  if (late.QuadPart < 0) wait_once(nullptr, 0, WaitAny, &late, nullptr, false, &blocked);
  return result;
}

void dpc_thread_main() {
  Kernel& k = K();
  t_state.system = true;
  t_dpc_thread = true;
  current_thread();
  for (;;) {
    PVOID obj = &k.dpc_event;
    wait_core(&obj, 1, WaitAny, nullptr, nullptr, false);
    for (;;) {
      PKDPC dpc;
      PVOID arg1, arg2;
      {
        // The arguments are taken under the lock: once Inserted is clear the DPC may be queued
        // again, with new arguments, while this call runs.
        KernelLock g(k.lock);
        if (k.dpcs.empty()) {
          if (k.late_dpcs.empty()) {
            k.dpc_idle.Header.SignalState = 1;
            wake_satisfiable(k);
          }
          break;
        }
        dpc = k.dpcs.front();
        k.dpcs.pop_front();
        dpc->Inserted = 0;
        arg1 = dpc->SystemArgument1;
        arg2 = dpc->SystemArgument2;
      }
      t_state.irql = DISPATCH_LEVEL;
      dpc->DeferredRoutine(dpc, dpc->DeferredContext, arg1, arg2);
      if (t_state.irql != DISPATCH_LEVEL) add_violation("DPC routine returned at another IRQL");
      t_state.irql = PASSIVE_LEVEL;
    }
  }
}

void ensure_threads_locked(Kernel& k) {
  if (!k.clock_thread_started) {
    k.clock_thread_started = true;
    std::thread(clock_thread_main).detach();
  }
  if (!k.hw_thread_started) {
    k.hw_thread_started = true;
    std::thread(hw_thread_main).detach();
  }
  if (!k.dpc_thread_started) {
    k.dpc_thread_started = true;
    k.dpc_event.Header.Type = OT_SyncEvent;
    k.dpc_idle.Header.Type = OT_NotifEvent;
    k.dpc_idle.Header.SignalState = 1;
    k.sys_running++;  // the DPC thread counts as a kernel thread
    std::thread(dpc_thread_main).detach();
  }
}

struct Init {
  Init() {
    Kernel& k = K();
    KernelLock g(k.lock);
    k.real_base = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                          .count() / 100 + kUnixToNt;
    k.steady_base = std::chrono::steady_clock::now();
    ensure_threads_locked(k);
  }
} g_init;

// ---------------------------------------------------------------- threads
void thread_ended(PKTHREAD t) {
  Kernel& k = K();
  {
    KernelLock g(k.lock);
    k.sys_running--;
    k.live_threads--;
    t->Header.SignalState = 1;
    wake_satisfiable(k);
  }
  ObDereferenceObject(t);
}

struct ThreadExitGuard {
  PKTHREAD t = nullptr;
  ~ThreadExitGuard() {
    if (t) thread_ended(t);
  }
};

void* system_thread_main(void* arg) {
  auto* t = static_cast<PKTHREAD>(arg);
  t_state.system = true;
  t_state.thread = t;
  static thread_local ThreadExitGuard guard;  // runs on return and on PsTerminateSystemThread
  guard.t = t;
  t->start(t->context);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- internal helpers for other stand-ins
namespace kernelinternal {
void register_object(void* obj, void (*destroy)(void*)) {
  Kernel& k = K();
  KernelLock g(k.lock);
  k.objects[obj] = ObjRef{1, destroy};
}
bool is_system_thread() { return t_state.system; }
KIRQL swap_irql(KIRQL irql) {
  KIRQL old = t_state.irql;
  t_state.irql = irql;
  return old;
}
void add_reset_hook(void (*hook)()) {
  Kernel& k = K();
  KernelLock g(k.lock);
  k.reset_hooks.push_back(hook);
}
}  // namespace kernelinternal

// ---------------------------------------------------------------- IRQL
KIRQL KeGetCurrentIrql() { return t_state.irql; }
VOID KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql) {
  if (newIrql < t_state.irql) add_violation("KeRaiseIrql to a lower IRQL");
  *oldIrql = t_state.irql;
  t_state.irql = newIrql;
}
VOID KeLowerIrql(KIRQL newIrql) {
  if (newIrql > t_state.irql) add_violation("KeLowerIrql to a higher IRQL");
  t_state.irql = newIrql;
}
KIRQL KeRaiseIrqlToDpcLevel() {
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  return old;
}

// ---------------------------------------------------------------- pool
constexpr size_t kResidentMin = 1 << 20;
constexpr size_t kResidentMax = size_t(96) << 20;

PVOID ExAllocatePoolWithTag(POOL_TYPE pool, SIZE_T size, ULONG tag) {
  const StandinCpu account;  // the stand-in's allocator, its records and its fill
  Kernel& k = K();
  if (pool == PagedPool && t_state.irql >= DISPATCH_LEVEL) add_violation("paged pool allocation at DISPATCH_LEVEL");
  void* p = nullptr;
  {
    lock_in_span(k.pool_lock);
    std::lock_guard<std::mutex> g(k.pool_lock, std::adopt_lock);
    if (k.fail_count > 0 && (k.fail_tag == 0 || k.fail_tag == tag)) {
      if (k.fail_skip > 0) {
        k.fail_skip--;
      } else {
        k.fail_count--;
        return nullptr;
      }
    }
    if (auto it = k.resident.find(size); it != k.resident.end()) {
      p = it->second;
      k.resident.erase(it);
      k.resident_bytes -= size;
      ASAN_UNPOISON_MEMORY_REGION(p, size);
    } else {
      p = std::malloc(size ? size : 1);
    }
    if (!p) return nullptr;
    k.blocks[p] = kernelsim::PoolBlockInfo{tag, size};
    k.alloc_counts[tag]++;
  }
  // Filled outside the pool's lock: a large block's fill does not hold every other allocation up.
  std::memset(p, 0xCD, size);  // pool memory is not zeroed
  return p;
}

VOID ExFreePool(PVOID p) {
  if (!p) return;
  const StandinCpu account;
  Kernel& k = K();
  {
    lock_in_span(k.pool_lock);
    std::lock_guard<std::mutex> g(k.pool_lock, std::adopt_lock);
    auto it = k.blocks.find(p);
    if (it == k.blocks.end()) {
      add_violation("ExFreePool of a block the pool does not hold");
      return;
    }
    // The system's pool memory is resident: a large block stays touched for the next allocation
    // of its size instead of going back to the C library, whose fresh pages would cost a page
    // fault each at their first touch.
    const size_t size = it->second.size;
    k.blocks.erase(it);
    if (size >= kResidentMin && k.resident_bytes + size <= kResidentMax) {
      k.resident.emplace(size, p);
      k.resident_bytes += size;
      ASAN_POISON_MEMORY_REGION(p, size);
      return;
    }
  }
  std::free(p);
}

VOID ExFreePoolWithTag(PVOID p, ULONG tag) {
  if (!p) return;
  Kernel& k = K();
  {
    std::lock_guard<std::mutex> g(k.pool_lock);
    auto it = k.blocks.find(p);
    if (it != k.blocks.end() && it->second.tag != tag) add_violation("ExFreePoolWithTag with another tag");
  }
  ExFreePool(p);
}

// ---------------------------------------------------------------- spin locks
VOID KeInitializeSpinLock(PKSPIN_LOCK lock) { *lock = 0; }

VOID KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock) {
  if (t_state.irql < DISPATCH_LEVEL) add_violation("KeAcquireSpinLockAtDpcLevel below DISPATCH_LEVEL");
  if (spin_try(lock)) return;
  wait_core(nullptr, 0, WaitAny, nullptr, lock, false, false);
}

VOID KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock) {
  std::atomic_ref<ULONG_PTR> a(*lock);
  if (a.load() == 0) add_violation("release of a spin lock that is not held");
  a.store(0, std::memory_order_release);
  Kernel& k = K();
  KernelLock g(k.lock);
  for (WaitRec* w : k.waits)
    if (w->spin == lock) {
      wake_satisfiable(k);
      break;
    }
}

VOID KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql) {
  KIRQL old = t_state.irql;
  t_state.irql = DISPATCH_LEVEL;
  KeAcquireSpinLockAtDpcLevel(lock);
  *oldIrql = old;
}

KIRQL KeAcquireSpinLockRaiseToDpc(PKSPIN_LOCK lock) {
  KIRQL old;
  KeAcquireSpinLock(lock, &old);
  return old;
}

VOID KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL newIrql) {
  KeReleaseSpinLockFromDpcLevel(lock);
  t_state.irql = newIrql;
}

// ---------------------------------------------------------------- interlocked
LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
LONG InterlockedExchangeAdd(LONG volatile* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }

LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
LONG InterlockedOr(LONG volatile* p, LONG v) { return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST); }
LONG InterlockedAnd(LONG volatile* p, LONG v) { return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST); }
PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

// ---------------------------------------------------------------- events, mutexes, semaphores
VOID KeInitializeEvent(PRKEVENT e, EVENT_TYPE type, BOOLEAN state) {
  std::memset(e, 0, sizeof *e);
  e->Header.Type = type == NotificationEvent ? OT_NotifEvent : OT_SyncEvent;
  e->Header.SignalState = state ? 1 : 0;
}

LONG KeSetEvent(PRKEVENT e, KPRIORITY, BOOLEAN) {
  Kernel& k = K();
  KernelLock g(k.lock);
  LONG prev = e->Header.SignalState;
  e->Header.SignalState = 1;
  wake_satisfiable(k);
  return prev;
}

LONG KeResetEvent(PRKEVENT e) {
  Kernel& k = K();
  KernelLock g(k.lock);
  LONG prev = e->Header.SignalState;
  e->Header.SignalState = 0;
  return prev;
}

VOID KeClearEvent(PRKEVENT e) { KeResetEvent(e); }

LONG KeReadStateEvent(PRKEVENT e) {
  KernelLock g(K().lock);
  return e->Header.SignalState;
}

VOID KeInitializeMutex(PRKMUTEX m, ULONG level) {
  std::memset(m, 0, sizeof *m);
  m->Header.Type = OT_Mutex;
  m->Header.SignalState = 1;
  m->Level = level;
}

LONG KeReleaseMutex(PRKMUTEX m, BOOLEAN) {
  Kernel& k = K();
  KernelLock g(k.lock);
  LONG prev = m->Header.SignalState;
  if (m->OwnerThread != current_thread() || prev > 0) {
    add_violation("KeReleaseMutex by a thread that does not own it");
    return prev;
  }
  m->Header.SignalState++;
  if (m->Header.SignalState > 0) m->OwnerThread = nullptr;
  wake_satisfiable(k);
  return prev;
}

LONG KeReadStateMutex(PRKMUTEX m) {
  KernelLock g(K().lock);
  return m->Header.SignalState;
}

VOID KeInitializeSemaphore(PKSEMAPHORE s, LONG count, LONG limit) {
  std::memset(s, 0, sizeof *s);
  s->Header.Type = OT_Semaphore;
  s->Header.SignalState = count;
  s->Limit = limit;
}

LONG KeReleaseSemaphore(PKSEMAPHORE s, KPRIORITY, LONG adjustment, BOOLEAN) {
  Kernel& k = K();
  KernelLock g(k.lock);
  LONG prev = s->Header.SignalState;
  s->Header.SignalState = std::min(s->Limit, prev + adjustment);
  wake_satisfiable(k);
  return prev;
}

// ---------------------------------------------------------------- timers and DPCs
VOID KeInitializeTimer(PKTIMER t) { KeInitializeTimerEx(t, NotificationTimer); }

VOID KeInitializeTimerEx(PKTIMER t, TIMER_TYPE type) {
  std::memset(t, 0, sizeof *t);
  t->Header.Type = OT_Timer;
  t->TimerType = type;
}

BOOLEAN KeSetTimerEx(PKTIMER t, LARGE_INTEGER dueTime, LONG periodMs, PKDPC dpc) {
  Kernel& k = K();
  KernelLock g(k.lock);
  int64_t now = now_locked(k);
  BOOLEAN was = t->Header.Inserted ? TRUE : FALSE;
  t->DueTime = deadline_of(now, dueTime.QuadPart);
  // A timer expires on the first clock tick at or after its due time.
  if (k.timer_res_set && dueTime.QuadPart != 0 && t->DueTime != kNever) {
    const int64_t tick = k.timer_res;
    t->DueTime = (t->DueTime + tick - 1) / tick * tick;
  }
  // A zero-length wait of a thread polling a device lasts until the polled state changes.
  if (dueTime.QuadPart == 0 && !dpc && t_poll_change.generation == g_clock_generation) {
    t->DueTime = std::max(now, t_poll_change.when);
    t_poll_change = {};
  } else if (dueTime.QuadPart == 0 && !dpc) {
    g_blind_polls.fetch_add(1, std::memory_order_relaxed);
  }
  // A timer expires late by a scheduling delay; a zero-length one is due at once.
  t->Late = dueTime.QuadPart != 0 ? thread_late_locked(k) : 0;
  t->Period = periodMs;
  t->Dpc = dpc;
  t->Header.SignalState = 0;
  // A one-shot timer due at once without a DPC (the SDK's Sleep(0) between looks) is signalled
  // here: no timer list to go through, nothing for the clock.
  if (expiry_of(t) <= now && !dpc && periodMs <= 0) {
    if (was) k.timers.erase(std::find(k.timers.begin(), k.timers.end(), t));
    t->Header.Inserted = 0;
    t->Header.SignalState = 1;
    if (!k.waits.empty()) wake_satisfiable(k);
    return was;
  }
  if (!was) {
    t->Header.Inserted = 1;
    k.timers.push_back(t);
  }
  if (expiry_of(t) <= now) expire_locked(k, now);
  poke(k);
  return was;
}

BOOLEAN KeSetTimer(PKTIMER t, LARGE_INTEGER dueTime, PKDPC dpc) { return KeSetTimerEx(t, dueTime, 0, dpc); }

BOOLEAN KeCancelTimer(PKTIMER t) {
  Kernel& k = K();
  KernelLock g(k.lock);
  auto it = std::find(k.timers.begin(), k.timers.end(), t);
  if (it == k.timers.end()) return FALSE;
  k.timers.erase(it);
  t->Header.Inserted = 0;
  poke(k);
  return TRUE;
}

BOOLEAN KeReadStateTimer(PKTIMER t) {
  KernelLock g(K().lock);
  return t->Header.SignalState > 0;
}

VOID KeInitializeDpc(PRKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID context) {
  std::memset(dpc, 0, sizeof *dpc);
  dpc->DeferredRoutine = routine;
  dpc->DeferredContext = context;
}

namespace {

// kernelsim::after_dpc_inserts: its action and whether the action runs now.
struct DpcWatch {
  std::mutex lock;
  std::atomic<bool> set{false};
  std::shared_ptr<std::function<bool(PKDPC)>> action;
  bool running = false;
};

DpcWatch& dpc_watch() {
  static DpcWatch* w = new DpcWatch;
  return *w;
}

// Runs the watch's action after a DPC was queued; it ends once the action returns true (unless
// the action set another watch).
void run_dpc_watch(PKDPC dpc) {
  DpcWatch& w = dpc_watch();
  if (!w.set) return;
  std::shared_ptr<std::function<bool(PKDPC)>> action;
  {
    std::lock_guard<std::mutex> g(w.lock);
    if (!w.action || w.running) return;
    action = w.action;
    w.running = true;
  }
  const bool done = (*action)(dpc);
  std::lock_guard<std::mutex> g(w.lock);
  if (w.action != action) return;
  w.running = false;
  if (!done) return;
  w.action = nullptr;
  w.set = false;
}

}  // namespace

BOOLEAN KeInsertQueueDpc(PRKDPC dpc, PVOID arg1, PVOID arg2) {
  Kernel& k = K();
  bool queued;
  {
    KernelLock g(k.lock);
    queued = queue_dpc_locked(k, dpc, arg1, arg2, thread_late_locked(k));
    if (queued) wake_satisfiable(k);
  }
  if (queued) run_dpc_watch(dpc);
  return queued ? TRUE : FALSE;
}

BOOLEAN KeRemoveQueueDpc(PRKDPC dpc) {
  Kernel& k = K();
  KernelLock g(k.lock);
  auto it = std::find(k.dpcs.begin(), k.dpcs.end(), dpc);
  if (it != k.dpcs.end()) {
    k.dpcs.erase(it);
  } else {
    auto late = std::find_if(k.late_dpcs.begin(), k.late_dpcs.end(), [&](auto& l) { return l.second == dpc; });
    if (late == k.late_dpcs.end()) return FALSE;
    k.late_dpcs.erase(late);
    // The DPC thread looks again, to tell the queue is idle.
    k.dpc_event.Header.SignalState = 1;
    wake_satisfiable(k);
  }
  dpc->Inserted = 0;
  poke(k);
  return TRUE;
}

VOID KeFlushQueuedDpcs() {
  PVOID obj = &K().dpc_idle;
  wait_core(&obj, 1, WaitAny, nullptr, nullptr, true);
}

// ---------------------------------------------------------------- waits
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER timeout) {
  return wait_core(&object, 1, WaitAny, timeout, nullptr, true);
}

NTSTATUS KeWaitForMultipleObjects(ULONG count, PVOID objects[], WAIT_TYPE waitType, KWAIT_REASON, KPROCESSOR_MODE,
                                  BOOLEAN, PLARGE_INTEGER timeout, PVOID) {
  return wait_core(objects, count, waitType, timeout, nullptr, true);
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER interval) {
  NTSTATUS s = wait_core(nullptr, 0, WaitAny, interval, nullptr, true);
  return s == STATUS_TIMEOUT ? STATUS_SUCCESS : s;
}

VOID KeStallExecutionProcessor(ULONG microseconds) {
  Kernel& k = K();
  if (k.mode == kernelsim::ClockMode::Virtual) {
    // A busy stall costs virtual time; other kernel threads may run meanwhile.
    LARGE_INTEGER d;
    d.QuadPart = -(LONGLONG)microseconds * 10;
    wait_core(nullptr, 0, WaitAny, &d, nullptr, false, false);
    return;
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
  while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

// ---------------------------------------------------------------- threads
NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ULONG, POBJECT_ATTRIBUTES, HANDLE, PCLIENT_ID,
                              PKSTART_ROUTINE start, PVOID context) {
  Kernel& k = K();
  {
    KernelLock g(k.lock);
    if (k.fail_threads > 0) {
      k.fail_threads--;
      return STATUS_INSUFFICIENT_RESOURCES;
    }
  }
  auto* t = new KTHREAD{};
  t->Header.Type = OT_Thread;
  t->system = true;
  t->start = start;
  t->context = context;
  {
    KernelLock g(k.lock);
    // one reference for the handle, one for the running thread
    k.objects[t] = ObjRef{2, [](void* p) { delete static_cast<PKTHREAD>(p); }, *PsThreadType};
    t->ordinal = k.next_thread_ordinal++;
    k.sys_running++;
    k.live_threads++;
  }
  pthread_t th;
  if (pthread_create(&th, nullptr, system_thread_main, t) != 0) {
    KernelLock g(k.lock);
    k.sys_running--;
    k.live_threads--;
    k.objects.erase(t);
    delete t;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  pthread_detach(th);
  *threadHandle = t;
  return STATUS_SUCCESS;
}

NTSTATUS PsTerminateSystemThread(NTSTATUS) { pthread_exit(nullptr); }

PKTHREAD KeGetCurrentThread() { return current_thread(); }
KPRIORITY KeSetPriorityThread(PKTHREAD, KPRIORITY priority) { return priority; }

// Kernel handles are the objects' addresses; user-mode handles (only those are accepted for a
// request from user mode) go through the user handle table.
NTSTATUS ObReferenceObjectByHandle(HANDLE h, ACCESS_MASK, POBJECT_TYPE type, KPROCESSOR_MODE mode, PVOID* object,
                                   PVOID) {
  Kernel& k = K();
  KernelLock g(k.lock);
  void* obj = nullptr;
  auto u = k.user_handles.find(h);
  if (u != k.user_handles.end())
    obj = u->second;
  else if (mode == KernelMode)
    obj = h;
  auto it = k.objects.find(obj);
  if (!obj || it == k.objects.end() || it->second.refs <= 0) return STATUS_INVALID_HANDLE;
  if (type && it->second.type && it->second.type != type) return STATUS_OBJECT_TYPE_MISMATCH;
  it->second.refs++;
  *object = obj;
  return STATUS_SUCCESS;
}

VOID ObReferenceObject(PVOID object) {
  Kernel& k = K();
  KernelLock g(k.lock);
  auto it = k.objects.find(object);
  if (it != k.objects.end()) it->second.refs++;
}

VOID ObDereferenceObject(PVOID object) {
  Kernel& k = K();
  void (*destroy)(void*) = nullptr;
  {
    KernelLock g(k.lock);
    auto it = k.objects.find(object);
    // Device objects are not counted: they live until IoDeleteDevice.
    if (it == k.objects.end() &&
        std::find(k.devices.begin(), k.devices.end(), static_cast<PDEVICE_OBJECT>(object)) != k.devices.end())
      return;
    if (it == k.objects.end()) {
      add_violation("dereference of an unknown object");
      return;
    }
    if (--it->second.refs == 0) {
      destroy = it->second.destroy;
      k.objects.erase(it);
    }
  }
  if (destroy) destroy(object);
}

NTSTATUS ZwClose(HANDLE h) {
  {
    Kernel& k = K();
    KernelLock g(k.lock);
    if (!k.objects.count(h)) {
      add_violation("ZwClose of a handle that is not open");
      return STATUS_INVALID_HANDLE;
    }
  }
  ObDereferenceObject(h);
  return STATUS_SUCCESS;
}

struct OBJECT_TYPE {
  const char* name;
};
static OBJECT_TYPE g_thread_type_object{"Thread"};
static OBJECT_TYPE g_event_type_object{"Event"};
static OBJECT_TYPE* g_thread_type = &g_thread_type_object;
static OBJECT_TYPE* g_event_type = &g_event_type_object;
POBJECT_TYPE* PsThreadType = &g_thread_type;
POBJECT_TYPE* ExEventObjectType = &g_event_type;

// ---------------------------------------------------------------- time and version
VOID KeQuerySystemTime(PLARGE_INTEGER t) { t->QuadPart = kernelsim::now(); }
VOID KeQuerySystemTimePrecise(PLARGE_INTEGER t) { t->QuadPart = kernelsim::now(); }
ULONGLONG KeQueryInterruptTime() { return (ULONGLONG)(kernelsim::now() - kEpoch); }
LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER frequency) {
  if (frequency) frequency->QuadPart = 10000000;
  LARGE_INTEGER r;
  r.QuadPart = kernelsim::now() - kEpoch;
  return r;
}
ULONG ExSetTimerResolution(ULONG desiredTime, BOOLEAN set) {
  Kernel& k = K();
  KernelLock g(k.lock);
  if (set) {
    k.timer_res = desiredTime ? desiredTime : 1;
    k.timer_res_set = true;
  }
  return k.timer_res;
}

NTSTATUS RtlGetVersion(PRTL_OSVERSIONINFOW info) {
  if (!info) return STATUS_INVALID_PARAMETER;
  info->dwMajorVersion = 10;
  info->dwMinorVersion = 0;
  {
    KernelLock g(K().lock);
    info->dwBuildNumber = K().build;
  }
  info->dwPlatformId = 2;
  info->szCSDVersion[0] = 0;
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- debug output
namespace {
// printf with the kernel's extensions: %I64d/%I64u/%I64x, %ws and %S (16-bit strings), %wZ (UNICODE_STRING).
std::string kformat(const char* fmt, va_list ap) {
  std::string out;
  for (const char* p = fmt; *p;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    if (p[1] == '%') {
      out += '%';
      p += 2;
      continue;
    }
    std::string conversion = "%";
    const char* q = p + 1;
    while (*q && std::strchr("-+ #0", *q)) conversion += *q++;
    while (*q && (std::isdigit((unsigned char)*q) || *q == '.' || *q == '*')) {
      if (*q == '*') {
        conversion += std::to_string(va_arg(ap, int));
        q++;
      } else {
        conversion += *q++;
      }
    }
    enum { L_NONE, L_H, L_HH, L_L, L_LL, L_Z, L_W } len = L_NONE;
    if (q[0] == 'I' && q[1] == '6' && q[2] == '4') {
      len = L_LL;
      q += 3;
    } else if (q[0] == 'l' && q[1] == 'l') {
      len = L_LL;
      q += 2;
    } else if (q[0] == 'h' && q[1] == 'h') {
      len = L_HH;
      q += 2;
    } else if (*q == 'l') {
      len = L_L;
      q++;
    } else if (*q == 'h') {
      len = L_H;
      q++;
    } else if (*q == 'z' || *q == 'I') {
      len = L_Z;
      q++;
    } else if (*q == 'w') {
      len = L_W;
      q++;
    }
    char conv = *q ? *q++ : 0;
    char buf[512];
    switch (conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
      case 'c': {
        std::string s2 = conversion;
        if (len == L_LL || len == L_Z || len == L_L) {
          s2 += "ll";
          s2 += conv;
          long long v = (len == L_LL || len == L_Z) ? va_arg(ap, long long) : (long long)va_arg(ap, long);
          snprintf(buf, sizeof buf, s2.c_str(), v);
        } else {
          s2 += conv;
          int v = va_arg(ap, int);
          if (len == L_H) v = (conv == 'd' || conv == 'i') ? (short)v : (unsigned short)v;
          if (len == L_HH) v = (conv == 'd' || conv == 'i') ? (signed char)v : (unsigned char)v;
          snprintf(buf, sizeof buf, s2.c_str(), v);
        }
        out += buf;
        break;
      }
      case 'f':
      case 'g':
      case 'e':
      case 'F':
      case 'G':
      case 'E': {
        std::string s2 = conversion + conv;
        snprintf(buf, sizeof buf, s2.c_str(), va_arg(ap, double));
        out += buf;
        break;
      }
      case 'p': {
        // As the kernel prints it: pointer-wide upper-case hex, no "0x".
        snprintf(buf, sizeof buf, "%0*llX", (int)(2 * sizeof(void*)),
                 (unsigned long long)reinterpret_cast<uintptr_t>(va_arg(ap, void*)));
        out += buf;
        break;
      }
      case 's':
      case 'S': {
        std::string s;
        if (conv == 'S' || len == L_W) {
          const char16_t* w = va_arg(ap, const char16_t*);
          s = w ? kernelsim::utf16_to_utf8(w, SIZE_MAX) : "(null)";
        } else {
          const char* c = va_arg(ap, const char*);
          s = c ? c : "(null)";
        }
        std::string s2 = conversion + "s";
        snprintf(buf, sizeof buf, s2.c_str(), s.c_str());
        out += s.size() < sizeof buf - 1 ? std::string(buf) : s;
        break;
      }
      case 'Z': {
        auto* u = va_arg(ap, PCUNICODE_STRING);
        out += u && u->Buffer ? kernelsim::utf16_to_utf8(u->Buffer, u->Length / 2) : "(null)";
        break;
      }
      default:
        out.append(p, q);
        break;
    }
    p = q;
  }
  return out;
}
}  // namespace

ULONG DbgPrint(PCSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = kformat(format, ap);
  va_end(ap);
  Kernel& k = K();
  std::lock_guard<std::mutex> g(k.dbg_lock);
  for (char c : text) {
    if (c == '\n') {
      // A long-running host keeps the newest lines only.
      if (k.lines.size() >= kMaxDbgLines) k.lines.erase(k.lines.begin(), k.lines.begin() + kMaxDbgLines / 2);
      k.lines.push_back(k.partial);
      if (k.echo) std::fprintf(k.echo, "%s\n", k.partial.c_str());
      k.partial.clear();
    } else {
      k.partial += c;
    }
  }
  if (k.echo) std::fflush(k.echo);
  return STATUS_SUCCESS;
}

VOID RtlAssert(PVOID VoidFailedAssertion, PVOID VoidFileName, ULONG LineNumber, char* MutableMessage) {
  kernelsim::AssertionRecord record;
  record.assertion = VoidFailedAssertion ? static_cast<const char*>(VoidFailedAssertion) : "";
  record.file = VoidFileName ? static_cast<const char*>(VoidFileName) : "";
  record.line = LineNumber;
  record.message = MutableMessage ? MutableMessage : "";
  std::lock_guard<std::mutex> g(K().dbg_lock);
  K().assertions.push_back(record);
}

// ---------------------------------------------------------------- strings
VOID RtlInitUnicodeString(PUNICODE_STRING dest, PCWSTR source) {
  size_t n = 0;
  if (source)
    while (source[n]) n++;
  dest->Buffer = const_cast<PWCHAR>(source);
  dest->Length = (USHORT)(n * 2);
  dest->MaximumLength = source ? (USHORT)(n * 2 + 2) : 0;
}

LONG RtlCompareUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN ci) {
  size_t na = a->Length / 2, nb = b->Length / 2;
  for (size_t i = 0; i < std::min(na, nb); i++) {
    char16_t x = a->Buffer[i], y = b->Buffer[i];
    if (ci) {
      if (x >= 'a' && x <= 'z') x -= 32;
      if (y >= 'a' && y <= 'z') y -= 32;
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

// ---------------------------------------------------------------- device objects and IRPs
PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP irp) { return &irp->Stack; }
PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP irp) { return &irp->Stack; }

namespace {
std::u16string to_u16(PCUNICODE_STRING s) {
  return s && s->Buffer ? std::u16string(s->Buffer, s->Length / 2) : std::u16string();
}
std::u16string upper(std::u16string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c -= 32;
  return s;
}
struct DeviceBlock {
  DEVICE_OBJECT dev;
  std::u16string name;
};
}  // namespace

NTSTATUS IoCreateDevice(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING name, ULONG type,
                        ULONG characteristics, BOOLEAN, PDEVICE_OBJECT* device) {
  Kernel& k = K();
  KernelLock g(k.lock);
  std::u16string n = to_u16(name);
  if (!n.empty())
    for (PDEVICE_OBJECT d : k.devices)
      if (upper(reinterpret_cast<DeviceBlock*>(d)->name) == upper(n)) return STATUS_OBJECT_NAME_COLLISION;
  auto* b = new DeviceBlock{};
  b->name = n;
  b->dev.Type = 3;
  b->dev.Size = (USHORT)(sizeof(DEVICE_OBJECT) + extensionSize);
  b->dev.DriverObject = driver;
  b->dev.DeviceType = type;
  b->dev.Characteristics = characteristics;
  b->dev.Flags = DO_DEVICE_INITIALIZING;
  if (extensionSize) b->dev.DeviceExtension = std::calloc(1, extensionSize);
  b->dev.Name.Buffer = b->name.data();
  b->dev.Name.Length = (USHORT)(b->name.size() * 2);
  b->dev.Name.MaximumLength = b->dev.Name.Length;
  if (driver) {
    b->dev.NextDevice = driver->DeviceObject;
    driver->DeviceObject = &b->dev;
  }
  k.devices.push_back(&b->dev);
  *device = &b->dev;
  return STATUS_SUCCESS;
}

POWER_STATE PoSetPowerState(PDEVICE_OBJECT device, POWER_STATE_TYPE type, POWER_STATE state) {
  POWER_STATE previous{};
  if (!device) {
    add_violation("PoSetPowerState without a device");
    return previous;
  }
  if (type != DevicePowerState) return previous;
  KernelLock g(K().lock);
  previous.DeviceState = device->PowerState;
  device->PowerState = state.DeviceState;
  return previous;
}

VOID IoDeleteDevice(PDEVICE_OBJECT device) {
  hwsim::attach_pci_function(device, nullptr);
  Kernel& k = K();
  KernelLock g(k.lock);
  auto it = std::find(k.devices.begin(), k.devices.end(), device);
  if (it == k.devices.end()) {
    add_violation("IoDeleteDevice of an unknown device");
    return;
  }
  k.devices.erase(it);
  if (PDRIVER_OBJECT drv = device->DriverObject) {
    for (PDEVICE_OBJECT* pp = &drv->DeviceObject; *pp; pp = &(*pp)->NextDevice)
      if (*pp == device) {
        *pp = device->NextDevice;
        break;
      }
  }
  k.sddl.erase(device);
  std::free(device->DeviceExtension);
  delete reinterpret_cast<DeviceBlock*>(device);
}

NTSTATUS IoCreateDeviceSecure(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING name, ULONG type,
                              ULONG characteristics, BOOLEAN exclusive, PCUNICODE_STRING sddl, const GUID*,
                              PDEVICE_OBJECT* device) {
  if (!sddl || !sddl->Buffer || sddl->Length == 0) return STATUS_INVALID_PARAMETER;
  NTSTATUS status = IoCreateDevice(driver, extensionSize, name, type, characteristics, exclusive, device);
  if (!NT_SUCCESS(status)) return status;
  Kernel& k = K();
  KernelLock g(k.lock);
  k.sddl[*device] = to_u16(sddl);
  return status;
}

namespace kernelinternal {
std::u16string device_sddl(PDEVICE_OBJECT device) {
  Kernel& k = K();
  KernelLock g(k.lock);
  auto it = k.sddl.find(device);
  return it == k.sddl.end() ? std::u16string() : it->second;
}
bool device_exists(PDEVICE_OBJECT device) {
  Kernel& k = K();
  KernelLock g(k.lock);
  return std::find(k.devices.begin(), k.devices.end(), device) != k.devices.end();
}
}  // namespace kernelinternal

NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING link, PUNICODE_STRING target) {
  Kernel& k = K();
  KernelLock g(k.lock);
  auto key = upper(to_u16(link));
  if (k.links.count(key)) return STATUS_OBJECT_NAME_COLLISION;
  k.links[key] = to_u16(target);
  return STATUS_SUCCESS;
}

NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING link) {
  Kernel& k = K();
  KernelLock g(k.lock);
  return k.links.erase(upper(to_u16(link))) ? STATUS_SUCCESS : STATUS_NOT_FOUND;
}

// ---------------------------------------------------------------- test controls
namespace kernelsim {

uint64_t take_hw_event_page_faults() {
  g_fault_counting = true;
  return g_hw_event_faults.exchange(0);
}

namespace {
// The first call of either count starts both.
void start_accounting() {
  static std::once_flag started;
  std::call_once(started, [] {
    g_clock_cpu.base = g_clock_cpu.Ns();
    g_hw_cpu.base = g_hw_cpu.Ns();
    g_accounting = true;
    calibrate_span_cost();
  });
}
}  // namespace

double standin_cpu_seconds() {
  start_accounting();
  const int64_t whole = g_clock_cpu.Ns() - g_clock_cpu.base + g_hw_cpu.Ns() - g_hw_cpu.base;
  return (g_standin_ns.load() + whole - g_whole_event_ns.load()) * 1e-9;
}

double thread_standin_cpu_seconds() { return t_standin_ns * 1e-9; }

uint64_t blind_polls() { return g_blind_polls.load(std::memory_order_relaxed); }

double hw_event_cpu_seconds() {
  start_accounting();
  return g_hw_event_ns.load() * 1e-9;
}

void reset() {
  Kernel& k = K();
  {
    KernelLock g(k.lock);
    if (k.live_threads != 0) std::fprintf(stderr, "kernelsim::reset with %d system threads alive\n", k.live_threads);
    k.mode = ClockMode::Virtual;
    k.vnow = kEpoch;
    g_clock_generation++;
    for (PKTIMER t : k.timers) t->Header.Inserted = 0;
    k.timers.clear();
    for (PKDPC d : k.dpcs) d->Inserted = 0;
    k.dpcs.clear();
    for (auto& l : k.late_dpcs) l.second->Inserted = 0;
    k.late_dpcs.clear();
    k.jitter_max = 0;
    k.jitter_generation++;
    k.hw_late = 0;
    g_blind_polls = 0;
    k.next_thread_ordinal = 1;
    k.build = 19045;
    k.timer_res = 156250;
    k.timer_res_set = false;
    k.fail_threads = 0;
    k.links.clear();
    k.hw_events.clear();
    k.dpc_idle.Header.SignalState = 1;
    poke(k);
    k.clock_cv.notify_one();
  }
  {
    std::lock_guard<std::mutex> g(k.pool_lock);
    for (auto& b : k.blocks) std::free(b.first);
    k.blocks.clear();
    k.alloc_counts.clear();
    k.fail_count = 0;
    k.fail_skip = 0;
    k.fail_tag = 0;
  }
  std::vector<void (*)()> hooks;
  {
    KernelLock g(k.lock);
    hooks = k.reset_hooks;
  }
  for (auto hook : hooks) hook();
  after_dpc_inserts(nullptr);
  std::lock_guard<std::mutex> g(k.dbg_lock);
  k.lines.clear();
  k.partial.clear();
  k.violations.clear();
  k.assertions.clear();
  k.echo = nullptr;
}

void set_clock_mode(ClockMode mode) {
  Kernel& k = K();
  KernelLock g(k.lock);
  if (mode == k.mode) return;
  if (mode == ClockMode::Real) {
    // real time continues from the current virtual time
    k.real_base = k.vnow;
    k.steady_base = std::chrono::steady_clock::now();
  } else {
    k.vnow = real_now_locked(k);
  }
  k.mode = mode;
  g_clock_generation++;
  poke(k);
  k.clock_cv.notify_one();  // the real clock sleeps until another deadline
  k.hw_sleeping = false;
  k.hw_cv.notify_one();
}

ClockMode clock_mode() {
  return K().mode;
}

void set_jitter(int64_t max_delay, uint64_t seed) {
  Kernel& k = K();
  KernelLock g(k.lock);
  k.jitter_max = std::max<int64_t>(max_delay, 0);
  k.jitter_seed = seed;
  k.jitter_generation++;
  k.clock_draws = 0;
  k.hw_late = 0;
  k.next_thread_ordinal = 1;
  poke(k);
}

int64_t jitter() {
  Kernel& k = K();
  KernelLock g(k.lock);
  return k.jitter_max;
}

int64_t now() {
  Kernel& k = K();
  if (k.mode == ClockMode::Virtual) return k.vnow;
  KernelLock g(k.lock);
  return now_locked(k);
}

void after_dpc_inserts(std::function<bool(PKDPC dpc)> action) {
  DpcWatch& w = dpc_watch();
  std::lock_guard<std::mutex> g(w.lock);
  w.action = action ? std::make_shared<std::function<bool(PKDPC)>>(std::move(action)) : nullptr;
  w.set = w.action != nullptr;
  w.running = false;
}

void advance(int64_t hundred_ns) {
  if (hundred_ns <= 0) return;
  LARGE_INTEGER d;
  d.QuadPart = -hundred_ns;
  wait_core(nullptr, 0, WaitAny, &d, nullptr, false);
}

bool settle() {
  Kernel& k = K();
  std::unique_lock<std::mutex> lk(k.lock);
  return k.cv.wait_for(lk, std::chrono::seconds(20), [&] { return k.sys_running == 0 && k.dpcs.empty(); });
}

size_t live_blocks() {
  std::lock_guard<std::mutex> g(K().pool_lock);
  return K().blocks.size();
}

size_t live_blocks(ULONG tag) {
  std::lock_guard<std::mutex> g(K().pool_lock);
  size_t n = 0;
  for (auto& b : K().blocks) n += b.second.tag == tag;
  return n;
}

size_t live_bytes() {
  std::lock_guard<std::mutex> g(K().pool_lock);
  size_t n = 0;
  for (auto& b : K().blocks) n += b.second.size;
  return n;
}

size_t allocations(ULONG tag) {
  std::lock_guard<std::mutex> g(K().pool_lock);
  auto it = K().alloc_counts.find(tag);
  return it == K().alloc_counts.end() ? 0 : it->second;
}

size_t total_allocations() {
  std::lock_guard<std::mutex> g(K().pool_lock);
  size_t n = 0;
  for (const auto& c : K().alloc_counts) n += c.second;
  return n;
}

std::vector<PoolBlockInfo> live_block_list() {
  std::lock_guard<std::mutex> g(K().pool_lock);
  std::vector<PoolBlockInfo> v;
  for (auto& b : K().blocks) v.push_back(b.second);
  return v;
}

std::string utf16_to_utf8(const char16_t* s, size_t n) {
  if (!s) return {};
  std::string out;
  for (size_t i = 0; i < n && s[i]; i++) {
    uint32_t c = s[i];
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      out += (char)(0xC0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xE0 | (c >> 12));
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string tag_string(ULONG tag) {
  std::string s;
  for (int i = 0; i < 4; i++) {
    char c = (char)((tag >> (8 * i)) & 0xFF);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

void fail_allocations(ULONG tag, int count, int skip) {
  std::lock_guard<std::mutex> g(K().pool_lock);
  K().fail_tag = tag;
  K().fail_count = count;
  K().fail_skip = skip;
}

int pending_allocation_failures() {
  std::lock_guard<std::mutex> g(K().pool_lock);
  return K().fail_count;
}

std::vector<std::string> dbg_lines() {
  std::lock_guard<std::mutex> g(K().dbg_lock);
  return K().lines;
}

void clear_dbg_lines() {
  std::lock_guard<std::mutex> g(K().dbg_lock);
  K().lines.clear();
}

bool dbg_contains(const std::string& line) {
  std::lock_guard<std::mutex> g(K().dbg_lock);
  return std::find(K().lines.begin(), K().lines.end(), line) != K().lines.end();
}

void set_dbg_echo(FILE* out) {
  std::lock_guard<std::mutex> g(K().dbg_lock);
  K().echo = out;
}

std::vector<std::string> irql_violations() {
  std::lock_guard<std::mutex> g(K().dbg_lock);
  return K().violations;
}

std::vector<AssertionRecord> assertions() {
  std::lock_guard<std::mutex> g(K().dbg_lock);
  return K().assertions;
}

void set_build_number(ULONG build) {
  KernelLock g(K().lock);
  K().build = build;
}

ULONG timer_resolution() {
  KernelLock g(K().lock);
  return K().timer_res;
}

void fail_thread_creations(int count) {
  KernelLock g(K().lock);
  K().fail_threads = count;
}

namespace {
thread_local bool t_administrator = false;
}
void set_thread_administrator(bool administrator) { t_administrator = administrator; }
bool thread_administrator() { return t_administrator; }

size_t live_system_threads() {
  KernelLock g(K().lock);
  return (size_t)K().live_threads;
}

bool wait_system_threads_idle_exit(int64_t timeout_100ns) {
  int64_t end = now() + timeout_100ns;
  while (live_system_threads() > 0) {
    if (now() >= end) return false;
    advance(10000);  // 1 ms steps
  }
  return true;
}

std::vector<std::string> device_names() {
  KernelLock g(K().lock);
  std::vector<std::string> v;
  for (PDEVICE_OBJECT d : K().devices) {
    auto* b = reinterpret_cast<DeviceBlock*>(d);
    v.push_back(kernelsim::utf16_to_utf8(b->name.c_str(), b->name.size()));
  }
  return v;
}

std::vector<std::string> symbolic_links() {
  KernelLock g(K().lock);
  std::vector<std::string> v;
  for (auto& l : K().links) v.push_back(kernelsim::utf16_to_utf8(l.first.c_str(), l.first.size()));
  return v;
}

PDEVICE_OBJECT device_by_user_path(const std::string& path) {
  static const std::string kUserPrefix = "\\\\.\\";
  if (path.compare(0, kUserPrefix.size(), kUserPrefix) != 0) return nullptr;
  std::u16string link = u"\\DOSDEVICES\\";
  for (size_t i = kUserPrefix.size(); i < path.size(); i++) link.push_back((char16_t)(unsigned char)path[i]);
  link = upper(link);
  KernelLock g(K().lock);
  auto it = K().links.find(link);
  if (it == K().links.end()) return nullptr;
  const std::u16string target = upper(it->second);
  for (PDEVICE_OBJECT d : K().devices)
    if (upper(reinterpret_cast<DeviceBlock*>(d)->name) == target) return d;
  return nullptr;
}

}  // namespace kernelsim

// ---------------------------------------------------------------- user handles
namespace kernelsim {

HANDLE create_user_event(EVENT_TYPE type, bool signaled) {
  auto* e = new KEVENT{};
  KeInitializeEvent(e, type, signaled ? TRUE : FALSE);
  Kernel& k = K();
  KernelLock g(k.lock);
  k.objects[e] = ObjRef{1, [](void* p) { delete static_cast<PKEVENT>(p); }, *ExEventObjectType};
  HANDLE h = reinterpret_cast<HANDLE>(k.next_user_handle);
  k.next_user_handle += 4;
  k.user_handles[h] = e;
  return h;
}

PKEVENT user_event(HANDLE handle) {
  Kernel& k = K();
  KernelLock g(k.lock);
  auto it = k.user_handles.find(handle);
  return it == k.user_handles.end() ? nullptr : static_cast<PKEVENT>(it->second);
}

void close_user_handle(HANDLE handle) {
  void* obj = nullptr;
  {
    Kernel& k = K();
    KernelLock g(k.lock);
    auto it = k.user_handles.find(handle);
    if (it == k.user_handles.end()) return;
    obj = it->second;
    k.user_handles.erase(it);
  }
  ObDereferenceObject(obj);
}

int object_references(const void* object) {
  Kernel& k = K();
  KernelLock g(k.lock);
  auto it = k.objects.find(const_cast<void*>(object));
  return it == k.objects.end() ? 0 : it->second.refs;
}

}  // namespace kernelsim

// ---------------------------------------------------------------- hardware events
namespace hwsim {

EventId schedule_at(int64_t when, const void* owner, std::function<void()> action) {
  Kernel& k = K();
  KernelLock g(k.lock);
  if (std::find(k.cancelling.begin(), k.cancelling.end(), owner) != k.cancelling.end()) return 0;
  EventId id = k.next_event_id++;
  k.hw_events.emplace(when, HwEvent{id, owner, std::move(action)});
  poke(k);
  return id;
}

void cancel_owner(const void* owner) {
  Kernel& k = K();
  std::unique_lock<std::mutex> lk(k.lock);
  for (auto it = k.hw_events.begin(); it != k.hw_events.end();)
    it = it->second.owner == owner ? k.hw_events.erase(it) : std::next(it);
  if (t_in_hw_event || k.running_owner != owner) return;
  // The running event may arm its owner again (a part that re-arms itself): refused until it ends.
  k.cancelling.push_back(owner);
  k.cv.wait(lk, [&] { return k.running_owner != owner; });
  k.cancelling.erase(std::find(k.cancelling.begin(), k.cancelling.end(), owner));
}

bool in_event() { return t_in_hw_event; }

void state_changes_in(int64_t delay) {
  if (t_in_hw_event || delay <= 0) return;
  Kernel& k = K();
  KernelLock g(k.lock);
  t_poll_change = {g_clock_generation, now_locked(k) + delay};
}

size_t pending_events(const void* owner) {
  Kernel& k = K();
  KernelLock g(k.lock);
  size_t n = 0;
  for (auto& e : k.hw_events)
    if (e.second.owner == owner) n++;
  return n;
}

}  // namespace hwsim

BOOLEAN SeSinglePrivilegeCheck(LUID /*privilege*/, KPROCESSOR_MODE mode) {
  return mode == KernelMode || kernelsim::thread_administrator() ? TRUE : FALSE;
}
