// Bodies of the kernel substitutes that are not inline.
#include "IOApi/Core/KernelShims.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <cstring>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Core/ShimEventIo.h"
#include "Platform/Common/fourcc.h"
#include "Platform/Ipp/pvipp.h"

namespace iosdk {

namespace {

// Answers the Win32, MFC and C runtime calls of the SDK code with fixed results by default, and
// with recorded or real behaviour once a mode is switched on. A call on a handle is offered to the
// tool hooks and the list of running threads before the tables of the working form, and the fixed
// answer comes last. The working form records events, threads and timers in tables that
// shimsim::enable() empties, and the other shimsim functions read or drive them. The running form
// is marked per thread and starts real system threads. The shared mapping block belongs to neither
// form and lives from its creation to the unmapping of its last view.
const WCHAR g_emptyWideString[1] = {0};

// The one block behind every file mapping, and the number of views handed out on it.
void* g_sharedBlock = nullptr;
// Size asked for by the call that allocated the block, 0 while there is none. Later creations
// leave it as it is.
uint32_t g_sharedBlockSize = 0;
uint32_t g_sharedViewCount = 0;

// Tag of the shared mapping block.
constexpr ULONG kSharedBlockTag = PV_FOURCC("Shmb");

// ---- Working form of the substitutes (tests only; off inside the driver).
bool g_working = false;
// The PCI library over the configuration ports (tests only).
bool g_pci_ports = false;

constexpr size_t kMaxEvents = 1024;
constexpr size_t kMaxThreads = 256;
constexpr size_t kMaxDebugStrings = 256;
constexpr size_t kDebugStringChars = 256;
// Counts the terminating zero, so 63 characters of a name are kept.
constexpr size_t kEventNameChars = 64;
// Event i has the handle 0x10000 + 4 * i and thread i the handle 0x40000 + 4 * i. The last event
// handle is 0x10FFC, so a value can belong to one table at most; kMaxEvents must stay at or below
// 49152 to keep it that way.
constexpr uintptr_t kEventHandleBase = 0x10000;
constexpr uintptr_t kThreadHandleBase = 0x40000;

// A closed event keeps its record, so its handle is not given out again before the next enable()
// and a second close can be told from the first.
struct EventRecord {
  bool used;
  bool closed;
  bool manual;
  bool signaled;
  WCHAR name[kEventNameChars];
};
// Nothing here runs the recorded routine. A test can fetch it through thread_start() and call it;
// the ended flag only steers what GetExitCodeThread reports.
struct ThreadRecord {
  iosdk::shimsim::ThreadStart start;
  bool ended;
  bool closed;
};

EventRecord g_events[kMaxEvents];
// Also the index of the next new record. It only grows until enable() sets it back to 0.
size_t g_eventCount = 0;
ThreadRecord g_threads[kMaxThreads];
size_t g_threadCount = 0;
size_t g_handlesClosed = 0;
WCHAR g_debugStrings[kMaxDebugStrings][kDebugStringChars];
size_t g_debugCount = 0;
constexpr size_t kMaxTimers = 256;
iosdk::shimsim::TimerRecord g_timers[kMaxTimers];
size_t g_timerCount = 0;
// Atomic because threads of the running form allocate aligned blocks too, possibly at the same
// time.
std::atomic<size_t> g_alignedLive{0};

constexpr size_t kMaxHeldSections = 64;
// A count of 0 marks a free slot. The section pointer stays behind after the last unlock, so a
// lookup has to test the count as well as the pointer.
struct HeldSection {
  const void* section;
  uint32_t count;
};
HeldSection g_held[kMaxHeldSections];
// Guards g_held and is held only for the length of one table search.
std::atomic_flag g_heldLock = ATOMIC_FLAG_INIT;

class HeldGuard {
 public:
  // Spins until the flag is free. It is not recursive: a second guard on the same thread would
  // spin forever, so no function may call another that takes it while holding one.
  HeldGuard() {
    while (g_heldLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~HeldGuard() { g_heldLock.clear(std::memory_order_release); }
};

// Tag of the aligned blocks of the working form.
constexpr ULONG kAlignedBlockTag = PV_FOURCC("Almb");
// Tag and count of the VirtualAlloc blocks of the working form.
constexpr ULONG kVirtualBlockTag = PV_FOURCC("Vamb");
size_t g_virtualLive = 0;

// Turns a handle back into its record: 0x10008 gives index 2, while 0x10006 is refused because 6
// is no multiple of 4. Closed events are returned as well, so callers test the closed flag
// themselves.
EventRecord* EventOf(HANDLE handle) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  if (v < kEventHandleBase || (v - kEventHandleBase) % 4 != 0) return nullptr;
  const size_t i = (v - kEventHandleBase) / 4;
  return i < g_eventCount ? &g_events[i] : nullptr;
}
// The same arithmetic from the thread base. Closed and ended threads are still found.
ThreadRecord* ThreadOf(HANDLE handle) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  if (v < kThreadHandleBase || (v - kThreadHandleBase) % 4 != 0) return nullptr;
  const size_t i = (v - kThreadHandleBase) / 4;
  return i < g_threadCount ? &g_threads[i] : nullptr;
}
// A stored name has its zero at index 63 at the latest. A wanted name of 64 or more characters
// still has a character there, so it never matches its own shortened copy.
bool SameName(const WCHAR* a, const WCHAR* b) {
  for (size_t i = 0; i < kEventNameChars; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}
// Takes the next record and returns null once 1024 events have been made, closed ones included. A
// name already in use gets a second record; OpenEventW then finds the older one as long as it is
// open.
HANDLE NewEvent(BOOL manual, BOOL initial, LPCWSTR name) {
  if (g_eventCount >= kMaxEvents) return nullptr;
  EventRecord& e = g_events[g_eventCount];
  e = EventRecord{true, false, manual != FALSE, initial != FALSE, {0}};
  // The record was zeroed just above and the copy stops one short of the end, so the name stays
  // terminated. A null name leaves it empty.
  for (size_t i = 0; name && i + 1 < kEventNameChars && name[i]; ++i) e.name[i] = name[i];
  return reinterpret_cast<HANDLE>(kEventHandleBase + 4 * g_eventCount++);
}
// Records the start without running it. The callers fill either the routine or the afx pointer and
// pass null for the other.
HANDLE NewThread(LPTHREAD_START_ROUTINE routine, AFX_THREADPROC afx, LPVOID argument) {
  if (g_threadCount >= kMaxThreads) return nullptr;
  HANDLE h = reinterpret_cast<HANDLE>(kThreadHandleBase + 4 * g_threadCount);
  g_threads[g_threadCount++] = ThreadRecord{{routine, afx, argument, h}, false, false};
  return h;
}

// ---- Running form (tests and tools only): the marked threads and the threads they start run the
// thread, wait and aligned-allocation substitutes for real, on kernel-stand-in system threads.
thread_local bool t_running = false;
constexpr size_t kMaxRunningThreads = 64;
std::mutex g_running_lock;
HANDLE g_running_threads[kMaxRunningThreads];
size_t g_running_count = 0;
constexpr ULONG kRunningStartTag = PV_FOURCC("Rnst");

// Travels in a pool block from the starting thread to the new one, which frees it. After a
// successful start the creator must not touch it.
struct RunningStart {
  LPTHREAD_START_ROUTINE routine;
  AFX_THREADPROC afx_routine;
  LPVOID argument;
};

// Copies the start data and frees the block first, so nothing is left to release once the routine
// runs. Marking the thread as running makes the threads it starts itself real ones too.
VOID RunningThreadMain(PVOID context) {
  const RunningStart start = *static_cast<RunningStart*>(context);
  ExFreePool(context);
  t_running = true;
  if (start.routine)
    start.routine(start.argument);
  else
    start.afx_routine(start.argument);
}

// Keeps the lock across the creation, so the new handle is in the list before any other thread,
// the new one included, can look it up. Returns null when 64 handles are open or the block or
// thread cannot be made.
HANDLE StartRunningThread(LPTHREAD_START_ROUTINE routine, AFX_THREADPROC afx, LPVOID argument) {
  std::lock_guard<std::mutex> guard(g_running_lock);
  if (g_running_count >= kMaxRunningThreads) return nullptr;
  auto* start = static_cast<RunningStart*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(RunningStart), kRunningStartTag));
  if (start == nullptr) return nullptr;
  *start = RunningStart{routine, afx, argument};
  HANDLE thread = nullptr;
  // No thread took over the block, so it is released here.
  if (!NT_SUCCESS(PsCreateSystemThread(&thread, 0, nullptr, nullptr, nullptr, RunningThreadMain, start))) {
    ExFreePool(start);
    return nullptr;
  }
  g_running_threads[g_running_count++] = thread;
  return thread;
}

bool IsRunningThread(HANDLE handle) {
  std::lock_guard<std::mutex> guard(g_running_lock);
  for (size_t i = 0; i < g_running_count; ++i)
    if (g_running_threads[i] == handle) return true;
  return false;
}

// Returns false for a handle that is not in the list, which lets CloseHandle go on to the tables.
// The entry is freed by closing and not by the thread's end, so a finished thread that is still
// open counts towards the limit of 64.
bool CloseRunningThread(HANDLE handle) {
  {
    std::lock_guard<std::mutex> guard(g_running_lock);
    size_t i = 0;
    while (i < g_running_count && g_running_threads[i] != handle) ++i;
    if (i == g_running_count) return false;
    // Fills the gap with the last entry, so the order is not kept: closing A in {A, B, C} leaves
    // {C, B}.
    g_running_threads[i] = g_running_threads[--g_running_count];
  }
  ZwClose(handle);
  return true;
}

// Waits on running threads' objects; WAIT_OBJECT_0 + index, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitRunningThreads(DWORD count, const HANDLE* handles, bool all, DWORD milliseconds) {
  // With more than 64 handles the loop below stops early, referenced differs from count, and the
  // answer remains WAIT_FAILED.
  PVOID objects[kMaxRunningThreads];
  DWORD referenced = 0;
  DWORD answer = WAIT_FAILED;
  for (; referenced < count && referenced < kMaxRunningThreads; ++referenced) {
    if (!NT_SUCCESS(ObReferenceObjectByHandle(handles[referenced], SYNCHRONIZE, *PsThreadType, KernelMode,
                                              &objects[referenced], nullptr)))
      break;
  }
  if (referenced == count) {
    LARGE_INTEGER timeout;
    // A negative value is a time relative to now in units of 100 ns: 5 ms become -50000. An
    // endless wait passes no timeout at all.
    timeout.QuadPart = -10000LL * milliseconds;
    const NTSTATUS status =
        KeWaitForMultipleObjects(count, objects, all ? WaitAll : WaitAny, Executive, KernelMode, FALSE,
                                 milliseconds == INFINITE ? nullptr : &timeout, nullptr);
    // A wait for any object returns the index of the one that ended, a wait for all returns 0. An
    // error status is a huge number as a DWORD, fails the comparison with count and becomes
    // WAIT_FAILED.
    answer = status == STATUS_TIMEOUT ? WAIT_TIMEOUT
             : static_cast<DWORD>(status) < count ? WAIT_OBJECT_0 + static_cast<DWORD>(status)
                                                  : WAIT_FAILED;
  }
  // Releases just the references that were taken, also when the loop above broke off halfway.
  for (DWORD i = 0; i < referenced; ++i) ObDereferenceObject(objects[i]);
  return answer;
}

