// A stream played out of one simulated ASI port arrives byte-exact on another, through the SDK
// facade with its running threads on the virtual clock: 0x5610 and 0x5510 output 0 into input 1,
// 0x5610 output 1 into input 0, the 0x5100 pair card 0 into card 1 (DMA channels 0 and 1). The output keeps the set rate; a
// full capture ring drops and counts, and reading resumes; with the kernel's scheduling delay on
// the stream still comes back in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Plx/Transport/CAsiPlaybackDmaPort.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Plx/Models/Asi/asi_fixture.h"

using namespace iosdk;

namespace {

constexpr uint32_t kRate = 10000000;
constexpr uint32_t kNull = 0xFFFFFFFF;

// Packet n of a stream of two PIDs with running continuity counters and the index in the
// payload; kNull: a null packet.
void MakePacket(uint32_t n, uint32_t size, uint8_t* p) {
  const uint32_t pid = n == kNull ? 0x1FFF : n % 3 == 0 ? 0x100 : 0x200;
  const uint32_t index = n % 3 == 0 ? n / 3 : n - n / 3 - 1;
  memset(p, 0xA5, size);
  p[0] = 0x47;
  p[1] = static_cast<uint8_t>(pid >> 8);
  p[2] = static_cast<uint8_t>(pid);
  p[3] = static_cast<uint8_t>(0x10 | (index & 0x0F));
  memcpy(p + 4, &n, sizeof n);
}

struct LoopCase {
  const char* row;
  uint32_t type;
  bool pair;  // output of card 0 into card 1
  uint32_t captureRecord, playbackRecord;
  uint32_t out, in;  // port channels
};

class AsiLoopTest : public AsiCardTest {
 protected:
  struct Result {
    std::vector<uint8_t> written, read;
    uint32_t playbackErrors = 0, captureErrors = 0;
  };
  // Plays `seconds` of stream and reads it back; packet size by the stored setting.
  void Loop(const LoopCase& c, CIoAPI* play, CIoAPI* capture, uint32_t size, uint32_t seconds, Result* r) {
    const uint32_t total = seconds * kRate / 8 / size;
    ASSERT_EQ(capture->Io_TsCaptureEnable(c.captureRecord), IOAPI_OK);
    ASSERT_EQ(play->Io_TsPlaybackSetBitRate(kRate, c.playbackRecord), IOAPI_OK);
    ASSERT_EQ(play->Io_TsPlaybackEnable(c.playbackRecord), IOAPI_OK);
    kernelsim::advance_ms(1);
    uint32_t next = 0;
    std::vector<uint8_t> chunk;
    auto drain = [&] {
      uint32_t count = 0;
      capture->Io_TsCaptureGetFillBufferNum(&count, c.captureRecord);
      if (count == 0) return;
      chunk.resize(static_cast<size_t>(count) * size);
      ASSERT_EQ(capture->Io_TsCaptureReadPacketsFromBuffer(chunk.data(), count, c.captureRecord), IOAPI_OK);
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = &chunk[static_cast<size_t>(i) * size];
        if (((p[1] & 0x1F) << 8 | p[2]) != 0x1FFF) r->read.insert(r->read.end(), p, p + size);
      }
    };
    for (int step = 0; step < 100 * static_cast<int>(seconds) + 300 && r->read.size() < size_t(total) * size; ++step) {
      uint32_t empty = 0;
      play->Io_TsPlaybackGetEmptyBufferNum(&empty, c.playbackRecord);
      // The stream, then null packets that carry its last elements through.
      const uint32_t n = std::min(empty, 2000u);
      if (n > 0) {
        chunk.resize(static_cast<size_t>(n) * size);
        for (uint32_t i = 0; i < n; ++i) MakePacket(next + i < total ? next + i : kNull, size, &chunk[i * size]);
        ASSERT_EQ(play->Io_TsPlaybackWritePacketsToBuffer(chunk.data(), n, c.playbackRecord), IOAPI_OK);
        const uint32_t real = next < total ? std::min(n, total - next) : 0;
        r->written.insert(r->written.end(), chunk.begin(), chunk.begin() + static_cast<size_t>(real) * size);
        next += real;
      }
      drain();
      kernelsim::advance_ms(10);
    }
    EXPECT_EQ(play->Io_TsPlaybackDisable(c.playbackRecord), IOAPI_OK);
    EXPECT_EQ(capture->Io_TsCaptureDisable(c.captureRecord), IOAPI_OK);
  }
  // Adds the case's card (or pair), cables its output to its input and loops 2 s of 188-byte
  // stream through the facade, the kernel's scheduling delay of `jitterMs` on during the loop.
  void CabledLoop(const LoopCase& c, int64_t jitterMs, Result* r) {
    Add(c.row);
    if (c.pair) Add(c.row);
    cardsim::AsiPorts::Connect(*cards_[0]->Asi(), c.out, *cards_[c.pair ? 1 : 0]->Asi(), c.in);
    shimsim::RunningScope running;
    CIoAPI* play = Open(c.type, 0);
    ASSERT_NE(play, nullptr);
    CIoAPI* capture = c.pair ? Open(c.type, 1) : play;
    ASSERT_NE(capture, nullptr);
    driver_->ClearLog();
    kernelsim::set_jitter_ms(jitterMs, 72);
    Loop(c, play, capture, 188, 2, r);
    kernelsim::set_jitter(0, 0);
    CloseAll();
    EXPECT_EQ(shimsim::running_threads(), 0u);
  }
};

