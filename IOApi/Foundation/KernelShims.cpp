// Bodies of the kernel substitutes that are not inline.
#include "IOApi/Foundation/KernelShims.h"

#include <cstdio>

#include "Platform/Common/fourcc.h"

namespace iosdk {

namespace {

const WCHAR g_emptyWideString[1] = {0};

// The one block behind every file mapping, and the number of views handed out on it.
void* g_sharedBlock = nullptr;
uint32_t g_sharedBlockSize = 0;
uint32_t g_sharedViewCount = 0;

// Tag of the shared mapping block.
constexpr ULONG kSharedBlockTag = PV_FOURCC("Shmb");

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
int sprintf(char*, const char*, ...) { return 0; }
int sprintf_s(char*, size_t, const char*, ...) { return 0; }
int swprintf(WCHAR*, const WCHAR*, ...) { return 0; }
int swprintf(WCHAR*, size_t, const WCHAR*, ...) { return 0; }
int vsprintf(char*, const char*, va_list) { return 0; }
int swscanf(const WCHAR*, const WCHAR*, ...) { return 0; }
int swscanf_s(const WCHAR*, const WCHAR*, ...) { return 0; }
WCHAR* wcsncpy(WCHAR*, const WCHAR*, size_t) { return nullptr; }

// ---------------------------------------------------------------- locks
void InitializeCriticalSection(LPCRITICAL_SECTION) {}
void DeleteCriticalSection(LPCRITICAL_SECTION) {}
void EnterCriticalSection(LPCRITICAL_SECTION) {}
void LeaveCriticalSection(LPCRITICAL_SECTION) {}

// ---------------------------------------------------------------- events and waits
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCWSTR) { return PseudoHandle(); }
HANDLE OpenEventW(DWORD, BOOL, LPCWSTR) { return PseudoHandle(); }
BOOL SetEvent(HANDLE) { return TRUE; }
BOOL ResetEvent(HANDLE) { return TRUE; }
BOOL CloseHandle(HANDLE) { return TRUE; }
DWORD WaitForSingleObject(HANDLE, DWORD) { return WAIT_OBJECT_0; }
DWORD WaitForMultipleObjects(DWORD, const HANDLE*, BOOL, DWORD) { return WAIT_OBJECT_0; }

// ---------------------------------------------------------------- threads and process
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD) {
  return PseudoHandle();
}
CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD, LPSECURITY_ATTRIBUTES) {
  return reinterpret_cast<CWinThread*>(kPseudoValue);
}
BOOL GetExitCodeThread(HANDLE, LPDWORD exitCode) {
  if (exitCode) *exitCode = STILL_ACTIVE;
  return FALSE;
}
HANDLE GetCurrentProcess() { return PseudoHandle(); }
HANDLE GetCurrentThread() { return PseudoHandle(); }
DWORD GetCurrentProcessId() { return 0; }
DWORD GetCurrentThreadId() { return 0; }
void exit(int) {}
int atexit(void (*)()) { return 0; }

// ---------------------------------------------------------------- timers and time
MMRESULT timeSetEvent(UINT, UINT, LPTIMECALLBACK, DWORD_PTR, UINT) { return kPseudoTimerId; }
MMRESULT timeKillEvent(UINT) { return 0; }
DWORD GetTickCount() { return static_cast<DWORD>(static_cast<uint64_t>(SystemTime()) / 10000u); }
DWORD timeGetTime() { return GetTickCount(); }
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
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

void SetShimTextSink(ShimTextSink sink, void* context) {
  g_text_sink = sink;
  g_text_context = context;
}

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
HANDLE CreateFileW(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) { return PseudoHandle(); }
BOOL DeviceIoControl(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) { return TRUE; }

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
int PciLibOpen() { return 0; }
void PciLibClose() {}
DWORD PciFindDevice(WORD, WORD, DWORD) { return 0; }
BYTE PciReadConfigByte(DWORD, DWORD) { return 0; }
void PciWriteConfigByte(DWORD, DWORD, BYTE) {}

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
UINT GetPrivateProfileIntA(LPCSTR, LPCSTR, int, LPCSTR) { return 0; }

// ---------------------------------------------------------------- memory
LPVOID VirtualAlloc(LPVOID, SIZE_T, DWORD, DWORD) { return nullptr; }
BOOL VirtualFree(LPVOID, SIZE_T, DWORD) { return TRUE; }
void* _aligned_malloc(size_t, size_t) { return nullptr; }
void _aligned_free(void*) {}

HANDLE CreateFileMappingW(HANDLE, LPSECURITY_ATTRIBUTES, DWORD, DWORD, DWORD sizeLow, LPCWSTR) {
  if (g_sharedBlock == nullptr) {
    g_sharedBlock = ExAllocatePoolWithTag(NonPagedPool, sizeLow, kSharedBlockTag);
    g_sharedBlockSize = g_sharedBlock ? sizeLow : 0;
  }
  return PseudoHandle();
}

HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR) { return PseudoHandle(); }

LPVOID MapViewOfFile(HANDLE, DWORD, DWORD, DWORD, SIZE_T) {
  if (g_sharedBlock != nullptr) ++g_sharedViewCount;
  return g_sharedBlock;
}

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
void ResetSharedMappingState() {
  g_sharedBlock = nullptr;
  g_sharedBlockSize = 0;
  g_sharedViewCount = 0;
}

// ---------------------------------------------------------------- diagnostics
void OutputDebugStringW(LPCWSTR text) {
  if (!g_text_sink || !text) return;
  char narrow[512];
  size_t n = 0;
  for (; text[n] && n + 1 < sizeof narrow; n++) narrow[n] = text[n] < 0x80 ? static_cast<char>(text[n]) : '?';
  narrow[n] = 0;
  g_text_sink(g_text_context, "OutputDebugStringW", narrow);
}
void OutputDebugStringA(LPCSTR) {}
void AfxTrace(LPCWSTR, ...) {}
int AfxMessageBox(LPCWSTR, UINT, UINT) { return 0; }
BOOL AfxIsValidString(LPCSTR, int) { return TRUE; }
BOOL AfxIsValidString(LPCWSTR, int) { return TRUE; }
DWORD GetLastError() { return 0; }

}  // namespace iosdk