// One foreign handle, or an empty list, makes the answer false, and WaitForMultipleObjects then
// does not wait at all.
bool AllRunningThreads(DWORD count, const HANDLE* handles) {
  if (count == 0 || handles == nullptr) return false;
  for (DWORD i = 0; i < count; ++i)
    if (!IsRunningThread(handles[i])) return false;
  return true;
}

// System time in units of 100 ns, on which the tick count and the performance counter are built.
int64_t SystemTime() {
  LARGE_INTEGER now;
  KeQuerySystemTime(&now);
  return now.QuadPart;
}

}  // namespace

LPCWSTR EmptyWideString() { return g_emptyWideString; }

// ---------------------------------------------------------------- strings
int WideCharToMultiByte(UINT, DWORD, LPCWSTR, int, LPSTR, int, LPCSTR, BOOL*) { return 0; }
int MultiByteToWideChar(UINT, DWORD, LPCSTR, int, LPWSTR, int) { return 0; }
int sprintf(char* buffer, const char* format, ...) {
  if (!g_working || buffer == nullptr || format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  // The std:: qualifier is needed: the plain name would find the vsprintf of this namespace, which
  // writes nothing and returns 0.
  const int n = std::vsprintf(buffer, format, args);
  va_end(args);
  return n;
}
int sprintf_s(char*, size_t, const char*, ...) { return 0; }
int swprintf(WCHAR*, const WCHAR*, ...) { return 0; }
// Working form: the format itself, unformatted, so that a test can tell the messages apart.
int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  if (!g_working || buffer == nullptr || count == 0 || format == nullptr) return 0;
  size_t i = 0;
  // Leaves room for the zero: with a count of 4, the format "abcdef" is stored as "abc" and 3 is
  // returned.
  for (; i + 1 < count && format[i]; ++i) buffer[i] = format[i];
  buffer[i] = 0;
  return static_cast<int>(i);
}
int vsprintf(char*, const char*, va_list) { return 0; }
int swscanf(const WCHAR*, const WCHAR*, ...) { return 0; }
int swscanf_s(const WCHAR*, const WCHAR*, ...) { return 0; }
int sscanf_s(const char* text, const char* format, ...) {
  if (!g_working || text == nullptr || format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  const int n = std::vsscanf(text, format, args);
  va_end(args);
  return n;
}
WCHAR* wcsncpy(WCHAR*, const WCHAR*, size_t) { return nullptr; }

// ---------------------------------------------------------------- locks
void InitializeCriticalSection(LPCRITICAL_SECTION) {}
void DeleteCriticalSection(LPCRITICAL_SECTION) {}
// Takes no lock, not even in the working form. Which sections are held is recorded by
// ShimSectionLock and ShimSectionUnlock.
void EnterCriticalSection(LPCRITICAL_SECTION) {}
void LeaveCriticalSection(LPCRITICAL_SECTION) {}

// ---------------------------------------------------------------- events and waits
namespace {
// A tool's events (SetShimEventIo).
const ShimEventIo* g_event_io = nullptr;
void* g_event_io_context = nullptr;
}  // namespace

// Keeps the pointer and not a copy, so the structure must live as long as it is set. A null
// pointer removes the hook.
void SetShimEventIo(const ShimEventIo* io, void* context) {
  g_event_io = io;
  g_event_io_context = context;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  // A null from the hook means that it did not take the event, and creation goes on below.
  if (g_event_io)
    if (HANDLE event = g_event_io->create(g_event_io_context, manualReset, initialState)) return event;
  if (g_working) return NewEvent(manualReset, initialState, name);
  return PseudoHandle();
}
// In the working form this returns the very handle value that the creator got, without a second
// reference: closing it closes the event for both. Outside it, any name is found.
HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (g_working) {
    // Only a named event that is still open can be found.
    if (name == nullptr || name[0] == 0) return nullptr;
    for (size_t i = 0; i < g_eventCount; ++i)
      if (!g_events[i].closed && SameName(g_events[i].name, name))
        return reinterpret_cast<HANDLE>(kEventHandleBase + 4 * i);
    return nullptr;
  }
  return PseudoHandle();
}
BOOL SetEvent(HANDLE event) {
  BOOL result = TRUE;
  // The hook returns true if the event is its own and puts the outcome into result. Otherwise the
  // handle is looked up in the table.
  if (g_event_io && g_event_io->set(g_event_io_context, event, true, &result)) return result;
  if (g_working) {
    EventRecord* e = EventOf(event);
    if (e == nullptr || e->closed) return FALSE;
    e->signaled = true;
  }
  return TRUE;
}
// Mirrors SetEvent, passing false as the new state to the hook.
BOOL ResetEvent(HANDLE event) {
  BOOL result = TRUE;
  if (g_event_io && g_event_io->set(g_event_io_context, event, false, &result)) return result;
  if (g_working) {
    EventRecord* e = EventOf(event);
    if (e == nullptr || e->closed) return FALSE;
    e->signaled = false;
  }
  return TRUE;
}

