// A capture application's view of a KS device, as the KS proxy gives it: list the device's filter
// factories, open a filter, read its pins' data ranges, intersect, create a pin with a format,
// queue frames, move the pin through its states and collect the completed frames with their
// headers. Built on the class driver's controls (ks_filter_sim.h); for tests and the host program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Ks/ks_filter.h"

namespace ksgraph {

struct FactoryInfo {
  PKSFILTERFACTORY factory;
  std::string reference;
};
// The device's filter factories, in creation order.
std::vector<FactoryInfo> filter_factories(PKSDEVICE device);
PKSFILTERFACTORY find_factory(PKSDEVICE device, const std::string& reference);
// The factory of a driver's filter `base` for channel `channel` under its naming forms: `base`
// itself for channel 0 of a driver with one factory of that filter, else `base` + "_C<channel + 1>".
PKSFILTERFACTORY find_channel_factory(PKSDEVICE device, const std::string& base, uint32_t channel = 0);

// One data range as a pin lists it.
struct DataRange {
  std::vector<uint8_t> bytes;
  const KSDATARANGE& range() const { return *reinterpret_cast<const KSDATARANGE*>(bytes.data()); }
  // A VideoInfo range of full size, else null.
  const KS_DATARANGE_VIDEO* video() const;
  // A WAVEFORMATEX range of full size, else null.
  const KSDATARANGE_AUDIO* audio() const;
};

// The connection format a video range offers: its format header and video-info header.
KS_DATAFORMAT_VIDEOINFOHEADER video_format(const KS_DATARANGE_VIDEO& range);
// A VideoInfo connection format as the bytes a pin is created with: `width` x `height` (negative:
// top-down) at `bits` a pixel, its image and sample size the whole picture.
std::vector<uint8_t> video_format(LONG width, LONG height, const GUID& subtype, DWORD compression, WORD bits,
                                  LONGLONG avgTimePerFrame);
// The same as RGB32 (`rgb`) or YUY2.
std::vector<uint8_t> video_format(LONG width, LONG height, bool rgb, LONGLONG avgTimePerFrame);
// A PCM WaveFormatEx connection format as the bytes a pin is created with.
std::vector<uint8_t> pcm_format(WORD channels = 2, DWORD rate = 48000, WORD bits = 16);

// A frame back from a pin: its whole stream header and its data buffer.
struct Frame {
  std::vector<uint8_t> header_bytes;
  std::vector<uint8_t> data;
  const KSSTREAM_HEADER& header() const { return *reinterpret_cast<const KSSTREAM_HEADER*>(header_bytes.data()); }
  // The KS_FRAME_INFO behind the header when the header has room for it, else null.
  const KS_FRAME_INFO* frame_info() const;
};

class Filter {
 public:
  Filter() = default;
  ~Filter() { close(); }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  NTSTATUS open(PKSFILTERFACTORY factory);
  void close();
  PKSFILTER get() const { return filter_; }

  // IOCTL_KS_PROPERTY on the filter.
  NTSTATUS property(const void* property, ULONG propertyLength, void* data, ULONG dataLength,
                    ULONG* returned = nullptr);
  NTSTATUS get_property(const GUID& set, ULONG id, void* data, ULONG dataLength, ULONG* returned = nullptr);
  NTSTATUS set_property(const GUID& set, ULONG id, const void* data, ULONG dataLength);
  // A request with `flags` (GET, SET, BASICSUPPORT, DEFAULTVALUES) whose KSPROPERTY is followed by
  // `instanceLength` bytes of instance data.
  NTSTATUS request(const GUID& set, ULONG id, ULONG flags, const void* instance, ULONG instanceLength, void* data,
                   ULONG dataLength, ULONG* returned = nullptr);
  // This client's requests come from an administrator (off: a plain user).
  void set_administrator(bool on) { administrator_ = on; }

  ULONG pin_count();
  // Reads the pin's data ranges (size query, then the list).
  NTSTATUS pin_data_ranges(ULONG pinId, std::vector<DataRange>* ranges);
  // Asks the pin for a format within `range` (size query, then the format).
  NTSTATUS intersect(ULONG pinId, const void* range, ULONG rangeSize, std::vector<uint8_t>* format);

 private:
  PKSFILTER filter_ = nullptr;
  bool administrator_ = false;
};

class Pin {
 public:
  Pin();
  ~Pin();
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;

  NTSTATUS open(Filter& filter, ULONG pinId, const void* format, ULONG formatSize);
  NTSTATUS open(Filter& filter, ULONG pinId, const std::vector<uint8_t>& format) {
    return open(filter, pinId, format.data(), (ULONG)format.size());
  }
  // Stops the pin when needed, closes it and drops every frame it still held.
  void close();
  PKSPIN get() const { return pin_; }

  NTSTATUS property(const void* property, ULONG propertyLength, void* data, ULONG dataLength,
                    ULONG* returned = nullptr);
  NTSTATUS set_state(KSSTATE state);
  KSSTATE state();
  NTSTATUS set_format(const void* format, ULONG formatSize);
  NTSTATUS get_format(std::vector<uint8_t>* format);
  NTSTATUS allocator_framing(std::vector<uint8_t>* framing);
  // Gives the pin a master clock that runs on system time (or takes it away).
  void use_clock(bool on);

  // Queues a frame of `bytes` bytes with a stream header of `headerSize` bytes (0: the pin's
  // StreamHeaderSize, at least a plain stream header).
  NTSTATUS queue_frame(ULONG bytes, ULONG headerSize = 0);
  // The same in `storage` (a frame's data taken back, say), so that a client that keeps using its
  // buffers touches no fresh memory.
  NTSTATUS queue_frame(ULONG bytes, std::vector<uint8_t> storage, ULONG headerSize = 0);
  // Queues a filled frame on an input pin: `bytes` bytes of `data` with its presentation time,
  // duration and options flags. The pin hands it back (take_frames) once it ejects it.
  NTSTATUS queue_input(const void* data, ULONG bytes, LONGLONG time, LONGLONG duration = 0, ULONG flags = 0);
  // Frames queued and not yet collected back (wait_frames and take_frames collect).
  size_t outstanding() const { return outstanding_.size(); }
  // Waits on the kernel clock until `count` frames are back or the time-out passes.
  bool wait_frames(size_t count, int64_t timeout100ns);
  // The frames back so far, in completion order.
  std::vector<Frame> take_frames();

 private:
  struct Buffer;
  void collect();

  PKSPIN pin_ = nullptr;
  std::vector<std::unique_ptr<Buffer>> outstanding_;
  std::vector<Frame> done_;
};

}  // namespace ksgraph
