// Kernel substitutes of the card SDK.
//
// The SDK is written against user-mode calls (Win32, MFC, C runtime). Inside the driver each of those
// calls binds to the substitute of the same name declared here: most do nothing and return a fixed
// value that lets the SDK carry on; a few do real work (the shared mapping block, the millisecond
// tick, the performance counter and the thread status). Everything lives in namespace iosdk so that
// the names never meet the C library's.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "Runtime/pool_object.h"
#include "Platform/Kernel/ntddk.h"

namespace iosdk {

// ---------------------------------------------------------------- types
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef uintptr_t UINT_PTR;
typedef uintptr_t DWORD_PTR;
typedef UINT MMRESULT;
typedef HANDLE HMODULE;
typedef HANDLE HWND;
typedef HANDLE HDEVINFO;
typedef intptr_t (*FARPROC)();

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;
struct SP_DEVINFO_DATA;
struct SP_DEVICE_INTERFACE_DATA;
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W;
struct CWinThread;
struct CFileException;
// The C runtime's stream type as the SDK sees it: no stream is ever opened.
struct FILE;

// Holds nothing: the critical-section calls do nothing.
struct CRITICAL_SECTION {};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef UINT (*AFX_THREADPROC)(LPVOID parameter);
typedef void (*LPTIMECALLBACK)(UINT id, UINT message, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);

// ---------------------------------------------------------------- constants
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;
constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003;
constexpr UINT CP_ACP = 0;
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;
constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;
constexpr int MAX_PATH = 260;

// The value every creating or opening substitute returns: neither null nor INVALID_HANDLE_VALUE.
constexpr intptr_t kPseudoValue = -10;
constexpr UINT kPseudoTimerId = 0xFFFFFFF6u;
inline HANDLE PseudoHandle() { return reinterpret_cast<HANDLE>(kPseudoValue); }
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// The one empty wide string (two zero bytes) that every CString yields as text.
LPCWSTR EmptyWideString();

// ---------------------------------------------------------------- strings
// Holds no text: every string is empty inside the driver.
class CString {
 public:
  CString() {}
  CString(LPCSTR) {}
  CString(LPWSTR) {}
  CString(LPCWSTR) {}
  CString(const CString&) {}
  ~CString() {}
  CString& operator=(const CString&) { return *this; }

  operator LPCWSTR() const { return EmptyWideString(); }
  CString operator+(LPCWSTR) const { return CString(*this); }

  void Format(LPCWSTR, ...) {}
  void Format(LPCSTR, ...) {}
  void TrimRight() {}
  int GetLength() const { return 0; }
  CString Mid(int) const { return CString(); }
  CString Left(int) const { return CString(); }
  int ReverseFind(WCHAR) const { return static_cast<int>(kPseudoValue); }
  BOOL IsEmpty() const { return TRUE; }
};

inline CString operator+(LPCWSTR, CString) { return CString(); }

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte, int multiByteSize,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide, int wideSize);
// Working form only: the C library's formatting; inert: 0, nothing written.
int sprintf(char* buffer, const char* format, ...);
int sprintf_s(char* buffer, size_t size, const char* format, ...);
int swprintf(WCHAR* buffer, const WCHAR* format, ...);
int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int vsprintf(char* buffer, const char* format, va_list args);
int swscanf(const WCHAR* text, const WCHAR* format, ...);
// Working form only: the C library's scan; inert: 0, nothing stored.
int sscanf_s(const char* text, const char* format, ...);
int swscanf_s(const WCHAR* text, const WCHAR* format, ...);
WCHAR* wcsncpy(WCHAR* destination, const WCHAR* source, size_t count);

// ---------------------------------------------------------------- locks
// Lock objects that exclude nothing; mutual exclusion comes from the driver's own locks.
class CSyncObject : public PoolObject {
 public:
  void Lock(DWORD /*timeout*/ = INFINITE) {}
  void Unlock() {}
};

// Inside the driver a critical section excludes nothing; the working form of the test switches
// only records which sections are held (KernelShimsSim.h), it still excludes nothing.
void ShimSectionLock(const void* section);
void ShimSectionUnlock(const void* section);

class CCriticalSection : public CSyncObject {
 public:
  CCriticalSection() {}
  ~CCriticalSection() {}
  void Lock() { ShimSectionLock(this); }
  void Unlock() { ShimSectionUnlock(this); }
};

