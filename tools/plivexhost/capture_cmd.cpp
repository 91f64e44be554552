// plivexhost capture [--format F] [--size WxH] [--fps N] [--frames N] [--channels all] [--out DIR]
//
// Plays a capture application against the driver: adds and starts a device, opens the video
// capture filter of the channel the chosen input feeds (channel 0 by default; "VUZI_VIDEO", or
// "VUZI_VIDEO_C1" where the driver makes one filter pair per channel) through the graph client,
// picks the capture pin's data range of the asked format and size (without them: the one that
// follows the card's input, else the one of the card's mode), negotiates the format with the
// asked frame rate, creates the pin, queues
// frames, runs the pin and collects the completed frames with their headers. YUV frames go to a
// Y4M file, RGB frames to a raw file (top-down, unpadded), the first frame to a PNG. When the
// device captures audio, the pin of the channel's audio filter runs beside the video pin into a
// WAV file. With --channels all every channel the driver shows runs at once, each into its own
// files (capture_c1.y4m, capture_c1.wav, ... for "VUZI_VIDEO_C1").
#include "tools/plivexhost/capture_cmd.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>

#include "AVStreamDriver/CardAccess/property_protocol.h"
#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Core/CardTypeTraits.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "tools/plivexhost/capture_checks.h"
#include "tools/plivexhost/interrupt.h"
#include "tools/plivexhost/media_writers.h"
#include "tools/plivexhost/row_commands.h"
#include "tools/plivexhost/source_check.h"

namespace plivexhost {

namespace {

constexpr int kFailed = 1;
constexpr size_t kQueueDepth = 4;       // KS frames kept queued on the pin
constexpr int64_t kPoll = 100000;       // 10 ms, 100-ns units
constexpr double kStallSeconds = 3.0;   // no frame for this long (or three intervals) ends the run
constexpr int64_t kFollowInput = 166666;  // range interval that asks the pin to follow the input

struct Options {
  PixelFormat format = PixelFormat::YUY2;
  uint32_t width = 1920;
  uint32_t height = 1080;
  double fps = 30;
  bool follow = true;       // neither --size nor --fps: the pin follows the card's input
  bool rate_asked = false;  // --fps given
  uint32_t frames = 60;
  bool all_channels = false;  // --channels all
  std::string out = "out";
};

void usage(FILE* out) {
  std::fprintf(out,
               "usage: plivexhost capture [--format YUY2|NV12|I420|YV12|RGB24|RGB32] [--size WxH] [--fps N]\n"
               "                          [--frames N] [--channels all] [--out DIR]\n"
               "  --format  pixel format of the capture pin (YUY2)\n"
               "  --size    frame size, one the pin offers (1920x1080)\n"
               "  --fps     frame rate, frames per second, at most the input's (--size alone: the input's,\n"
               "            else 30; the fastest the size offers up to it)\n"
               "            without --size and --fps the pin follows the card's input, or, when it offers\n"
               "            no range that does (or none of the input's size), takes the range of the card's\n"
               "            mode at the card's rate; without a signal its first range at that range's rate\n"
               "  --frames  frames to capture (60)\n"
               "  --channels all: every capture channel the driver shows for the card at once, each into\n"
               "            its own files (capture_c1.y4m, capture_c1.wav, ...); default: channel 0 only\n"
               "  --out     directory for the files (out)\n");
}

bool parse_uint(const std::string& s, uint32_t max, uint32_t* out) { return parse_number(s, out, 1u, max); }

Parse parse_options(const std::vector<std::string>& args, Options* o, std::string* error) {
  for (size_t i = 0; i < args.size(); i++) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (name == "--help" || name == "-h") return Parse::kHelp;
    if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    static const char* const kNames[] = {"--format", "--size", "--fps", "--frames", "--channels", "--out"};
    if (std::find_if(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; }) ==
        std::end(kNames)) {
      *error = "unknown option '" + args[i] + "'";
      return Parse::kBad;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        *error = name + " needs a value";
        return Parse::kBad;
      }
      value = args[++i];
    }
    const std::string& v = *value;
    if (name == "--format") {
      auto f = parse_format(v);
      if (!f) {
        *error = "unknown format '" + v + "' (YUY2, NV12, I420, YV12, RGB24 or RGB32)";
        return Parse::kBad;
      }
      o->format = *f;
    } else if (name == "--size") {
      size_t x = v.find_first_of("xX");
      if (x == std::string::npos || !parse_uint(v.substr(0, x), 16384, &o->width) ||
          !parse_uint(v.substr(x + 1), 16384, &o->height)) {
        *error = "bad size '" + v + "' (WIDTHxHEIGHT, e.g. 1920x1080)";
        return Parse::kBad;
      }
      o->follow = false;
    } else if (name == "--fps") {
      double fps = 0;
      if (!parse_decimal(v, 0.01, 1000, &fps)) {
        *error = "bad frame rate '" + v + "' (frames per second, 0.01 to 1000)";
        return Parse::kBad;
      }
      o->fps = fps;
      o->follow = false;
      o->rate_asked = true;
    } else if (name == "--frames") {
      if (!parse_uint(v, 1000000, &o->frames)) {
        *error = "bad frame count '" + v + "' (1 to 1000000)";
        return Parse::kBad;
      }
    } else if (name == "--channels") {
      if (v != "all") {
        *error = "bad channel choice '" + v + "' (all)";
        return Parse::kBad;
      }
      o->all_channels = true;
    } else {
      if (v.empty()) {
        *error = "--out needs a directory";
        return Parse::kBad;
      }
      o->out = v;
    }
  }
  return Parse::kRun;
}

const GUID& subtype(PixelFormat f) {
  switch (f) {
    case PixelFormat::YUY2:
      return MEDIASUBTYPE_YUY2;
    case PixelFormat::NV12:
      return MEDIASUBTYPE_NV12;
    case PixelFormat::I420:
      return MEDIASUBTYPE_I420;
    case PixelFormat::YV12:
      return MEDIASUBTYPE_YV12;
    case PixelFormat::RGB24:
      return MEDIASUBTYPE_RGB24;
    case PixelFormat::RGB32:
      break;
  }
  return MEDIASUBTYPE_RGB32;
}

