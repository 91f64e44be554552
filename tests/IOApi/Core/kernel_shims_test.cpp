#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IOApi/Core/KernelShims.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Core/foundation_fixture.h"

namespace {

using namespace iosdk;

class KernelShimsTest : public FoundationTest {};

// Handles are compared as integers, because the pseudo value is a bit pattern and not an address.
uintptr_t bits(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST_F(KernelShimsTest, EveryCreatingOrOpeningCallReturnsMinusTen) {
  // This is -10 in two's complement. It is neither null nor INVALID_HANDLE_VALUE (-1), so both
  // usual failure checks take it for a valid handle.
  const uintptr_t pseudo = 0xFFFFFFFFFFFFFFF6ull;  // every bit but bits 0 and 3
  struct Case {
    const char* call;
    const void* result;
  } cases[] = {
      {"CreateEventW", CreateEventW(nullptr, TRUE, FALSE, u"ev")},
      {"OpenEventW", OpenEventW(EVENT_ALL_ACCESS, FALSE, u"ev")},
      {"CreateThread", CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr)},
      {"AfxBeginThread", AfxBeginThread(nullptr, nullptr)},
      {"GetCurrentProcess", GetCurrentProcess()},
      {"GetCurrentThread", GetCurrentThread()},
      {"CreateFileW", CreateFileW(u"\\\\.\\dev", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)},
      {"OpenFileMappingW", OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"map")},
  };
  for (auto& c : cases) {
    EXPECT_EQ(bits(c.result), pseudo) << c.call;
    EXPECT_NE(c.result, INVALID_HANDLE_VALUE) << c.call;
  }
  // A timer id has 32 bits, so -10 appears here as 0xFFFFFFF6 rather than in the 64-bit form of
  // the handles.
  EXPECT_EQ(timeSetEvent(10, 1, nullptr, 0, 0), 0xFFFFFFF6u);
  EXPECT_EQ(timeKillEvent(0xFFFFFFF6u), 0u);
  EXPECT_EQ(GetCurrentProcessId(), 0u);
  EXPECT_EQ(GetCurrentThreadId(), 0u);
}

TEST_F(KernelShimsTest, StringsHoldNoText) {
  CString s(u"Plivex card");
  CString narrow("text");
  EXPECT_EQ(s.IsEmpty(), TRUE);
  EXPECT_EQ(s.GetLength(), 0);
  s.Format(u"%s %d", u"x", 5);
  EXPECT_EQ(s.GetLength(), 0);
  // MFC answers -1 when a character is not found, so a caller that compares with -1 would take
  // this -10 for a position.
  EXPECT_EQ(s.ReverseFind(u'\\'), -10);
  // Every conversion yields the one empty wide string.
  LPCWSTR a = s;
  LPCWSTR b = narrow;
  // The concatenation result is a temporary that is gone after this statement. The pointer stays
  // usable because it refers to the one shared empty string and not to storage of the temporary.
  LPCWSTR c = u"abc" + s;
  LPCWSTR d = s + u"abc";
  EXPECT_EQ(a, EmptyWideString());
  EXPECT_EQ(b, a);
  EXPECT_EQ(c, a);
  EXPECT_EQ(d, a);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(static_cast<LPCWSTR>(s.Mid(1)), a);
  EXPECT_EQ(static_cast<LPCWSTR>(CTime::GetCurrentTime().Format(u"%Y")), a);

  char buffer[16] = {};
  // The formatting calls report 0 characters and put no text into the buffer, so callers cannot
  // use the result as a length to append at.
  EXPECT_EQ(iosdk::sprintf(buffer, "%d", 42), 0);
  EXPECT_EQ(iosdk::sprintf_s(buffer, sizeof buffer, "%d", 42), 0);
  EXPECT_EQ(buffer[0], 0);
  WCHAR wide[16] = {};
  EXPECT_EQ(iosdk::swprintf(wide, 16, u"%d", 42), 0);
  EXPECT_EQ(wide[0], 0);
  // The CRT function returns its destination; this one returns null, so its result must not be
  // chained into another call.
  EXPECT_EQ(iosdk::wcsncpy(wide, u"abc", 3), nullptr);
  EXPECT_EQ(wide[0], 0);
  // No field is converted, so the variable keeps the 7 it had before the call.
  int value = 7;
  EXPECT_EQ(iosdk::swscanf(u"12", u"%d", &value), 0);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, buffer, 16, nullptr, nullptr), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 16), 0);
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(KernelShimsTest, WaitsReturnSignalledAtOnce) {
  // The event below starts unsignalled and the wait has no limit, which would block on Windows. An
  // unchanged simulated clock shows that the wait did not even pass time.
  const int64_t before = kernelsim::now();
  EXPECT_EQ(WaitForSingleObject(CreateEventW(nullptr, FALSE, FALSE, nullptr), INFINITE), WAIT_OBJECT_0);
  HANDLE handles[2] = {PseudoHandle(), PseudoHandle()};
  EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(kernelsim::now(), before);
  EXPECT_EQ(SetEvent(PseudoHandle()), TRUE);
  EXPECT_EQ(ResetEvent(PseudoHandle()), TRUE);
  EXPECT_EQ(CloseHandle(PseudoHandle()), TRUE);
}