namespace {
// A tool's devices (SetShimDeviceIo).
const ShimDeviceIo* g_device_io = nullptr;
void* g_device_io_context = nullptr;
}  // namespace

// Each owner is asked in turn and the first that knows the handle ends the search. In the working
// form a second close of a recorded handle returns FALSE, while a value that nobody knows, such as
// the pseudo handle, closes with TRUE.
BOOL CloseHandle(HANDLE handle) {
  if (g_device_io && g_device_io->close(g_device_io_context, handle)) return TRUE;
  if (g_event_io && g_event_io->close(g_event_io_context, handle)) return TRUE;
  if (CloseRunningThread(handle)) return TRUE;
  if (g_working) {
    if (EventRecord* e = EventOf(handle)) {
      if (e->closed) return FALSE;
      e->closed = true;
      ++g_handlesClosed;
    } else if (ThreadRecord* t = ThreadOf(handle)) {
      if (t->closed) return FALSE;
      t->closed = true;
      ++g_handlesClosed;
    }
  }
  return TRUE;
}
// Working form: a signalled event satisfies the wait (an auto-reset one is reset); an unsignalled
// one times out at once, since nothing else runs to signal it, and an endless wait on it fails. A
// recorded thread counts as ended once waited for.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  // Tested first, so a real thread is joined even while the working form or an event hook is on.
  if (IsRunningThread(handle)) return WaitRunningThreads(1, &handle, true, milliseconds);
  DWORD waited = WAIT_OBJECT_0;
  if (g_event_io && g_event_io->wait(g_event_io_context, handle, milliseconds, &waited)) return waited;
  if (g_working) {
    if (EventRecord* e = EventOf(handle)) {
      if (e->closed) return WAIT_FAILED;
      if (e->signaled) {
        // A manual-reset event stays signalled and satisfies later waits too.
        if (!e->manual) e->signaled = false;
        return WAIT_OBJECT_0;
      }
      return milliseconds == INFINITE ? WAIT_FAILED : WAIT_TIMEOUT;
    }
    if (ThreadRecord* t = ThreadOf(handle)) {
      t->ended = true;
      return WAIT_OBJECT_0;
    }
  }
  return WAIT_OBJECT_0;
}
// Running form: threads of the running form are joined on the kernel clock.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  // Unless each handle is a running thread, the wait counts as satisfied at index 0 at once;
  // neither the event hook nor the tables are asked.
  if (AllRunningThreads(count, handles)) return WaitRunningThreads(count, handles, waitAll != FALSE, milliseconds);
  return WAIT_OBJECT_0;
}

