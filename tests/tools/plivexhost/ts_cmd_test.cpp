// The host program's ts command: a stream played out of each ASI card's first output through the
// SDK facade in the tool, after the driver started the card, arrives byte-exact on the cabled input
// at the set rate; a card without ASI ports is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AVStreamDriver/Ks/mix_device.h"
#include "tests/tools/plivexhost/host_fixture.h"
#include "tools/plivexhost/host.h"
#include "tools/plivexhost/ts_cmd.h"

namespace plivexhost {
namespace {

class TsCommand : public HostTest {
 protected:
  int run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--trace"};
    all.insert(all.end(), args.begin(), args.end());
    return run_host(all, DriverEntry);
  }
  // A stream of `count` packets of `size` bytes on two PIDs, each with its running continuity
  // counter and its index in the payload.
  static std::vector<uint8_t> Stream(uint32_t count, uint32_t size) {
    std::vector<uint8_t> out(static_cast<size_t>(count) * size);
    uint32_t cc[2] = {0, 0};
    for (uint32_t n = 0; n < count; n++) {
      uint8_t* p = &out[static_cast<size_t>(n) * size];
      const uint32_t which = n % 3 == 0 ? 0 : 1;
      const uint32_t pid = which ? 0x200 : 0x100;
      for (uint32_t b = 4; b < size; b++) p[b] = static_cast<uint8_t>(n * 7 + b);
      p[0] = 0x47;
      p[1] = static_cast<uint8_t>(pid >> 8);
      p[2] = static_cast<uint8_t>(pid);
      p[3] = static_cast<uint8_t>(0x10 | (cc[which]++ & 0x0F));
      p[4] = static_cast<uint8_t>(n >> 8);
      p[5] = static_cast<uint8_t>(n);
    }
    return out;
  }
  static std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  // Back to the starting directory, the run's directory removed.
  void LeaveDir() {
    std::filesystem::current_path(back_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
    back_.clear();
  }
  // The number after `label` in what the command printed; -1 when it is not there.
  double Printed(const std::string& label) const {
    const size_t at = stdout_.find(label);
    return at == std::string::npos ? -1 : std::strtod(stdout_.c_str() + at + label.size(), nullptr);
  }
};

TEST_F(TsCommand, RefusesACardWithoutAsiPorts) {
  make_dir("ts", true);
  std::ofstream("in.ts", std::ios::binary) << std::string(188, 'G');
  EXPECT_EQ(run({"--card", "Grabix HDMI", "ts", "--play", "in.ts", "--write", "out.ts"}), 1);
  EXPECT_NE(stderr_.find("has no ASI ports"), std::string::npos) << stderr_;
}

// More than two prefills of the playback side (3239 elements each), so a lost first one shows; the
// 204-byte run sets the length on a card that stores 188; the last runs with every thread wake, DPC,
// timer and hardware event up to 20 ms late (a fixed seed).
TEST_F(TsCommand, LoopsAStreamByteExactThroughEachCardTheDriverStarted) {
  constexpr uint32_t kPackets = 7000;
  const struct {
    const char* card;
    uint32_t size;
    int64_t jitter_ms = 0;
  } runs[] = {{"Px5600asiio", 188}, {"Px5500asiio", 188}, {"Px5000asiio", 188}, {"Px5500asiio", 204},
              {"Px5600asiio", 188, 20}};
  for (const auto& r : runs) {
    SCOPED_TRACE(::testing::Message() << r.card << " " << r.size << (r.jitter_ms ? " delayed" : ""));
    if (r.jitter_ms) kernelsim::set_jitter_ms(r.jitter_ms, 72);
    const std::vector<uint8_t> in = Stream(kPackets, r.size);
    make_dir("ts", true);
    {
      std::ofstream f("in.ts", std::ios::binary);
      f.write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
    }
    ASSERT_EQ(run({"--card", r.card, "ts", "--play", "in.ts", "--write", "out.ts", "--length",
                   std::to_string(r.size)}),
              0)
        << stdout_ << stderr_;
    const std::vector<uint8_t> out = Read("out.ts");
    ASSERT_EQ(out.size(), in.size());
    for (uint32_t n = 0; n < kPackets; n++)
      ASSERT_EQ(0, memcmp(&out[n * r.size], &in[n * r.size], r.size)) << "packet " << n;
    EXPECT_EQ(Printed("played "), double(kPackets)) << "the null packets after the stream are not the stream's";
    EXPECT_GE(Printed("captured "), double(kPackets));
    EXPECT_EQ(Printed("dropped "), 0.0);
    EXPECT_EQ(Printed("continuity errors "), 0.0);
    EXPECT_EQ(Printed("sync errors "), 0.0);
    EXPECT_NEAR(Printed("output rate "), 10000000, 10000);
    LeaveDir();
  }
}

// What the card cannot play is refused before the card starts, naming why: a file whose packets do
// not all start with the sync byte (nothing is written), and a rate the output's gap words do not
// carry at the packet length.
TEST_F(TsCommand, WhatTheCardCannotPlayIsRefusedBeforeItStarts) {
  std::vector<uint8_t> noise(188 * 100);
  uint32_t seed = 1;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  for (size_t at = 0; at < noise.size(); at += 188) noise[at] = 0x47;
  noise[188 * 37] = 0x46;
  const std::vector<uint8_t> stream = Stream(100, 188), long_packets = Stream(100, 204);
  const struct {
    const char* what;
    const std::vector<uint8_t>* file;
    std::vector<std::string> options;
    const char* says;
  } runs[] = {
      {"no sync byte", &noise, {}, "in.ts is no transport stream: packet 37 of 100 does not start with the sync byte 0x47"},
      {"rate 1", &stream, {"--rate", "1"}, "--rate 1: the card's ASI output carries 188-byte packets at "},
      {"line rate", &stream, {"--rate", "216000000"}, "--rate 216000000: the card's ASI output carries 188-byte packets at "},
      {"line rate, 204", &long_packets, {"--rate", "216M", "--length", "204"}, "--rate 216000000: the card's ASI output carries 204-byte packets at "},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    make_dir("ts", true);
    std::ofstream("in.ts", std::ios::binary)
        .write(reinterpret_cast<const char*>(r.file->data()), static_cast<std::streamsize>(r.file->size()));
    std::vector<std::string> args = {"--card", "Px5600asiio", "ts", "--play", "in.ts", "--write", "out.ts"};
    args.insert(args.end(), r.options.begin(), r.options.end());
    EXPECT_EQ(run(args), 1) << stdout_ << stderr_;
    EXPECT_NE(stderr_.find(std::string("plivexhost ts: ") + r.says), std::string::npos) << stderr_;
    EXPECT_FALSE(std::filesystem::exists("out.ts"));
    EXPECT_FALSE(shows("written ")) << "the card never started: " << stdout_;
    LeaveDir();
  }
  // The ends of the range the refusal names are carried, the rates beside them are not.
  make_dir("ts", true);
  std::ofstream("in.ts", std::ios::binary)
      .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  ASSERT_EQ(run({"--card", "Px5600asiio", "ts", "--play", "in.ts", "--write", "out.ts", "--rate", "1"}), 1);
  const size_t at = stderr_.find(" packets at ");
  ASSERT_NE(at, std::string::npos) << stderr_;
  char* end = nullptr;
  const unsigned long lowest = std::strtoul(stderr_.c_str() + at + 12, &end, 10);
  const unsigned long highest = std::strtoul(end + 4, nullptr, 10);
  ASSERT_LT(lowest, highest) << stderr_;
  for (unsigned long rate : {lowest - 1, highest + 1}) {
    EXPECT_EQ(run({"--card", "Px5600asiio", "ts", "--play", "in.ts", "--write", "out.ts", "--rate",
                   std::to_string(rate)}),
              1)
        << rate;
    EXPECT_NE(stderr_.find("the card's ASI output carries"), std::string::npos) << rate << stderr_;
  }
  LeaveDir();
}

// The counts tell what happened to the stream: the packets played without the null packets after
// them, each continuity gap of the file once (in the stream played, and again in the stream
// captured), the rate asked for with its unit.
TEST_F(TsCommand, TheCountsTellWhatHappenedToTheStream) {
  constexpr uint32_t kPackets = 2000, kGapEvery = 50;
  std::vector<uint8_t> gaps = Stream(kPackets, 188);
  // Every 50th packet's counter one further: a gap on its PID.
  for (uint32_t n = kGapEvery - 1; n < kPackets; n += kGapEvery) {
    uint8_t* p = &gaps[static_cast<size_t>(n) * 188];
    for (uint32_t later = n; later < kPackets; later++) {
      uint8_t* q = &gaps[static_cast<size_t>(later) * 188];
      if (q[1] == p[1]) q[3] = static_cast<uint8_t>(0x10 | ((q[3] + 1) & 0x0F));
    }
  }
  const struct {
    const char* what;
    const std::vector<uint8_t>* file;
    std::vector<std::string> options;
  } runs[] = {
      {"gaps", &gaps, {"--rate", "5M"}},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    make_dir("ts", true);
    std::ofstream("in.ts", std::ios::binary)
        .write(reinterpret_cast<const char*>(r.file->data()), static_cast<std::streamsize>(r.file->size()));
    std::vector<std::string> args = {"--card", "Px5600asiio", "ts", "--play", "in.ts", "--write", "out.ts"};
    args.insert(args.end(), r.options.begin(), r.options.end());
    ASSERT_EQ(run(args), 0) << stdout_ << stderr_;
    EXPECT_TRUE(Read("out.ts") == *r.file);
    EXPECT_EQ(Printed("played "), double(r.file->size() / 188)) << stdout_;
    EXPECT_EQ(Printed("dropped "), 0.0) << stdout_;
    const uint32_t expected = kPackets / kGapEvery;
    EXPECT_TRUE(shows("continuity errors " + std::to_string(expected) + " played, " + std::to_string(expected) +
                      " captured\n"))
        << stdout_;
    EXPECT_EQ(Printed("sync errors "), 0.0);
    if (r.options == std::vector<std::string>{"--rate", "5M"}) EXPECT_NEAR(Printed("output rate "), 5000000, 5000);
    LeaveDir();
  }
}

// A stream of one packet comes back with null packets behind it: "captured" counts every packet
// that came back, not only as many as the stream holds, and never more than the output played.
TEST_F(TsCommand, CapturedCountsEveryPacketThatCameBack) {
  const std::vector<uint8_t> in = Stream(1, 188);
  for (const char* card : {"Px5600asiio", "Px5000asiio"}) {
    SCOPED_TRACE(card);
    make_dir("ts", true);
    std::ofstream("in.ts", std::ios::binary)
        .write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
    ASSERT_EQ(run({"--card", card, "ts", "--play", "in.ts", "--write", "out.ts"}), 0) << stdout_ << stderr_;
    EXPECT_TRUE(Read("out.ts") == in);
    EXPECT_EQ(Printed("played "), 1.0) << stdout_;
    // The output's packets come to the input in blocks of many.
    EXPECT_GT(Printed("captured "), 1.0) << stdout_;
    EXPECT_LE(Printed("captured "), 1 + Printed("then ")) << stdout_;
    LeaveDir();
  }
}

// What does not come back as played fails the run, naming the first packet missing or different.
TEST_F(TsCommand, AStreamThatDoesNotComeBackFailsNamingThePacket) {
  make_dir("ts", true);
  const std::vector<uint8_t> in = Stream(500, 188);
  std::ofstream("in.ts", std::ios::binary)
      .write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
  EXPECT_EQ(run({"--card", "Px5600asiio", "--fault", "no-signal", "ts", "--play", "in.ts", "--write", "out.ts"}), 1);
  EXPECT_NE(stderr_.find("packet 0 never came back (0 of 500 packets captured)"), std::string::npos) << stderr_;
}

TEST(TsCompare, TheFirstPacketNotCapturedAsPlayedIsNamed) {
  const std::vector<uint8_t> played = {0x47, 1, 2, 0x47, 3, 4, 0x47, 5, 6};
  const struct {
    std::vector<uint8_t> captured;
    int64_t first;
  } cases[] = {
      {played, -1},
      {{0x47, 1, 2, 0x47, 3, 4, 0x47, 5, 6, 0x47, 0x1F, 0xFF}, -1},  // a null packet after the stream
      {{0x47, 1, 2, 0x47, 3, 4}, 2},                                // the last never came
      {{0x47, 1, 2, 0x47, 3, 4, 0x47, 5}, 2},                       // cut inside the last
      {{0x47, 1, 2, 0x47, 5, 6, 0x47, 0x1F, 0xFF}, 1},              // one lost, a null packet in its place
      {{0x47, 1, 9, 0x47, 3, 4, 0x47, 5, 6}, 0},
      {{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(first_differing_packet(played, c.captured, 3), c.first);
}

// Packets the SDK refuses are offered again: what it took, over writes refused every other time,
// is the stream in order, then null packets.
TEST(TsOffer, ARefusedWriteIsOfferedAgain) {
  const std::vector<uint8_t> stream = {0x47, 0, 0, 1, 0x47, 0, 0, 2, 0x47, 0, 0, 3, 0x47, 0, 0, 4, 0x47, 0, 0, 5};
  std::vector<uint8_t> taken;
  uint32_t calls = 0;
  const auto write = [&](const uint8_t* packets, uint32_t count) {
    if (calls++ % 2 == 0) return false;
    taken.insert(taken.end(), packets, packets + count * 4);
    return true;
  };
  uint32_t next = 0;
  for (uint32_t offers = 0; offers < 8; offers++) {
    const uint32_t got = offer_packets(stream, 4, next, 2, write);
    EXPECT_EQ(got, offers % 2 ? 2u : 0u) << offers;
    next += got;
  }
  ASSERT_EQ(taken.size(), 8u * 4);
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), taken.begin()));
  for (size_t at = stream.size(); at < taken.size(); at += 4)
    EXPECT_EQ(std::vector<uint8_t>(taken.begin() + at, taken.begin() + at + 4),
              (std::vector<uint8_t>{0x47, 0x1F, 0xFF, 0x10}))
        << "packet " << at / 4;
}


// A 5-second programme stream made by ffmpeg (MPEG-2 video and MP2 audio at a 10 Mbit/s multiplex
// rate) arrives unchanged on each row's input; ffprobe reads the same streams and packet counts in
// both files and finds no continuity failure in the received one.
TEST_F(TsCommand, AnFfmpegStreamLoopsUnchangedThroughEachRow) {
  const auto sh = [](const std::string& command) { return std::system(command.c_str()); };
  const auto probe = [&](const std::string& file, const std::string& to) {
    return sh("ffprobe -v error -count_packets -show_entries stream=codec_name,nb_read_packets -of csv=p=0 " +
              file + " > " + to);
  };
  const auto text = [](const std::string& path) {
    std::ifstream f(path);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  for (const char* card : {"Px5600asiio", "Px5500asiio", "Px5000asiio"}) {
    SCOPED_TRACE(card);
    make_dir("ts", true);
    ASSERT_EQ(sh("ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                 "sine=frequency=1000:sample_rate=48000 -t 5 -c:v mpeg2video -c:a mp2 -muxrate 10000000 "
                 "-f mpegts in.ts"),
              0)
        << "ffmpeg is one of the test dependencies (scripts/deps.sh)";
    ASSERT_EQ(run({"--card", card, "ts", "--play", "in.ts", "--write", "out.ts"}), 0) << stdout_ << stderr_;
    const std::vector<uint8_t> in = Read("in.ts"), out = Read("out.ts");
    ASSERT_EQ(in.size() % 188, 0u);
    EXPECT_TRUE(in == out) << in.size() << " bytes played, " << out.size() << " received";
    ASSERT_EQ(probe("in.ts", "in.txt"), 0);
    ASSERT_EQ(probe("out.ts", "out.txt"), 0);
    EXPECT_NE(text("in.txt").find("mpeg2video"), std::string::npos) << text("in.txt");
    EXPECT_NE(text("in.txt").find("mp2"), std::string::npos) << text("in.txt");
    EXPECT_EQ(text("in.txt"), text("out.txt"));
    ASSERT_EQ(sh("ffprobe -v debug -show_packets out.ts > /dev/null 2> debug.txt"), 0);
    EXPECT_EQ(text("debug.txt").find("Continuity check failed"), std::string::npos);
    EXPECT_EQ(Printed("continuity errors "), 0.0);
    EXPECT_EQ(Printed("dropped "), 0.0);
    EXPECT_NEAR(Printed("output rate "), 10000000, 10000);
    LeaveDir();
  }
}

}  // namespace
}  // namespace plivexhost
