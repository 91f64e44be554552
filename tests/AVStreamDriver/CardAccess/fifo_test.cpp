// Frame queue: sizes, drop-oldest bound, free store (lookaside list or pool fallback), teardown.
#include "AVStreamDriver/CardAccess/fifo.h"

#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/kernel_fixture.h"

namespace {

// Each test drives a queue on the simulated kernel, whose counts of live blocks show whether every
// entry went back. An entry travels from get_free through put and get to release. The test holds
// it after get_free and again after get, while put hands it to the queue, which may free it at
// once.
class FifoTest : public KernelTest {};

// Searching backwards from position 0 can match only at the start of the line, so this tests for a
// prefix.
bool has_line_starting(const std::string& prefix) {
  for (const auto& l : kernelsim::dbg_lines())
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

TEST_F(FifoTest, InitSetsSizesOnceAndLogsTheTestAllocation) {
  fifo q;
  EXPECT_FALSE(q.initialised());
  EXPECT_EQ(q.get_free(), nullptr);  // nothing to hand out before init
  q.init(1000, 8);
  EXPECT_TRUE(q.initialised());
  // The 256-byte header counts too: 1000 + 256 = 1256.
  EXPECT_EQ(q.entry_size(), 1256u);
  EXPECT_EQ(q.max_count(), 8u);
  EXPECT_EQ(q.count(), 0u);
  EXPECT_FALSE(q.uses_pool());
  EXPECT_TRUE(has_line_starting("tolvane  fifo::init  sz:1256  pval:"));
  // A zero pval is what the line shows when the test allocation failed, as in the pool fallback
  // test below.
  EXPECT_FALSE(has_line_starting("tolvane  fifo::init  sz:1256  pval:0000000000000000"));
  EXPECT_EQ(kernelsim::live_blocks(), 0u);  // the test entry went back

  q.init(50, 2);  // already initialised: nothing changes
  EXPECT_EQ(q.entry_size(), 1256u);
  EXPECT_EQ(q.max_count(), 8u);
}

TEST_F(FifoTest, EntriesCarryTheirPayloadBehindTheHeader) {
  fifo q;
  q.init(4096, 4);
  fifo_entry* e = q.get_free();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->payload, reinterpret_cast<uint8_t*>(e) + 256);
  EXPECT_EQ(e->capacity, 4096u);
  EXPECT_EQ(e->length, 0u);
  std::memset(e->payload, 0xAB, e->capacity);  // the whole payload is ours
  EXPECT_EQ(kernelsim::live_blocks(fifo::kLookasideTag), 1u);
  q.release_payload(e->payload);  // the payload alone finds its entry
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
  q.release_payload(nullptr);

  uint8_t* p = q.get_free_payload();
  ASSERT_NE(p, nullptr);
  q.release_payload(p);
}

TEST_F(FifoTest, PutBeyondTheBoundDropsTheOldest) {
  fifo q;
  q.init(64, 8);
  for (uint64_t i = 1; i <= 9; ++i) {
    fifo_entry* e = q.get_free();
    ASSERT_NE(e, nullptr);
    e->time_stamp = i;
    // put returns how many entries it dropped. The ninth put exceeds the bound of 8 and pushes out
    // stamp 1, so the reads below start at 2.
    EXPECT_EQ(q.put(e), i == 9 ? 1 : 0) << i;
  }
  EXPECT_EQ(q.count(), 8u);
  EXPECT_EQ(kernelsim::live_blocks(fifo::kLookasideTag), 8u);  // the dropped one was freed
  for (uint64_t i = 2; i <= 9; ++i) {
    fifo_entry* e = q.get();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->time_stamp, i);
    q.release(e);
  }
  EXPECT_EQ(q.get(), nullptr);
  EXPECT_EQ(q.count(), 0u);
}

TEST_F(FifoTest, ZeroBoundDropsTheEntryJustPut) {
  fifo q;
  q.init(64, 0);
  fifo_entry* e = q.get_free();
  ASSERT_NE(e, nullptr);
  // With a bound of 0 the new entry is itself the oldest, so it is freed inside put and e must not
  // be used afterwards.
  EXPECT_EQ(q.put(e), 1);
  EXPECT_EQ(q.count(), 0u);
  EXPECT_EQ(q.get(), nullptr);
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
}

TEST_F(FifoTest, FailedTestAllocationFallsBackToThePool) {
  // Must be armed before init, whose test allocation uses up this single failure and so decides
  // for the pool.
  kernelsim::fail_allocations(fifo::kLookasideTag, 1);
  fifo q;
  q.init(128, 2);
  EXPECT_TRUE(q.uses_pool());
  EXPECT_TRUE(has_line_starting("tolvane  fifo::init  sz:384  pval:0000000000000000  "));
  fifo_entry* a = q.get_free();
  fifo_entry* b = q.get_free();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(kernelsim::live_blocks(fifo::kPoolTag), 2u);
  EXPECT_EQ(kernelsim::live_blocks(fifo::kLookasideTag), 0u);
  // One entry is queued and the other released, which leaves exactly one block for uninit to free.
  EXPECT_EQ(q.put(a), 0);
  q.release(b);
  EXPECT_EQ(kernelsim::live_blocks(fifo::kPoolTag), 1u);
  q.uninit();  // frees the queued one
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
}

