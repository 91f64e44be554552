// The host program in a process of its own, as a user runs it, stopped by SIGINT or SIGTERM (sent
// to its pid) while it captures, plays, plays a byte-code file, programs a flash, plays a transport
// stream or CG frames: it stops as an early stop does, finishes every file (headers that match the
// data, whole frames, the PNG), says what it did and exits with 128 + the signal. The signal goes
// once the output shows the work under way and the program catches the signal; every wait has a
// bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/config.h"
#include "tests/support/jbc_assembler.h"
#include "tests/tools/plivexhost/host_fixture.h"

extern char** environ;

namespace plivexhost {
namespace {

namespace fs = std::filesystem;

// Far longer than any run takes on a loaded machine; only a program that never answers meets it.
constexpr auto kBound = std::chrono::minutes(5);

// What a command's run left in a Y4M file: its header line and how many whole frames follow.
struct Y4mFile {
  std::string header;
  uint64_t frames = 0;
  std::string problem;  // "" when every byte after the header belongs to a whole frame
};

Y4mFile read_y4m(const std::string& path) {
  Y4mFile y;
  std::ifstream in(path, std::ios::binary);
  std::getline(in, y.header);
  if (y.header.rfind("YUV4MPEG2 ", 0) != 0) return y.problem = "no Y4M header: " + y.header, y;
  uint64_t width = 0, height = 0;
  std::string chroma = "420jpeg";
  for (size_t at = 10; at < y.header.size();) {
    const size_t space = std::min(y.header.find(' ', at), y.header.size());
    const std::string token = y.header.substr(at, space - at);
    if (token[0] == 'W') width = std::stoull(token.substr(1));
    if (token[0] == 'H') height = std::stoull(token.substr(1));
    if (token[0] == 'C') chroma = token.substr(1);
    at = space + 1;
  }
  const uint64_t frame = chroma == "422" ? width * height * 2 : width * height * 3 / 2;
  const uint64_t size = fs::file_size(path), body = size - y.header.size() - 1;
  y.frames = body / (6 + frame);
  if (body % (6 + frame)) y.problem = "ends " + std::to_string(body % (6 + frame)) + " bytes into a frame";
  for (uint64_t n = 0; n < y.frames && y.problem.empty(); n++) {
    in.seekg(std::streamoff(y.header.size() + 1 + n * (6 + frame)));
    char marker[6] = {};
    in.read(marker, 6);
    if (std::memcmp(marker, "FRAME\n", 6)) y.problem = "frame " + std::to_string(n + 1) + " has no FRAME line";
  }
  return y;
}

// What ffprobe prints for `args` on `path` (its errors included), without the last newline.
std::string ffprobe(const std::string& args, const std::string& path) {
  const std::string command = "ffprobe -v error " + args + " -of default=nw=1:nk=1 '" + path + "' 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char b[256];
    while (std::fgets(b, sizeof b, p)) out += b;
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class Interrupted : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    make_dir("plivexhost_interrupt", false);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (pipe_ >= 0) close(pipe_);
    HostTest::TearDown();
  }

  // Starts the program with `args`: stdout into a file, stderr into a pipe this test reads.
  void start(const std::vector<std::string>& args) {
    if (pipe_ >= 0) close(pipe_);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir_ + "/stdout.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> all = {PLIVEX_HOST_FILE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    pipe_ = fds[0];
    ASSERT_EQ(rc, 0) << std::strerror(rc);
  }

