#include "tools/plivexhost/play_cmd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "AVStreamDriver/Ks/render_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "CardSim/Signal/SignalSource.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "tools/plivexhost/interrupt.h"
#include "tools/plivexhost/media_writers.h"
#include "tools/plivexhost/play_check.h"
#include "tools/plivexhost/row_commands.h"

namespace plivexhost {
namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;
constexpr int64_t kPeriod = 400000;  // 25 frames a second: 1080i50
constexpr int64_t kAudioFrame = 100000;  // 10 ms of audio per KS frame
constexpr uint32_t kAudioFrameBytes = 1920;
constexpr uint64_t kAudioBytesPerFrame = 4 * kAudioFrameBytes;  // the audio of one video frame
constexpr int kPatternSeconds = 2;  // the pattern's length when no file is given
// A tone whose 40-ms blocks all differ within a second, so that a block lost shows.
constexpr double kToneHz = 997.0;

using Source = cardsim::SignalSource;

// The luma of the pixel the number's bit `bit` is read from, in a YUY2 frame: the band of sixteen
// black or white blocks the simulated sources draw their numbers in.
size_t code_luma(uint32_t bit) {
  const uint32_t y = Source::BandTop(kHeight) + Source::BandHeight(kHeight) / 2;
  return (size_t(y) * kWidth + Source::BlockLeft(kWidth, bit) + Source::BlockWidth(kWidth) / 2) * 2;
}

// Eight horizontal bands of grey levels, top to bottom brighter, the frame's number (bit 15 first)
// in a band of black or white blocks; as YUY2, or as a bottom-up BGRA DIB.
std::vector<uint8_t> band_frame(uint32_t number, bool rgb) {
  std::vector<uint8_t> f(size_t(kWidth) * kHeight * (rgb ? 4 : 2));
  const uint32_t code_top = Source::BandTop(kHeight), code_bottom = code_top + Source::BandHeight(kHeight);
  for (uint32_t y = 0; y < kHeight; y++) {
    const uint8_t level = uint8_t(32 + (y * 8 / kHeight) * 24);
    uint8_t* row = rgb ? &f[size_t(kHeight - 1 - y) * kWidth * 4] : &f[size_t(y) * kWidth * 2];
    for (uint32_t x = 0; x < kWidth; x++) {
      uint8_t v = level;
      if (y >= code_top && y < code_bottom && x >= Source::BlockLeft(kWidth, 0) &&
          x < Source::BlockLeft(kWidth, Source::kCodeBits)) {
        const uint32_t bit = x / Source::BlockWidth(kWidth) - 1;
        v = number >> (Source::kCodeBits - 1 - bit) & 1 ? (rgb ? 255 : Source::kWhite) : (rgb ? 0 : Source::kBlack);
      }
      if (rgb) {
        std::memset(row + 4 * x, v, 3);
      } else {
        row[2 * x] = v;
        row[2 * x + 1] = 128;
      }
    }
  }
  return f;
}

// The number a shown YUY2 frame carries in its band of blocks; -1 when a block is neither black nor
// white.
int64_t shown_number(const std::vector<uint8_t>& shown) {
  if (shown.size() < size_t(kWidth) * kHeight * 2) return -1;
  int64_t n = 0;
  for (uint32_t bit = 0; bit < Source::kCodeBits; bit++) {
    const uint8_t v = shown[code_luma(bit)];
    if (v > 200) n = n * 2 + 1;
    else if (v < 60) n = n * 2;
    else return -1;
  }
  return n;
}

// A frame told by its bytes.
int64_t bytes_key(const std::vector<uint8_t>& frame) { return int64_t(fnv1a(frame.data(), frame.size()) >> 1); }

// A Y4M stream of 4:2:2 planes read as YUY2 frames; only 1920 x 1080 C422 is taken.
struct Y4mReader {
  static constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 2;
  FilePtr file;
  std::string path;
  long first_frame = 0;
  uint32_t frames = 0;  // whole frames check() found