TEST_F(KernelShimsTest, FixedResultsOfProcessModuleFileAndMemoryCalls) {
  DWORD code = 0;
  // The call fails and still writes 259, the value of STILL_ACTIVE. Code that looks only at the
  // exit code sees a thread that is still running.
  EXPECT_EQ(GetExitCodeThread(PseudoHandle(), &code), FALSE);
  EXPECT_EQ(code, 259u);
  // The default of 1 passed by the caller is ignored, so a missing setting reads as 0.
  EXPECT_EQ(GetPrivateProfileIntA("card", "key", 1, "c:\\x.ini"), 0u);
  EXPECT_EQ(GetLastError(), 0u);

  // The buffers start with an x so that the terminator written by the call can be seen: the length
  // is 0 and the text becomes empty.
  WCHAR path[8] = {u'x', u'x'};
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 8), 0u);
  EXPECT_EQ(path[0], 0);
  char pathA[8] = {'x'};
  EXPECT_EQ(GetModuleFileNameA(nullptr, pathA, 8), 0u);
  EXPECT_EQ(pathA[0], 0);

  CFile file;
  // Opening succeeds although there is no content. A reader finds out only from the zero count of
  // Read, which leaves its buffer as it was.
  EXPECT_EQ(file.Open(u"c:\\a.bin", CFile::modeRead), TRUE);
  char data[4] = {1, 2, 3, 4};
  EXPECT_EQ(file.Read(data, 4), 0u);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(file.GetLength(), 0u);
  EXPECT_EQ(iosdk::fopen("a", "r"), nullptr);
  EXPECT_EQ(iosdk::_wfopen(u"a", u"r"), nullptr);

  // The preset 77 and the nines show that neither output is written although the call reports
  // success. A caller that reads them afterwards sees its own initial values.
  DWORD returned = 77;
  char out[4] = {9, 9, 9, 9};
  EXPECT_EQ(DeviceIoControl(PseudoHandle(), 0x222004, data, 4, out, 4, &returned, nullptr), TRUE);
  EXPECT_EQ(returned, 77u);
  EXPECT_EQ(out[0], 9);

  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(_aligned_malloc(4096, 64), nullptr);
  EXPECT_EQ(PciLibOpen(), 0);
  EXPECT_EQ(AfxMessageBox(u"x"), 0);

  // Fill and copy leave memory alone in the default form, and the converter answers 1 without
  // touching the pixels. Had either of them run, the 5 and 6 would be gone.
  uint32_t words[2] = {5, 6};
  CFastMemory fast;
  fast.Fill32(words, 0, 2);
  fast.Copy(words, "\0\0\0\0\0\0\0\0", 8);
  EXPECT_EQ(words[0], 5u);
  CImageConvert convert;
  EXPECT_EQ(convert.BgraToYuv422(words, 8, words, 4, CSize(2, 1)), 1);
  EXPECT_EQ(convert.Copy(words, 4, words + 1, 4, CSize(2, 1)), 1);
  EXPECT_EQ(words[0], 5u);
  EXPECT_EQ(words[1], 6u);
  // Critical sections are not even recorded.
  CCriticalSection section;
  section.Lock();
  EXPECT_FALSE(shimsim::section_held(&section));
  section.Unlock();
  // Nothing above reached the pool.
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
}