  // Reads the program's stderr until `done` answers true (checked between reads), the program
  // ends or the bound passes; false unless `done` answered true.
  template <typename Done>
  bool wait_until(const Done& done) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      pollfd p = {pipe_, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char b[4096];
        const ssize_t n = read(pipe_, b, sizeof b);
        if (n <= 0) {
          ended_ = true;  // the program has ended
          return done();
        }
        stderr_.append(b, size_t(n));
      }
    }
    return false;
  }
  // Sends `signal` and waits for the program's end: its exit code, or -1 when it did not exit by
  // itself within the bound.
  int stop_with(int signal) {
    kill(pid_, signal);
    if (!wait_until([&] { return ended_; })) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    std::ifstream in(dir_ + "/stdout.txt");
    stdout_.assign(std::istreambuf_iterator<char>(in), {});
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
  // The program catches `signal` (its handler is installed), from /proc.
  bool catches(int signal) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
  }
  // What the program wrote to stdout so far.
  std::string stdout_so_far() const {
    std::ifstream in(dir_ + "/stdout.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The Y4M file holds at least `frames` whole frames.
  static bool holds_frames(const std::string& path, uint64_t frames) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return false;
    const Y4mFile y = read_y4m(path);
    return y.frames >= frames;
  }

  // Every byte of the Y4M file is in a whole frame, and ffprobe reads as many frames.
  static void expect_whole_y4m(const std::string& path) {
    SCOPED_TRACE(path);
    const Y4mFile y = read_y4m(path);
    EXPECT_EQ(y.problem, "");
    EXPECT_GT(y.frames, 0u);
    EXPECT_EQ(ffprobe("-count_frames -select_streams v:0 -show_entries stream=nb_read_frames", path),
              std::to_string(y.frames));
  }
  // The WAV header counts the bytes behind it, and ffprobe finds as many samples.
  static void expect_whole_wav(const std::string& path) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    const std::string wav((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(wav.size(), 44u);
    uint32_t riff = 0, data = 0;
    std::memcpy(&riff, wav.data() + 4, 4);
    std::memcpy(&data, wav.data() + 40, 4);
    EXPECT_EQ(data, wav.size() - 44);
    EXPECT_EQ(riff, wav.size() - 8);
    EXPECT_GT(data, 0u);
    EXPECT_EQ(ffprobe("-count_packets -show_entries stream=sample_rate,channels,duration_ts", path),
              "48000\n2\n" + std::to_string(data / 4));
  }

  pid_t pid_ = -1;
  int pipe_ = -1;
  bool ended_ = false;  // the program's stderr reached its end
};

// A capture of far more frames than it is let run: SIGINT (or SIGTERM) once its Y4M holds frames.
TEST_F(Interrupted, ACaptureFinishesItsFilesAndExitsWithTheSignal) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    const std::string out = dir_ + (signal == SIGINT ? "/int" : "/term");
    stderr_.clear();
    ended_ = false;
    // 720p25: a light load for a loaded machine, on the machine's clock.
    start({"--signal", "720p25", "capture", "--frames", "1000000", "--out", out});
    ASSERT_TRUE(wait_until([&] { return holds_frames(out + "/capture.y4m", 3); })) << stderr_;
    ASSERT_EQ(stop_with(signal), 128 + signal) << stderr_;
    EXPECT_NE(stderr_.find(std::string("plivexhost capture: stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                           "; the files hold what was captured until then\n"),
              std::string::npos)
        << stderr_;
    EXPECT_NE(stderr_.find("plivexhost: capture stopped, nothing left in the pool"), std::string::npos) << stderr_;
    EXPECT_NE(stdout_.find("  wrote " + out + "/capture.y4m"), std::string::npos) << stdout_;
    expect_whole_y4m(out + "/capture.y4m");
    expect_whole_wav(out + "/capture.wav");
    EXPECT_EQ(ffprobe("-show_entries stream=width,height", out + "/capture.png"), "1280\n720");
  }
}

// A play of ten minutes: SIGINT once the output showed frames; what the driver holds plays out and
// both files are finished.
TEST_F(Interrupted, APlayFinishesItsFilesAndExitsWithTheSignal) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  const std::string out = dir_ + "/out";
  start({"--card", "sdiii", "play", "--seconds", "600", "--out", out});
  ASSERT_TRUE(wait_until([&] { return holds_frames(out + "/played.y4m", 15); })) << stderr_;
  ASSERT_EQ(stop_with(SIGINT), 130) << stderr_;
  EXPECT_NE(stderr_.find("plivexhost play: stopped by SIGINT after "), std::string::npos) << stderr_;
  EXPECT_EQ(stderr_.find("differs"), std::string::npos) << stderr_;
  EXPECT_NE(stdout_.find("wrote " + out + "/played.y4m"), std::string::npos) << stdout_;
  expect_whole_y4m(out + "/played.y4m");
  expect_whole_wav(out + "/played.wav");
}