// ---------------------------------------------------------------- threads and process
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD, LPDWORD) {
  // The mark of the calling thread goes before the working form: a marked thread starts real
  // threads while others only have theirs recorded.
  if (t_running) return StartRunningThread(start, nullptr, parameter);
  if (g_working) return NewThread(start, nullptr, parameter);
  return PseudoHandle();
}
// The returned pointer is a handle value in disguise and not an object, so it may be compared or
// passed back as a handle but never dereferenced.
CWinThread* AfxBeginThread(AFX_THREADPROC procedure, LPVOID parameter, int, UINT, DWORD, LPSECURITY_ATTRIBUTES) {
  if (t_running) return reinterpret_cast<CWinThread*>(StartRunningThread(nullptr, procedure, parameter));
  if (g_working) return reinterpret_cast<CWinThread*>(NewThread(nullptr, procedure, parameter));
  return reinterpret_cast<CWinThread*>(kPseudoValue);
}
// Reads the working form's table only. An unknown handle gives code 0 and FALSE; outside the
// working form a thread is reported as STILL_ACTIVE together with FALSE.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  if (g_working) {
    ThreadRecord* t = ThreadOf(thread);
    if (exitCode) *exitCode = (t && !t->ended) ? STILL_ACTIVE : 0;
    return t ? TRUE : FALSE;
  }
  if (exitCode) *exitCode = STILL_ACTIVE;
  return FALSE;
}
HANDLE GetCurrentProcess() { return PseudoHandle(); }
HANDLE GetCurrentThread() { return PseudoHandle(); }
DWORD GetCurrentProcessId() { return 0; }
DWORD GetCurrentThreadId() { return 0; }
// Returns to its caller, so the code after the call runs on.
void exit(int) {}
int atexit(void (*)()) { return 0; }