std::string size_text(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

std::string fps_text(int64_t interval) {
  Rational r = frame_rate(interval);
  char b[32];
  if (r.den == 1)
    std::snprintf(b, sizeof b, "%u", r.num);
  else
    std::snprintf(b, sizeof b, "%.3f", (double)r.num / r.den);
  return b;
}

// The negotiated video format.
struct VideoFormat {
  std::vector<uint8_t> bytes;
  uint32_t width = 0;
  uint32_t height = 0;
  int64_t interval = 0;
  // The interval the frames come at: the card's mode's where the pin takes the card's input
  // (a pin that follows it keeps its range's interval), else the format's. The files carry it.
  int64_t file_interval = 0;
  int64_t card_interval = 0;  // the card's mode's where it delivers (0: not known)
  uint32_t frame_size = 0;
  bool follows = false;  // the pin follows the card's input
  bool card_range = false;  // without a range that follows, the range of the card's mode was taken
};

// What the card reports for the channel's input: its video mode, whether it is locked, and the
// mode's size and frame interval where the mode is one of the SDK's.
struct CardInput {
  uint32_t mode = 0;
  bool locked = false;
  bool known = false;
  uint32_t width = 0, height = 0;
  int64_t interval = 0;
  // The size and rate the card delivers: a locked input of a known mode.
  bool delivers() const { return locked && known; }
};

// Widths a range may differ from the card's mode by and still be taken for it (1366 against the
// pin's 1360).
constexpr uint32_t kNearWidth = 8;

// "25 to 30 fps" or "50 fps": the frame rates a range offers.
std::string rates_text(const KS_VIDEO_STREAM_CONFIG_CAPS& caps) {
  char b[64];
  if (caps.MinFrameInterval == caps.MaxFrameInterval)
    std::snprintf(b, sizeof b, "%.4g fps", 1e7 / (double)caps.MinFrameInterval);
  else
    std::snprintf(b, sizeof b, "%.4g to %.4g fps", 1e7 / (double)caps.MaxFrameInterval,
                  1e7 / (double)caps.MinFrameInterval);
  return b;
}

// Picks the capture pin's range of the asked format and size, sets the asked frame interval in
// it and intersects. The first 1920x1080 group (its interval 166666) asks the pin to follow the
// card's input: taken, interval kept, when the options ask to follow; otherwise a group of the
// same size whose rates hold the asked one. A pin without a range that follows takes, when the
// options ask to follow, the range of the card's mode at the card's interval, or without one its
// first range of the format at that range's own interval.
// Without a range that follows (or one of the size it answers), the range of the card's mode is
// taken when the card delivers one: its size, else the widest of its height within kNearWidth
// pixels below, at the card's interval.
const ksgraph::DataRange* card_range(const std::vector<ksgraph::DataRange>& ranges, PixelFormat format,
                                     const CardInput& card) {
  if (!card.delivers()) return nullptr;
  const ksgraph::DataRange* pick = nullptr;
  uint32_t pick_width = 0;
  for (auto& r : ranges) {
    const KS_DATARANGE_VIDEO* v = r.video();
    if (!v || !IsEqualGUID(v->DataRange.SubFormat, subtype(format)) ||
        v->VideoInfoHeader.AvgTimePerFrame == kFollowInput)
      continue;
    const KS_BITMAPINFOHEADER& bmi = v->VideoInfoHeader.bmiHeader;
    const uint32_t w = (uint32_t)bmi.biWidth, h = (uint32_t)std::abs(bmi.biHeight);
    if (h != card.height || w > card.width || w + kNearWidth < card.width || w <= pick_width) continue;
    if (card.interval < v->ConfigCaps.MinFrameInterval || card.interval > v->ConfigCaps.MaxFrameInterval) continue;
    pick = &r;
    pick_width = w;
  }
  return pick;
}

bool negotiate(ksgraph::Filter& filter, const Options& o, int64_t interval, const CardInput& card, VideoFormat* out,
               std::string* error) {
  std::vector<ksgraph::DataRange> ranges;
  NTSTATUS s = filter.pin_data_ranges(0, &ranges);
  if (!NT_SUCCESS(s)) {
    *error = "reading the capture pin's data ranges failed: " + status_text(s);
    return false;
  }
  const ksgraph::DataRange* follow = nullptr;       // the first range of the size that follows
  const ksgraph::DataRange* first = nullptr;        // the first range of the format
  std::vector<const ksgraph::DataRange*> of_size;  // the other ranges of the size
  std::vector<std::string> sizes;
  for (auto& r : ranges) {
    const KS_DATARANGE_VIDEO* v = r.video();
    if (!v || !IsEqualGUID(v->DataRange.SubFormat, subtype(o.format))) continue;
    const KS_BITMAPINFOHEADER& bmi = v->VideoInfoHeader.bmiHeader;
    std::string sz = size_text((uint32_t)bmi.biWidth, (uint32_t)std::abs(bmi.biHeight));
    if (std::find(sizes.begin(), sizes.end(), sz) == sizes.end()) sizes.push_back(sz);
    const bool follows = v->VideoInfoHeader.AvgTimePerFrame == kFollowInput;
    if (!first && !follows) first = &r;
    if ((uint32_t)bmi.biWidth != o.width || (uint32_t)std::abs(bmi.biHeight) != o.height) continue;
    if (follows && !follow)
      follow = &r;
    else
      of_size.push_back(&r);
  }
  // The follow range answers any rate of its size when it is the size's only range.
  if (of_size.empty() && follow && !o.follow) of_size.push_back(follow);
  const ksgraph::DataRange* pick = nullptr;
  bool own_interval = false;
  if (o.follow) {
    pick = follow;
    if (!pick && (pick = card_range(ranges, o.format, card)) != nullptr) {
      interval = card.interval;
      out->card_range = true;
    } else if (!pick) {
      pick = !of_size.empty() ? of_size.front() : first;
      own_interval = true;
    }
  } else {
    for (const ksgraph::DataRange* r : of_size) {
      const KS_VIDEO_STREAM_CONFIG_CAPS& caps = r->video()->ConfigCaps;
      if (interval >= caps.MinFrameInterval && interval <= caps.MaxFrameInterval) {
        pick = r;
        break;
      }
    }
    // Without --fps the size's fastest rate below the one wanted (the input's) will do.
    if (!pick && !o.rate_asked) {
      for (const ksgraph::DataRange* r : of_size) {
        const KS_VIDEO_STREAM_CONFIG_CAPS& caps = r->video()->ConfigCaps;
        if (caps.MinFrameInterval > interval && caps.MinFrameInterval <= caps.MaxFrameInterval &&
            (!pick || caps.MinFrameInterval < pick->video()->ConfigCaps.MinFrameInterval))
          pick = r;
      }
      if (pick) interval = pick->video()->ConfigCaps.MinFrameInterval;
    }
    if (!pick && !of_size.empty()) {
      std::string rates;
      for (const ksgraph::DataRange* r : of_size) {
        const std::string t = rates_text(r->video()->ConfigCaps);
        if (rates.find(t) == std::string::npos) rates += (rates.empty() ? "" : ", ") + t;
      }
      char b[64];
      std::snprintf(b, sizeof b, "; not %.4g fps", 1e7 / (double)interval);
      *error = std::string(format_name(o.format)) + " " + size_text(o.width, o.height) + " runs at " + rates + b;
      return false;
    }
  }
  if (!pick) {
    *error = std::string("the capture pin offers no ") + format_name(o.format) + " range of " +
             size_text(o.width, o.height);
    if (sizes.empty()) {
      *error += " (no ranges of that format)";
    } else {
      *error += "; its sizes:";
      for (auto& sz : sizes) *error += " " + sz;
    }
    return false;
  }
  std::vector<uint8_t> request = pick->bytes;
  // Following the input keeps the range's interval (the follow mark), and so does a range taken
  // for want of one that follows.
  if (!o.follow || out->card_range)
    reinterpret_cast<KS_DATARANGE_VIDEO*>(request.data())->VideoInfoHeader.AvgTimePerFrame = interval;
  out->follows = o.follow && !own_interval && !out->card_range;
  s = filter.intersect(0, request.data(), (ULONG)request.size(), &out->bytes);
  if (!NT_SUCCESS(s)) {
    *error = "format negotiation (data intersection) failed: " + status_text(s);
    return false;
  }
  // The follow range answers the card's size; a size the pin has no range of (the pin's sizes are
  // fixed) would be refused when the pin is made: the range of the card's mode is taken instead.
  if (out->follows && out->bytes.size() >= sizeof(KS_DATAFORMAT_VIDEOINFOHEADER)) {
    const KS_BITMAPINFOHEADER& answer =
        reinterpret_cast<const KS_DATAFORMAT_VIDEOINFOHEADER*>(out->bytes.data())->VideoInfoHeader.bmiHeader;
    const std::string sz = size_text((uint32_t)answer.biWidth, (uint32_t)std::abs(answer.biHeight));
    if (std::find(sizes.begin(), sizes.end(), sz) == sizes.end()) {
      const ksgraph::DataRange* near = card_range(ranges, o.format, card);
      if (!near) {
        *error = "the card's input is " + sz + ", a size the capture pin offers no " + format_name(o.format) +
                 " range of; its sizes:";
        for (auto& each : sizes) *error += " " + each;
        return false;
      }
      request = near->bytes;
      reinterpret_cast<KS_DATARANGE_VIDEO*>(request.data())->VideoInfoHeader.AvgTimePerFrame = card.interval;
      out->follows = false;
      out->card_range = true;
      s = filter.intersect(0, request.data(), (ULONG)request.size(), &out->bytes);
      if (!NT_SUCCESS(s)) {
        *error = "format negotiation (data intersection) failed: " + status_text(s);
        return false;
      }
    }
  }
  if (out->bytes.size() < sizeof(KS_DATAFORMAT_VIDEOINFOHEADER)) {
    *error = "the pin's format is too short (" + std::to_string(out->bytes.size()) + " bytes)";
    return false;
  }
  const auto* f = reinterpret_cast<const KS_DATAFORMAT_VIDEOINFOHEADER*>(out->bytes.data());
  const KS_BITMAPINFOHEADER& bmi = f->VideoInfoHeader.bmiHeader;
  if (!IsEqualGUID(f->DataFormat.Specifier, KSDATAFORMAT_SPECIFIER_VIDEOINFO) ||
      !IsEqualGUID(f->DataFormat.SubFormat, subtype(o.format)) || bmi.biWidth <= 0 || bmi.biHeight == 0 ||
      bmi.biWidth > 16384 || std::abs(bmi.biHeight) > 16384 || f->VideoInfoHeader.AvgTimePerFrame <= 0) {
    *error = "the pin answered with a format this program cannot use";
    return false;
  }
  out->width = (uint32_t)bmi.biWidth;
  out->height = (uint32_t)std::abs(bmi.biHeight);
  out->interval = f->VideoInfoHeader.AvgTimePerFrame;
  out->file_interval = out->interval;
  // A pin that follows the input keeps its range's interval while the card delivers at its mode's;
  // a pin asked for a rate near the input's (its 1000/1001 twin) gets the input's frames, each once.
  if (out->follows && card.delivers() && card.width == out->width && card.height == out->height)
    out->file_interval = card.interval;
  else if (!o.follow && card.delivers() && card.interval > out->interval &&
           card.interval - out->interval <= out->interval * 2 / 1000)
    out->file_interval = card.interval;
  if (card.delivers()) out->card_interval = card.interval;
  out->frame_size = bmi.biSizeImage;
  if (out->frame_size < frame_bytes(o.format, out->width, out->height)) {
    *error = "the pin's frame size " + std::to_string(out->frame_size) + " is short of " +
             std::to_string(frame_bytes(o.format, out->width, out->height)) + " bytes";
    return false;
  }
  return true;
}

// Writes the frames as they come and keeps the figures for the summary.
class VideoOutput {
 public:
  // The files are named after `stem` ("capture", "capture_c2").
  bool open(const Options& o, const VideoFormat& f, const std::string& stem, std::string* error) {
    format_ = o.format;
    f_ = &f;
    std::filesystem::path dir(o.out);
    if (is_rgb(format_)) {
      const char* pix = format_ == PixelFormat::RGB24 ? "bgr24" : "bgr0";
      path_ = (dir / (stem + "-" + size_text(f.width, f.height) + "-" + pix + ".raw")).string();
      play_ = std::string("ffplay -f rawvideo -pixel_format ") + pix + " -video_size " + size_text(f.width, f.height) +
              " -framerate " + fps_text(f.file_interval) + " " + path_;
      if (!raw_.open(path_, format_, f.width, f.height, error)) return false;
    } else {
      path_ = (dir / (stem + ".y4m")).string();
      play_ = "ffplay " + path_;
      if (!y4m_.open(path_, format_, f.width, f.height, f.file_interval, error)) return false;
    }
    png_ = (dir / (stem + ".png")).string();
    first_.assign(f.frame_size, 0);  // ready before the first frame, which is copied here
    rate_ = StampRate(f.file_interval, f.card_interval);
    return true;
  }

  // Several channels at once: the file is written on a thread of its own.
  void write_in_background() {
    writer_ = std::make_unique<BackgroundWriter>(
        [this](const uint8_t* data, size_t size, std::string* error) { return write(data, size, error); });
  }

  // Takes a filled frame; its buffer goes to `spare` once written.
  bool add(ksgraph::Frame& frame, std::vector<std::vector<uint8_t>>* spare, std::string* error) {
    const KSSTREAM_HEADER& h = frame.header();
    const size_t used = std::min<size_t>(h.DataUsed, frame.data.size());
    // The PNG is written after the run, so that its encoding holds up no frame.
    if (frames_ == 0) first_.assign(frame.data.begin(), frame.data.begin() + (ptrdiff_t)used);
    if (h.OptionsFlags & KSSTREAM_HEADER_OPTIONSF_TIMEVALID) {
      int64_t t = h.PresentationTime.Time;
      if (timed_ == 0) first_time_ = t;
      if (timed_ > 0) {
        // Intervals with no frame between two time stamps.
        int64_t step = t - last_time_;
        int64_t missing = (int64_t)std::llround((double)step / (double)f_->file_interval) - 1;
        if (missing > 0) gaps_ += missing;
        if (step <= 0) backward_++;
      }
      last_time_ = t;
      timed_++;
      rate_.add(t);
    }
    if (const KS_FRAME_INFO* info = frame.frame_info()) {
      if (frames_ == 0) drops_before_first_ = info->DropCount;
      reported_drops_ = std::max(reported_drops_, info->DropCount);
    }
    frames_++;
    if (writer_) return writer_->push(std::move(frame.data), used, error);
    const bool ok = write(frame.data.data(), used, error);
    spare->push_back(std::move(frame.data));
    return ok;
  }
  // Buffers the background writer is done with.
  void reclaim(std::vector<std::vector<uint8_t>>* spare) {
    if (writer_) writer_->reclaim(spare);
  }

  // The first stamped frame's stamp, where the WAV starts; 0 without one.
  int64_t start_time() const { return timed_ ? first_time_ : 0; }
  // The end of the last stamped frame (its stamp plus the file's frame interval); 0 without one.
  int64_t end_time() const { return timed_ ? last_time_ + f_->file_interval : 0; }

  bool close(std::string* error) {
    if (writer_ && !writer_->finish(error)) return false;
    if (!(is_rgb(format_) ? raw_.close(error) : y4m_.close(error))) return false;
    return frames_ == 0 || write_png(png_, first_.data(), first_.size(), format_, f_->width, f_->height, error);
  }

  uint64_t frames() const { return frames_; }
  // The frames the pin reports dropped, before the first frame and between the frames.
  int64_t drops() const { return reported_drops_; }
  int64_t drops_before_first() const { return drops_before_first_; }
  // "" when the pin's count between the frames equals the missing intervals of the time stamps.
  std::string drops_difference() const {
    const std::string d = stamp_drops_difference(timed_ == frames_, reported_drops_ - drops_before_first_, gaps_);
    return d.empty() ? rate_.difference(timed_ == frames_, reported_drops_ - drops_before_first_) : d;
  }

  // `who` opens the first line ("" or "channel 1 (VUZI_VIDEO_C2): ").
  void summary(const std::string& who, double seconds) const {
    std::printf("%scaptured %llu frames of %s %s at %s fps in %.2f s\n", who.c_str(), (unsigned long long)frames_,
                size_text(f_->width, f_->height).c_str(), format_name(format_), fps_text(f_->file_interval).c_str(),
                seconds);
    std::printf("  drops: %lld reported by the pin (%lld before the first frame), %lld missing intervals in the time "
                "stamps%s\n",
                (long long)reported_drops_, (long long)drops_before_first_, (long long)gaps_,
                drops_difference().empty() ? "" : ": they disagree");
    if (timed_ > 0)
      std::printf("  time stamps: %.3f s to %.3f s, span %.3f s over %llu stamped frames%s\n", first_time_ / 1e7,
                  last_time_ / 1e7, (last_time_ - first_time_) / 1e7, (unsigned long long)timed_,
                  backward_ ? " (some went backwards)" : "");
    else
      std::printf("  time stamps: none valid\n");
    std::printf("  wrote %s\n        %s (first frame)\n  play: %s\n", path_.c_str(), png_.c_str(), play_.c_str());
  }

 private:
  bool write(const uint8_t* data, size_t size, std::string* error) {
    return is_rgb(format_) ? raw_.write_frame(data, size, error) : y4m_.write_frame(data, size, error);
  }

  PixelFormat format_ = PixelFormat::YUY2;
  const VideoFormat* f_ = nullptr;
  Y4mWriter y4m_;
  RawRgbWriter raw_;
  std::string path_, png_, play_;
  std::vector<uint8_t> first_;
  std::unique_ptr<BackgroundWriter> writer_;  // last of the writing state: it goes first
  uint64_t frames_ = 0;
  uint64_t timed_ = 0;
  int64_t first_time_ = 0;
  int64_t last_time_ = 0;
  int64_t gaps_ = 0;
  StampRate rate_;
  int64_t reported_drops_ = 0;
  int64_t drops_before_first_ = 0;
  uint64_t backward_ = 0;
};

// One progress line: rewritten in place on a terminal, once a second otherwise.
class Progress {
 public:
  explicit Progress(uint32_t total) : total_(total), tty_(isatty(STDERR_FILENO) != 0) {}
  void show(uint64_t frames, int64_t drops, double seconds) {
    if (!tty_ && frames != total_ && seconds - last_ < 1.0) return;
    last_ = seconds;
    std::fprintf(stderr, "%scapturing: %llu/%u frames, %lld dropped, %.1f s%s", tty_ ? "\r" : "",
                 (unsigned long long)frames, total_, (long long)drops, seconds, tty_ ? "\x1b[K" : "\n");
    shown_ = true;
  }
  void end() {
    if (tty_ && shown_) std::fprintf(stderr, "\n");
  }

 private:
  uint32_t total_;
  bool tty_;
  bool shown_ = false;
  double last_ = -1;
};

// The audio capture pin of a channel's audio filter ("VUZI_AUDIO", "VUZI_AUDIO_C1", ...), run
// beside the video pin: its 1920-byte PCM blocks (10 ms of 48 kHz stereo 16-bit) go to a WAV file.
class AudioStream {
 public:
  static constexpr size_t kDepth = 8;  // blocks kept queued (the pin's framing asks for 8)

  // False with the reason in *why when the device gives no audio capture; video goes on without.
  // `name`: the filter's reference string; the WAV is <dir>/<stem>.wav.
  bool open(PKSDEVICE device, const std::string& name, const std::string& dir, const std::string& stem,
            std::string* why) {
    PKSFILTERFACTORY factory = ksgraph::find_factory(device, name);
    if (!factory) return no(why, "the device has no \"" + name + "\" filter");
    NTSTATUS s = filter_.open(factory);
    if (!NT_SUCCESS(s)) return no(why, "opening \"" + name + "\" failed: " + status_text(s));
    std::vector<ksgraph::DataRange> ranges;
    s = filter_.pin_data_ranges(0, &ranges);
    if (!NT_SUCCESS(s)) return no(why, "reading the audio pin's data ranges failed: " + status_text(s));
    const ksgraph::DataRange* pick = nullptr;
    for (auto& r : ranges)
      if (r.audio() && IsEqualGUID(r.range().SubFormat, KSDATAFORMAT_SUBTYPE_PCM)) pick = &r;
    if (!pick) return no(why, "the audio pin offers no PCM range");
    KSDATARANGE_AUDIO request = *pick->audio();
    request.MaximumChannels = 2;
    request.MinimumBitsPerSample = request.MaximumBitsPerSample = 16;
    request.MinimumSampleFrequency = request.MaximumSampleFrequency = 48000;
    std::vector<uint8_t> format;
    s = filter_.intersect(0, &request, sizeof request, &format);
    if (!NT_SUCCESS(s)) return no(why, "the audio pin negotiates no format: " + status_text(s));
    const size_t need = offsetof(KSDATAFORMAT_WAVEFORMATEX, WaveFormatEx) + sizeof(WAVEFORMATEX);
    if (format.size() < need) return no(why, "the audio pin's format is too short");
    WAVEFORMATEX wave;
    std::memcpy(&wave, format.data() + offsetof(KSDATAFORMAT_WAVEFORMATEX, WaveFormatEx), sizeof wave);
    const auto* head = reinterpret_cast<const KSDATAFORMAT*>(format.data());
    if (!IsEqualGUID(head->Specifier, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX) || wave.wFormatTag != WAVE_FORMAT_PCM ||
        wave.nChannels != 2 || wave.nSamplesPerSec != 48000 || wave.wBitsPerSample != 16)
      return no(why, "the audio pin answered with a format other than 48 kHz stereo 16-bit PCM");
    s = pin_.open(filter_, 0, format);
    if (!NT_SUCCESS(s)) return no(why, "creating the audio pin failed: " + status_text(s));
    // KS frames take the size the pin's allocator framing asks for (one 10 ms block).
    std::vector<uint8_t> framing;
    if (NT_SUCCESS(pin_.allocator_framing(&framing)) && framing.size() >= sizeof(KSALLOCATOR_FRAMING_EX)) {
      const auto* f = reinterpret_cast<const KSALLOCATOR_FRAMING_EX*>(framing.data());
      if (f->CountItems > 0 && f->FramingItem[0].FramingRange.Range.MaxFrameSize > 0)
        block_ = f->FramingItem[0].FramingRange.Range.MaxFrameSize;
    }
    path_ = (std::filesystem::path(dir) / (stem + ".wav")).string();
    std::string error;
    if (!wav_.open(path_, &error)) return no(why, error);
    return true;
  }

  // Pauses the pin and queues its first blocks.
  NTSTATUS prepare() {
    pin_.use_clock(true);
    NTSTATUS s = pin_.set_state(KSSTATE_PAUSE);
    return NT_SUCCESS(s) ? top_up() : s;
  }
  NTSTATUS run() { return pin_.set_state(KSSTATE_RUN); }

  // Takes the blocks back so far and queues new ones; those that end by `written_to` (the video's
  // end so far) go into the WAV, which starts at `start` (the video's first frame's stamp), the
  // others wait for the span's end to be known.
  bool poll(std::string* error, int64_t start = 0, int64_t written_to = 0) {
    if (written_to) span_.set_start(start);
    for (ksgraph::Frame& f : pin_.take_frames()) pending_.push_back(std::move(f));
    while (!pending_.empty()) {
      const KSSTREAM_HEADER& h = pending_.front().header();
      const bool timed = (h.OptionsFlags & KSSTREAM_HEADER_OPTIONSF_TIMEVALID) != 0;
      if (!span_.end() && timed && h.PresentationTime.Time + h.Duration > written_to) break;
      if (!add(pending_.front(), error)) return false;
      pending_.pop_front();
    }
    NTSTATUS s = top_up();
    if (!NT_SUCCESS(s)) {
      *error = "queueing audio blocks failed: " + status_text(s);
      return false;
    }
    return true;
  }

  // The capture's span ends at `end` (the video's last frame's end): the audio runs on until its
  // blocks reach it while they keep coming, at most `seconds` without a block and ten times that
  // in all (a pin behind the card's time catches up).
  bool run_to(int64_t end, double seconds, std::string* error) {
    if (end <= 0) return true;  // no stamped frame: no span
    span_.set_end(end);
    // With the span's end known, poll() takes every block in.
    TailWait wait(kernelsim::now(), span_.blocks(), seconds);
    while (!span_.reached_end() && wait.goes_on(kernelsim::now(), span_.blocks())) {
      pin_.wait_frames(1, kPoll);
      if (!poll(error)) return false;
    }
    return true;
  }

  bool stop(std::string* error) {
    bool ok = poll(error);
    pin_.set_state(KSSTATE_STOP);
    for (ksgraph::Frame& f : pin_.take_frames()) pending_.push_back(std::move(f));  // handed over at the stop
    if (!span_.end()) span_.set_end(INT64_MAX);  // no span: every block goes in
    for (const ksgraph::Frame& f : pending_)
      if (ok && !add(f, error)) ok = false;
    pending_.clear();
    if (span_.end() == INT64_MAX) span_.set_end(0);
    pin_.close();
    filter_.close();
    return wav_.close(ok ? error : nullptr) && ok;
  }

  // Every sample the WAV holds is zero.
  bool silent() const { return wav_.silent(); }

  void summary() const {
    std::printf("  audio: %llu blocks, %.3f s of 48 kHz stereo 16-bit PCM", (unsigned long long)span_.blocks(),
                (double)wav_.data_bytes() / 192000.0);
    if (span_.timed() > 0)
      std::printf(", time stamps %.3f s to %.3f s; the WAV starts at %.3f s", span_.first_time() / 1e7,
                  span_.last_time() / 1e7, span_.start() / 1e7);
    std::printf("\n  audio lost: %.3f s (%.3f s before the first block, %.3f s in %llu gaps the pin flagged)\n",
                span_.lost() / 1e7, span_.opening() / 1e7, span_.flagged_lost() / 1e7,
                (unsigned long long)span_.flagged());
    std::printf("  wrote %s\n", path_.c_str());
  }

  // The WAV's seconds plus the audio lost against the capture's span (to the end given to run_to);
  // false with the reason in *why when they differ by more than one block.
  bool accounted(std::string* why) const {
    *why = span_.difference();
    return why->empty();
  }

 private:
  static bool no(std::string* why, const std::string& reason) {
    *why = reason;
    return false;
  }
  // Writes a block into the WAV, placed and counted by the span's account.
  bool add(const ksgraph::Frame& f, std::string* error) {
    const KSSTREAM_HEADER& h = f.header();
    const bool timed = (h.OptionsFlags & KSSTREAM_HEADER_OPTIONSF_TIMEVALID) != 0;
    const int64_t t = timed ? shift_.undo(h.PresentationTime.Time) : 0;
    size_t used = std::min<size_t>(h.DataUsed, f.data.size());
    if (used == 0) return true;
    const AudioSpan::Placement p =
        span_.add(timed, t, h.Duration, (h.OptionsFlags & KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY) != 0, used);
    if (p.silence) {
      const std::vector<uint8_t> silence(p.silence, 0);
      if (!wav_.write(silence.data(), silence.size(), error)) return false;
    }
    return used <= p.skip || wav_.write(f.data.data() + p.skip, used - p.skip, error);
  }
  NTSTATUS top_up() {
    while (pin_.outstanding() < kDepth) {
      NTSTATUS s = pin_.queue_frame(block_);
      if (!NT_SUCCESS(s)) return s;
    }
    return STATUS_SUCCESS;
  }

  ksgraph::Filter filter_;
  ksgraph::Pin pin_;
  WavWriter wav_;
  std::string path_;
  ULONG block_ = 1920;
  AudioSpan span_;  // its end 0 until run_to: the WAV takes every block
  std::deque<ksgraph::Frame> pending_;  // taken back, not yet in the WAV
  AudioStampShift shift_;
};

// Seconds on the kernel's clock (the machine's in the host, virtual under test) since `t`.
double since(int64_t t) { return (double)(kernelsim::now() - t) / 1e7; }

constexpr int64_t kInputSettle = 30000000;  // 3 s, 100-ns units

// Selects the board input chosen with --input through the card-configuration property: its video
// source, then its audio source, then the automatic input selection off (a user's pick stays).
bool select_input(ksgraph::Filter& filter, const cardsim::Card* card, std::string* error) {
  const std::string& name = card_choice().input;
  if (name.empty() || !card) return true;
  const std::vector<cardsim::InputKind> inputs = board_input_kinds(card->Config());
  const int n = find_input(inputs, name);
  if (n < 0) return true;
  uint32_t codes[2] = {};
  input_source_codes(inputs[static_cast<size_t>(n)], &codes[0], &codes[1]);
  const uint32_t words[3] = {KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE, KSPROPERTY_CARD_CONFIG_SET_AUDIO_SOURCE,
                             KSPROPERTY_CARD_CONFIG_SET_AUTO_MODE};
  const uint32_t values[3] = {codes[0], codes[1], 0};
  for (int k = 0; k < 3; k++) {
    ConfigCommand rec = {{words[k], values[k]}};
    const NTSTATUS s = filter.set_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_COMMAND, &rec, sizeof rec);
    if (!NT_SUCCESS(s)) {
      *error = "selecting input '" + name + "' failed: " + status_text(s);
      return false;
    }
  }
  std::printf("input %s selected (video source %u, audio source %u)\n", name.c_str(), codes[0], codes[1]);
  // The driver's input tracking measures the newly selected input before the pin follows it.
  kernelsim::advance(kInputSettle);
  return true;
}