TEST_F(KernelShimsTest, SharedBlockIsSizedByTheFirstRequestAndFreedWithTheLastView) {
  // No mapping has been requested yet, so there is no block to view, whatever handle is passed.
  EXPECT_EQ(MapViewOfFile(PseudoHandle(), FILE_MAP_ALL_ACCESS, 0, 0, 0), nullptr);
  EXPECT_EQ(SharedMappingViewCount(), 0u);

  EXPECT_EQ(bits(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"A")),
            bits(PseudoHandle()));
  // The block already exists, so this request for 0x7F8000 bytes (8355840) neither adds nor
  // enlarges one. Name and size are ignored from the second request on, and the block keeps its
  // 4096 bytes.
  CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0x7F8000, u"B");
  ASSERT_EQ(kernelsim::live_blocks(), 1u);
  EXPECT_EQ(kernelsim::live_bytes(), 4096u);
  // Creating the mapping does not count as a view; only MapViewOfFile raises the count.
  EXPECT_EQ(SharedMappingViewCount(), 0u);

  auto* first = static_cast<uint32_t*>(MapViewOfFile(PseudoHandle(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* second = static_cast<uint32_t*>(MapViewOfFile(PseudoHandle(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(first, nullptr);
  // Both views are the same address, which is why a value written through the first is read back
  // through the second.
  EXPECT_EQ(first, second);
  EXPECT_EQ(SharedMappingViewCount(), 2u);
  first[0] = 0xCAFE;

  // The count drops from 2 to 1 and the block stays. Only the unmap that brings it to 0 gives the
  // block back to the pool.
  EXPECT_EQ(UnmapViewOfFile(first), TRUE);
  EXPECT_EQ(SharedMappingBlock(), second);
  EXPECT_EQ(second[0], 0xCAFEu);
  EXPECT_EQ(UnmapViewOfFile(second), TRUE);
  EXPECT_EQ(SharedMappingBlock(), nullptr);
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
  EXPECT_EQ(UnmapViewOfFile(second), TRUE);  // no block: nothing happens

  // A later request creates a fresh block of its own size.
  CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, u"C");
  EXPECT_EQ(kernelsim::live_bytes(), 64u);
  EXPECT_EQ(SharedMappingBlockSize(), 64u);
  void* third = MapViewOfFile(PseudoHandle(), FILE_MAP_ALL_ACCESS, 0, 0, 0);
  ASSERT_NE(third, nullptr);
  UnmapViewOfFile(third);
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
}

TEST_F(KernelShimsTest, UnmapWithoutViewDoesNotWrapTheViewCount) {
  CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"A");
  // With no view open the count must stay at 0. If it wrapped to the largest value, the next view
  // would bring it to 0 instead of 1 and the release at the last unmap would no longer match. The
  // block itself also survives this call.
  UnmapViewOfFile(nullptr);
  EXPECT_EQ(SharedMappingViewCount(), 0u);
  EXPECT_NE(SharedMappingBlock(), nullptr);
  void* view = MapViewOfFile(PseudoHandle(), FILE_MAP_ALL_ACCESS, 0, 0, 0);
  EXPECT_EQ(SharedMappingViewCount(), 1u);
  UnmapViewOfFile(view);
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
}

TEST_F(KernelShimsTest, FailedBlockAllocationStillReturnsMinusTenAndTheViewIsNull) {
  // Makes the allocation behind the next mapping request fail. The request cannot show this
  // through its handle, so the null view is the first sign a caller gets.
  kernelsim::fail_allocations(0, 1);
  EXPECT_EQ(bits(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"A")),
            bits(PseudoHandle()));
  EXPECT_EQ(MapViewOfFile(PseudoHandle(), FILE_MAP_ALL_ACCESS, 0, 0, 0), nullptr);
  EXPECT_EQ(SharedMappingViewCount(), 0u);
}

TEST_F(KernelShimsTest, TickAndPerformanceCounterFollowTheSystemTime) {
  LARGE_INTEGER frequency, counter;
  EXPECT_EQ(QueryPerformanceFrequency(&frequency), TRUE);
  // The counter runs in units of 100 ns, 10000000 per second. Dividing the same clock by 10000
  // gives the milliseconds of GetTickCount.
  EXPECT_EQ(frequency.QuadPart, 10000000);
  EXPECT_EQ(QueryPerformanceCounter(&counter), TRUE);
  EXPECT_EQ(counter.QuadPart, kernelsim::now());
  EXPECT_EQ(GetTickCount(), static_cast<DWORD>(kernelsim::now() / 10000));
  EXPECT_EQ(timeGetTime(), GetTickCount());

  const DWORD t0 = GetTickCount();
  kernelsim::advance_ms(1500);
  EXPECT_EQ(GetTickCount() - t0, 1500u);
  LARGE_INTEGER later;
  QueryPerformanceCounter(&later);
  // 1500 ms are 15000000 units, and the integer division by 10000000 leaves 1.
  EXPECT_EQ((later.QuadPart - counter.QuadPart) / frequency.QuadPart, 1);
}

TEST_F(KernelShimsTest, TickDifferenceSurvivesThe32BitWrap) {
  const uint64_t ms = static_cast<uint64_t>(kernelsim::now()) / 10000;
  // Milliseconds left until the low 32 bits of the tick return to zero. Advancing by 400 less puts
  // the tick at 4294966896, and 1000 ms later it reads 600.
  const uint64_t toWrap = (1ull << 32) - (ms & 0xFFFFFFFFull);
  kernelsim::advance_ms(static_cast<int64_t>(toWrap) - 400);
  const DWORD before = GetTickCount();
  kernelsim::advance_ms(1000);
  const DWORD after = GetTickCount();
  EXPECT_LT(after, before);
  // The unsigned 32-bit subtraction 600 - 4294966896 gives 1000 modulo 2^32. Comparing the two
  // ticks directly, as the check above does, would give the wrong order.
  EXPECT_EQ(static_cast<DWORD>(after - before), 1000u);
}

// The working form tests switch on: real event state, pool-backed aligned blocks, recorded threads.
class KernelShimsWorkingTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    // Switched on after the base fixture has set up the kernel, because the aligned and virtual
    // blocks of this form come from its pool.
    shimsim::enable(true);
  }
  void TearDown() override {
    // Goes back to the default form before the base teardown. KernelShimsTest never sets the
    // switch itself and depends on finding it off.
    shimsim::enable(false);
    FoundationTest::TearDown();
  }
};

