// Controls of the kernel stand-in for tests and the host program: the clock, pool accounting,
// captured debug output, IRQL violations and injected failures.
//
// The clock. The stand-in owns system time (100-ns units since 1601). In real mode it follows
// the machine's clock. In virtual mode time stands still until a thread outside the kernel's own
// threads (a test, the host) waits on a dispatcher object or calls advance(): then, whenever every
// system thread and the DPC thread are blocked in kernel waits, the clock jumps to the next
// deadline (a timer, a timed wait, a stall). Every wait, time-out and tick of the system derives
// from this clock, so long waits cost no real time and runs are deterministic.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Kernel/ntddk.h"

namespace kernelsim {

// Returns the stand-in to its start state: virtual clock at its epoch, pool records, captured
// lines and violations cleared, build number 19045. No system thread may still be running.
void reset();

enum class ClockMode { Real, Virtual };
void set_clock_mode(ClockMode mode);
ClockMode clock_mode();

// Scheduling delay ("jitter"), on either clock: from now on every thread wake, DPC, timer
// expiry and hardware event starts late by a delay between 0 and `max_delay` (100-ns units; 0
// turns it off), as on a loaded machine. Delays come from `seed`: each system thread's in the
// order it draws them (threads counted from this call), the clock's own (timer periods,
// timers' DPCs, hardware events) in the order it runs them, so a run on the virtual clock repeats
// for a seed. DPCs start in the order queued, hardware events run in the order of their times.
// reset() turns it off.
void set_jitter(int64_t max_delay, uint64_t seed);
inline void set_jitter_ms(int64_t max_ms, uint64_t seed) { set_jitter(max_ms * 10000, seed); }
int64_t jitter();  // the bound, 100-ns units (0: off)

// Current system time, 100-ns units.
int64_t now();
// Waits (as an outside thread) until the clock has moved on by `hundred_ns`. In virtual mode the
// clock steps through every deadline on the way, letting the system's threads run at each one.
void advance(int64_t hundred_ns);
inline void advance_ms(int64_t ms) { advance(ms * 10000); }
// CPU seconds the stand-in has spent on its own machinery since the count started (the first
// call of this or hw_event_cpu_seconds): every call of its primitives, with their waits and
// hand-overs, and its allocator on every thread, and its clock and hardware threads, outside the
// hardware events they run. Benchmarks subtract it from the process CPU time.
double standin_cpu_seconds();
// The part of it spent on the calling thread.
double thread_standin_cpu_seconds();
// CPU seconds of the hardware events (the simulated devices' work) since the count started, on
// whichever thread ran them.
double hw_event_cpu_seconds();
// Minor page faults taken inside hardware events since the last call (the first call starts the
// count), on whichever thread ran them: storage the simulator touched for the first time.
uint64_t take_hw_event_page_faults();
// Zero-length waits (no DPC) that were due at once since the last reset: looks again at a state
// no device said would change, e.g. a poll of a card the driver knows is gone. Such a poll lets no
// virtual time pass, so a loop of them runs on without the clock bounding it; tests count them.
uint64_t blind_polls();
// Virtual mode: waits (real time, bounded) until every system thread and the DPC thread are blocked
// in kernel waits and no DPC is queued. Returns false if that did not happen within the bound.
bool settle();

// Pool accounting.
struct PoolBlockInfo {
  ULONG tag;
  size_t size;
};
size_t live_blocks();
size_t live_blocks(ULONG tag);
size_t live_bytes();
size_t allocations(ULONG tag);  // count since reset
size_t total_allocations();     // of every tag, since reset
std::vector<PoolBlockInfo> live_block_list();
std::string tag_string(ULONG tag);  // characters in memory order, e.g. "dxim"
// UTF-8 of a 16-bit string, up to `n` characters or its terminating zero.
std::string utf16_to_utf8(const char16_t* s, size_t n = SIZE_MAX);
// Makes the next `count` allocations with `tag` (0: any tag) fail, after `skip` matching successes.
void fail_allocations(ULONG tag, int count, int skip = 0);
// Failures of the last fail_allocations call still to come.
int pending_allocation_failures();

// Captured DbgPrint output: one entry per completed line, without the trailing newline.
std::vector<std::string> dbg_lines();
void clear_dbg_lines();
bool dbg_contains(const std::string& line);
// Writes each completed line to `out` as well (host program: its trace file or stderr); null
// stops the echo. The caller keeps `out` open until the echo is stopped.
void set_dbg_echo(FILE* out);

// Waits on dispatcher objects at DISPATCH_LEVEL and other IRQL misuse, one text per violation.
std::vector<std::string> irql_violations();

// Assertions reported through RtlAssert, in order.
struct AssertionRecord {
  std::string assertion;
  std::string file;
  ULONG line = 0;
  std::string message;
};
std::vector<AssertionRecord> assertions();

void set_build_number(ULONG build);
ULONG timer_resolution();  // 100-ns units, last value set with ExSetTimerResolution

// Makes the next `count` PsCreateSystemThread calls fail with STATUS_INSUFFICIENT_RESOURCES.
void fail_thread_creations(int count);

// The calling thread's user-mode requests act as an administrator's (every privilege held) or as
// a plain user's (none held, the start state of every thread).
void set_thread_administrator(bool administrator);
bool thread_administrator();

// System threads created with PsCreateSystemThread that have not ended yet.
size_t live_system_threads();
// Outside-thread wait (on the kernel clock) until no system thread is alive; false on time-out.
bool wait_system_threads_idle_exit(int64_t timeout_100ns);

// Device objects and symbolic links currently present.
std::vector<std::string> device_names();
std::vector<std::string> symbolic_links();
// The device a user-mode open of `path` ("\\.\NAME") reaches through the link "\DosDevices\NAME";
// names compare case-insensitively. Null when there is none.
PDEVICE_OBJECT device_by_user_path(const std::string& path);

// Hardware resources the system holds: register mappings, connected interrupts, DMA adapters,
// common buffers and MDLs.
size_t live_io_mappings();
size_t connected_interrupts();
size_t live_dma_adapters();
size_t live_common_buffers();
size_t live_mdls();
// Makes the next `count` common-buffer allocations fail after `skip` succeed; common buffers
// larger than `limit` bytes always fail (0: no limit).
void fail_common_buffers(int count, int skip = 0);
void set_common_buffer_limit(size_t limit);

// User memory: ranges that probes and MDL locks for user mode accept.
void register_user_range(const void* base, size_t length, bool writable = true);
void unregister_user_range(const void* base);
// Runs `action` (once) right after the next probe of user memory that succeeds, as another thread
// of the user's process would act between the probe and what follows it.
void after_next_user_probe(std::function<void()> action);
// Runs `action` on the writing thread right after each WRITE_REGISTER_ULONG to the register at bus
// address `physical` (with the value as the CPU stored it) until it returns true; writes made
// while it runs pass by it. One watch at a time: a new one (also one the action sets) replaces the
// last; null ends it. An action that waits on the clock holds the writer up there, as a thread
// preempted after that write would be.
void after_register_writes(uint64_t physical, std::function<bool(ULONG value)> action);
// Runs `action` on the queuing thread right after each KeInsertQueueDpc that queued a DPC (with
// that DPC) until it returns true; DPCs queued while it runs pass by it. One watch at a time: a
// new one replaces the last; null ends it. An action that waits on the clock holds the queuing
// thread up there, as a thread preempted right after queuing would be.
void after_dpc_inserts(std::function<bool(PKDPC dpc)> action);

// A user-mode handle to a new event (what a tool's CreateEvent gives). Closing the handle drops
// its reference; the event lives while the kernel still references it.
HANDLE create_user_event(EVENT_TYPE type = NotificationEvent, bool signaled = false);
PKEVENT user_event(HANDLE handle);
void close_user_handle(HANDLE handle);
// References an object still has (its handle's and the kernel's); 0 once it is gone.
int object_references(const void* object);

}  // namespace kernelsim