  bool open(const std::string& name, std::string* error) {
    path = name;
    file.reset(std::fopen(path.c_str(), "rb"));
    if (!file) return *error = "cannot open " + path, false;
    char line[256];
    if (!std::fgets(line, sizeof line, file.get()) || std::strncmp(line, "YUV4MPEG2 ", 10) || !std::strchr(line, '\n'))
      return *error = path + " is not a Y4M stream", false;
    bool width = false, height = false, c422 = false;
    std::string rate;  // the F token's value, "" without one
    std::string header(line + 10, std::strchr(line, '\n'));
    for (size_t at = 0; at <= header.size();) {
      const size_t space = std::min(header.find(' ', at), header.size());
      const std::string token = header.substr(at, space - at);
      if (token[0] == 'W') width = token == "W1920";
      else if (token[0] == 'H') height = token == "H1080";
      else if (token[0] == 'C') c422 = token == "C422";
      else if (token[0] == 'F') rate = token.substr(1);
      at = space + 1;
    }
    if (!width || !height || !c422) return *error = path + ": only 1920x1080 C422 streams play", false;
    // The output runs 1080i50: 25 frames a second, as F25:1 or any fraction equal to it.
    const size_t colon = rate.find(':');
    uint32_t num = 0, den = 0;
    const bool fraction = colon != std::string::npos && parse_number(rate.substr(0, colon), &num, 1u) &&
                          parse_number(rate.substr(colon + 1), &den, 1u);
    if (!fraction || uint64_t(num) * kPeriod != uint64_t(den) * 10000000) {
      char fps[32] = "";
      if (fraction) std::snprintf(fps, sizeof fps, "%.6g fps ", double(num) / den);
      return *error = path + (rate.empty() ? std::string(" names no frame rate")
                                           : " runs at " + std::string(fps) + "(F" + rate + ")") +
                      "; the output plays 1080i50 only: 25 fps (F25:1)",
             false;
    }
    first_frame = std::ftell(file.get());
    return true;
  }
  // Walks the first `wanted` frames (fewer when the stream ends cleanly): false when a frame's
  // header or planes are cut short. The next frame read is the first again.
  bool check(uint32_t wanted, std::string* error) {
    frames = 0;
    for (uint32_t n = 0; n < wanted; n++, frames++) {
      const int c = std::fgetc(file.get());
      if (c == EOF) break;
      std::ungetc(c, file.get());
      if (!next_header() || std::fseek(file.get(), long(kFrameBytes) - 1, SEEK_CUR) || std::fgetc(file.get()) == EOF)
        return *error = path + " is cut short in frame " + std::to_string(n + 1), false;
    }
    std::fseek(file.get(), first_frame, SEEK_SET);
    return true;
  }
  // The next frame; false at the end of the stream or when the frame is cut short.
  bool next(std::vector<uint8_t>* yuy2) {
    std::vector<uint8_t> planes(kFrameBytes);
    if (!next_header() || std::fread(planes.data(), 1, planes.size(), file.get()) != planes.size()) return false;
    const uint8_t* y = planes.data();
    const uint8_t* u = y + size_t(kWidth) * kHeight;
    const uint8_t* v = u + size_t(kWidth / 2) * kHeight;
    yuy2->resize(planes.size());
    for (size_t i = 0; i < size_t(kWidth / 2) * kHeight; i++) {
      (*yuy2)[4 * i] = y[2 * i];
      (*yuy2)[4 * i + 1] = u[i];
      (*yuy2)[4 * i + 2] = y[2 * i + 1];
      (*yuy2)[4 * i + 3] = v[i];
    }
    return true;
  }