// Only its address matters: the tests compare it with the recorded start routine, and it is not
// run.
DWORD NoThread(LPVOID) { return 0; }

TEST_F(KernelShimsWorkingTest, EventsHaveStateAndDistinctHandles) {
  // The first event is manual-reset and starts unsignalled. The second is auto-reset, starts
  // signalled and can be found by its name.
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, u"auto");
  EXPECT_NE(manual, automatic);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  // An endless wait on an unsignalled event answers WAIT_FAILED instead of hanging the test.
  EXPECT_EQ(WaitForSingleObject(manual, INFINITE), WAIT_FAILED);
  SetEvent(manual);
  // A manual-reset event stays signalled through repeated waits until ResetEvent. The auto-reset
  // event below is used up by its first successful wait, so its second wait times out.
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ResetEvent(manual);
  EXPECT_FALSE(shimsim::event_signaled(manual));
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"auto"), automatic);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"none"), nullptr);
  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_FALSE(CloseHandle(manual));
  EXPECT_TRUE(CloseHandle(automatic));
  // Three closes were attempted, but the repeated one failed and is not counted.
  EXPECT_EQ(shimsim::handles_closed(), 2u);
  EXPECT_EQ(shimsim::live_events(), 0u);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"auto"), nullptr);
}

TEST_F(KernelShimsWorkingTest, ThreadStartsAreRecordedAndRunNothing) {
  int argument = 0;
  HANDLE thread = CreateThread(nullptr, 0, &NoThread, &argument, 0, nullptr);
  ASSERT_EQ(shimsim::thread_start_count(), 1u);
  EXPECT_EQ(shimsim::thread_start(0).routine, &NoThread);
  EXPECT_EQ(shimsim::thread_start(0).argument, &argument);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  // The thread counts as running until someone waits for it. The endless wait below succeeds at
  // once although the routine never ran, and from then on the exit code is 0.
  EXPECT_EQ(code, STILL_ACTIVE);
  // A null handle fails and overwrites the code with 0, so the STILL_ACTIVE from the call before
  // does not linger.
  EXPECT_FALSE(GetExitCodeThread(nullptr, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 0u);
}

TEST_F(KernelShimsWorkingTest, AlignedBlocksComeFromThePool) {
  void* block = _aligned_malloc(100, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  // Counting by pool tag ties the block to the aligned allocator, so a leak there is not hidden
  // among other allocations.
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("Almb")), 1u);
  _aligned_free(block);
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("Almb")), 0u);
  shimsim::enable(false);
  EXPECT_EQ(_aligned_malloc(100, 16), nullptr);
}