const LoopCase kCases[] = {
    {"px5600asiio", 0x5610, false, 2, 1, 0, 1},
    {"px5500asiio", 0x5510, false, 2, 1, 0, 1},
    {"px5000asiio", 0x5100, true, 4, 5, 0, 0},
    // The Px5600asiio's second output (its playback channel 1, on DMA channel 1) into input 0.
    {"px5600asiio", 0x5610, false, 0, 3, 1, 0},
};

TEST_F(AsiLoopTest, OutputArrivesByteExactOnTheCabledInputAtTheSetRate) {
  for (const LoopCase& c : kCases) {
    SCOPED_TRACE(c.row);
    Result r;
    ASSERT_NO_FATAL_FAILURE(CabledLoop(c, 0, &r));
    cardsim::AsiPorts& out = *cards_[0]->Asi();
    cardsim::AsiPorts& in = *cards_[c.pair ? 1 : 0]->Asi();
    ASSERT_EQ(r.written.size(), size_t(2 * kRate / 8 / 188) * 188);
    EXPECT_EQ(r.read.size(), r.written.size());
    EXPECT_TRUE(r.read == r.written) << "the packets read are those played";
    EXPECT_EQ(in.Dropped(c.in), 0u);
    // The output's rate over the run, from its first to its last packet.
    const cardsim::AsiPorts::OutputLog log = out.Output(c.out);
    ASSERT_GT(log.packets, 1000u);
    const double seconds = double(log.times.back() - log.times.front()) / 1e7;
    const double rate = double(log.packets - 1) * 188 * 8 / seconds;
    EXPECT_NEAR(rate, kRate, kRate * 0.001);
    if (c.pair || c.out == 1) {
      // Each card of the pair moves its stream on the DMA channel of its number's parity; a
      // second output plays on DMA channel 1, its input on 0.
      bool channel0 = false, channel1 = false;
      for (const std::string& line : driver_->Log()) {
        if (line.rfind("Dma 0 ", 0) == 0) channel0 = true;
        if (line.rfind("Dma 1 ", 0) == 0) channel1 = true;
      }
      EXPECT_TRUE(channel0);
      EXPECT_TRUE(channel1);
    }
    driver_.reset();
    cards_.clear();
  }
}

// With the kernel's scheduling delay on (every thread wake, DPC, timer and card event up to 20 ms
// late) the stream comes back as it was played, in order: a packet missing from what was read is
// one the input counted as dropped on its full ring.
TEST_F(AsiLoopTest, UnderSchedulingDelayTheStreamComesBackInOrder) {
  for (const LoopCase& c : {kCases[0], kCases[1], kCases[2]}) {
    SCOPED_TRACE(c.row);
    Result r;
    ASSERT_NO_FATAL_FAILURE(CabledLoop(c, 20, &r));
    cardsim::AsiPorts& in = *cards_[c.pair ? 1 : 0]->Asi();
    const size_t total = 2 * kRate / 8 / 188;
    ASSERT_EQ(r.written.size(), total * 188);
    ASSERT_EQ(r.read.size() % 188, 0u);
    // Each packet carries its number: those read are played packets, byte-exact, in order.
    uint32_t previous = 0;
    for (size_t at = 0; at < r.read.size(); at += 188) {
      uint32_t n = 0;
      memcpy(&n, &r.read[at + 4], sizeof n);
      ASSERT_LT(n, total) << "packet " << at / 188 << " read was never played";
      ASSERT_TRUE(at == 0 || n > previous) << "packet " << n << " read after " << previous;
      ASSERT_TRUE(std::equal(r.read.begin() + at, r.read.begin() + at + 188, r.written.begin() + n * 188))
          << "packet " << n << " came back different";
      previous = n;
    }
    const uint64_t missing = total - r.read.size() / 188;
    EXPECT_LE(missing, in.Dropped(c.in)) << "every packet not read was dropped and counted by the card";
    std::printf("  %s: %zu of %zu packets back, %llu dropped\n", c.row, r.read.size() / 188, total,
                static_cast<unsigned long long>(in.Dropped(c.in)));
    driver_.reset();
    cards_.clear();
  }
}