 private:
  // A whole "FRAME" line, with or without parameters.
  bool next_header() {
    char line[64];
    return std::fgets(line, sizeof line, file.get()) && !std::strncmp(line, "FRAME", 5) &&
           (line[5] == '\n' || (line[5] == ' ' && std::strchr(line, '\n')));
  }
};

// The PCM data of a 48-kHz 16-bit stereo WAV file; every chunk's size is checked against what the
// file holds before anything is read into memory.
bool read_wav(const std::string& path, std::vector<uint8_t>* pcm, std::string* error) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) return *error = "cannot open " + path, false;
  std::fseek(file.get(), 0, SEEK_END);
  const long length = std::ftell(file.get());
  std::fseek(file.get(), 0, SEEK_SET);
  uint8_t riff[12];
  if (length < 12 || std::fread(riff, 1, 12, file.get()) != 12 || std::memcmp(riff, "RIFF", 4) ||
      std::memcmp(riff + 8, "WAVE", 4))
    return *error = path + " is not a WAV file", false;
  bool format_ok = false;
  for (uint64_t at = 12; at < uint64_t(length);) {
    uint8_t chunk[8];
    if (at + 8 > uint64_t(length) || std::fread(chunk, 1, 8, file.get()) != 8)
      return *error = path + " is cut short in a chunk header", false;
    uint32_t size = 0;
    std::memcpy(&size, chunk + 4, 4);
    at += 8;
    const std::string id(reinterpret_cast<const char*>(chunk), 4);
    if (size > uint64_t(length) - at)
      return *error = path + " is cut short: its '" + id + "' chunk claims " + std::to_string(size) + " bytes, " +
                      std::to_string(uint64_t(length) - at) + " follow",
             false;
    if (id == "fmt ") {
      uint8_t body[16];
      if (size < 16 || std::fread(body, 1, 16, file.get()) != 16) break;
      uint16_t tag, channels, bits;
      uint32_t rate;
      std::memcpy(&tag, &body[0], 2);
      std::memcpy(&channels, &body[2], 2);
      std::memcpy(&rate, &body[4], 4);
      std::memcpy(&bits, &body[14], 2);
      format_ok = tag == 1 && channels == 2 && rate == 48000 && bits == 16;
    } else if (id == "data") {
      if (!format_ok) break;
      if (size == 0) return *error = path + " holds no audio samples", false;
      if (size % 4) return *error = path + ": its data is not whole 4-byte sample frames", false;
      pcm->resize(size);
      if (std::fread(pcm->data(), 1, size, file.get()) != size) return *error = "cannot read " + path, false;
      return true;
    }
    // Chunks are padded to an even length.
    at += size + (size & 1);
    if (std::fseek(file.get(), long(at), SEEK_SET)) break;
  }
  if (format_ok) return *error = path + " has no data chunk", false;
  return *error = path + ": only 48-kHz 16-bit stereo PCM plays", false;
}

class PlayCommand : public Command {
 public:
  const char* name() const override { return "play"; }
  const char* summary() const override { return "plays video and audio through the playback filters"; }
  void help(FILE* out) const override {
    std::fprintf(out,
                 "usage: plivexhost [--card NAME] play [--video F.y4m] [--audio F.wav] [--format yuy2|rgb32]\n"
                 "                  [--seconds N] [--out DIR]\n"
                 "  --seconds  how long to play (default: the whole --video file, else the whole --audio file,\n"
                 "             else 2 s)\n"
                 "Renders the files (default: numbered horizontal grey bands and a 997-Hz tone) as 1080i50\n"
                 "through \"VUZI2_VIDEO\" and \"VUZI2_AUDIO\", prints the frames handed over, dropped (in\n"
                 "the pins' first 0.2 s, or too late for the output), shown and repeated and the underruns,\n"
                 "and writes what the card's output showed to played.y4m and played.wav. Fails, naming the\n"
                 "first difference, unless the output showed every frame not dropped once, in order, and\n"
                 "played the audio given, missing only the blocks dropped. Needs the driver built with its\n"
                 "playback side (PLIVEX_RENDER). --video takes a 1920x1080 4:2:2 (C422) Y4M stream at\n"
                 "25 fps (F25:1), --audio a 48-kHz 16-bit stereo PCM WAV file (looped to the video's length).\n"
                 "SIGINT (Ctrl-C) or SIGTERM stops the stream there: what the driver holds plays out, both\n"
                 "files are finished and the exit code is 130 (143); a second signal ends it at once.\n");
  }
  Parse parse(const std::vector<std::string>& args, std::string* error) override {
    for (size_t i = 0; i < args.size(); i++) {
      const std::string& a = args[i];
      const bool has_value = i + 1 < args.size();
      if (a == "--help") return Parse::kHelp;
      if ((a == "--video" || a == "--audio" || a == "--format" || a == "--seconds" || a == "--out") && !has_value)
        return *error = a + " needs a value", Parse::kBad;
      if (a == "--video") video_ = args[++i];
      else if (a == "--audio") audio_ = args[++i];
      else if (a == "--out") out_ = args[++i];
      else if (a == "--format") {
        const std::string f = args[++i];
        if (f != "yuy2" && f != "rgb32") return *error = "--format is yuy2 or rgb32", Parse::kBad;
        rgb_ = f == "rgb32";
      } else if (a == "--seconds") {
        if (!parse_number(args[++i], &seconds_, 1, 600)) return *error = "--seconds is 1 to 600", Parse::kBad;
      } else {
        return *error = "unknown option " + a, Parse::kBad;
      }
    }
    if (rgb_ && !video_.empty()) return *error = "--format rgb32 plays the pattern only", Parse::kBad;
    return Parse::kRun;
  }
  std::string out_dir() const override { return out_; }