// The video mode the card reports for the capture's input through the card-configuration
// property (a card without a signal reports the mode it keeps), and whether the input is locked.
CardInput card_input(ksgraph::Filter& filter, const std::string& who) {
  CardInput in;
  ConfigCommand rec = {};
  if (!NT_SUCCESS(filter.get_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE, &rec, sizeof rec)))
    return in;
  in.mode = rec.words[1];
  std::printf("%sthe card reports video mode %u\n", who.c_str(), in.mode);
  ConfigCommand lock = {};
  in.locked = NT_SUCCESS(filter.get_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_GET_VIDEO_LOCK, &lock,
                                             sizeof lock)) &&
              lock.words[1] != 0;
  cardsim::SignalMode m;
  if (cardsim::SignalSource::ModeOf(in.mode, &m) && m.rate_num != 0 && in.mode != cardsim::SignalSource::kOtherMode) {
    in.known = true;
    in.width = m.width;
    in.height = m.height;
    in.interval = std::llround(1e7 * m.rate_den / m.rate_num);
  }
  return in;
}

// A capture channel the driver shows: the reference strings of its video and audio filters.
struct ChannelFilters {
  uint32_t channel = 0;
  std::string video, audio;
};

constexpr uint32_t kMaxChannels = 4;

// The filter captures channel `channel`: channel 0's always; another's when the filter answers that
// channel index (a driver without the multi-channel build answers 0 on every filter it shows).
bool captures_channel(PKSFILTERFACTORY factory, uint32_t channel) {
  if (channel == 0) return true;
  ksgraph::Filter filter;
  if (!NT_SUCCESS(filter.open(factory))) return false;
  ConfigCommand rec = {};
  const bool ok = NT_SUCCESS(filter.get_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_GET_CHANNEL_INDEX, &rec,
                                                 sizeof rec)) &&
                  rec.words[1] == channel;
  filter.close();
  return ok;
}