// Collects what each timer callback received, in the order of the calls.
struct TimerHits {
  std::vector<UINT> ids;
  std::vector<DWORD_PTR> users;
};
// The user value carries the address of the test's TimerHits, so the callback needs no global
// state. It has to be pointer-sized, which DWORD_PTR is.
void CountTimer(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  TimerHits* hits = reinterpret_cast<TimerHits*>(user);
  hits->ids.push_back(id);
  hits->users.push_back(user);
}

TEST_F(KernelShimsWorkingTest, TimersAreRecordedUnderDistinctIdsAndFiredByTheTest) {
  TimerHits hits;
  const UINT first = timeSetEvent(5, 0, &CountTimer, reinterpret_cast<DWORD_PTR>(&hits), 1);
  const UINT second = timeSetEvent(2000, 3, nullptr, 7, 0);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  // The default form gives each timer the same pseudo id. Here ids must differ from it and from
  // each other, or records could not be looked up by id.
  EXPECT_NE(first, kPseudoTimerId);
  ASSERT_EQ(shimsim::timer_count(), 2u);
  const shimsim::TimerRecord t = shimsim::timer(first);
  EXPECT_EQ(t.delay, 5u);
  EXPECT_EQ(t.resolution, 0u);
  EXPECT_EQ(t.callback, &CountTimer);
  EXPECT_EQ(t.flags, 1u);
  EXPECT_EQ(shimsim::timer(second).user, 7u);
  EXPECT_TRUE(hits.ids.empty());  // nothing runs by itself
  EXPECT_TRUE(shimsim::fire_timer(first));
  EXPECT_EQ(hits.ids, std::vector<UINT>{first});
  EXPECT_EQ(hits.users[0], reinterpret_cast<DWORD_PTR>(&hits));
  // Firing answers false when nothing was called: for a timer without a callback, an unknown id
  // and, further down, a killed timer.
  EXPECT_FALSE(shimsim::fire_timer(second));  // no callback
  EXPECT_FALSE(shimsim::fire_timer(99));
  EXPECT_EQ(shimsim::live_timers(), 2u);
  timeKillEvent(first);
  // Killing marks the record but keeps it, so it can still be inspected while live_timers falls
  // from 2 to 1.
  EXPECT_TRUE(shimsim::timer(first).killed);
  EXPECT_FALSE(shimsim::timer(second).killed);
  EXPECT_EQ(shimsim::live_timers(), 1u);
  EXPECT_FALSE(shimsim::fire_timer(first));
  EXPECT_EQ(hits.ids.size(), 1u);
  shimsim::enable(true);  // switching forgets them
  EXPECT_EQ(shimsim::timer_count(), 0u);
}

TEST_F(KernelShimsWorkingTest, VirtualBlocksComeZeroedFromThePoolAndAReleaseFreesThem) {
  auto* block = static_cast<uint8_t*>(VirtualAlloc(nullptr, 64, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 0u);
  EXPECT_EQ(block[63], 0u);
  EXPECT_EQ(shimsim::live_virtual_blocks(), 1u);
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("Vamb")), 1u);
  // The size is 0 because Windows demands that for MEM_RELEASE, which frees the whole block.
  EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
  EXPECT_EQ(shimsim::live_virtual_blocks(), 0u);
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("Vamb")), 0u);
}