// ---------------------------------------------------------------- timers and time
// Working form: recorded under ids 1, 2, ... (0 when the table is full).
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (!g_working) return kPseudoTimerId;
  if (g_timerCount >= kMaxTimers) return 0;
  // One above the table index, which keeps 0 free as the sign of failure.
  const UINT id = static_cast<UINT>(g_timerCount + 1);
  g_timers[g_timerCount++] = shimsim::TimerRecord{id, delay, resolution, callback, user, flags, false};
  return id;
}
// The record stays in the table and is only marked, so ids keep their meaning and fire_timer can
// refuse a killed timer. Unknown ids are ignored.
MMRESULT timeKillEvent(UINT id) {
  if (g_working && id >= 1 && id <= g_timerCount) g_timers[id - 1].killed = true;
  return 0;
}
// 10000 units of 100 ns make a millisecond. The count starts at the epoch of the system time and
// not at boot, and wraps at 32 bits after about 49.7 days, so only differences are meaningful.
DWORD GetTickCount() { return static_cast<DWORD>(static_cast<uint64_t>(SystemTime()) / 10000u); }
DWORD timeGetTime() { return GetTickCount(); }
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  // 10 MHz matches the 100 ns units of QueryPerformanceCounter; the two must change together, or
  // computed durations go wrong.
  if (frequency) frequency->QuadPart = 10000000;
  return TRUE;
}
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
  if (counter) counter->QuadPart = SystemTime();
  return TRUE;
}

// ---------------------------------------------------------------- files
FILE* _wfopen(LPCWSTR, LPCWSTR) { return nullptr; }
FILE* fopen(const char*, const char*) { return nullptr; }
size_t fwrite(const void*, size_t, size_t, FILE*) { return 0; }
int fputs(const char*, FILE*) { return 0; }
namespace {
ShimTextSink g_text_sink = nullptr;
void* g_text_context = nullptr;
}  // namespace

// The text handed to the sink lies on the caller's stack, so a sink that wants to keep it must
// copy it. Null turns the output off.
void SetShimTextSink(ShimTextSink sink, void* context) {
  g_text_sink = sink;
  g_text_context = context;
}

// Ignores the stream and passes at most 511 formatted characters to the sink. The result is 0 even
// when text was delivered.
int fprintf(FILE*, const char* format, ...) {
  if (!g_text_sink || !format) return 0;
  char text[512];
  va_list args;
  va_start(args, format);
  ::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_text_sink(g_text_context, "fprintf", text);
  return 0;
}
int fseek(FILE*, long, int) { return 0; }
long ftell(FILE*) { return 0; }
int fclose(FILE*) { return 0; }
FILE* __iob_func() { return nullptr; }
BOOL MakeSureDirectoryPathExists(LPCSTR) { return TRUE; }

// ---------------------------------------------------------------- device I/O
void SetShimDeviceIo(const ShimDeviceIo* io, void* context) {
  g_device_io = io;
  g_device_io_context = context;
}

HANDLE CreateFileW(LPCWSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  // With a hook set its answer is final: a null reaches the caller and is not replaced by the
  // pseudo handle.
  if (g_device_io) return g_device_io->open(g_device_io_context, name);
  return PseudoHandle();
}

// A request that no hook takes succeeds with the output buffer and the byte count untouched, so
// callers should preset what they read afterwards.
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputSize, LPVOID output, DWORD outputSize,
                     LPDWORD bytesReturned, LPOVERLAPPED) {
  BOOL result = TRUE;
  if (g_device_io &&
      g_device_io->control(g_device_io_context, device, code, input, inputSize, output, outputSize, bytesReturned,
                           &result))
    return result;
  return TRUE;
}

// ---------------------------------------------------------------- setup, enumeration and PCI configuration
HDEVINFO SetupDiGetClassDevsW(const void*, LPCWSTR, HWND, DWORD) { return nullptr; }
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO, SP_DEVINFO_DATA*, const void*, DWORD, SP_DEVICE_INTERFACE_DATA*) {
  return TRUE;
}
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO, SP_DEVICE_INTERFACE_DATA*, SP_DEVICE_INTERFACE_DETAIL_DATA_W*, DWORD,
                                      LPDWORD, SP_DEVINFO_DATA*) {
  return TRUE;
}
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO) { return TRUE; }
// Working form: configuration mechanism #1 on bus 0, function 0 of each device; a device is named
// by its configuration address without the register.
namespace {
constexpr ULONG kPciAddressPort = 0xCF8;
constexpr ULONG kPciDataPort = 0xCFC;
constexpr DWORD kPciEnable = 0x80000000u;
constexpr DWORD kPciDevices = 32;
constexpr DWORD kPciNotFound = 0xFFFFFFFF;
PULONG pci_port(ULONG port) { return reinterpret_cast<PULONG>(static_cast<uintptr_t>(port)); }
// The address port selects the register that the data port then shows, so the order is fixed and
// nothing else may write the address port in between. The mask picks the whole double word: offset
// 0x3D reads the one at 0x3C.
DWORD pci_config_read(DWORD device, DWORD offset) {
  ::WRITE_PORT_ULONG(pci_port(kPciAddressPort), device | (offset & 0xFC));
  return ::READ_PORT_ULONG(pci_port(kPciDataPort));
}
void pci_config_write(DWORD device, DWORD offset, DWORD value) {
  ::WRITE_PORT_ULONG(pci_port(kPciAddressPort), device | (offset & 0xFC));
  ::WRITE_PORT_ULONG(pci_port(kPciDataPort), value);
}
}  // namespace

