// The graph client: a capture application's requests, made through the class driver's controls.
#include "Platform/Ks/ks_graph.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_filter_sim.h"

namespace ksgraph {

// Plays the client side of a capture graph on top of the Ksp* calls of the class driver. A factory
// found here opens a Filter, whose property requests list data ranges and settle a format;
// Pin::open then creates a pin from that filter and format. Frames queued on a pin sit in
// outstanding_ until collect matches the completed headers, moves them to done_ and lets
// take_frames hand them over. Variable-sized answers are read with two requests, first for the
// size and then for the data. A pin is created from an open filter, so the filter has to be opened
// first.
std::vector<FactoryInfo> filter_factories(PKSDEVICE device) {
  std::vector<FactoryInfo> out;
  for (PKSFILTERFACTORY f : KspGetFilterFactories(device)) out.push_back({f, kernelsim::utf16_to_utf8(KspFilterFactoryReference(f))});
  return out;
}

// Matches the whole reference string, case included, and returns the first hit in list order or
// null. The list is rebuilt on each call, so factories added since the last one are seen.
PKSFILTERFACTORY find_factory(PKSDEVICE device, const std::string& reference) {
  for (auto& f : filter_factories(device))
    if (f.reference == reference) return f.factory;
  return nullptr;
}

// With base "Cap", channel 0 tries "Cap" and falls back to "Cap_C1", while channel 2 looks for
// "Cap_C3" and nothing else. Null means no factory has the name.
PKSFILTERFACTORY find_channel_factory(PKSDEVICE device, const std::string& base, uint32_t channel) {
  if (channel == 0)
    if (PKSFILTERFACTORY plain = find_factory(device, base)) return plain;
  return find_factory(device, base + "_C" + std::to_string(channel + 1));
}

KS_DATAFORMAT_VIDEOINFOHEADER video_format(const KS_DATARANGE_VIDEO& range) {
  KS_DATAFORMAT_VIDEOINFOHEADER f;
  // A KS data range and a data format share one layout, so the range's header can be copied as it
  // is. The copy brings the range's own FormatSize along, which is why the next line has to
  // replace it.
  std::memcpy(&f.DataFormat, &range.DataRange, sizeof(KSDATAFORMAT));
  f.DataFormat.FormatSize = sizeof f;
  f.VideoInfoHeader = range.VideoInfoHeader;
  return f;
}

std::vector<uint8_t> video_format(LONG width, LONG height, const GUID& subtype, DWORD compression, WORD bits,
                                  LONGLONG avgTimePerFrame) {
  KS_DATAFORMAT_VIDEOINFOHEADER f;
  // The structure leaves as raw bytes, so padding and the fields not set below must be zero too.
  std::memset(&f, 0, sizeof f);
  f.DataFormat.FormatSize = sizeof f;
  f.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_VIDEO;
  f.DataFormat.SubFormat = subtype;
  f.DataFormat.Specifier = FORMAT_VideoInfo;
  f.VideoInfoHeader.AvgTimePerFrame = avgTimePerFrame;
  KS_BITMAPINFOHEADER& b = f.VideoInfoHeader.bmiHeader;
  b.biSize = sizeof(KS_BITMAPINFOHEADER);
  b.biWidth = width;
  b.biHeight = height;
  b.biPlanes = 1;
  b.biBitCount = bits;
  b.biCompression = compression;
  // The sign of the height gives only the row order, so it is dropped: 640 x -480 at 16 bits is
  // 640 * 480 * 16 / 8 = 614400 bytes. The product is formed in 32 bits before the division, so
  // width * height * bits must stay below 2^32. Rows are counted without padding.
  b.biSizeImage = uint32_t(width) * uint32_t(height < 0 ? -height : height) * bits / 8;
  f.DataFormat.SampleSize = b.biSizeImage;
  auto* p = reinterpret_cast<const uint8_t*>(&f);
  return std::vector<uint8_t>(p, p + sizeof f);
}

std::vector<uint8_t> video_format(LONG width, LONG height, bool rgb, LONGLONG avgTimePerFrame) {
  // A 640 x 480 picture comes to 1228800 bytes as RGB32 and 614400 as YUY2. RGB carries
  // compression 0, YUY2 its FOURCC.
  return rgb ? video_format(width, height, MEDIASUBTYPE_RGB32, 0, 32, avgTimePerFrame)
             : video_format(width, height, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16, avgTimePerFrame);
}

std::vector<uint8_t> pcm_format(WORD channels, DWORD rate, WORD bits) {
  KSDATAFORMAT_WAVEFORMATEX f;
  std::memset(&f, 0, sizeof f);
  f.DataFormat.FormatSize = sizeof f;
  f.DataFormat.SampleSize = 4;
  f.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  f.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  f.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  f.WaveFormatEx.wFormatTag = WAVE_FORMAT_PCM;
  f.WaveFormatEx.nChannels = channels;
  f.WaveFormatEx.nSamplesPerSec = rate;
  f.WaveFormatEx.wBitsPerSample = bits;
  // One block is a sample for each channel: 2 * 16 / 8 = 4 bytes, which at 48000 Hz makes 192000
  // bytes a second below.
  f.WaveFormatEx.nBlockAlign = WORD(channels * bits / 8);
  f.WaveFormatEx.nAvgBytesPerSec = rate * f.WaveFormatEx.nBlockAlign;
  auto* p = reinterpret_cast<const uint8_t*>(&f);
  return std::vector<uint8_t>(p, p + sizeof f);
}

const KS_DATARANGE_VIDEO* DataRange::video() const {
  // The bytes held are checked first because range() reads FormatSize out of them. Both sizes must
  // cover the structure before the cast; the pointer returned looks into `bytes` and lasts only as
  // long as that vector is unchanged.
  if (bytes.size() < sizeof(KS_DATARANGE_VIDEO) || range().FormatSize < sizeof(KS_DATARANGE_VIDEO)) return nullptr;
  if (!IsEqualGUID(range().Specifier, KSDATAFORMAT_SPECIFIER_VIDEOINFO)) return nullptr;
  return reinterpret_cast<const KS_DATARANGE_VIDEO*>(bytes.data());
}

const KSDATARANGE_AUDIO* DataRange::audio() const {
  // Same order as in video(): enough bytes, then the declared size, then the specifier that says
  // which structure follows.
  if (bytes.size() < sizeof(KSDATARANGE_AUDIO) || range().FormatSize < sizeof(KSDATARANGE_AUDIO)) return nullptr;
  if (!IsEqualGUID(range().Specifier, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX)) return nullptr;
  return reinterpret_cast<const KSDATARANGE_AUDIO*>(bytes.data());
}

const KS_FRAME_INFO* Frame::frame_info() const {
  if (header_bytes.size() < sizeof(KSSTREAM_HEADER) + sizeof(KS_FRAME_INFO)) return nullptr;
  // Having the bytes is not enough; the header's own Size must also say that it extends over the
  // frame info.
  if (header().Size < sizeof(KSSTREAM_HEADER) + sizeof(KS_FRAME_INFO)) return nullptr;
  return reinterpret_cast<const KS_FRAME_INFO*>(header_bytes.data() + sizeof(KSSTREAM_HEADER));
}

// ---------------------------------------------------------------- filter
NTSTATUS Filter::open(PKSFILTERFACTORY factory) {
  // One object owns at most one filter, so reopening gives up the previous one first.
  close();
  return KspCreateFilter(factory, &filter_);
}

void Filter::close() {
  if (filter_) KspCloseFilter(filter_);
  // Clearing the pointer makes a second close, or the destructor after a close, do nothing.
  filter_ = nullptr;
}

NTSTATUS Filter::property(const void* property, ULONG propertyLength, void* data, ULONG dataLength,
                          ULONG* returned) {
  // The request runs in this thread with this client's rights.
  const bool before = kernelsim::thread_administrator();
  kernelsim::set_thread_administrator(administrator_);
  NTSTATUS status = KspPropertyRequest(filter_, property, propertyLength, data, dataLength, returned);
  kernelsim::set_thread_administrator(before);
  return status;
}

NTSTATUS Filter::request(const GUID& set, ULONG id, ULONG flags, const void* instance, ULONG instanceLength,
                         void* data, ULONG dataLength, ULONG* returned) {
  // KSPROPERTY and the instance data must be one contiguous block, with the instance directly
  // behind the header.
  std::vector<uint8_t> p(sizeof(KSPROPERTY) + instanceLength);
  auto* head = reinterpret_cast<KSPROPERTY*>(p.data());
  head->Set = set;
  head->Id = id;
  head->Flags = flags;
  // With no instance data the pointer may be null, so the copy is skipped.
  if (instanceLength) std::memcpy(p.data() + sizeof(KSPROPERTY), instance, instanceLength);
  return property(p.data(), (ULONG)p.size(), data, dataLength, returned);
}

NTSTATUS Filter::get_property(const GUID& set, ULONG id, void* data, ULONG dataLength, ULONG* returned) {
  KSPROPERTY p{};
  p.Set = set;
  p.Id = id;
  p.Flags = KSPROPERTY_TYPE_GET;
  return property(&p, sizeof p, data, dataLength, returned);
}

NTSTATUS Filter::set_property(const GUID& set, ULONG id, const void* data, ULONG dataLength) {
  KSPROPERTY p{};
  p.Set = set;
  p.Id = id;
  p.Flags = KSPROPERTY_TYPE_SET;
  // property() takes one non-const buffer for both directions; for a SET the data is input.
  return property(&p, sizeof p, const_cast<void*>(data), dataLength);
}

ULONG Filter::pin_count() {
  ULONG n = 0;
  // A failed request also gives 0, so the caller cannot tell it from a filter without pins.
  return NT_SUCCESS(get_property(KSPROPSETID_Pin, KSPROPERTY_PIN_CTYPES, &n, sizeof n)) ? n : 0;
}

NTSTATUS Filter::pin_data_ranges(ULONG pinId, std::vector<DataRange>* ranges) {
  ranges->clear();
  KSP_PIN p{};
  p.Property.Set = KSPROPSETID_Pin;
  p.Property.Id = KSPROPERTY_PIN_DATARANGES;
  p.Property.Flags = KSPROPERTY_TYPE_GET;
  p.PinId = pinId;
  ULONG size = 0;
  // A null buffer of length 0 asks for the size alone. The expected answer is
  // STATUS_BUFFER_OVERFLOW with `size` filled in; a plain success brings no list to read and is
  // turned into a failure.
  NTSTATUS status = property(&p, sizeof p, nullptr, 0, &size);
  if (status != STATUS_BUFFER_OVERFLOW) return NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
  // Words of 64 bits keep the structures read from the buffer aligned; 20 bytes take 3 words.
  std::vector<uint64_t> buffer((size + 7) / 8);
  status = property(&p, sizeof p, buffer.data(), size, &size);
  if (!NT_SUCCESS(status)) return status;
  auto* base = reinterpret_cast<const uint8_t*>(buffer.data());
  auto* item = reinterpret_cast<const KSMULTIPLE_ITEM*>(base);
  ULONG offset = sizeof(KSMULTIPLE_ITEM);
  // Both the count and the bytes returned bound the walk, so a count larger than the list ends it
  // early without an error.
  for (ULONG i = 0; i < item->Count && offset + sizeof(KSDATARANGE) <= size; i++) {
    auto* r = reinterpret_cast<const KSDATARANGE*>(base + offset);
    // A range shorter than its own header or reaching past the answer ends the read. Ranges stored
    // before it stay in `ranges`, so callers must look at the status.
    if (r->FormatSize < sizeof(KSDATARANGE) || offset + r->FormatSize > size) return STATUS_UNSUCCESSFUL;
    ranges->push_back(DataRange{std::vector<uint8_t>(base + offset, base + offset + r->FormatSize)});
    // Each range starts on an 8-byte boundary: one of 100 bytes moves the offset by 104.
    offset += (r->FormatSize + 7u) & ~7u;
  }
  return STATUS_SUCCESS;
}

NTSTATUS Filter::intersect(ULONG pinId, const void* range, ULONG rangeSize, std::vector<uint8_t>* format) {
  format->clear();
  ULONG aligned = (rangeSize + 7u) & ~7u;
  // The request is laid out as KSP_PIN, then KSMULTIPLE_ITEM, then the one range padded with zeros
  // to a multiple of 8.
  std::vector<uint8_t> request(sizeof(KSP_PIN) + sizeof(KSMULTIPLE_ITEM) + aligned);
  auto* p = reinterpret_cast<KSP_PIN*>(request.data());
  p->Property.Set = KSPROPSETID_Pin;
  p->Property.Id = KSPROPERTY_PIN_DATAINTERSECTION;
  p->Property.Flags = KSPROPERTY_TYPE_GET;
  p->PinId = pinId;
  auto* item = reinterpret_cast<KSMULTIPLE_ITEM*>(request.data() + sizeof(KSP_PIN));
  // Size counts the item header and the padded range, not the KSP_PIN before them.
  item->Size = (ULONG)sizeof(KSMULTIPLE_ITEM) + aligned;
  item->Count = 1;
  std::memcpy(request.data() + sizeof(KSP_PIN) + sizeof(KSMULTIPLE_ITEM), range, rangeSize);
  ULONG size = 0;
  NTSTATUS status = property(request.data(), (ULONG)request.size(), nullptr, 0, &size);
  // As in pin_data_ranges, only an overflow answer carries the size to allocate.
  if (status != STATUS_BUFFER_OVERFLOW) return NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
  format->resize(size);
  status = property(request.data(), (ULONG)request.size(), format->data(), size, &size);
  if (!NT_SUCCESS(status)) {
    format->clear();
    return status;
  }
  // The second answer may be shorter than the first one announced; the result is cut to it and
  // never grown.
  format->resize(std::min<size_t>(size, format->size()));
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- pin
struct Pin::Buffer {
  std::vector<uint64_t> header;  // 8-byte aligned stream header storage
  // The queued header points into this storage, so it must not be resized until the frame is back.
  std::vector<uint8_t> data;
  ULONG header_size;
  // The header's address is also the frame's identity: collect() finds the buffer by it.
  PKSSTREAM_HEADER ks() { return reinterpret_cast<PKSSTREAM_HEADER>(header.data()); }
};

namespace {

// A master clock on system time, counted.
class SystemClock final : public IKsReferenceClock {
 public:
  // Clock time counts from construction, so a new clock starts near 0.
  SystemClock() { KeQuerySystemTime(&base_); }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    // The count starts at 0, so whoever creates the clock must call AddRef before passing it on.
    // The private destructor leaves Release as the way to destroy it.
    if (n == 0) delete this;
    return n;
  }
  LONGLONG GetTime() override { return now() - base_.QuadPart; }
  LONGLONG GetPhysicalTime() override { return GetTime(); }
  LONGLONG GetCorrelatedTime(LONGLONG* systemTime) override {
    // Both results come from one reading, so they differ by exactly base_.
    LONGLONG t = now();
    if (systemTime) *systemTime = t;
    return t - base_.QuadPart;
  }
  LONGLONG GetCorrelatedPhysicalTime(LONGLONG* systemTime) override { return GetCorrelatedTime(systemTime); }
  NTSTATUS GetResolution(PKSRESOLUTION r) override {
    r->Granularity = 1;
    r->Error = 0;
    return STATUS_SUCCESS;
  }
  NTSTATUS GetState(PKSSTATE s) override {
    *s = KSSTATE_RUN;
    return STATUS_SUCCESS;
  }

 private:
  ~SystemClock() = default;
  static LONGLONG now() {
    LARGE_INTEGER t;
    KeQuerySystemTime(&t);
    return t.QuadPart;
  }
  std::atomic<ULONG> refs_{0};
  LARGE_INTEGER base_;
};

}  // namespace

Pin::Pin() = default;
Pin::~Pin() { close(); }

NTSTATUS Pin::open(Filter& filter, ULONG pinId, const void* format, ULONG formatSize) {
  close();
  // The format is handed on as given; a refused pin shows in the status.
  return KspCreatePin(filter.get(), pinId, format, formatSize, &pin_);
}

void Pin::close() {
  // The pin is closed before the buffers are freed, because until then it may still hold headers
  // that point into them.
  if (pin_) KspClosePin(pin_);
  pin_ = nullptr;
  outstanding_.clear();
  done_.clear();
}

NTSTATUS Pin::property(const void* property, ULONG propertyLength, void* data, ULONG dataLength, ULONG* returned) {
  // Unlike Filter::property, this leaves the thread's administrator flag as it finds it.
  return KspPropertyRequest(pin_, property, propertyLength, data, dataLength, returned);
}

NTSTATUS Pin::set_state(KSSTATE state) {
  KSPROPERTY p{};
  p.Set = KSPROPSETID_Connection;
  p.Id = KSPROPERTY_CONNECTION_STATE;
  p.Flags = KSPROPERTY_TYPE_SET;
  ULONG v = state;
  return property(&p, sizeof p, &v, sizeof v);
}

KSSTATE Pin::state() {
  KSPROPERTY p{};
  p.Set = KSPROPSETID_Connection;
  p.Id = KSPROPERTY_CONNECTION_STATE;
  p.Flags = KSPROPERTY_TYPE_GET;
  // If the request fails without writing a value, the pin reads as stopped.
  ULONG v = KSSTATE_STOP;
  property(&p, sizeof p, &v, sizeof v);
  return (KSSTATE)v;
}

NTSTATUS Pin::set_format(const void* format, ULONG formatSize) {
  KSPROPERTY p{};
  p.Set = KSPROPSETID_Connection;
  p.Id = KSPROPERTY_CONNECTION_DATAFORMAT;
  p.Flags = KSPROPERTY_TYPE_SET;
  return property(&p, sizeof p, const_cast<void*>(format), formatSize);
}

// Shared by get_format and allocator_framing: a size query, then the read. On failure `out` is
// left empty, so no half-read value reaches the caller.
static NTSTATUS read_variable(Pin& pin, ULONG id, std::vector<uint8_t>* out) {
  out->clear();
  KSPROPERTY p{};
  p.Set = KSPROPSETID_Connection;
  p.Id = id;
  p.Flags = KSPROPERTY_TYPE_GET;
  ULONG size = 0;
  NTSTATUS status = pin.property(&p, sizeof p, nullptr, 0, &size);
  if (status != STATUS_BUFFER_OVERFLOW) return NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
  out->resize(size);
  status = pin.property(&p, sizeof p, out->data(), size, &size);
  if (!NT_SUCCESS(status)) out->clear();
  return status;
}

NTSTATUS Pin::get_format(std::vector<uint8_t>* format) {
  return read_variable(*this, KSPROPERTY_CONNECTION_DATAFORMAT, format);
}

NTSTATUS Pin::allocator_framing(std::vector<uint8_t>* framing) {
  return read_variable(*this, KSPROPERTY_CONNECTION_ALLOCATORFRAMING_EX, framing);
}

void Pin::use_clock(bool on) {
  if (!pin_) return;
  if (!on) {
    KspPinSetReferenceClock(pin_, nullptr);
    return;
  }
  auto* clock = new SystemClock;
  // This reference keeps the clock alive during the call. After the Release below, it lives only
  // as long as someone else holds a reference.
  clock->AddRef();
  KspPinSetReferenceClock(pin_, clock);
  clock->Release();
}

NTSTATUS Pin::queue_frame(ULONG bytes, ULONG headerSize) { return queue_frame(bytes, {}, headerSize); }

NTSTATUS Pin::queue_frame(ULONG bytes, std::vector<uint8_t> storage, ULONG headerSize) {
  if (!pin_) return STATUS_INVALID_HANDLE;
  // Size 0 takes the pin's header size, but not less than the plain header whose fields are filled
  // in below.
  if (headerSize == 0) headerSize = std::max<ULONG>(pin_->StreamHeaderSize, sizeof(KSSTREAM_HEADER));
  auto b = std::make_unique<Buffer>();
  b->header.assign((headerSize + 7) / 8, 0);
  b->header_size = headerSize;
  b->data = std::move(storage);
  // Storage with enough capacity is reused without allocating; its old contents are overwritten
  // with zeros.
  b->data.assign(bytes, 0);
  PKSSTREAM_HEADER h = b->ks();
  h->Size = headerSize;
  h->FrameExtent = bytes;
  // The address is taken after the assign, which may have moved the storage. Moving the unique_ptr
  // later does not move the Buffer, so the address holds while the frame is queued.
  h->Data = b->data.data();
  // A ratio of 1/1 makes presentation times count in units of 100 ns.
  h->PresentationTime.Numerator = 1;
  h->PresentationTime.Denominator = 1;
  // Frames that come back are collected by wait_frames and take_frames only, so a caller that
  // keeps a number of frames queued is not kept queueing by frames completing meanwhile.
  NTSTATUS status = KspPinQueueFrame(pin_, h);
  // Only an accepted frame is kept; a refused one is freed on return.
  if (NT_SUCCESS(status)) outstanding_.push_back(std::move(b));
  return status;
}

NTSTATUS Pin::queue_input(const void* data, ULONG bytes, LONGLONG time, LONGLONG duration, ULONG flags) {
  if (!pin_) return STATUS_INVALID_HANDLE;
  const ULONG headerSize = std::max<ULONG>(pin_->StreamHeaderSize, sizeof(KSSTREAM_HEADER));
  auto b = std::make_unique<Buffer>();
  b->header.assign((headerSize + 7) / 8, 0);
  b->header_size = headerSize;
  // The caller's data is copied, so it can be reused as soon as this returns.
  b->data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
  PKSSTREAM_HEADER h = b->ks();
  h->Size = headerSize;
  h->FrameExtent = bytes;
  // An input frame arrives full, so the used length equals the extent; queue_frame leaves it 0 for
  // the pin to fill.
  h->DataUsed = bytes;
  h->Data = b->data.data();
  h->PresentationTime.Time = time;
  h->PresentationTime.Numerator = 1;
  h->PresentationTime.Denominator = 1;
  h->Duration = duration;
  h->OptionsFlags = flags;
  NTSTATUS status = KspPinQueueFrame(pin_, h);
  if (NT_SUCCESS(status)) outstanding_.push_back(std::move(b));
  return status;
}

void Pin::collect() {
  if (!pin_) return;
  std::vector<PKSSTREAM_HEADER> headers;
  KspPinTakeCompleted(pin_, &headers);
  for (PKSSTREAM_HEADER h : headers) {
    auto it = std::find_if(outstanding_.begin(), outstanding_.end(), [&](auto& b) { return b->ks() == h; });
    // A header that matches no outstanding buffer is passed over.
    if (it == outstanding_.end()) continue;
    Frame f;
    auto* bytes = reinterpret_cast<const uint8_t*>((*it)->header.data());
    f.header_bytes.assign(bytes, bytes + (*it)->header_size);
    // The header was copied whole, extension included, but the data is moved. Its address stays
    // the same, so the Data pointer in the copied header still points at the frame's data.
    f.data = std::move((*it)->data);
    done_.push_back(std::move(f));
    outstanding_.erase(it);
  }
}

bool Pin::wait_frames(size_t count, int64_t timeout100ns) {
  if (!pin_) return false;
  LARGE_INTEGER start;
  KeQuerySystemTime(&start);
  for (;;) {
    collect();
    // Frames collected earlier and not yet taken count as well. Checking before the time means a
    // time-out of 0 still polls once.
    if (done_.size() >= count) return true;
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    // The rest is worked out anew after each wake-up, so many completions cannot stretch the total
    // wait.
    int64_t left = timeout100ns - (now.QuadPart - start.QuadPart);
    if (left <= 0) return false;
    LARGE_INTEGER t;
    // A negative due time is relative, in units of 100 ns: -10000000 waits one second at most.
    t.QuadPart = -left;
    KeWaitForSingleObject(KspPinCompletionEvent(pin_), Executive, KernelMode, FALSE, &t);
  }
}

std::vector<Frame> Pin::take_frames() {
  collect();
  std::vector<Frame> out = std::move(done_);
  // A moved-from vector has no specified contents, so it is emptied explicitly.
  done_.clear();
  return out;
}

}  // namespace ksgraph