// The 204-byte setting: stored once for both channels of a twin card and taken by the channels at
// the next open; with each port's length bit set, a 204-byte stream loops byte-exact.
TEST_F(AsiLoopTest, A204ByteSettingTakesEffectAtTheReopenAndLoopsByteExact) {
  for (const LoopCase& c : {kCases[0], kCases[1]}) {
    SCOPED_TRACE(c.row);
    cardsim::Card& card = Add(c.row);
    cardsim::AsiPorts& ports = *card.Asi();
    cardsim::AsiPorts::Connect(ports, c.out, ports, c.in);
    Result r;
    {
      shimsim::RunningScope running;
      CIoAPI* api = Open(c.type, 0);
      ASSERT_NE(api, nullptr);
      ASSERT_EQ(api->Io_TsSetAsiPacketLength(1, c.playbackRecord), IOAPI_OK);
      ASSERT_EQ(api->Io_CloseCard(), IOAPI_OK);
      ASSERT_EQ(api->Io_OpenCard(0), IOAPI_OK);
      EXPECT_EQ(card.Eeprom().Peek(100) & 1, 1);
      uint32_t mode = 0;
      EXPECT_EQ(api->Io_TsGetAsiPacketLength(&mode, c.captureRecord), IOAPI_OK);
      EXPECT_EQ(mode, 1u) << "the other channel";
      ASSERT_EQ(api->Io_TsSetAsiPacketLength(1, c.captureRecord), IOAPI_OK);
      Loop(c, api, api, 204, 1, &r);
      CloseAll();
      EXPECT_EQ(shimsim::running_threads(), 0u);
    }
    ASSERT_EQ(r.written.size(), size_t(kRate / 8 / 204) * 204);
    EXPECT_TRUE(r.read == r.written) << "read " << r.read.size() << " of " << r.written.size();
    const cardsim::AsiPorts::OutputLog log = ports.Output(c.out);
    ASSERT_FALSE(log.sizes.empty());
    EXPECT_EQ(log.sizes.front(), 204u);
    driver_.reset();
    cards_.clear();
  }
}