// The capture channels the device shows, in channel order, while channel n's video filter exists
// ("VUZI_VIDEO" alone, or "VUZI_VIDEO_C<n + 1>") and captures channel n; its audio filter has the
// same suffix. A driver with the playback side shows four pairs whatever the card has: the card's
// capture channels bound them, and the channel index each filter answers.
std::vector<ChannelFilters> channel_filters(PKSDEVICE device, const cardsim::Card* card) {
  const uint32_t card_channels = card ? std::max<uint32_t>(1, card->Config().capture_channels) : 1;
  const std::vector<ksgraph::FactoryInfo> factories = ksgraph::filter_factories(device);
  const std::string video = "VUZI_VIDEO";
  std::vector<ChannelFilters> out;
  for (uint32_t c = 0; c < kMaxChannels && c < card_channels; c++) {
    PKSFILTERFACTORY f = ksgraph::find_channel_factory(device, video, c);
    auto info = std::find_if(factories.begin(), factories.end(), [&](const auto& i) { return f && i.factory == f; });
    if (info == factories.end() || !captures_channel(f, c)) break;
    out.push_back({c, info->reference, "VUZI_AUDIO" + info->reference.substr(video.size())});
  }
  return out;
}

// The capture channel that the board input chosen with --input feeds (0 where the card names none).
uint32_t chosen_input_channel(const cardsim::Card* card) {
  if (!card || card_choice().input.empty()) return 0;
  const cardsim::CardConfig& config = card->Config();
  const int n = find_input(board_input_kinds(config), card_choice().input);
  return n >= 0 && static_cast<size_t>(n) < config.inputs.size() ? config.inputs[static_cast<size_t>(n)].channel : 0;
}