  int run(PDRIVER_OBJECT driver) override {
    // The command hands the pins their frames in steps of the kernel clock, which runs virtual:
    // on the machine's clock the time spent making and copying frames would starve the output.
    const kernelsim::ClockMode mode = kernelsim::clock_mode();
    kernelsim::set_clock_mode(kernelsim::ClockMode::Virtual);
    InterruptScope interrupt;
    const int result = play(driver);
    kernelsim::set_clock_mode(mode);
    return interrupt_signal() ? interrupted_exit_code() : result;
  }

 private:
  int play(PDRIVER_OBJECT driver) {
    std::string error;
    Y4mReader video_in;
    std::vector<uint8_t>& pcm = pcm_;
    // --seconds, else the whole of the files given (the video's frames, else the audio's), else 2 s.
    uint32_t frames = uint32_t((seconds_ ? seconds_ : kPatternSeconds) * 10000000LL / kPeriod);
    if (!video_.empty() && (!video_in.open(video_, &error) || !video_in.check(seconds_ ? frames : UINT32_MAX, &error)))
      return fail(error);
    if (!audio_.empty() && !read_wav(audio_, &pcm, &error)) return fail(error);
    if (!seconds_ && !video_.empty())
      frames = video_in.frames;
    else if (!seconds_ && !pcm.empty())
      frames = uint32_t((pcm.size() + kAudioBytesPerFrame - 1) / kAudioBytesPerFrame);
    // A row the command refuses is refused before its card starts.
    if (const cardsim::CatalogueRow* row = cardsim::FindRow(card_choice().card))
      if (const std::string why = play_refusal(cardsim::RowConfig(*row)); !why.empty())
        return fail("--card " + card_choice().card + ": " + why);
    Device device;
    if (!device.open(driver, &error)) return fail(error);
    if (interrupt_signal())
      return fail(std::string("stopped by ") + interrupt_name() + " before the stream began; no file written");
    if (!device.shows_playback()) return fail("the driver was built without its playback side (PLIVEX_RENDER=ON)");
    CTolvaneAPI* t = get_device_context(device.get())->m_tolvane;
    if (const std::string why = device.card() ? play_refusal(device.card()->Config()) : ""; !why.empty())
      return fail("--card " + card_choice().card + ": " + why);
    cardsim::RingModel* rings = device.card() ? device.card()->Rings() : nullptr;
    if (!rings)
      return fail("--card " + card_choice().card +
                  ": the simulated card keeps no log of what its output shows, so what it played cannot be checked");
    rings->KeepOutputBytes(kWidth * kHeight * 2);

    ksgraph::Filter vf, af;
    ksgraph::Pin vp, ap;
    NTSTATUS status = STATUS_SUCCESS;
    if (!NT_SUCCESS(status = vf.open(ksgraph::find_factory(device.get(), "VUZI2_VIDEO"))) ||
        !NT_SUCCESS(status = af.open(ksgraph::find_factory(device.get(), "VUZI2_AUDIO"))) ||
        !NT_SUCCESS(status = vp.open(vf, 0, ksgraph::video_format(kWidth, kHeight, rgb_, kPeriod))) ||
        !NT_SUCCESS(status = ap.open(af, 0, ksgraph::pcm_format())))
      return fail("opening the playback pins failed: " + status_text(status));
    for (KSSTATE s : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN})
      if (!NT_SUCCESS(status = vp.set_state(s)) || !NT_SUCCESS(status = ap.set_state(s)))
        return fail("starting the playback pins failed: " + status_text(status));

