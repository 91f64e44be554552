/*
 * Builds log lines and the log file's path, and hands each line to an optional sink before trying
 * the file. The path helpers at the top work on real text in buffers the caller supplies, while
 * the logger methods go through CString, which holds no text here. Write and WriteFormat both pass
 * the sink a UTF-8 or narrow line first and then end in WriteText, which does the file output
 * under m_Lock. BuildLogFile must have set the name and path before that, so the constructor calls
 * it.
 */
#include "IOApi/Core/SdkLogger.h"

#include <cstdio>

namespace iosdk {

SdkLogger g_SdkLogger;

namespace {

// One sink for the whole program, not one per logger; null means none is set.
SdkLogger::Sink g_sink = nullptr;
void* g_sinkContext = nullptr;

constexpr int kSeekEnd = 2;
// Bounds the sink line on the stack and every write to m_szMessage and m_szTime, so both of those
// must hold at least this many characters.
constexpr uint32_t kLineBufferSize = 3000;

uint32_t WideLength(LPCWSTR text) {
  uint32_t n = 0;
  if (text)
    while (text[n] != 0) ++n;
  return n;
}

// Copies text[start, start + count) into out, cut to the capacity; returns the characters copied.
uint32_t CopyRange(LPCWSTR text, uint32_t start, uint32_t count, WCHAR* out, uint32_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  // One place is kept for the terminator: a capacity of 4 takes at most 3 characters.
  if (count > capacity - 1) count = capacity - 1;
  for (uint32_t i = 0; i < count; ++i) out[i] = text[start + i];
  out[count] = 0;
  return count;
}

// Appends ASCII text at position `at`; returns the new length.
uint32_t AppendAscii(WCHAR* out, uint32_t capacity, uint32_t at, const char* text) {
  // Stops one short of the capacity, so the returned length always leaves room for the zero.
  for (; *text != 0 && at + 1 < capacity; ++text) out[at++] = static_cast<WCHAR>(static_cast<unsigned char>(*text));
  if (capacity > 0) out[at < capacity ? at : capacity - 1] = 0;
  return at;
}

// Encodes UTF-16 text as UTF-8 into out (cut to the capacity, NUL-terminated).
void ToUtf8(LPCWSTR text, char* out, size_t capacity) {
  size_t n = 0;
  auto put = [&](unsigned c) {
    if (n + 1 < capacity) out[n++] = static_cast<char>(c);
  };
  for (uint32_t i = 0; text && text[i] != 0; ++i) {
    uint32_t c = text[i];
    // Reading text[i + 1] stays in bounds, since at worst it is the terminator. The pair D83D DE00
    // gives 0x10000 + 0xF400 + 0x200 = 0x1F600; an unpaired surrogate falls through to the
    // three-byte form.
    if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      // For example 0xE9 becomes C3 A9.
      put(0xC0 | (c >> 6));
      put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      put(0xE0 | (c >> 12));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    } else {
      put(0xF0 | (c >> 18));
      put(0x80 | ((c >> 12) & 0x3F));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  }
  if (capacity > 0) out[n] = 0;
}

}  // namespace

// ---------------------------------------------------------------- path rules on real text
uint32_t SdkDirectoryPart(LPCWSTR path, WCHAR* out, uint32_t capacity) {
  const uint32_t n = WideLength(path);
  int32_t cut = -1;
  for (uint32_t i = 0; i < n; ++i)
    if (path[i] == u'\\') cut = static_cast<int32_t>(i);
  // A slash counts only when the path has no backslash at all. "C:\a\b.sys" cuts at index 4 and
  // gives "C:\a"; a path without separators gives an empty result.
  if (cut < 0)
    for (uint32_t i = 0; i < n; ++i)
      if (path[i] == u'/') cut = static_cast<int32_t>(i);
  return CopyRange(path, 0, cut < 0 ? 0 : static_cast<uint32_t>(cut), out, capacity);
}

// Takes the name after the last separator, up to its last dot: "C:\a\b.c.sys" gives "b.c".
uint32_t SdkFileTitle(LPCWSTR path, WCHAR* out, uint32_t capacity) {
  const uint32_t n = WideLength(path);
  uint32_t start = 0;
  bool found = false;
  for (uint32_t i = 0; i < n; ++i)
    if (path[i] == u'\\') start = i + 1, found = true;
  if (!found)
    for (uint32_t i = 0; i < n; ++i)
      if (path[i] == u'/') start = i + 1;
  uint32_t end = n;
  for (uint32_t i = start; i < n; ++i)
    if (path[i] == u'.') end = i;
  if (end == start) end = n;  // a dot in the first position does not cut
  return CopyRange(path, start, end - start, out, capacity);
}

// With the module title, "C:\a\b.sys" at hour 9 of 7 March 2024 gives
// "C:\a\Logfile\b_20240307-09.log". Returns the length written, cut to the capacity.
uint32_t SdkLogFilePath(LPCWSTR modulePath, bool moduleTitle, uint32_t year, uint32_t month, uint32_t day,
                        uint32_t hour, WCHAR* out, uint32_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  uint32_t at = SdkDirectoryPart(modulePath, out, capacity);
  at = AppendAscii(out, capacity, at, "\\Logfile\\");
  if (moduleTitle) {
    // Position `at` is below the capacity here, so at least the terminator still fits.
    at += SdkFileTitle(modulePath, out + at, capacity - at);
  } else {
    at = AppendAscii(out, capacity, at, "PlivexIOApi");
  }
  char stamp[32];
  // The remainders fix the field widths, so the stamp is 16 characters and fits the buffer.
  std::snprintf(stamp, sizeof stamp, "_%04u%02u%02u-%02u.log", year % 10000u, month % 100u, day % 100u, hour % 100u);
  return AppendAscii(out, capacity, at, stamp);
}

// ---------------------------------------------------------------- CString forms
CString SdkLogger::GetDirectoryPart(const CString& path) {
  WCHAR part[MAX_PATH];
  SdkDirectoryPart(path, part, MAX_PATH);
  return CString(part);
}

CString GetFileTitleFromPath(const CString& path) {
  WCHAR title[MAX_PATH];
  SdkFileTitle(path, title, MAX_PATH);
  return CString(title);
}

// Measures first, then converts into a pool block. The caller releases the result with pool_free;
// null means that a conversion or the allocation failed.
char* WideToMultiByteAlloc(LPCWSTR text) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return nullptr;
  char* copy = static_cast<char*>(sdk_pool_alloc(static_cast<size_t>(size)));
  if (copy == nullptr) return nullptr;
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, copy, size, nullptr, nullptr) <= 0) {
    pool_free(copy);
    return nullptr;
  }
  copy[size - 1] = 0;
  return copy;
}