class CMutex : public CSyncObject {
 public:
  CMutex(BOOL /*initiallyOwn*/ = FALSE, LPCWSTR /*name*/ = nullptr, LPSECURITY_ATTRIBUTES /*attributes*/ = nullptr) {}
  ~CMutex() {}
};

// The scoped lock over a critical section: Lock takes it, the destructor releases it.
class CSingleLock : public PoolObject {
 public:
  explicit CSingleLock(CCriticalSection* section, BOOL initialLock = FALSE) : m_pSection(section) {
    if (initialLock) Lock();
  }
  explicit CSingleLock(CMutex*, BOOL /*initialLock*/ = FALSE) {}
  ~CSingleLock() {
    if (m_bLocked) m_pSection->Unlock();
  }
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;
  void Lock(DWORD /*timeout*/ = INFINITE) {
    if (m_pSection && !m_bLocked) {
      m_pSection->Lock();
      m_bLocked = true;
    }
  }

 private:
  CCriticalSection* m_pSection = nullptr;
  bool m_bLocked = false;
};

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);

// ---------------------------------------------------------------- events and waits
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// ---------------------------------------------------------------- threads and process
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId);
CWinThread* AfxBeginThread(AFX_THREADPROC procedure, LPVOID parameter, int priority = 0, UINT stackSize = 0,
                           DWORD flags = 0, LPSECURITY_ATTRIBUTES attributes = nullptr);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
void exit(int status);
int atexit(void (*function)());

// ---------------------------------------------------------------- timers and time
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
MMRESULT timeKillEvent(UINT id);
// Milliseconds of the system time (100-ns units since 1601), low 32 bits.
DWORD GetTickCount();
DWORD timeGetTime();
// 10 000 000 per second, matching the counter below.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// The system time in 100-ns units.
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);

class CTime : public PoolObject {
 public:
  CTime() {}
  ~CTime() {}
  static CTime GetCurrentTime() { return CTime(); }
  CString Format(LPCWSTR) const { return CString(); }
  CString Format(LPCSTR) const { return CString(); }
  int GetMonth() const { return 0; }
  int GetDay() const { return 0; }
  int GetHour() const { return 0; }
  int GetMinute() const { return 0; }
  int GetSecond() const { return 0; }
};

// ---------------------------------------------------------------- files
class CFile : public PoolObject {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareDenyNone = 0x0040,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeBinary = 0x8000,
  };
  CFile() {}
  ~CFile() {}
  BOOL Open(LPCWSTR, UINT, CFileException* = nullptr) { return TRUE; }
  UINT Read(void*, UINT) { return 0; }
  void Write(const void*, UINT) {}
  void Flush() {}
  void Close() {}
  ULONGLONG GetLength() const { return 0; }
};

FILE* _wfopen(LPCWSTR name, LPCWSTR mode);
FILE* fopen(const char* name, const char* mode);
size_t fwrite(const void* data, size_t size, size_t count, FILE* stream);
int fputs(const char* text, FILE* stream);
int fprintf(FILE* stream, const char* format, ...);
// Tests and tools only: receives the formatted text of fprintf, OutputDebugStringW and the message
// box (call names "fprintf", "OutputDebugStringW", "AfxMessageBox"). Without a sink, as inside the
// driver, they write nothing.
typedef void (*ShimTextSink)(void* context, const char* call, const char* text);
void SetShimTextSink(ShimTextSink sink, void* context);
int fseek(FILE* stream, long offset, int origin);
long ftell(FILE* stream);
int fclose(FILE* stream);
FILE* __iob_func();
BOOL MakeSureDirectoryPathExists(LPCSTR path);

// ---------------------------------------------------------------- device I/O
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputSize, LPVOID output, DWORD outputSize,
                     LPDWORD bytesReturned, LPOVERLAPPED overlapped);
// Tests and tools only: a user-mode tool's devices behind CreateFileW, DeviceIoControl and
// CloseHandle, as outside the driver. `open` answers a name with a handle of the tool's, or
// INVALID_HANDLE_VALUE; `control` and `close` answer for those handles (false: not one of them, the
// inert substitute answers). Without a binding, as inside the driver, all three stay inert.
struct ShimDeviceIo {
  HANDLE (*open)(void* context, LPCWSTR name);
  bool (*control)(void* context, HANDLE device, DWORD code, LPVOID input, DWORD inputSize, LPVOID output,
                  DWORD outputSize, LPDWORD bytesReturned, BOOL* result);
  bool (*close)(void* context, HANDLE device);
};
void SetShimDeviceIo(const ShimDeviceIo* io, void* context);