// Byte-code runs that would go on for minutes: an endless loop of 99-s waits on the simulated
// chain, and loops of 2^20-clock waits on the simulated chain and on the bridge card's chain. The
// signal ends each at once (the waits go in slices that ask for it, the clocks in slices too):
// the run's status says so, the chain is reset and stderr says what the run did.
TEST_F(Interrupted, AByteCodeRunEndsAtOnceAndExitsWithTheSignal) {
  const std::pair<const char*, const char*> files[] = {
      {"waits.jbc", "format 1\nL:\npush 99000000\npush 0\nwait idle, idle\njmp L\n"},
      {"clocks.jbc", "format 1\nL:\npush 0\npush 1048576\nwait idle, idle\njmp L\n"}};
  for (const auto& [name, text] : files) {
    const std::vector<uint8_t> file = jbctest::assemble(text);
    std::ofstream(dir_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  struct Case {
    std::vector<std::string> args;
    int signal;
    const char* chain;
  } cases[] = {
      {{"jtag", dir_ + "/waits.jbc"}, SIGINT, "the chain was not clocked\n"},
      {{"jtag", dir_ + "/clocks.jbc"}, SIGTERM, "the chain was reset to Run-Test/Idle\n"},
      {{"--card", "0x5000", "jtag", dir_ + "/clocks.jbc"}, SIGINT,
       "the chain was reset to Run-Test/Idle and the card's lines left at rest\n"},
  };
  for (const Case& c : cases) {
    const std::string name = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
    SCOPED_TRACE(c.args[c.args.size() - 1] + " " + name + (c.args[0] == "--card" ? " on the bridge card" : ""));
    stderr_.clear();
    ended_ = false;
    start(c.args);
    ASSERT_TRUE(wait_until([&] { return catches(c.signal); })) << stderr_;
    ASSERT_EQ(stop_with(c.signal), 128 + c.signal) << stderr_ << stdout_;
    EXPECT_NE(stdout_.find("status 32 (stopped)\n"), std::string::npos) << stdout_;
    EXPECT_NE(stderr_.find("plivexhost jtag: stopped by " + name + " after "), std::string::npos) << stderr_;
    EXPECT_NE(stderr_.find(c.chain), std::string::npos) << stderr_;
    EXPECT_NE(stderr_.find("plivexhost: jtag stopped, nothing left in the pool"), std::string::npos) << stderr_;
  }
}

// Programming a 1-MB image, SIGINT once the programming is under way: the programmer stops at the
// end of the page in hand, the run says how much it programmed and that the image is incomplete,
// and the flash holds exactly that much of the image with the rest of it still erased.
TEST_F(Interrupted, AFlashProgramStopsAtAPageEndAndSaysHowMuchItProgrammed) {
  std::vector<uint8_t> image(1 << 20);
  for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<uint8_t>(i * 7 + 1 + (i >> 8));
  std::ofstream(dir_ + "/image.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  const std::string kept = dir_ + "/flash.bin";
  start({"flash", "program", dir_ + "/image.bin", "--flash-image", kept});
  // The bar shows a mark once 2.5 % is programmed.
  ASSERT_TRUE(wait_until([&] { return catches(SIGINT) && stdout_so_far().find("programming [#") != std::string::npos; }))
      << stderr_;
  ASSERT_EQ(stop_with(SIGINT), 130) << stderr_ << stdout_;
  unsigned programmed = 0, size = 0, address = 0;
  const size_t at = stdout_.find("program: ");
  ASSERT_NE(at, std::string::npos) << stdout_;
  ASSERT_EQ(std::sscanf(stdout_.c_str() + at, "program: %u of %u bytes at 0x%x before the stop", &programmed, &size,
                        &address),
            3)
      << stdout_;
  EXPECT_EQ(size, image.size());
  EXPECT_GT(programmed, 0u);
  EXPECT_LT(programmed, size);
  EXPECT_EQ(programmed % 256, 0u) << "not at a page end";
  char said[160];
  std::snprintf(said, sizeof said, ": programmed %u of %u bytes; the image in the flash is incomplete\n", programmed,
                size);
  EXPECT_NE(stderr_.find("plivexhost flash: program at "), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find(" stopped by SIGINT while programming at "), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find(said), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find("plivexhost: flash stopped, nothing left in the pool"), std::string::npos) << stderr_;
  std::ifstream in(kept, std::ios::binary);
  const std::vector<uint8_t> flash((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(flash.size(), size_t(address) + size);
  size_t differ = 0, unerased = 0;
  for (size_t i = 0; i < programmed; i++) differ += flash[address + i] != image[i];
  for (size_t i = programmed; i < size; i++) unerased += flash[address + i] != 0xFF;
  EXPECT_EQ(differ, 0u) << "bytes of the programmed part differ from the image";
  EXPECT_EQ(unerased, 0u) << "bytes past the programmed part are not erased";
}

// A stream of 200000 packets out of an ASI port and 10000 frames out of the bridge CG card, each
// stopped while it runs: the output stops, the run says how far it came, what it wrote is what was
// played (OUT the stream's first packets, the CG output frames 1 to the last written, each once)
// and it exits with 128 + the signal.
TEST_F(Interrupted, AStreamOrCgRunStopsAndSaysHowFarItCame) {
  constexpr uint32_t kPackets = 200000, kSize = 188;
  std::vector<uint8_t> stream(size_t(kPackets) * kSize);
  for (uint32_t n = 0; n < kPackets; n++) {
    uint8_t* p = &stream[size_t(n) * kSize];
    for (uint32_t b = 4; b < kSize; b++) p[b] = static_cast<uint8_t>(n * 7 + b + (n >> 8));
    p[0] = 0x47, p[1] = 0x01, p[2] = 0x00, p[3] = static_cast<uint8_t>(0x10 | (n & 0x0F));
  }
  std::ofstream(dir_ + "/in.ts", std::ios::binary)
      .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  const std::string ts_out = dir_ + "/out.ts";
  struct Case {
    const char* command;
    std::vector<std::string> args;
    int signal;
    const char* under_way;  // what stdout shows once the run is under way
    const char* stopped;    // how the stop message goes on after "stopped by SIGNAME after "
    unsigned total;         // packets or frames of a run to its end
  } cases[] = {
      {"ts", {"--card", "0x5610", "ts", "--play", dir_ + "/in.ts", "--write", ts_out}, SIGTERM, "playing ",
       "%u of 200000 packets captured; ", kPackets},
      {"ts", {"--card", "0x5610", "ts", "--play", dir_ + "/in.ts", "--write", ts_out}, SIGINT, "playing ",
       "%u of 200000 packets captured; ", kPackets},
      {"cg", {"--card", "px5000cg", "cg", "--frames", "10000"}, SIGINT, " bytes a frame\n",
       "writing %u of 10000 frames; ", 10000},
      {"cg", {"--card", "px5000cg", "cg", "--frames", "10000"}, SIGTERM, " bytes a frame\n",
       "writing %u of 10000 frames; ", 10000},
  };
  for (const Case& c : cases) {
    const std::string name = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
    SCOPED_TRACE(std::string(c.command) + " " + name);
    stderr_.clear();
    ended_ = false;
    std::error_code ec;
    fs::remove(ts_out, ec);
    start(c.args);
    ASSERT_TRUE(wait_until(
        [&] { return catches(c.signal) && stdout_so_far().find(c.under_way) != std::string::npos; }))
        << stderr_;
    ASSERT_EQ(stop_with(c.signal), 128 + c.signal) << stderr_ << stdout_;
    const std::string said = std::string("plivexhost ") + c.command + ": stopped by " + name + " after ";
    const size_t at = stderr_.find(said);
    ASSERT_NE(at, std::string::npos) << stderr_;
    unsigned done = 0;
    ASSERT_EQ(std::sscanf(stderr_.c_str() + at + said.size(), c.stopped, &done), 1) << stderr_;
    EXPECT_LT(done, c.total) << "the run went on to its end";
    EXPECT_NE(stderr_.find(std::string("plivexhost: ") + c.command + " stopped, nothing left in the pool"),
              std::string::npos)
        << stderr_;
    // Only the stop is told: no difference, refusal or stall.
    EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 2) << stderr_;
    if (std::string(c.command) == "ts") {
      EXPECT_NE(stdout_.find("captured " + std::to_string(done) + "\n"), std::string::npos) << stdout_;
      EXPECT_NE(stdout_.find("dropped 0\n"), std::string::npos) << stdout_;
      std::ifstream in(ts_out, std::ios::binary);
      const std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), {});
      ASSERT_EQ(out.size(), size_t(done) * kSize);
      EXPECT_TRUE(std::equal(out.begin(), out.end(), stream.begin())) << "OUT is not the stream's first packets";
    } else {
      std::string played = "\nplayed";
      for (unsigned n = 1; n <= done; n++) played += " " + std::to_string(n);
      EXPECT_NE(stdout_.find(played + "\n"), std::string::npos) << stdout_;
    }
  }
}

}  // namespace
}  // namespace plivexhost