// ---------------------------------------------------------------- logger
SdkLogger::SdkLogger()
    : m_uiFileChanges(0), m_uiEnabled(1), m_uiTimeStamp(1), m_uiNamePrefix(0) {
  m_szMessage[0] = 0;
  m_szTime[0] = 0;
  BuildLogFile(u"PlivexIOApi");
  // Can follow BuildLogFile because that takes no lock; WriteText needs it done.
  InitializeCriticalSection(&m_Lock);
}

SdkLogger::~SdkLogger() { DeleteCriticalSection(&m_Lock); }

void SdkLogger::BuildLogFile(LPCWSTR title) {
  WCHAR modulePath[MAX_PATH];
  GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
  CString directory = GetDirectoryPart(CString(modulePath));
  CString logDirectory;
  // The trailing backslash matters: MakeSureDirectoryPathExists treats a last part without one as
  // a file name.
  logDirectory.Format(u"%s\\Logfile\\", static_cast<LPCWSTR>(directory));
  if (char* multiByte = WideToMultiByteAlloc(logDirectory)) {
    MakeSureDirectoryPathExists(multiByte);
    pool_free(multiByte);
  }
  // The hour is taken once per call, so the file name stays the same until BuildLogFile runs
  // again.
  CString hourStamp = CTime::GetCurrentTime().Format(u"%Y%m%d-%H");
  m_strLogName.Format(u"%s_%s", title, static_cast<LPCWSTR>(hourStamp));
  m_strLogPath.Format(u"%s%s.log", static_cast<LPCWSTR>(logDirectory), static_cast<LPCWSTR>(m_strLogName));
}

