/*
 * Checks the path rules and the output of the SDK logger. The path functions work on caller
 * buffers and are tested with real text, while the logger object itself produces no text in the
 * driver. Lines become visible only through the sink that FoundationTest installs, which collects
 * them in log_lines_.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IOApi/Core/SdkLogger.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Core/foundation_fixture.h"

namespace {

using namespace iosdk;

class SdkLoggerTest : public FoundationTest {};

// Wraps the buffer so that comparisons look at the characters and not at the pointers.
std::u16string text(const WCHAR* s) { return std::u16string(s); }

TEST_F(SdkLoggerTest, PathRules) {
  // The directory ends before the last backslash, or before the last slash if there is no
  // backslash. The title then loses its last dot and what follows, but a leading dot is kept as
  // part of the name.
  struct Case {
    const char16_t* path;
    const char16_t* directory;
    const char16_t* title;
  } cases[] = {
      {u"C:\\Drivers\\card.sys", u"C:\\Drivers", u"card"},
      {u"a/b.c.d", u"a", u"b.c"},
      {u".profile", u"", u".profile"},
      {u"name", u"", u"name"},
      {u"C:\\a/b\\c.x/y", u"C:\\a/b", u"c"},  // a backslash wins over a later slash
      {u"dir\\", u"dir", u""},
      {u"", u"", u""},
  };
  for (auto& c : cases) {
    WCHAR out[64];
    SdkDirectoryPart(c.path, out, 64);
    EXPECT_EQ(text(out), std::u16string(c.directory)) << "directory of case " << (&c - cases);
    SdkFileTitle(c.path, out, 64);
    EXPECT_EQ(text(out), std::u16string(c.title)) << "title of case " << (&c - cases);
  }
}

TEST_F(SdkLoggerTest, PathRulesCutToTheCapacity) {
  WCHAR out[4] = {1, 1, 1, 1};
  // The capacity includes the terminator, so 4 leaves room for three characters, and the result is
  // the count written without it.
  EXPECT_EQ(SdkDirectoryPart(u"abcdef\\x", out, 4), 3u);
  EXPECT_EQ(text(out), u"abc");
  EXPECT_EQ(SdkFileTitle(u"x", out, 0), 0u);
}

TEST_F(SdkLoggerTest, LogFileBesideTheModule) {
  WCHAR out[260];
  SdkLogFilePath(u"C:\\Drivers\\card.sys", false, 2026, 3, 2, 14, out, 260);
  EXPECT_EQ(text(out), u"C:\\Drivers\\Logfile\\PlivexIOApi_20260302-14.log");
  // The flag replaces the fixed name with the title of the module. Month and day are padded to two
  // digits: 2026, 3, 2 and hour 14 give 20260302-14.
  SdkLogFilePath(u"C:\\Drivers\\card.sys", true, 2026, 3, 2, 14, out, 260);
  EXPECT_EQ(text(out), u"C:\\Drivers\\Logfile\\card_20260302-14.log");
  EXPECT_EQ(SdkLogFilePath(u"C:\\Drivers\\card.sys", true, 2026, 3, 2, 14, out, 8), 7u);
  EXPECT_EQ(text(out), u"C:\\Driv");
}

TEST_F(SdkLoggerTest, InsideTheDriverTheLoggerWritesNothing) {
  SdkLogger logger;
  logger.InitForModule();
  EXPECT_EQ(logger.m_uiEnabled, 1u);
  EXPECT_EQ(logger.m_uiTimeStamp, 1u);
  EXPECT_EQ(logger.m_uiNamePrefix, 0u);
  EXPECT_EQ(logger.m_uiFileChanges, 0u);
  EXPECT_EQ(logger.m_strLogPath.IsEmpty(), TRUE);
  // Known fill patterns reveal even a single byte written to the message or time buffer by the
  // calls below.
  std::memset(logger.m_szMessage, 'm', sizeof logger.m_szMessage);
  std::memset(logger.m_szTime, 't', sizeof logger.m_szTime);

  EXPECT_EQ(logger.Write(u"BaseCard Open In"), 0u);
  EXPECT_EQ(logger.WriteFormat(" Exit %s bResult =%d", "CIoAPI::Io_OpenCard", 0), 0u);
  for (char c : logger.m_szMessage) ASSERT_EQ(c, 'm');
  for (char c : logger.m_szTime) ASSERT_EQ(c, 't');
  EXPECT_EQ(WideToMultiByteAlloc(u"abc"), nullptr);
  EXPECT_EQ(static_cast<LPCWSTR>(GetFileTitleFromPath(CString(u"C:\\a\\b.sys"))), EmptyWideString());
  EXPECT_EQ(static_cast<LPCWSTR>(SdkLogger::GetDirectoryPart(CString(u"C:\\a\\b.sys"))), EmptyWideString());
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
}

TEST_F(SdkLoggerTest, SinkSeesEveryLineHandedIn) {
  g_SdkLogger.Write(u"BaseCard Open In");
  // The sink receives the finished text with its arguments filled in, although the logger writes
  // nothing itself.
  g_SdkLogger.WriteFormat(" Exit ****************  %s m_uiCardNum=%d Line =%d error param", "CIoAPI::Io_SetVideoMode",
                          3, 120);
  CString formatted;
  formatted.Format(u"%d", 5);
  g_SdkLogger.Write(formatted);
  g_SdkLogger.Write(u"Grüße");
  ASSERT_EQ(log_lines_.size(), 4u);
  EXPECT_EQ(log_lines_[0], "BaseCard Open In");
  EXPECT_EQ(log_lines_[1], " Exit ****************  CIoAPI::Io_SetVideoMode m_uiCardNum=3 Line =120 error param");
  EXPECT_EQ(log_lines_[2], "");  // a CString carries no text
  EXPECT_EQ(log_lines_[3], "Grüße");

  // Without a sink the line is dropped, so the count stays at 4.
  SdkLogger::SetSink(nullptr, nullptr);
  g_SdkLogger.Write(u"unseen");
  EXPECT_EQ(log_lines_.size(), 4u);
}

}  // namespace