// The signal on a channel's one board input where the host left the input its own (an A7 board's
// other channels with --channels all); false where the channel has no input or several.
bool own_source(cardsim::Card* card, uint32_t channel, std::string* name, cardsim::SignalMode* mode) {
  cardsim::A7FpgaModel* a7 = card ? card->A7() : nullptr;
  if (!a7) return false;
  int found = -1;
  const std::vector<cardsim::A7FpgaModel::BoardInput>& inputs = a7->Inputs();
  for (size_t n = 0; n < inputs.size(); n++)
    if (inputs[n].channel == channel) {
      if (found >= 0) return false;
      found = static_cast<int>(n);
    }
  if (found < 0) return false;
  *mode = a7->Source(static_cast<uint32_t>(found)).Mode();
  *name = "input " + std::to_string(found) + "'s own signal";
  return true;
}

// One channel's capture: its filter and pin, its files, its audio beside it.
struct ChannelRun {
  ChannelFilters names;
  std::string who;   // opens the channel's lines: "" alone, else "channel 1 (VUZI_VIDEO_C2): "
  std::string stem;  // its files' name: "capture", "capture_c2"
  ksgraph::Filter filter;
  VideoFormat format;
  VideoOutput output;
  bool output_open = false;
  ksgraph::Pin pin;  // closed before the filter
  std::optional<AudioStream> audio;
  std::string no_audio;
  SourceCheck source;  // the file against the source the host connected to the channel's input
  // The card's ring of the channel's video (null: the card has none) and the number of the first
  // frame it took after the pin's run began (0: not known): the next one before the run, up to the
  // next one once the run has begun, as the card takes frames while the pin starts.
  cardsim::RingModel* rings = nullptr;
  int64_t first_after_run = 0, latest_after_run = 0;
  int64_t last_frame = 0;
  double seconds = 0;  // from the start to its last frame
  // Frames taken back are queued again in the same storage: fresh memory would hold the loop up.
  std::vector<std::vector<uint8_t>> spare;