TEST_F(KernelShimsWorkingTest, BlockCopyCountsBytesAndFillCountsWords) {
  uint32_t words[4] = {5, 6, 7, 8};
  CFastMemory fast;
  // The count is in 32-bit words: 2 fills words[0] and words[1], and words[2] keeps its 7.
  fast.Fill32(words, 0x808010, 2);
  EXPECT_EQ(words[1], 0x808010u);
  EXPECT_EQ(words[2], 7u);
  const uint32_t source[4] = {1, 2, 3, 4};
  // Here the count is in bytes: 12 covers three words, so words[2] becomes 3 and words[3] keeps
  // its 8.
  fast.Copy(words, source, 12);
  EXPECT_EQ(words[2], 3u);
  EXPECT_EQ(words[3], 8u);
}

TEST_F(KernelShimsWorkingTest, ImagesConvertBetween422AndBgraAndRowsCopy) {
  // Black, white and mid-grey pairs (Y0 Cb Y1 Cr) to BGRA with the given alpha and back.
  const uint8_t yuv[12] = {16, 128, 16, 128, 235, 128, 235, 128, 126, 128, 126, 128};
  // Two pixels by three rows at 4 bytes each take 24 bytes; the other 8 are spare.
  uint8_t bgra[2 * 3 * 4 + 8] = {};
  CImageConvert convert;
  // Strides are in bytes: 4 for two 4:2:2 pixels and 8 for two BGRA pixels. Each row holds one
  // grey level, so offsets 0, 8 and 16 are the first pixels of black, white and mid-grey. Luma 16
  // and 235 must become 0 and 255.
  EXPECT_EQ(convert.Yuv422ToBgra(yuv, 4, bgra, 8, CSize(2, 3), 200), 1);
  EXPECT_EQ(std::vector<uint8_t>(bgra, bgra + 4), (std::vector<uint8_t>{0, 0, 0, 200}));
  EXPECT_EQ(std::vector<uint8_t>(bgra + 8, bgra + 12), (std::vector<uint8_t>{255, 255, 255, 200}));
  EXPECT_EQ(bgra[16], bgra[17]);
  uint8_t back[12] = {};
  EXPECT_EQ(convert.BgraToYuv422(bgra, 8, back, 4, CSize(2, 3)), 1);
  // The round trip has to be exact, including the mid-grey 126, so rounding may not drift by one.
  EXPECT_EQ(std::vector<uint8_t>(back, back + 12), std::vector<uint8_t>(yuv, yuv + 12));
  // Copy: 4:2:2 rows of width x 2 bytes, strides apart.
  uint8_t rows[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  uint8_t copy[2][6] = {};
  EXPECT_EQ(convert.Copy(rows, 6, copy, 6, CSize(2, 2)), 1);
  // Width 2 means 4 bytes per row. The stride of 6 moves on to the next row, and the last two
  // bytes stay 0 because padding is not copied.
  EXPECT_EQ(std::vector<uint8_t>(copy[1], copy[1] + 6), (std::vector<uint8_t>{7, 8, 9, 10, 0, 0}));
}

TEST_F(KernelShimsWorkingTest, HeldCriticalSectionsAreRecorded) {
  CCriticalSection a, b;
  {
    CSingleLock lock(&a);
    // Constructing a CSingleLock does not take the section; only Lock does. Its destructor
    // releases the section at the end of this block.
    EXPECT_FALSE(shimsim::section_held(&a));
    lock.Lock();
    EXPECT_TRUE(shimsim::section_held(&a));
    EXPECT_FALSE(shimsim::section_held(&b));
  }
  EXPECT_FALSE(shimsim::section_held(&a));
  // The same owner may lock repeatedly. After two locks and one unlock the section is still held,
  // so the record has to count and not just flag.
  a.Lock();
  a.Lock();
  a.Unlock();
  EXPECT_TRUE(shimsim::section_held(&a));
  a.Unlock();
  EXPECT_FALSE(shimsim::section_held(&a));
}

}  // namespace
