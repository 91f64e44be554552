// The card SDK's log-file writer and its string helpers.
//
// Every SDK routine writes its progress and failure lines to the one logger. Its log path is a
// CString, which holds no text inside the driver, so every write stops at its first test and nothing
// is written, created or echoed. A test sink, when set, still sees each line the SDK hands in.
#pragma once

#include <cstdint>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class SdkLogger : public PoolObject {
 public:
  // Receives every line handed to the logger, as UTF-8 text (tests and diagnostics only).
  typedef void (*Sink)(void* context, const char* line);

  SdkLogger();
  ~SdkLogger();
  SdkLogger(const SdkLogger&) = delete;
  SdkLogger& operator=(const SdkLogger&) = delete;

  // Rebuilds the log file name from the module's own file title; enables the logger.
  void InitForModule();
  // Writes one line: 1 when written or when the logger is disabled, 0 when the path is empty, the
  // text does not convert or the file does not open. A CString argument passes its (empty) text.
  uint32_t Write(LPCWSTR text);
  // Formats a line into a CString and writes it; the sink sees the formatted text.
  uint32_t WriteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The text before the last backslash (else before the last slash); empty when there is neither.
  static CString GetDirectoryPart(const CString& path);

  static void SetSink(Sink sink, void* context);

  // Text of the line being written and its time stamp.
  char m_szMessage[3000];
  char m_szTime[3000];
  CString m_strLogName;
  CString m_strLogPath;
  uint32_t m_uiFileChanges;
  CRITICAL_SECTION m_Lock;
  uint32_t m_uiEnabled;
  uint32_t m_uiTimeStamp;
  uint32_t m_uiNamePrefix;

 private:
  void BuildLogFile(LPCWSTR title);
  uint32_t WriteText(LPCWSTR text);
};

// The SDK's one logger.
extern SdkLogger g_SdkLogger;

// A step of the card's open failed for `reason` (words a user reads): the SDK's log line
// "<step> Failed: <reason>" and the driver's trace line "tolvane  <step> failed: <reason>", which
// the host program shows after its start failure.
void ReportOpenFailure(const char* step, const char* reason);

// The text after the last backslash (or slash), cut before its last dot unless that dot is first.
CString GetFileTitleFromPath(const CString& path);
// A new NUL-terminated multibyte copy (system code page), or null when the text converts to nothing
// or the allocation fails. Free it with pool_free.
char* WideToMultiByteAlloc(LPCWSTR text);

// The same path rules on real text, for callers that hold it. Each writes at most capacity - 1
// characters and a terminating zero, and returns the number of characters written.
uint32_t SdkDirectoryPart(LPCWSTR path, WCHAR* out, uint32_t capacity);
uint32_t SdkFileTitle(LPCWSTR path, WCHAR* out, uint32_t capacity);
// The log file of a module: "<directory>\Logfile\<name>_<yyyymmdd-hh>.log", where the name is the
// module's file title when `moduleTitle` is set and "PlivexIOApi" otherwise.
uint32_t SdkLogFilePath(LPCWSTR modulePath, bool moduleTitle, uint32_t year, uint32_t month, uint32_t day,
                        uint32_t hour, WCHAR* out, uint32_t capacity);

}  // namespace iosdk