    Y4mWriter video_out;
    WavWriter audio_out;
    const std::string& dir = out_;
    // Files that cannot be finished are not left behind; every other way out after the pins run
    // (the end of the stream, a stream that changed, SIGINT or SIGTERM) plays out what the driver
    // holds, stops the pins and finishes both files.
    const auto failed = [&](const std::string& why) {
      std::string ignored;
      video_out.close(&ignored);
      audio_out.close(&ignored);
      std::error_code ec;
      std::filesystem::remove(dir + "/played.y4m", ec);
      std::filesystem::remove(dir + "/played.wav", ec);
      return fail(why);
    };
    if (!video_out.open(dir + "/played.y4m", PixelFormat::YUY2, kWidth, kHeight, kPeriod, &error) ||
        !audio_out.open(dir + "/played.wav", &error))
      return failed(error);
    const uint32_t channel = t->playback_hw_channel();
    // The pattern's frames carry their number; a file's are told by their bytes.
    OutputCheck check(video_.empty() ? OutputCheck::Key(shown_number) : OutputCheck::Key(bytes_key));
    uint64_t sample = 0;
    std::vector<uint8_t> frame;
    uint32_t queued = 0;
    std::string broke;  // why the stream ended before its end
    for (uint32_t i = 0; i < frames; i++) {
      if (interrupt_signal()) break;
      if (!video_.empty()) {
        if (!video_in.next(&frame)) {
          if (i < video_in.frames) broke = video_ + " changed while it played";
          break;
        }
      } else {
        frame = band_frame(i + 1, rgb_);
      }
      if (NT_SUCCESS(vp.queue_input(frame.data(), ULONG(frame.size()), int64_t(i) * kPeriod, kPeriod))) {
        check.handed(video_.empty() ? int64_t(queued) + 1 : bytes_key(frame));
        queued++;
      }
      for (int k = 0; k < 4; k++) {
        std::vector<uint8_t> block(kAudioFrameBytes);
        for (uint32_t s = 0; s < kAudioFrameBytes / 4; s++, sample++) given_audio(sample, &block[4 * s]);
        ap.queue_input(block.data(), kAudioFrameBytes, int64_t(i) * kPeriod + k * kAudioFrame, kAudioFrame);
      }
      kernelsim::advance(kPeriod);
      drain(*rings, channel, &video_out, &audio_out, &check);
    }
    // What the driver still holds plays out before the pins stop; a driver running late needs more
    // than a few periods for it.
    kernelsim::advance(30 * kPeriod);
    vp.set_state(KSSTATE_STOP);
    ap.set_state(KSSTATE_STOP);
    // Frames the stopped pins dropped: those of their start window and those too late for the output.
    const uint32_t dropped = static_cast<const CVideoRenderPin*>(vp.get()->Context)->m_dropped;
    const uint32_t audio_dropped = static_cast<const CAudioRenderPin*>(ap.get()->Context)->m_dropped;
    // The stream's last frame and block go to the card as the pins stop, and show a period later.
    kernelsim::advance(10 * kPeriod);
    drain(*rings, channel, &video_out, &audio_out, &check);
    const cardsim::RingModel::OutputCounts v = rings->Output(channel, true), a = rings->Output(channel, false);
    // The pin drops the frames of its start window and those too late for the output; the latter
    // it also counts in the card's playback statistics.
    // The driver's counts over the whole playback (its periodic reports clear what they print).
    const CTolvaneAPI::PlaybackStats video_stats = t->playback_totals(true), audio_stats = t->playback_totals(false);
    const uint32_t late = std::min(dropped, video_stats.dropped);
    std::printf("video: %u queued, %u handed over, %u dropped at the start, %u dropped late, %u shown, %u repeated, "
                "%u underruns\n",
                queued, video_stats.out, dropped - late, late, check.shown_frames(), v.repeated, v.underruns);
    std::printf("audio: %u blocks shown, %u repeated, %u underruns, %u late, %u discontinuities\n", a.shown, a.repeated,
                a.underruns, audio_stats.late, audio_stats.target_discontinuities);
    vp.close();
    ap.close();
    if (!video_out.close(&error) || !audio_out.close(&error)) return failed(error);
    std::printf("wrote %s/played.y4m (%llu frames) and %s/played.wav (%.3f s)\n", dir.c_str(),
                (unsigned long long)video_out.frames(), dir.c_str(), double(audio_out.data_bytes()) / 192000.0);
    std::fflush(stdout);
    if (!broke.empty()) return fail(broke);
    // The audio pin's start window drops its first frames; the blocks after them go over whole
    // (what is left of the last block stays in the pin), each played or counted dropped.
    const std::string difference =
        check.difference(dropped, sample, uint64_t(audio_dropped) * kAudioFrameBytes / 4,
                         uint64_t(audio_stats.late + audio_stats.dropped) * OutputCheck::kCardAudioFrames,
                         [this](uint64_t n, uint8_t* out) { given_audio(n, out); });