// The playback port on the 0x5100's ring: only the port's setup moves the card's P to the ring's
// first word. A transfer whose first piece ends at the ring's end on a drained card writes that
// first word mid-stream, and the piece still plays; a setup onto a ring a previous stream left
// elsewhere plays from the first word.
TEST_F(AsiLoopTest, OnlyThePortSetupMovesTheRingToItsStart) {
  constexpr uint32_t kElements = (kTsPlaybackRing1End - kTsPlaybackRing1First) / kTsElementWords;
  cardsim::Card& card = Add("px5000asiio");
  cardsim::AsiPorts& ports = *card.Asi();
  CIoAPI* api = Open(0x5100, 0);
  ASSERT_NE(api, nullptr);
  // Elements with zero pacing, packet n carrying n.
  auto elements = [](uint32_t first, uint32_t count) {
    std::vector<uint8_t> e(static_cast<size_t>(count) * kTsElementBytes, 0);
    for (uint32_t i = 0; i < count; ++i) MakePacket(first + i, 188, &e[static_cast<size_t>(i) * kTsElementBytes + 4]);
    return e;
  };
  auto played = [&](size_t from) {
    std::vector<uint32_t> numbers;
    const cardsim::AsiPorts::OutputLog log = ports.Output(0);
    for (size_t i = from; i < log.packets; ++i) {
      uint32_t n = 0;
      memcpy(&n, &log.bytes[i * 188 + 4], sizeof n);
      numbers.push_back(n);
    }
    return numbers;
  };
  auto drain = [&] {
    for (int i = 0; i < 100 && ports.PlayPointer(0) != One(api)->m_auiPlaybackWrite[0]; ++i) kernelsim::advance_ms(10);
    ASSERT_EQ(ports.PlayPointer(0), One(api)->m_auiPlaybackWrite[0]) << "the card drains its ring";
  };
  CAsiPlaybackDmaPort port(One(api));
  ASSERT_EQ(port.Setup(kTsPlaybackRing1First, kTsPlaybackRing1End, 0), 1u);
  std::vector<uint8_t> e = elements(0, kElements - 2);
  uint32_t moved = 0;
  ASSERT_EQ(port.Transfer(e.data(), kElements - 2, 0, &moved), 1u);
  ASSERT_EQ(moved, kElements - 2);
  drain();
  ASSERT_EQ(ports.PlayPointer(0), kTsPlaybackRing1End - 2 * kTsElementWords);
  // Four elements: two up to the ring's end, two from its start.
  const size_t before = ports.Output(0).packets;
  e = elements(1000000, 4);
  ASSERT_EQ(port.Transfer(e.data(), 4, 0, &moved), 1u);
  ASSERT_EQ(moved, 4u);
  drain();
  EXPECT_EQ(played(before), (std::vector<uint32_t>{1000000, 1000001, 1000002, 1000003}))
      << "the piece that ended at the ring's end plays";
  // A new port's setup onto the ring that the stream left two elements past its start.
  ASSERT_EQ(ports.PlayPointer(0), kTsPlaybackRing1First + 2 * kTsElementWords);
  const size_t second = ports.Output(0).packets;
  CAsiPlaybackDmaPort next(One(api));
  ASSERT_EQ(next.Setup(kTsPlaybackRing1First, kTsPlaybackRing1End, 0), 1u);
  uint32_t free = 0;
  ASSERT_EQ(next.GetFreeCount(&free, 0), 1u);
  EXPECT_EQ(free, kElements - 1) << "an empty ring from its first word";
  e = elements(2000000, 3);
  ASSERT_EQ(next.Transfer(e.data(), 3, 0, &moved), 1u);
  drain();
  EXPECT_EQ(played(second), (std::vector<uint32_t>{2000000, 2000001, 2000002})) << "the setup plays from the start";
}