int PciLibOpen() { return g_pci_ports ? 1 : 0; }
void PciLibClose() {}
// Walks devices 0 to 31 and compares the first double word, device ID above vendor ID: vendor
// 0x1234 and device 0x5678 are wanted as 0x56781234. The result is the configuration address,
// 0x80001800 for device 3. Without the ports the answer is 0, not kPciNotFound.
DWORD PciFindDevice(WORD vendorId, WORD deviceId, DWORD index) {
  if (!g_pci_ports) return 0;
  const DWORD wanted = static_cast<DWORD>(deviceId) << 16 | vendorId;
  for (DWORD d = 0; d < kPciDevices; d++) {
    const DWORD device = kPciEnable | d << 11;
    // The index is counted down on a match only, as the right side is skipped otherwise. Index 1
    // thus passes over the first match and returns the second.
    if (pci_config_read(device, 0) == wanted && index-- == 0) return device;
  }
  return kPciNotFound;
}
BYTE PciReadConfigByte(DWORD device, DWORD offset) {
  if (!g_pci_ports) return 0;
  // Offset 0x3D shifts by 8 and so returns bits 8 to 15 of the double word at 0x3C.
  return static_cast<BYTE>(pci_config_read(device, offset) >> 8 * (offset & 3));
}
// Reads the double word, replaces one byte and writes the other three back as read: 0xAA at offset
// 2 turns 0x11223344 into 0x11AA3344.
void PciWriteConfigByte(DWORD device, DWORD offset, BYTE value) {
  if (!g_pci_ports) return;
  const DWORD shift = 8 * (offset & 3);
  const DWORD word = pci_config_read(device, offset);
  pci_config_write(device, offset, (word & ~(0xFFu << shift)) | static_cast<DWORD>(value) << shift);
}
DWORD PciReadConfigDword(DWORD device, DWORD offset) { return g_pci_ports ? pci_config_read(device, offset) : 0; }
void PciWriteConfigDword(DWORD device, DWORD offset, DWORD value) {
  if (g_pci_ports) pci_config_write(device, offset, value);
}

// ---------------------------------------------------------------- module and profile
DWORD GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
HMODULE GetModuleHandleW(LPCWSTR) { return nullptr; }
FARPROC GetProcAddress(HMODULE, LPCSTR) { return nullptr; }
HMODULE LoadLibraryA(LPCSTR) { return nullptr; }
// Gives 0 for any key and not the default that the caller passes.
UINT GetPrivateProfileIntA(LPCSTR, LPCSTR, int, LPCSTR) { return 0; }

// ---------------------------------------------------------------- memory
// Working form: a zeroed pool block; a release frees it.
LPVOID VirtualAlloc(LPVOID, SIZE_T size, DWORD, DWORD) {
  if (!g_working || size == 0) return nullptr;
  void* block = ExAllocatePoolWithTag(NonPagedPool, size, kVirtualBlockTag);
  if (block == nullptr) return nullptr;
  // Win32 hands out zeroed pages, and pool memory is not cleared by itself.
  memset(block, 0, size);
  ++g_virtualLive;
  return block;
}
// Does not ask for the working form, so a block can still be released after that was switched off.
// Without MEM_RELEASE the block stays, as with a mere decommit.
BOOL VirtualFree(LPVOID address, SIZE_T, DWORD type) {
  if (address != nullptr && (type & MEM_RELEASE) != 0) {
    ExFreePool(address);
    if (g_virtualLive > 0) --g_virtualLive;
  }
  return TRUE;
}
// Working form: a pool block with the original address kept just below the aligned one.
void* _aligned_malloc(size_t size, size_t alignment) {
  if (!g_working && !t_running) return nullptr;
  // The original address is stored right below the aligned one, so the alignment must be at least
  // that of a pointer. It must also be a power of two for the mask below.
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  void* raw = ExAllocatePoolWithTag(NonPagedPool, size + alignment + sizeof(void*), kAlignedBlockTag);
  if (raw == nullptr) return nullptr;
  // Skips room for the stored pointer before rounding up. With 8-byte pointers and an alignment of
  // 64, raw 0x1000 gives 0x1008, rounded to 0x1040, and raw is kept at 0x1038.
  uintptr_t p = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
  p = (p + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
  reinterpret_cast<void**>(p)[-1] = raw;
  g_alignedLive.fetch_add(1);
  return reinterpret_cast<void*>(p);
}
// Takes only pointers from _aligned_malloc, since it reads the pool address from just below the
// block. It works in any mode.
void _aligned_free(void* block) {
  if (block == nullptr) return;
  ExFreePool(reinterpret_cast<void**>(block)[-1]);
  if (g_alignedLive.load() > 0) g_alignedLive.fetch_sub(1);
}

// Overlapping ranges are copied correctly. Outside the working form the destination stays as it
// was.
void CFastMemory::Copy(void* destination, const void* source, uint32_t bytes) {
  if (g_working && destination != nullptr && source != nullptr) memmove(destination, source, bytes);
}
// Counts in 32-bit words and not bytes: 4 words fill 16 bytes.
void CFastMemory::Fill32(void* destination, uint32_t pattern, uint32_t words) {
  if (!g_working || destination == nullptr) return;
  uint32_t* out = static_cast<uint32_t*>(destination);
  for (uint32_t i = 0; i < words; ++i) out[i] = pattern;
}

// The first call allocates the block, and later ones share it whatever name or size they give. A
// failed allocation does not show in the returned handle but as a null from MapViewOfFile.
HANDLE CreateFileMappingW(HANDLE, LPSECURITY_ATTRIBUTES, DWORD, DWORD, DWORD sizeLow, LPCWSTR) {
  if (g_sharedBlock == nullptr) {
    g_sharedBlock = ExAllocatePoolWithTag(NonPagedPool, sizeLow, kSharedBlockTag);
    g_sharedBlockSize = g_sharedBlock ? sizeLow : 0;
  }
  return PseudoHandle();
}

HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR) { return PseudoHandle(); }

