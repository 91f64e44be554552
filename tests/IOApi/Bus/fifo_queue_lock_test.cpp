/*
 * Exercises a ring-buffer FIFO, the DMA request queue and the card's set of mutexes on a simulated
 * kernel. The FIFO tests check its indices and flags directly besides its results. The queue tests
 * follow a client's path: register a slot, submit a buffer, then call ServeOneRequest by hand, so
 * requests are served at known points and the fake device's call log can be compared exactly.
 * Failed allocations are injected just before the call that should meet them, and block counts
 * show what is still allocated.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Bus/CDmaRequestQueue.h"
#include "IOApi/Core/CFifo.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Core/foundation_fixture.h"

namespace {

using namespace iosdk;

class FifoTest : public FoundationTest {};

// With no Resize the capacity is 0, so the FIFO counts as full and empty at once. Pushes, reads
// and pops are all refused, and a refused read leaves the caller's value alone.
TEST_F(FifoTest, NeverResizedFifoIsFullAndEmpty) {
  CFifo<uint32_t> fifo(10000);
  uint32_t value = 7;
  EXPECT_EQ(fifo.IsFull(), 1u);
  EXPECT_EQ(fifo.IsEmpty(), 1u);
  EXPECT_EQ(fifo.Push(1), 0u);
  EXPECT_EQ(fifo.GetFront(&value, 0), 0u);
  EXPECT_EQ(fifo.Pop(), 0u);
  EXPECT_EQ(value, 7u);
}

TEST_F(FifoTest, RingOfThree) {
  CFifo<uint32_t> fifo(10000);
  fifo.Resize(3);
  EXPECT_EQ(fifo.IsEmpty(), 1u);
  EXPECT_EQ(fifo.Push(10), 1u);
  EXPECT_EQ(fifo.Push(11), 1u);
  EXPECT_EQ(fifo.Push(12), 1u);
  EXPECT_EQ(fifo.IsFull(), 1u);
  EXPECT_EQ(fifo.Push(13), 0u);
  // m_nLast is the index the next push writes. After three pushes into three elements it has
  // wrapped to 0, the same as m_nFront, so only m_nSize tells full from empty.
  EXPECT_EQ(fifo.m_nLast, 0u);

  uint32_t value = 0;
  // GetFront only looks: front index and size stay as they were until Pop.
  EXPECT_EQ(fifo.GetFront(&value, 0), 1u);
  EXPECT_EQ(value, 10u);
  EXPECT_EQ(fifo.m_nFront, 0u);
  EXPECT_EQ(fifo.m_nSize, 3u);

  EXPECT_EQ(fifo.Pop(), 1u);
  EXPECT_EQ(fifo.m_nFront, 1u);
  EXPECT_EQ(fifo.Push(13), 1u);
  EXPECT_EQ(fifo.m_nLast, 1u);

  std::vector<uint32_t> out;
  while (fifo.PopFront(&value, 0)) out.push_back(value);
  EXPECT_EQ(out, (std::vector<uint32_t>{11, 12, 13}));
  // Three elements were taken starting at index 1, through 2 and 0, which brings the front back to
  // 1.
  EXPECT_EQ(fifo.m_nFront, 1u);
  EXPECT_EQ(fifo.IsEmpty(), 1u);
}

TEST_F(FifoTest, WaitingReadOfAnEmptyFifoReturnsAtOnce) {
  CFifo<uint32_t> fifo(10000);
  fifo.Resize(2);
  uint32_t value = 5;
  const int64_t before = kernelsim::now();
  // The second argument asks to wait. Here the call only sets m_bWaiting and fails without the
  // simulated clock moving; the flag stays set until a push.
  EXPECT_EQ(fifo.GetFront(&value, 1), 0u);
  EXPECT_EQ(fifo.m_bWaiting, 1u);
  EXPECT_EQ(fifo.PopFront(&value, 1), 0u);
  EXPECT_EQ(kernelsim::now(), before);
  EXPECT_EQ(value, 5u);
  // The next push finds the waiter and clears the flag.
  EXPECT_EQ(fifo.Push(3), 1u);
  EXPECT_EQ(fifo.m_bWaiting, 0u);
  EXPECT_EQ(fifo.PopFront(&value, 1), 1u);
  EXPECT_EQ(value, 3u);
}

TEST_F(FifoTest, ResizeLargerZeroFillsResizeSmallerKeepsTheArray) {
  CFifo<uint32_t> fifo(10000);
  fifo.Resize(5);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(fifo.m_pElements[i], 0u);
  uint32_t* array = fifo.m_pElements;
  for (uint32_t v : {1u, 2u, 3u}) fifo.Push(v);
  uint32_t value;
  for (int i = 0; i < 3; ++i) fifo.Pop();
  // The rest of the test depends on this: the front index must lie beyond the coming capacity of
  // 2.
  ASSERT_EQ(fifo.m_nFront, 3u);

  // Shrinking changes the capacity but neither the array of five nor the indices. In the first
  // round 100 is stored at index 3, still inside the array, and 200 at index 0 after the wrap.
  // From then on only indices 0 and 1 are used.
  fifo.Resize(2);
  EXPECT_EQ(fifo.m_pElements, array);
  EXPECT_EQ(fifo.m_nCapacity, 2u);
  EXPECT_EQ(fifo.m_nFront, 3u);
  // Indices past the new capacity wrap to 0 and stay inside the array.
  for (uint32_t round = 0; round < 4; ++round) {
    EXPECT_EQ(fifo.Push(100 + round), 1u);
    EXPECT_EQ(fifo.Push(200 + round), 1u);
    EXPECT_EQ(fifo.Push(300), 0u);
    EXPECT_EQ(fifo.PopFront(&value, 0), 1u);
    EXPECT_EQ(value, 100 + round);
    EXPECT_EQ(fifo.PopFront(&value, 0), 1u);
    EXPECT_EQ(value, 200 + round);
  }
  EXPECT_LT(fifo.m_nLast, 2u);
}

TEST_F(FifoTest, FailedResizeRefusesPushesAndReads) {
  CFifo<uint32_t> fifo(10000);
  fifo.Resize(2);
  fifo.Push(1);
  kernelsim::fail_allocations(kSdkPoolTag, 1);
  // Growing needs a new array, and this allocation fails. The old array and the element 1 in it
  // are gone, so the FIFO refuses everything, as before its first Resize.
  fifo.Resize(8);
  EXPECT_EQ(fifo.m_pElements, nullptr);
  EXPECT_EQ(fifo.Push(2), 0u);
  uint32_t value = 9;
  EXPECT_EQ(fifo.GetFront(&value, 0), 0u);
  EXPECT_EQ(fifo.PopFront(&value, 1), 0u);
  EXPECT_EQ(fifo.Pop(), 0u);
  EXPECT_EQ(value, 9u);
  // A later resize that succeeds gives a usable FIFO.
  fifo.Resize(4);
  EXPECT_EQ(fifo.Push(2), 1u);
  EXPECT_EQ(fifo.PopFront(&value, 0), 1u);
  EXPECT_EQ(value, 2u);
}

// An element type with constructed members, as the frame-buffer descriptors have.
struct Descriptor {
  CRect source;
  CRect target;
  uint32_t index = 0;
};

// The index lies behind two CRect members, so reading back 42 shows that the copy covers the
// element to its end.
TEST_F(FifoTest, ElementsWithMembersAreCopiedWhole) {
  CFifo<Descriptor> fifo(10000);
  fifo.Resize(2);
  Descriptor d;
  d.index = 42;
  EXPECT_EQ(fifo.Push(d), 1u);
  Descriptor out;
  EXPECT_EQ(fifo.PopFront(&out, 0), 1u);
  EXPECT_EQ(out.index, 42u);
}

// Device double: records the DMA calls of the queue's worker.
class FakeDevice : public CCardDeviceBase {
 public:
  // One log for all kinds of call, so a test can check their order across lock, transfer, wait and
  // unlock.
  std::vector<std::string> calls;
  uint32_t transferResult = 1;
  uint32_t LockDmaChannel(uint32_t c) override { return record("Lock", c); }
  uint32_t UnlockDmaChannel(uint32_t c) override { return record("Unlock", c); }
  uint32_t WaitDmaNotification(uint32_t c) override { return record("Wait", c); }
  uint32_t DmaTransfer(uint32_t kind, void*, uint32_t slot, uint32_t length, uint32_t direction) override {
    // The logged order is kind, slot, length, direction. The buffer address is left out because it
    // differs from run to run.
    calls.push_back("Transfer(" + std::to_string(kind) + "," + std::to_string(slot) + "," + std::to_string(length) +
                    "," + std::to_string(direction) + ")");
    return transferResult;
  }

 private:
  uint32_t record(const char* name, uint32_t c) {
    calls.push_back(std::string(name) + "(" + std::to_string(c) + ")");
    return 1;
  }
};

// The device belongs to the fixture and each queue is a local of its test, so the queue is
// destroyed first and its device pointer stays valid throughout.
class DmaQueueTest : public FoundationTest {
 protected:
  FakeDevice device;
  char buffer[64] = {};
};

TEST_F(DmaQueueTest, SlotsAreHandedOutAndTakenBack) {
  CDmaRequestQueue queue(&device);
  ASSERT_EQ(queue.Init(2), 1u);
  uint32_t a = 9, b = 9, c = 9;
  EXPECT_EQ(queue.Register(&a, 0), 1u);
  EXPECT_EQ(queue.Register(&b, 1), 1u);
  // Both slots are taken; the refused registration leaves c at 9.
  EXPECT_EQ(queue.Register(&c, 1), 0u);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(c, 9u);
  EXPECT_EQ(queue.Unregister(0), 1u);
  EXPECT_EQ(queue.Unregister(0), 0u);
  // The lowest slot was freed, so its number 0 is handed out again.
  EXPECT_EQ(queue.Register(&c, 1), 1u);
  EXPECT_EQ(c, 0u);
  // The first index past the two slots and one far beyond; each entry point has to check the range
  // itself.
  for (uint32_t bad : {2u, 100u}) {
    uint32_t pending;
    EXPECT_EQ(queue.Unregister(bad), 0u);
    EXPECT_EQ(queue.GetEvent(bad, &pending), 0u);
    EXPECT_EQ(queue.Wait(bad), 0u);
    EXPECT_EQ(queue.Submit(bad, buffer, 0, 64), 0u);
  }
  // Uninit releases the slots still registered; the fixture checks nothing is left.
  EXPECT_EQ(queue.Uninit(), 1u);
  EXPECT_EQ(queue.Register(&c, 0), 0u);
}

TEST_F(DmaQueueTest, SubmissionsNeedASlotABufferAndAFreeRequest) {
  CDmaRequestQueue queue(&device);
  ASSERT_EQ(queue.Init(2), 1u);
  uint32_t a, b, pending = 9;
  queue.Register(&a, 0);
  queue.Register(&b, 1);
  EXPECT_EQ(queue.Submit(a, nullptr, 0, 64), 0u);
  EXPECT_EQ(queue.GetEvent(a, &pending), 1u);
  EXPECT_EQ(pending, 0u);

  // The slot counts as pending from the submission until the request is served.
  EXPECT_EQ(queue.Submit(a, buffer, 3, 64), 1u);
  EXPECT_EQ(queue.GetEvent(a, &pending), 1u);
  EXPECT_EQ(pending, 1u);
  EXPECT_EQ(queue.Submit(b, buffer, 4, 32), 1u);
  EXPECT_EQ(queue.Submit(a, buffer, 5, 16), 0u);  // no free request
  // Inside the driver a wait on a pending slot returns at once.
  EXPECT_EQ(queue.Wait(a), 1u);
  EXPECT_EQ(queue.Uninit(), 1u);
}

TEST_F(DmaQueueTest, RequestsAreServedInOrderOnTheirChannel) {
  CDmaRequestQueue queue(&device);
  ASSERT_EQ(queue.Init(3), 1u);
  uint32_t capture, playback, pending;
  queue.Register(&capture, 0);
  queue.Register(&playback, 1);
  queue.Submit(capture, buffer, 3, 64);
  queue.Submit(playback, buffer, 4, 32);

  EXPECT_EQ(queue.ServeOneRequest(), 1u);
  EXPECT_EQ(queue.ServeOneRequest(), 1u);
  EXPECT_EQ(queue.ServeOneRequest(), 0u);
  // The value given to Register returns as the last argument of the transfer. Value 0 uses channel
  // and kind 1, value 1 uses channel and kind 0. The wait comes before the unlock, so the channel
  // stays held until the transfer has been notified.
  EXPECT_EQ(device.calls, (std::vector<std::string>{"Lock(1)", "Transfer(1,3,64,0)", "Wait(1)", "Unlock(1)",
                                                     "Lock(0)", "Transfer(0,4,32,1)", "Wait(0)", "Unlock(0)"}));
  queue.GetEvent(capture, &pending);
  EXPECT_EQ(pending, 0u);
  // Served requests are free again.
  EXPECT_EQ(queue.Submit(capture, buffer, 0, 8), 1u);
  EXPECT_EQ(queue.Submit(playback, buffer, 0, 8), 1u);
  // The same slot may hold several requests. The limit is the queue's total of three, so the
  // fourth submission is refused.
  EXPECT_EQ(queue.Submit(capture, buffer, 0, 8), 1u);
  EXPECT_EQ(queue.Submit(capture, buffer, 0, 8), 0u);
  EXPECT_EQ(queue.Uninit(), 1u);
}

// After a failed transfer no notification is waited for, but the channel is unlocked and the slot
// stops being pending; otherwise the channel would stay locked and the client would go on seeing a
// pending request. ServeOneRequest returns 1 because it took a request, whatever the transfer's
// result.
TEST_F(DmaQueueTest, FailedTransferStillReleasesTheClient) {
  CDmaRequestQueue queue(&device);
  ASSERT_EQ(queue.Init(1), 1u);
  uint32_t id, pending;
  queue.Register(&id, 2);
  queue.Submit(id, buffer, 0, 64);
  device.transferResult = 0;
  EXPECT_EQ(queue.ServeOneRequest(), 1u);
  EXPECT_EQ(device.calls, (std::vector<std::string>{"Lock(0)", "Transfer(0,0,64,2)", "Unlock(0)"}));
  queue.GetEvent(id, &pending);
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(queue.Uninit(), 1u);
}

TEST_F(DmaQueueTest, RequestOfAnUnregisteredSlotIsDropped) {
  CDmaRequestQueue queue(&device);
  ASSERT_EQ(queue.Init(1), 1u);
  uint32_t id;
  queue.Register(&id, 0);
  queue.Submit(id, buffer, 0, 64);
  queue.Unregister(id);
  // The request stayed queued when its slot was unregistered. Serving it returns 1 without
  // touching the device and frees the queue's only request, which is why the later submission
  // succeeds.
  EXPECT_EQ(queue.ServeOneRequest(), 1u);
  EXPECT_TRUE(device.calls.empty());
  queue.Register(&id, 0);
  EXPECT_EQ(queue.Submit(id, buffer, 0, 64), 1u);
  EXPECT_EQ(queue.Uninit(), 1u);
}

TEST_F(DmaQueueTest, WorkerStopsAtOnceAndInitFailsCleanly) {
  CDmaRequestQueue queue(&device);
  ASSERT_EQ(queue.Init(2), 1u);
  EXPECT_EQ(queue.Init(2), 0u);  // already set up
  EXPECT_EQ(queue.Worker(), 1u);
  EXPECT_EQ(queue.Uninit(), 1u);

  kernelsim::fail_allocations(kSdkPoolTag, 1, 1);  // the request array
  // A failed Init leaves the queue as if never set up: registration is refused, and the next Init
  // is not rejected as a second one.
  EXPECT_EQ(queue.Init(2), 0u);
  uint32_t id;
  EXPECT_EQ(queue.Register(&id, 0), 0u);
  EXPECT_EQ(queue.Init(2), 1u);
  EXPECT_EQ(queue.Register(&id, 0), 1u);
  // The destructor frees what Uninit was not called for.
}

TEST_F(FifoTest, CardLockSetCreatesFourMutexesAndClosesWithoutOne) {
  {
    // The inner scope destroys the set before the count below, which must then be back at 0. The
    // four blocks are its mutexes.
    CCardLockSet locks(3);
    EXPECT_EQ(kernelsim::live_blocks(kSdkPoolTag), 4u);
    EXPECT_EQ(locks.m_uiCardNum, 3u);
    EXPECT_EQ(locks.Open(0), 1u);
    EXPECT_EQ(locks.Close(), 1u);
  }
  EXPECT_EQ(kernelsim::live_blocks(), 0u);

  // Armed before construction because the constructor creates the mutexes. One failure costs only
  // that mutex: the other three are still made, and closing works with the null pointer in place.
  kernelsim::fail_allocations(kSdkPoolTag, 1);  // McuMutex is made first
  CCardLockSet locks(3);
  EXPECT_EQ(locks.McuMutex, nullptr);
  EXPECT_NE(locks.FpgaMutex, nullptr);
  EXPECT_NE(locks.IicMasterMutex0, nullptr);
  EXPECT_NE(locks.IicMasterMutex1, nullptr);
  EXPECT_EQ(locks.Close(), 1u);
}

}  // namespace