TEST_F(FifoTest, ExhaustedMemoryLeavesTheQueueUnchanged) {
  fifo q;
  q.init(128, 4);
  fifo_entry* e = q.get_free();
  ASSERT_NE(e, nullptr);
  q.put(e);
  // One failure for each of the two requests below.
  kernelsim::fail_allocations(fifo::kLookasideTag, 2);
  EXPECT_EQ(q.get_free(), nullptr);
  EXPECT_EQ(q.get_free_payload(), nullptr);
  EXPECT_EQ(q.count(), 1u);
  EXPECT_EQ(q.get(), e);
  q.release(e);
}

TEST_F(FifoTest, UninitReleasesQueuedEntriesAndAllowsNewSizes) {
  {
    fifo q;
    q.init(256, 4);
    for (int i = 0; i < 3; ++i) q.put(q.get_free());
    q.uninit();
    EXPECT_FALSE(q.initialised());
    EXPECT_EQ(kernelsim::live_blocks(), 0u);
    q.drop_all();  // harmless when not initialised
    q.init(512, 2);
    EXPECT_EQ(q.entry_size(), 768u);
    // Left queued on purpose, so that the destructor has an entry to free.
    q.put(q.get_free());
  }  // the destructor uninitialises
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
}

// Counts the calling thread alone, so faults taken by other threads do not disturb the
// measurement.
long thread_minor_faults() {
  rusage r;
  getrusage(RUSAGE_THREAD, &r);
  return r.ru_minflt;
}

// Preparing takes entries from the free store and gives them all back (at most kMaxPrepared); the
// pool keeps large blocks resident, so the entries the queue then hands out need no fresh memory.
TEST_F(FifoTest, PreparedEntriesNeedNoFreshMemory) {
  constexpr uint64_t kPayload = (2 << 20) + 12345;  // a size nothing else here allocates
  // 2097152 + 12345 = 2109497 bytes, which gives 515 whole pages, so the bound below is 257 faults
  // for all three entries together.
  constexpr long kPages = long(kPayload / 4096);
  fifo q;
  q.init(kPayload, 2);
  q.prepare(3);
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
  EXPECT_EQ(kernelsim::allocations(fifo::kLookasideTag), 4u);  // the test entry and three
  const long before = thread_minor_faults();
  fifo_entry* taken[3];
  for (fifo_entry*& e : taken) ASSERT_NE(e = q.get_free(), nullptr);
  EXPECT_LT(thread_minor_faults() - before, kPages / 2) << "the entries came from fresh memory";
  for (fifo_entry* e : taken) q.release(e);
  q.prepare(fifo::kMaxPrepared + 5);
  // The 7 are the test entry, three prepared and three taken. The five requested beyond
  // kMaxPrepared are never allocated.
  EXPECT_EQ(kernelsim::allocations(fifo::kLookasideTag), 7u + fifo::kMaxPrepared);
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
}

TEST_F(FifoTest, ProducerAndConsumerOnTwoThreadsLoseNothingUncounted) {
  fifo q;
  q.init(32, 4);
  constexpr int kFrames = 3000;
  std::atomic<bool> done{false};
  int dropped = 0;
  int received = 0;
  uint64_t last = 0;
  bool ordered = true;
  std::thread consumer([&] {
    for (;;) {
      // Read before get: if done was already set, every put has happened and an empty queue is
      // final. Read after get, a frame put in between could be left behind.
      const bool finished = done.load();
      fifo_entry* e = q.get();
      if (e == nullptr) {
        if (finished) break;
        std::this_thread::yield();
        continue;
      }
      // Drops leave gaps in the stamps but never reorder them, so they need only rise. Stamps
      // start at 1, above the initial last of 0.
      if (e->time_stamp <= last) ordered = false;
      last = e->time_stamp;
      ++received;
      q.release(e);
    }
  });
  for (int i = 1; i <= kFrames; ++i) {
    fifo_entry* e = q.get_free();
    ASSERT_NE(e, nullptr);
    e->time_stamp = static_cast<uint64_t>(i);
    dropped += q.put(e);
  }
  done.store(true);
  consumer.join();
  // Compared only after the join, since received and ordered are plain variables written by the
  // consumer thread.
  EXPECT_EQ(received + dropped, kFrames);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(q.count(), 0u);
}

}  // namespace