// ---------------------------------------------------------------- setup, enumeration and PCI configuration
HDEVINFO SetupDiGetClassDevsW(const void* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA* device, const void* interfaceGuid, DWORD index,
                                 SP_DEVICE_INTERFACE_DATA* data);
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                      LPDWORD requiredSize, SP_DEVINFO_DATA* device);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
int PciLibOpen();
void PciLibClose();
DWORD PciFindDevice(WORD vendorId, WORD deviceId, DWORD index);
BYTE PciReadConfigByte(DWORD device, DWORD offset);
void PciWriteConfigByte(DWORD device, DWORD offset, BYTE value);
// The aligned configuration dword holding `offset`.
DWORD PciReadConfigDword(DWORD device, DWORD offset);
void PciWriteConfigDword(DWORD device, DWORD offset, DWORD value);

// ---------------------------------------------------------------- module and profile
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
HMODULE GetModuleHandleW(LPCWSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
HMODULE LoadLibraryA(LPCSTR name);
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file);

// ---------------------------------------------------------------- memory
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protection);
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type);
void* _aligned_malloc(size_t size, size_t alignment);
void _aligned_free(void* block);
// All file mappings are one block of non-paged pool, sized by the first request (low size word);
// every view is its start; the last unmap frees it. Callers serialise these three calls.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protection, DWORD sizeHigh,
                          DWORD sizeLow, LPCWSTR name);
HANDLE OpenFileMappingW(DWORD access, BOOL inherit, LPCWSTR name);
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID view);

// The shared mapping block and its view count (for tests and diagnostics).
void* SharedMappingBlock();
uint32_t SharedMappingBlockSize();
uint32_t SharedMappingViewCount();
// Forgets the shared block without freeing it: for a kernel stand-in that has just been reset.
void ResetSharedMappingState();

// Block copy (byte count) and 32-bit fill (word count); they move nothing unless the working form
// of the substitutes is on.
class CFastMemory : public PoolObject {
 public:
  CFastMemory() {}
  ~CFastMemory() {}
  void Copy(void* destination, const void* source, uint32_t bytes);
  void Fill32(void* destination, uint32_t pattern, uint32_t words);
};

// ---------------------------------------------------------------- images and geometry
class CPoint {
 public:
  CPoint() {}
  CPoint(int, int) {}
  ~CPoint() {}
};

class CSize {
 public:
  CSize() {}
  CSize(int width, int height) : cx(width), cy(height) {}
  ~CSize() {}
  int cx = 0;
  int cy = 0;
};

class CRect {
 public:
  CRect() {}
  CRect(CPoint, CSize) {}
  ~CRect() {}
};

// Inside the driver converts and copies nothing; every operation reports success. The working form
// of the test switches (KernelShimsSim.h) converts with BT.601 studio range between packed 4:2:2
// (Y0 Cb Y1 Cr) and 4-byte BGRA pixels and copies 4:2:2 rows; sizes are in pixels, strides in bytes.
class CImageConvert : public PoolObject {
 public:
  CImageConvert() {}
  ~CImageConvert() {}
  int Copy(const void* source, int sourceStride, void* destination, int destinationStride, CSize size);
  int BgraToYuv422(const void* source, int sourceStride, void* destination, int destinationStride, CSize size);
  int Yuv422ToBgra(const void* source, int sourceStride, void* destination, int destinationStride, CSize size,
                   uint8_t alpha);
  template <typename... Args>
  int ConvertRect(Args&&...) {
    return 1;
  }
};

// ---------------------------------------------------------------- diagnostics
void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);
void AfxTrace(LPCWSTR format, ...);
int AfxMessageBox(LPCWSTR text, UINT type = 0, UINT helpId = 0);
BOOL AfxIsValidString(LPCSTR text, int length = -1);
BOOL AfxIsValidString(LPCWSTR text, int length = -1);
DWORD GetLastError();

}  // namespace iosdk
