// Test controls of the SDK's kernel substitutes.
//
// Inside the driver the substitutes are inert. Tests may switch them to a working form: events get
// distinct handles and state (set, reset, zero-time waits, auto-reset, closes counted), aligned and
// VirtualAlloc allocations come from the pool, the block copy and fill helpers move memory, thread
// starts are recorded (routine and argument) without running anything, multimedia timers are
// recorded under distinct ids without running (tests fire them), debug strings are kept, and the
// sized swprintf writes its format unformatted so that a
// test can tell the messages apart; sprintf formats and sscanf_s scans as the C library does.
// System code never includes this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "IOApi/Core/KernelShims.h"

namespace iosdk::shimsim {

// Switches the working form on or off; switching forgets every recorded event, thread and string.
void enable(bool on);
bool enabled();

struct ThreadStart {
  // CreateThread's or AfxBeginThread's routine, whichever was given.
  LPTHREAD_START_ROUTINE routine;
  AFX_THREADPROC afx_routine;
  LPVOID argument;
  HANDLE handle;
};
size_t thread_start_count();
ThreadStart thread_start(size_t index);
// Makes a recorded thread report that it has ended (exit code 0).
void end_thread(HANDLE thread);

// Multimedia timers (timeSetEvent): what was asked, under ids 1, 2, ...; timeKillEvent marks the
// timer killed. Nothing runs by itself: fire_timer calls the callback once with the timer's id and
// user value (false for an unknown or killed timer, or one without a callback).
struct TimerRecord {
  UINT id;
  UINT delay;
  UINT resolution;
  LPTIMECALLBACK callback;
  DWORD_PTR user;
  UINT flags;
  bool killed;
};
size_t timer_count();
// The timer of `id`; a record with id 0 for an unknown one.
TimerRecord timer(UINT id);
// Timers set and not killed.
size_t live_timers();
bool fire_timer(UINT id);

// Event state: whether the handle is a live event of the working form, and whether it is signalled.
bool is_event(HANDLE handle);
bool event_signaled(HANDLE handle);
bool event_closed(HANDLE handle);
// Events created and not closed.
size_t live_events();
// Successful CloseHandle calls on events and threads of the working form.
size_t handles_closed();

// Debug strings written with OutputDebugStringW (each up to 255 characters kept).
size_t debug_string_count();
// True when debug string `index` starts with `prefix` (ASCII).
bool debug_string_starts_with(size_t index, const char* prefix);
size_t count_debug_strings_starting_with(const char* prefix);
void clear_debug_strings();

// The PCI access library (PciLibOpen ... PciWriteConfigDword) on or off: on, it opens and reaches
// bus 0 through the configuration ports of the kernel stand-in (READ_PORT_ULONG, WRITE_PORT_ULONG);
// off, as inside the driver, its open fails and every access is inert. Independent of enable().
void use_pci_ports(bool on);

// Critical sections held now (working form: each Lock counts until its Unlock).
bool section_held(const void* section);

// Aligned blocks handed out and not freed.
size_t live_aligned_blocks();
// VirtualAlloc blocks handed out and not released.
size_t live_virtual_blocks();

// The running form, for the calling thread and every thread it starts (independent of enable(),
// which records thread starts instead): CreateThread and AfxBeginThread start kernel-stand-in
// system threads, waits on them (single, or all of several) join on the kernel clock, CloseHandle
// closes them, and aligned allocations come from the pool. Sleep and GetTickCount follow the
// kernel clock in every form.
void run_here(bool on);
// Threads of the running form whose handles are not closed.
size_t running_threads();
class RunningScope {
 public:
  RunningScope() { run_here(true); }
  ~RunningScope() { run_here(false); }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;
};

}  // namespace iosdk::shimsim