// Each view is the whole block; offset and length are ignored.
LPVOID MapViewOfFile(HANDLE, DWORD, DWORD, DWORD, SIZE_T) {
  if (g_sharedBlock != nullptr) ++g_sharedViewCount;
  return g_sharedBlock;
}

// Does not look at the address, it only counts. After two mappings the first unmap leaves 1 and
// the second frees the block, even if mapping handles are still open; the next CreateFileMappingW
// then allocates a new one.
BOOL UnmapViewOfFile(LPCVOID) {
  // An unmap without a matching view leaves the count at 0 rather than wrapping it.
  if (g_sharedBlock != nullptr && g_sharedViewCount > 0) {
    --g_sharedViewCount;
    if (g_sharedViewCount == 0) {
      ExFreePool(g_sharedBlock);
      g_sharedBlock = nullptr;
      g_sharedBlockSize = 0;
    }
  }
  return TRUE;
}

void* SharedMappingBlock() { return g_sharedBlock; }
uint32_t SharedMappingBlockSize() { return g_sharedBlockSize; }
uint32_t SharedMappingViewCount() { return g_sharedViewCount; }
// Clears the record without freeing the block, so a caller who still has to free it must fetch the
// pointer first.
void ResetSharedMappingState() {
  g_sharedBlock = nullptr;
  g_sharedBlockSize = 0;
  g_sharedViewCount = 0;
}

// ---------------------------------------------------------------- diagnostics
void OutputDebugStringW(LPCWSTR text) {
  // The table and the sink are fed independently. The table keeps the first 256 strings with up to
  // 255 characters each and stores a null text as an empty string.
  if (g_working && g_debugCount < kMaxDebugStrings) {
    WCHAR* out = g_debugStrings[g_debugCount++];
    size_t i = 0;
    for (; text && i + 1 < kDebugStringChars && text[i]; ++i) out[i] = text[i];
    out[i] = 0;
  }
  if (!g_text_sink || !text) return;
  char narrow[512];
  size_t n = 0;
  // Characters beyond ASCII become a question mark, and the text is cut at 511 characters to leave
  // room for the zero.
  for (; text[n] && n + 1 < sizeof narrow; n++) narrow[n] = text[n] < 0x80 ? static_cast<char>(text[n]) : '?';
  narrow[n] = 0;
  g_text_sink(g_text_context, "OutputDebugStringW", narrow);
}
void OutputDebugStringA(LPCSTR) {}
void AfxTrace(LPCWSTR, ...) {}
// Shows nothing and does not wait. The 0 it returns is no button's identifier.
int AfxMessageBox(LPCWSTR text, UINT, UINT) {
  if (!g_text_sink || !text) return 0;
  char narrow[512];
  size_t n = 0;
  for (; text[n] && n + 1 < sizeof narrow; n++) narrow[n] = text[n] < 0x80 ? static_cast<char>(text[n]) : '?';
  narrow[n] = 0;
  g_text_sink(g_text_context, "AfxMessageBox", narrow);
  return 0;
}
BOOL AfxIsValidString(LPCSTR, int) { return TRUE; }
BOOL AfxIsValidString(LPCWSTR, int) { return TRUE; }
DWORD GetLastError() { return 0; }