void SdkLogger::InitForModule() {
  WCHAR modulePath[MAX_PATH];
  GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
  CString title = GetFileTitleFromPath(CString(modulePath));
  BuildLogFile(title);
  m_uiEnabled = 1;
}

void SdkLogger::SetSink(Sink sink, void* context) {
  g_sink = sink;
  g_sinkContext = context;
}

uint32_t SdkLogger::Write(LPCWSTR text) {
  // The sink is served before WriteText's checks, so it gets the line even when m_uiEnabled is 0.
  if (g_sink != nullptr) {
    char line[kLineBufferSize];
    ToUtf8(text, line, sizeof line);
    g_sink(g_sinkContext, line);
  }
  return WriteText(text);
}

uint32_t SdkLogger::WriteFormat(const char* format, ...) {
  if (g_sink != nullptr) {
    char line[kLineBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_sink(g_sinkContext, line);
  }
  // CString::Format keeps nothing, so the formatted text reaches the sink alone.
  CString text;
  text.Format(format);
  return WriteText(text);
}

uint32_t SdkLogger::WriteText(LPCWSTR text) {
  // CString::IsEmpty is always TRUE in this build of the class, so calls return 0 here.
  if (m_strLogPath.IsEmpty()) return 0;
  // Being disabled counts as success.
  if (m_uiEnabled == 0) return 1;

  char* multiByte = WideToMultiByteAlloc(text);
  if (multiByte == nullptr) return 0;
  if (!AfxIsValidString(multiByte)) {
    pool_free(multiByte);
    return 0;
  }

  // Conversion and its allocation come before the lock. From here on, every return must leave the
  // section first, and close the file once it is open.
  EnterCriticalSection(&m_Lock);
  uint32_t n = 0;
  // Longer messages are cut to 2999 characters.
  for (; n < kLineBufferSize - 1 && multiByte[n] != 0; ++n) m_szMessage[n] = multiByte[n];
  m_szMessage[n] = 0;
  pool_free(multiByte);

  FILE* file = _wfopen(m_strLogPath, u"a+");
  if (file == nullptr) {
    LeaveCriticalSection(&m_Lock);
    return 0;
  }
  fseek(file, 0, kSeekEnd);
  if (m_uiNamePrefix != 0) {
    if (char* name = WideToMultiByteAlloc(m_strLogName)) {
      fprintf(file, "%s : ", name);
      pool_free(name);
    }
  }
  if (m_uiTimeStamp != 0) {
    CString stamp = CTime::GetCurrentTime().Format(u"%m/%d/%Y %H:%M:%S");
    const int converted = WideCharToMultiByte(CP_ACP, 0, stamp, -1, m_szTime, kLineBufferSize, nullptr, nullptr);
    m_szTime[kLineBufferSize - 1] = 0;
    if (converted <= 0) {
      fclose(file);
      LeaveCriticalSection(&m_Lock);
      return 0;
    }
  }
  fprintf(file, "%s : %s \n", m_szTime, m_szMessage);
  OutputDebugStringA(m_szMessage);
  OutputDebugStringW(u"\n");
  fclose(file);
  LeaveCriticalSection(&m_Lock);
  return 1;
}

// Sends the failure both to the logger and, through DbgPrint, to the kernel debugger, so it shows
// even without a sink. Both strings go to %s and must not be null.
void ReportOpenFailure(const char* step, const char* reason) {
  g_SdkLogger.WriteFormat("%s Failed: %s", step, reason);
  DbgPrint("tolvane  %s failed: %s\n", step, reason);
}

}  // namespace iosdk
