// Files the host program writes from captured frames and audio blocks: Y4M for the YUV pin
// formats, headerless frames for the RGB ones, a PNG of one frame and a PCM WAV file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace plivexhost {

// The pin formats, as the video pin delivers them: YUY2 packed 4:2:2; NV12 (Y plane, then one
// interleaved U/V plane); I420 (Y, U, V planes); YV12 (Y, V, U planes); RGB24 and RGB32 as
// bottom-up DIBs (B, G, R[, X] per pixel, rows padded to 4 bytes, last picture row first).
enum class PixelFormat { YUY2, NV12, I420, YV12, RGB24, RGB32 };

const char* format_name(PixelFormat format);
std::optional<PixelFormat> parse_format(const std::string& name);
bool is_rgb(PixelFormat format);
// Bytes per row of an RGB frame (4-byte aligned), or of the Y plane / packed row otherwise.
size_t row_bytes(PixelFormat format, uint32_t width);
// Size of one frame as the pin delivers it (the pin's biSizeImage).
size_t frame_bytes(PixelFormat format, uint32_t width, uint32_t height);

// A frame rate as a fraction, from a frame interval in 100-ns units: the common rates (n and
// n x 1000/1001 frames per second) come out exact, anything else as 10000000:interval.
struct Rational {
  uint32_t num;
  uint32_t den;
};
Rational frame_rate(int64_t interval100ns);

// Closes its FILE on destruction.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// YUV4MPEG2 stream: YUY2 becomes planar 4:2:2 (C422), NV12, I420 and YV12 planar 4:2:0
// (C420mpeg2) with the planes in Y, U, V order; progressive, square pixels, studio range.
class Y4mWriter {
 public:
  // False (with a message in *error) for an RGB format, odd or zero sizes, a bad interval or a
  // file that cannot be created.
  bool open(const std::string& path, PixelFormat format, uint32_t width, uint32_t height, int64_t interval100ns,
            std::string* error);
  // One frame of frame_bytes() bytes or more (the rest is ignored); false when it is shorter or
  // the write fails.
  bool write_frame(const uint8_t* data, size_t size, std::string* error);
  bool close(std::string* error);
  uint64_t frames() const { return frames_; }
  // The stream header line, newline included.
  static std::string header(PixelFormat format, uint32_t width, uint32_t height, int64_t interval100ns);

 private:
  FilePtr file_;
  std::string path_;
  PixelFormat format_ = PixelFormat::YUY2;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::vector<uint8_t> planes_;
  uint64_t frames_ = 0;
};

// Headerless RGB frames, one after the other, turned top-down and without row padding: BGR
// (3 bytes per pixel) for RGB24, BGRX (4 bytes) for RGB32.
class RawRgbWriter {
 public:
  bool open(const std::string& path, PixelFormat format, uint32_t width, uint32_t height, std::string* error);
  bool write_frame(const uint8_t* data, size_t size, std::string* error);
  bool close(std::string* error);
  uint64_t frames() const { return frames_; }

 private:
  FilePtr file_;
  std::string path_;
  PixelFormat format_ = PixelFormat::RGB24;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint64_t frames_ = 0;
};

// One frame in the pin's format as top-down 8-bit RGB (R, G, B per pixel), YUV through BT.601
// studio range (Y 16..235, Cb/Cr 16..240). Empty when the frame is shorter than frame_bytes()
// or a size does not suit the format.
std::vector<uint8_t> frame_to_rgb(const uint8_t* data, size_t size, PixelFormat format, uint32_t width,
                                  uint32_t height);

// Writes one frame as an 8-bit RGB PNG (libpng).
bool write_png(const std::string& path, const uint8_t* data, size_t size, PixelFormat format, uint32_t width,
               uint32_t height, std::string* error);

// RIFF/WAVE file of 16-bit PCM, 48 kHz stereo unless told otherwise; the sizes in the header are
// written at close.
class WavWriter {
 public:
  bool open(const std::string& path, std::string* error, uint32_t rate = 48000, uint16_t channels = 2,
            uint16_t bits = 16);
  bool write(const uint8_t* data, size_t size, std::string* error);
  bool close(std::string* error);
  uint64_t data_bytes() const { return data_bytes_; }
  uint32_t block_align() const { return block_align_; }
  // Every byte written so far is zero.
  bool silent() const { return silent_; }

 private:
  FilePtr file_;
  std::string path_;
  uint32_t block_align_ = 0;
  uint64_t data_bytes_ = 0;
  bool silent_ = true;
};

// Writes one channel's frames in order on a thread of its own, so that several channels' files are
// written side by side. At most kBacklog frames wait; the buffers written come back for queueing.
class BackgroundWriter {
 public:
  using Write = std::function<bool(const uint8_t* data, size_t size, std::string* error)>;
  explicit BackgroundWriter(Write write) : write_(std::move(write)), thread_([this] { loop(); }) {}
  ~BackgroundWriter() { finish(nullptr); }
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Hands a frame over, waiting while the backlog is full; false once a write has failed.
  bool push(std::vector<uint8_t>&& data, size_t used, std::string* error) {
    std::unique_lock<std::mutex> lk(m_);
    room_.wait(lk, [&] { return todo_.size() < kBacklog || failed_; });
    if (failed_) {
      *error = error_;
      return false;
    }
    todo_.push_back({std::move(data), used});
    work_.notify_one();
    return true;
  }
  void reclaim(std::vector<std::vector<uint8_t>>* spare) {
    std::lock_guard<std::mutex> g(m_);
    for (auto& b : written_) spare->push_back(std::move(b));
    written_.clear();
  }
  // Writes what waits and ends the thread; false with the first failed write's error.
  bool finish(std::string* error) {
    {
      std::lock_guard<std::mutex> g(m_);
      stop_ = true;
    }
    work_.notify_one();
    if (thread_.joinable()) thread_.join();
    if (failed_ && error) *error = error_;
    return !failed_;
  }

 private:
  static constexpr size_t kBacklog = 8;
  struct Item {
    std::vector<uint8_t> data;
    size_t used;
  };
  void loop() {
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
      work_.wait(lk, [&] { return !todo_.empty() || stop_; });
      if (todo_.empty()) return;
      Item item = std::move(todo_.front());
      todo_.pop_front();
      const bool skip = failed_;  // after a failure the rest is not written
      lk.unlock();
      std::string error;
      const bool ok = skip || write_(item.data.data(), item.used, &error);
      lk.lock();
      if (!ok && !failed_) {
        failed_ = true;
        error_ = error;
      }
      written_.push_back(std::move(item.data));
      room_.notify_one();
    }
  }

  Write write_;
  std::mutex m_;
  std::condition_variable work_, room_;
  std::deque<Item> todo_;
  std::vector<std::vector<uint8_t>> written_;
  bool stop_ = false;
  bool failed_ = false;
  std::string error_;
  std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace plivexhost