  NTSTATUS top_up(uint32_t frames) {
    while (pin.outstanding() < kQueueDepth && output.frames() + pin.outstanding() < frames) {
      std::vector<uint8_t> storage;
      if (!spare.empty()) {
        storage = std::move(spare.back());
        spare.pop_back();
      }
      NTSTATUS q = pin.queue_frame(format.frame_size, std::move(storage));
      if (!NT_SUCCESS(q)) return q;
    }
    return STATUS_SUCCESS;
  }
};

// Stops every channel's pins and closes its filters, then finishes its files, whatever state the
// run is in: the headers say what was written. False with the first problem in *error.
bool finish(std::vector<std::unique_ptr<ChannelRun>>& runs, std::string* error) {
  for (auto& r : runs) {
    if (r->pin.get()) r->pin.set_state(KSSTATE_STOP);
    r->pin.close();
    r->filter.close();
  }
  bool ok = true;
  for (auto& r : runs) {
    std::string e;
    if (r->audio && !r->audio->stop(&e) && ok) {
      ok = false;
      *error = r->who + e;
    }
    if (r->output_open && !r->output.close(&e) && ok) {
      ok = false;
      *error = r->who + e;
    }
    r->output_open = false;
  }
  return ok;
}

int capture(PKSDEVICE device, cardsim::Card* card, const Options& o) {
  std::string error;
  auto fail = [&](const std::string& what) {
    std::fprintf(stderr, "plivexhost capture: %s\n", what.c_str());
    return kFailed;
  };
  if (const std::string why = card ? capture_refusal(card->Config()) : ""; !why.empty())
    return fail("the card has no capture channel (" + why + ")");
  std::vector<ChannelFilters> shown = channel_filters(device, card);
  if (shown.empty()) return fail("the device has no video capture filter (\"VUZI_VIDEO\" or \"VUZI_VIDEO_C1\")");
  const uint32_t selecting = chosen_input_channel(card);  // the channel whose filter selects --input
  auto chosen = std::find_if(shown.begin(), shown.end(), [&](const ChannelFilters& c) { return c.channel == selecting; });
  if (chosen == shown.end())
    return fail("input '" + card_choice().input + "' feeds capture channel " + std::to_string(selecting) +
                ", which only the multi-channel build (-DPLIVEX_MULTI_CHANNEL=ON) captures");
  if (!o.all_channels)
    shown = {*chosen};
  else if (shown.size() == 1)
    std::printf("the driver shows one capture channel for this card; capturing it\n");
  const bool many = shown.size() > 1;

  std::vector<std::unique_ptr<ChannelRun>> runs;
  for (const ChannelFilters& names : shown) {
    auto r = std::make_unique<ChannelRun>();
    r->names = names;
    r->stem = "capture";
    if (many) {
      r->who = "channel " + std::to_string(names.channel) + " (" + names.video + "): ";
      r->stem += "_c" + std::to_string(names.channel + 1);
    }
    NTSTATUS s = r->filter.open(ksgraph::find_factory(device, names.video));
    if (!NT_SUCCESS(s)) return fail("opening \"" + names.video + "\" failed: " + status_text(s));
    if ((!many || names.channel == selecting) && !select_input(r->filter, card, &error)) return fail(r->who + error);
    const CardInput input = card_input(r->filter, r->who);

    // The card passes each frame of its input once: a pin asked for a faster rate than the input's
    // would get the input's frames at the input's rate. --size alone asks the input's rate.
    int64_t interval = std::llround(1e7 / o.fps);
    if (!o.follow && !o.rate_asked && input.delivers()) interval = input.interval;
    if (o.rate_asked && input.delivers() && input.interval - interval > interval * 2 / 1000) {
      char b[64];
      std::snprintf(b, sizeof b, "%.4g", o.fps);
      return fail(r->who + "the input carries " + size_text(input.width, input.height) + " at " +
                  fps_text(input.interval) + " fps (video mode " + std::to_string(input.mode) +
                  "); the card passes each of its frames once, so a file at " + b + " fps would run fast: ask --fps " +
                  fps_text(input.interval) + " or less");
    }
    VideoFormat& format = r->format;
    if (!negotiate(r->filter, o, interval, input, &format, &error)) return fail(r->who + error);
    const std::string size = size_text(format.width, format.height), fps = fps_text(format.file_interval);
    if (format.follows)
      std::printf("%sthe pin follows the card's input: %s at %s fps\n", r->who.c_str(), size.c_str(), fps.c_str());
    else if (format.card_range)
      std::printf("%sthe pin offers no range that follows the card's %s input; it takes the card's mode: %s at %s fps\n",
                  r->who.c_str(), size_text(input.width, input.height).c_str(), size.c_str(), fps.c_str());
    else if (o.follow)
      std::printf("%sthe pin offers no range that follows the card's input; it runs at %s at %s fps\n",
                  r->who.c_str(), size.c_str(), fps.c_str());
    else if (format.width != o.width || format.height != o.height || format.interval != interval)
      std::printf("%sthe pin chose %s at %s fps\n", r->who.c_str(), size.c_str(), fps.c_str());
    // The capture is checked against the source on its input: the one the host connected, or
    // another channel's own; an unplugged input against the no-signal picture.
    std::string source_name;
    cardsim::SignalMode source;
    if (card && (inputs_unplugged() || (names.channel == selecting && source_unplugged(card->Config()))))
      r->source.start_unplugged(o.format, format.width, format.height);
    else if (card && (names.channel == selecting ? connected_source(card->Config(), &source_name, &source)
                                                 : own_source(card, names.channel, &source_name, &source)))
      r->source.start(source_name, source, o.format, format.width, format.height, format.file_interval,
                      format.card_range ? kNearWidth : 0, o.follow ? 0 : format.interval, !o.follow);
    else if (o.follow && card && names.channel == selecting && every_input_connected(card->Config()))
      r->source.start_some_source(o.format, format.width, format.height);
    if (card) r->rings = card->BridgeRings() ? card->BridgeRings() : card->Rings();
    runs.push_back(std::move(r));
  }
  std::fflush(stdout);  // before the progress lines on stderr

  std::error_code ec;
  std::filesystem::create_directories(o.out, ec);
  if (ec) return fail("cannot create " + o.out + ": " + ec.message());
  // From here every way out finishes the files opened so far and lets go of the driver's pins.
  std::optional<Progress> progress;
  auto stop = [&](const std::string& what) {
    if (progress) progress->end();
    std::string ignored;
    finish(runs, &ignored);
    return fail(what);
  };
  for (auto& r : runs) {
    if (!r->output.open(o, r->format, r->stem, &error)) return stop(error);
    r->output_open = true;
    if (many) r->output.write_in_background();
    NTSTATUS s = r->pin.open(r->filter, 0, r->format.bytes);
    if (!NT_SUCCESS(s)) return stop(r->who + "creating the capture pin failed: " + status_text(s));
    r->pin.use_clock(true);
    s = r->pin.set_state(KSSTATE_PAUSE);
    if (!NT_SUCCESS(s)) return stop(r->who + "pausing the capture pin failed: " + status_text(s));
    s = r->top_up(o.frames);
    if (!NT_SUCCESS(s)) return stop(r->who + "queueing frames failed: " + status_text(s));

    // Audio beside the video, when the device captures audio.
    r->audio.emplace();
    if (!r->audio->open(device, r->names.audio, o.out, r->stem, &r->no_audio)) {
      r->audio.reset();
    } else if (NTSTATUS a = r->audio->prepare(); !NT_SUCCESS(a)) {
      r->no_audio = "pausing the audio pin failed: " + status_text(a);
      r->audio.reset();
    }
  }

  for (auto& r : runs) {
    // The band numbers frames by the card's count of frames taken: the first after the run is the
    // next one.
    if (r->rings) r->first_after_run = r->rings->Taken(r->names.channel, true) + 1;
    NTSTATUS s = r->pin.set_state(KSSTATE_RUN);
    if (!NT_SUCCESS(s)) return stop(r->who + "running the capture pin failed: " + status_text(s));
    if (r->rings) r->latest_after_run = r->rings->Taken(r->names.channel, true) + 1;
    if (r->audio) {
      if (NTSTATUS a = r->audio->run(); !NT_SUCCESS(a))
        return stop(r->who + "running the audio pin failed: " + status_text(a));
    }
  }

  const int64_t start = kernelsim::now();
  int64_t longest = 0;
  for (auto& r : runs) {
    r->last_frame = start;
    longest = std::max({longest, r->format.interval, r->format.file_interval});
  }
  const double stall = std::max(kStallSeconds, 3.0 * (double)longest / 1e7);
  // Each pin is waited on in turn for its share of one poll.
  const int64_t wait = kPoll / (int64_t)runs.size();
  progress.emplace(o.frames * (uint32_t)runs.size());
  progress->show(0, 0, 0);
  for (;;) {
    // SIGINT or SIGTERM: the capture stops here as a capture of fewer frames would.
    if (interrupt_signal()) break;
    uint64_t frames = 0;
    int64_t drops = 0;
    bool done = true;
    for (auto& r : runs) {
      frames += r->output.frames();
      drops += r->output.drops();
      done = done && r->output.frames() >= o.frames;
    }
    progress->show(frames, drops, since(start));
    if (done) break;
    for (auto& r : runs)
      if (r->output.frames() < o.frames) r->pin.wait_frames(1, wait);
    for (auto& r : runs) {
      for (ksgraph::Frame& f : r->pin.take_frames()) {
        if (r->output.frames() >= o.frames) break;
        if (f.header().DataUsed == 0) {  // handed back unfilled; queued again below
          r->spare.push_back(std::move(f.data));
          continue;
        }
        r->source.frame(f.data.data(), std::min<size_t>(f.header().DataUsed, f.data.size()));
        if (!r->output.add(f, &r->spare, &error)) return stop(r->who + error);
        r->last_frame = kernelsim::now();
        if (r->output.frames() == o.frames) r->seconds = since(start);
      }
      r->output.reclaim(&r->spare);
      if (NTSTATUS s = r->top_up(o.frames); !NT_SUCCESS(s))
        return stop(r->who + "queueing frames failed: " + status_text(s));
      if (r->audio && !r->audio->poll(&error, r->output.start_time(), r->output.end_time())) return stop(r->who + error);
      if (r->output.frames() < o.frames && since(r->last_frame) > stall) {
        char b[96];
        std::snprintf(b, sizeof b, "no frame came for %.1f s; stopped after %llu frames", stall,
                      (unsigned long long)r->output.frames());
        return stop(r->who + b);
      }
    }
  }
  progress->end();
  progress.reset();
  // Audio: its pin runs on until its blocks reach the end of the last frame; the WAV ends there.
  for (auto& r : runs)
    if (r->audio && !r->audio->run_to(r->output.end_time(), 1.0, &error)) return stop(r->who + error);
  if (!finish(runs, &error)) return fail(error);
  int result = 0;
  for (auto& r : runs) {
    if (r->output.frames() < o.frames) r->seconds = since(start);
    r->output.summary(r->who, r->seconds);
    if (r->source.named())
      std::printf("  %s\n", r->source.numbers_summary(r->output.drops_before_first(), r->output.drops() -
                                                       r->output.drops_before_first(), r->first_after_run,
                                                       r->latest_after_run)
                                 .c_str());
    if (r->audio)
      r->audio->summary();
    else
      std::printf("  audio: none (%s)\n", r->no_audio.c_str());
  }
  if (interrupt_signal()) {
    std::fflush(stdout);
    return fail(std::string("stopped by ") + interrupt_name() + "; the files hold what was captured until then");
  }
  for (auto& r : runs) {
    if (const std::string d = r->source.difference(); !d.empty())
      return fail(r->who + "the file differs from the source: " + d);
    if (r->source.unplugged() && r->audio && !r->audio->silent())
      return fail(r->who + "the input is unplugged, yet the WAV holds sound");
  }
  // The audio the files hold and the pin reports lost covers the capture's span.
  for (auto& r : runs) {
    std::string why;
    if (r->audio && !r->audio->accounted(&why)) {
      std::fprintf(stderr, "plivexhost capture: %s%s\n", r->who.c_str(), why.c_str());
      result = kFailed;
    }
  }
  // The pin's drop count against the frames missing from the time stamps.
  for (auto& r : runs)
    if (const std::string d = r->output.drops_difference(); !d.empty()) {
      std::fprintf(stderr, "plivexhost capture: %s%s\n", r->who.c_str(), d.c_str());
      result = kFailed;
    }
  // And against the numbers of the source's frames.
  for (auto& r : runs)
    if (const std::string d = r->source.drops_difference(
            r->output.drops_before_first(), r->output.drops() - r->output.drops_before_first(), r->first_after_run,
            r->latest_after_run);
        !d.empty()) {
      std::fprintf(stderr, "plivexhost capture: %sthe pin's drop count disagrees with the source's frame numbers: %s\n",
                   r->who.c_str(), d.c_str());
      result = kFailed;
    }
  return result;
}
class CaptureCommand : public Command {
 public:
  const char* name() const override { return "capture"; }
  const char* summary() const override { return "run the capture pins and write what they deliver to files"; }
  void help(FILE* out) const override { usage(out); }
  Parse parse(const std::vector<std::string>& args, std::string* error) override {
    options_ = Options();
    return parse_options(args, &options_, error);
  }
  std::string out_dir() const override { return options_.out; }
  int run(PDRIVER_OBJECT driver) override {
    InterruptScope interrupt;
    // A row the command refuses is refused before its card starts.
    if (const cardsim::CatalogueRow* row = cardsim::FindRow(card_choice().card)) {
      const cardsim::CardConfig config = cardsim::RowConfig(*row);
      // A card that does not start is left to the start, which says why.
      if (const std::string why = start_refusal(config).empty() ? capture_refusal(config) : "";
          !why.empty()) {
        std::fprintf(stderr, "plivexhost capture: the card has no capture channel (%s)\n", why.c_str());
        return kFailed;
      }
    }
    Device device;
    std::string error;
    if (!device.open(driver, &error)) {
      std::fprintf(stderr, "plivexhost capture: %s\n", error.c_str());
      return kFailed;
    }
    if (interrupt_signal()) {
      std::fprintf(stderr, "plivexhost capture: stopped by %s before the capture began; no file written\n",
                   interrupt_name());
      return interrupted_exit_code();
    }
    const int result = capture(device.get(), device.card(), options_);
    return interrupt_signal() ? interrupted_exit_code() : result;
  }

 private:
  Options options_;
};

}  // namespace

std::unique_ptr<Command> capture_command() { return std::make_unique<CaptureCommand>(); }

}  // namespace plivexhost