    if (!difference.empty()) fail("the output differs from what was played: " + difference);
    if (interrupt_signal())
      return fail(std::string("stopped by ") + interrupt_name() + " after " + std::to_string(queued) + " of " +
                  std::to_string(frames) + " frames; the files hold what the output showed until then");
    return difference.empty() ? 0 : 1;
  }

  // Audio frame `n` (left, right) of what the audio pin is given: the file's, looped, or the tone.
  void given_audio(uint64_t n, uint8_t* out) const {
    if (!pcm_.empty()) {
      std::memcpy(out, &pcm_[size_t(n * 4) % pcm_.size()], 4);
      return;
    }
    const int16_t v = int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * kToneHz * double(n) / 48000.0)));
    std::memcpy(out, &v, 2);
    std::memcpy(out + 2, &v, 2);
  }

  static int fail(const std::string& error) {
    std::fprintf(stderr, "plivexhost play: %s\n", error.c_str());
    return 1;
  }
  // Moves what the card's output showed since the last look into the files and the check.
  void drain(cardsim::RingModel& rings, uint32_t channel, Y4mWriter* video, WavWriter* audio, OutputCheck* check) {
    std::string error;
    for (const auto& f : rings.TakeOutputLog(channel, true)) {
      video->write_frame(f.bytes.data(), f.bytes.size(), &error);
      check->shown(f.bytes);
    }
    const auto blocks = rings.TakeOutputLog(channel, false);
    for (size_t i = 0; i < blocks.size(); i++) {
      // The card's 16-byte frames back to 4-byte PCM frames.
      std::vector<uint8_t> pcm(blocks[i].bytes.size() / 4);
      for (size_t s = 0; s + 5 < blocks[i].bytes.size(); s += 16) {
        pcm[s / 4] = blocks[i].bytes[s + 1];
        pcm[s / 4 + 1] = blocks[i].bytes[s];
        pcm[s / 4 + 2] = blocks[i].bytes[s + 5];
        pcm[s / 4 + 3] = blocks[i].bytes[s + 4];
      }
      audio->write(pcm.data(), pcm.size(), &error);
      check->played(pcm.data(), pcm.size() / 4);
    }
  }

  std::vector<uint8_t> pcm_;
  std::string video_, audio_, out_ = "out";
  bool rgb_ = false;
  int seconds_ = 0;  // 0: not given
};

}  // namespace

std::unique_ptr<Command> play_command() { return std::make_unique<PlayCommand>(); }

}  // namespace plivexhost