namespace shimsim {

// Empties the tables when switching off as well as on, so read results before the call. Old
// handles become invalid and may later name new records. Resetting the counts is enough because a
// new record overwrites its slot whole. The counts of aligned and virtual blocks stay, as those
// blocks still exist.
void enable(bool on) {
  g_working = on;
  g_eventCount = 0;
  g_threadCount = 0;
  g_handlesClosed = 0;
  g_debugCount = 0;
  g_timerCount = 0;
  HeldGuard guard;
  for (HeldSection& h : g_held) h = {nullptr, 0};
}
bool enabled() { return g_working; }
void use_pci_ports(bool on) { g_pci_ports = on; }
size_t thread_start_count() { return g_threadCount; }
ThreadStart thread_start(size_t index) {
  return index < g_threadCount ? g_threads[index].start : ThreadStart{nullptr, nullptr, nullptr, nullptr};
}
// Lets a test end a thread without a wait, after which GetExitCodeThread reports 0.
void end_thread(HANDLE thread) {
  if (ThreadRecord* t = ThreadOf(thread)) t->ended = true;
}
bool is_event(HANDLE handle) { return EventOf(handle) != nullptr; }
bool event_signaled(HANDLE handle) {
  EventRecord* e = EventOf(handle);
  return e && !e->closed && e->signaled;
}
bool event_closed(HANDLE handle) {
  EventRecord* e = EventOf(handle);
  return e && e->closed;
}
size_t live_events() {
  size_t n = 0;
  for (size_t i = 0; i < g_eventCount; ++i) n += g_events[i].closed ? 0 : 1;
  return n;
}
size_t handles_closed() { return g_handlesClosed; }
size_t debug_string_count() { return g_debugCount; }
// An empty prefix matches any stored string. The comparison cannot run past a shorter string,
// because its zero already differs from the next prefix character.
bool debug_string_starts_with(size_t index, const char* prefix) {
  if (index >= g_debugCount || prefix == nullptr) return false;
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= kDebugStringChars || g_debugStrings[index][i] != static_cast<WCHAR>(prefix[i])) return false;
  return true;
}
size_t count_debug_strings_starting_with(const char* prefix) {
  size_t n = 0;
  for (size_t i = 0; i < g_debugCount; ++i) n += debug_string_starts_with(i, prefix) ? 1 : 0;
  return n;
}
void clear_debug_strings() { g_debugCount = 0; }
size_t timer_count() { return g_timerCount; }
// Returns a copy; an id of 0 in it means that there is no such timer.
TimerRecord timer(UINT id) {
  if (id >= 1 && id <= g_timerCount) return g_timers[id - 1];
  return TimerRecord{0, 0, 0, nullptr, 0, 0, false};
}
size_t live_timers() {
  size_t n = 0;
  for (size_t i = 0; i < g_timerCount; ++i) n += g_timers[i].killed ? 0 : 1;
  return n;
}
// Calls the callback once, directly on the calling thread. Working on a copy lets the callback
// kill its timer or set new ones. The flags are not looked at, so a timer can be fired again until
// it is killed.
bool fire_timer(UINT id) {
  const TimerRecord t = timer(id);
  if (t.id == 0 || t.killed || t.callback == nullptr) return false;
  t.callback(t.id, 0, t.user, 0, 0);
  return true;
}
size_t live_aligned_blocks() { return g_alignedLive.load(); }
// Marks the calling thread alone, since the flag is thread-local.
void run_here(bool on) { t_running = on; }
size_t running_threads() {
  std::lock_guard<std::mutex> guard(g_running_lock);
  return g_running_count;
}
size_t live_virtual_blocks() { return g_virtualLive; }

}  // namespace shimsim

// ---------------------------------------------------------------- images
int CImageConvert::Copy(const void* source, int sourceStride, void* destination, int destinationStride, CSize size) {
  // The result is 1 in each case, also when nothing is copied, so it does not tell whether the
  // destination was written.
  if (!g_working || !source || !destination || size.cx <= 0 || size.cy <= 0) return 1;
  // Goes row by row, as the strides may differ, and copies two bytes per pixel: a width of 720
  // moves 1440 bytes and leaves the padding alone. The signed offset lets a negative stride walk
  // upwards through memory.
  for (int y = 0; y < size.cy; y++)
    memcpy(static_cast<uint8_t*>(destination) + static_cast<ptrdiff_t>(y) * destinationStride,
           static_cast<const uint8_t*>(source) + static_cast<ptrdiff_t>(y) * sourceStride, static_cast<size_t>(size.cx) * 2);
  return 1;
}

int CImageConvert::BgraToYuv422(const void* source, int sourceStride, void* destination, int destinationStride,
                                CSize size) {
  if (!g_working) return 1;
  // The converter's own result is not passed on; the caller gets 1 regardless.
  pvipp::bgra_to_ycbcr422_c4c2(static_cast<const uint8_t*>(source), sourceStride, static_cast<uint8_t*>(destination),
                               destinationStride, {size.cx, size.cy});
  return 1;
}

int CImageConvert::Yuv422ToBgra(const void* source, int sourceStride, void* destination, int destinationStride,
                                CSize size, uint8_t alpha) {
  if (!g_working) return 1;
  pvipp::ycbcr422_to_bgra_c2c4(static_cast<const uint8_t*>(source), sourceStride, static_cast<uint8_t*>(destination),
                               destinationStride, {size.cx, size.cy}, alpha);
  return 1;
}

// ---------------------------------------------------------------- critical sections

void ShimSectionLock(const void* section) {
  if (!g_working) return;
  HeldGuard guard;
  // The first free slot is only remembered, because the section may already be recorded in a later
  // one.
  HeldSection* free = nullptr;
  for (HeldSection& h : g_held) {
    if (h.count && h.section == section) {
      h.count++;
      return;
    }
    if (!h.count && !free) free = &h;
  }
  // With all 64 slots taken the lock goes unrecorded, and section_held then answers false for that
  // section.
  if (free) *free = {section, 1};
}

// Undoes one lock: after two locks and one unlock the count is 1 and the section is still held. A
// section without a record is ignored.
void ShimSectionUnlock(const void* section) {
  if (!g_working) return;
  HeldGuard guard;
  for (HeldSection& h : g_held)
    if (h.count && h.section == section) {
      h.count--;
      return;
    }
}

namespace shimsim {
// Tells whether the section is held at all and not by whom, as no owner is recorded.
bool section_held(const void* section) {
  HeldGuard guard;
  for (const HeldSection& h : g_held)
    if (h.count && h.section == section) return true;
  return false;
}
}  // namespace shimsim

}  // namespace iosdk