// Input 0 of the Px5500asiio takes a file source: its packets arrive byte-exact, in order.
TEST_F(AsiLoopTest, AFileSourceArrivesByteExactOnInput0) {
  cardsim::Card& card = Add("px5500asiio");
  std::vector<uint8_t> file(5000 * 188);
  for (uint32_t n = 0; n < 5000; ++n) MakePacket(n, 188, &file[static_cast<size_t>(n) * 188]);
  std::vector<uint8_t> read;
  {
    shimsim::RunningScope running;
    CIoAPI* api = Open(0x5510, 0);
    ASSERT_NE(api, nullptr);
    ASSERT_EQ(api->Io_TsCaptureEnable(0), IOAPI_OK);
    kernelsim::advance_ms(1);
    // Looping, so the file's last packets are followed by more and leave the card too.
    card.Asi()->SetFileSource(0, file, 188, kRate, true);
    std::vector<uint8_t> chunk;
    for (int step = 0; step < 200 && read.size() < file.size(); ++step) {
      kernelsim::advance_ms(10);
      uint32_t count = 0;
      api->Io_TsCaptureGetFillBufferNum(&count, 0);
      if (count == 0) continue;
      chunk.resize(static_cast<size_t>(count) * 188);
      ASSERT_EQ(api->Io_TsCaptureReadPacketsFromBuffer(chunk.data(), count, 0), IOAPI_OK);
      read.insert(read.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(api->Io_TsCaptureDisable(0), IOAPI_OK);
    CloseAll();
  }
  ASSERT_GE(read.size(), file.size()) << "read " << read.size() / 188 << " of 5000 packets";
  EXPECT_TRUE(std::equal(file.begin(), file.end(), read.begin()));
  EXPECT_EQ(card.Asi()->Dropped(0), 0u);
}

// With the reader stopped while 100,000 packets arrive from a looping file, the card's ring fills
// and the card counts what it dropped; reading then resumes with the packets held and new ones.
TEST_F(AsiLoopTest, AStoppedReaderMakesTheCardDropAndReadingResumes) {
  constexpr uint32_t kFast = 100000000;
  cardsim::Card& card = Add("px5500asiio");
  cardsim::AsiPorts& ports = *card.Asi();
  std::vector<uint8_t> file(1000 * 188);
  for (uint32_t n = 0; n < 1000; ++n) MakePacket(n, 188, &file[static_cast<size_t>(n) * 188]);
  {
    shimsim::RunningScope running;
    CIoAPI* api = Open(0x5510, 0);
    ASSERT_NE(api, nullptr);
    ASSERT_EQ(api->Io_TsCaptureEnable(0), IOAPI_OK);
    kernelsim::advance_ms(1);
    ports.SetFileSource(0, file, 188, kFast, true);
    // 100,000 packets at 100 Mbit/s take 1.504 s.
    kernelsim::advance_ms(1600);
    const uint64_t captured = ports.Captured(0);
    EXPECT_GT(ports.Dropped(0), 0u);
    EXPECT_GE(captured + ports.Dropped(0), 100000u);
    uint64_t read = 0;
    std::vector<uint8_t> chunk;
    for (int step = 0; step < 100; ++step) {
      uint32_t count = 0;
      api->Io_TsCaptureGetFillBufferNum(&count, 0);
      if (count > 0) {
        chunk.resize(static_cast<size_t>(count) * 188);
        ASSERT_EQ(api->Io_TsCaptureReadPacketsFromBuffer(chunk.data(), count, 0), IOAPI_OK);
        for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(chunk[static_cast<size_t>(i) * 188], 0x47) << i;
        read += count;
      }
      kernelsim::advance_ms(10);
    }
    EXPECT_GT(read, captured) << "the held packets, then new ones";
    EXPECT_EQ(api->Io_TsCaptureDisable(0), IOAPI_OK);
    CloseAll();
    EXPECT_EQ(shimsim::running_threads(), 0u);
  }
  ports.SetFileSource(0, {}, 188, 0, false);
}

// Rates near the line's limits on the 0x5610's output: every rate the line carries at 188 bytes
// leaves at that rate, those whose whole gap is a multiple of the packet size (107.7 to 108
// Mbit/s) too; rates that would need a gap below 2 bytes (above about 213.7 Mbit/s) or wider
// than the 16-bit gap words are refused.
TEST_F(AsiLoopTest, EveryRateTheLineCarriesLeavesAtThatRate) {
  struct RateCase {
    uint32_t rate;
    bool carried;
  };
  const RateCase cases[] = {{10000000, true},  {107800000, true}, {107900000, true},  {108000000, true},
                            {213700000, true}, {213800000, false}, {216000000, false}, {216000001, false},
                            {3000, false}};
  Add("px5600asiio");
  cardsim::AsiPorts& out = *cards_[0]->Asi();
  {
    shimsim::RunningScope running;
    CIoAPI* api = Open(0x5610, 0);
    ASSERT_NE(api, nullptr);
    std::vector<uint8_t> nulls(1000 * 188);
    for (uint32_t i = 0; i < 1000; ++i) MakePacket(kNull, 188, &nulls[static_cast<size_t>(i) * 188]);
    for (const RateCase& c : cases) {
      SCOPED_TRACE(c.rate);
      if (!c.carried) {
        EXPECT_NE(api->Io_TsPlaybackSetBitRate(c.rate, 1), IOAPI_OK);
        continue;
      }
      ASSERT_EQ(api->Io_TsPlaybackSetBitRate(c.rate, 1), IOAPI_OK);
      out.ClearOutput(0);
      ASSERT_EQ(api->Io_TsPlaybackEnable(1), IOAPI_OK);
      kernelsim::advance_ms(1);
      // 5000 packets: the card plays them all out before the next rate's run.
      uint32_t written = 0;
      for (int step = 0; step < 400 && out.Output(0).packets < 4000; ++step) {
        uint32_t empty = 0;
        api->Io_TsPlaybackGetEmptyBufferNum(&empty, 1);
        const uint32_t n = std::min({empty, 1000u, 5000u - written});
        if (n > 0) ASSERT_EQ(api->Io_TsPlaybackWritePacketsToBuffer(nulls.data(), n, 1), IOAPI_OK);
        written += n;
        kernelsim::advance_ms(5);
      }
      EXPECT_EQ(api->Io_TsPlaybackDisable(1), IOAPI_OK);
      const cardsim::AsiPorts::OutputLog log = out.Output(0);
      ASSERT_GE(log.times.size(), 2000u);
      const size_t first = 100, last = log.times.size() - 1;
      const double seconds = double(log.times[last] - log.times[first]) / 1e7;
      EXPECT_NEAR(double(last - first) * 188 * 8 / seconds, c.rate, c.rate * 0.001);
    }
    // A low rate the gap words still carry is accepted.
    EXPECT_EQ(api->Io_TsPlaybackSetBitRate(5000, 1), IOAPI_OK);
    CloseAll();
    EXPECT_EQ(shimsim::running_threads(), 0u);
  }
}

}  // namespace
