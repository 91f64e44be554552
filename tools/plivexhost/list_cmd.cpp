/*
 * Starts a card and prints what its driver offers, one filter factory after another. For each
 * factory a proxy filter is created, the pins of the filter inside it are printed with their data
 * ranges, and then come the handlers and property pages the proxy found. Everything read from a
 * filter has to be read before its proxy is released. A factory that cannot be opened is reported
 * on stderr and the rest are still listed, but the exit code becomes 1.
 */
#include "tools/plivexhost/list_cmd.h"

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Com/com_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/KsProxy/ks_proxy.h"
#include "Platform/Win32/win32_sim.h"
#include "tools/plivexhost/plugin.h"

namespace plivexhost {
namespace {

// The text takes 36 characters and a terminator, which the 40-byte buffer holds.
std::string guid_text(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

// Uncompressed video is named by its depth, such as "RGB24". Any other code is read as four
// characters, lowest byte first: 0x32595559 gives "YUY2".
std::string format_name(const KS_DATARANGE_VIDEO& v) {
  DWORD c = v.VideoInfoHeader.bmiHeader.biCompression;
  if (c == BI_RGB) return "RGB" + std::to_string(v.VideoInfoHeader.bmiHeader.biBitCount);
  return std::string{(char)(c & 0xFF), (char)((c >> 8) & 0xFF), (char)((c >> 16) & 0xFF), (char)(c >> 24)};
}

// A pin may have no category, which gives an empty text; one that is not in this list is shown as
// its GUID.
std::string pin_kind(const GUID* category) {
  if (!category) return "";
  if (IsEqualGUID(*category, PINNAME_VIDEO_CAPTURE)) return "capture";
  if (IsEqualGUID(*category, PINNAME_VIDEO_PREVIEW)) return "preview";
  if (IsEqualGUID(*category, KSCATEGORY_AUDIO)) return "audio capture";
  if (IsEqualGUID(*category, KSNODETYPE_LINE_CONNECTOR)) return "line connector";
  return guid_text(*category);
}

// "0.0333333s (30.000 fps)"
std::string interval_text(LONGLONG t) {
  // Intervals count 100 ns units: 333333 gives 0.0333333s and 30.000 fps. A zero or negative
  // interval shows 0 fps, which avoids dividing by zero.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7fs (%.3f fps)", (double)t / 1e7, t > 0 ? 1e7 / (double)t : 0.0);
  return buf;
}

void print_video_ranges(FILE* out, const std::vector<ksgraph::DataRange>& ranges) {
  // Grouped by format, in the order the formats first appear, like v4l2-ctl.
  std::vector<std::string> order;
  // The first pass collects each format name once. The second goes through all the ranges again
  // for every name, so ranges of one format print together even when the driver mixes them.
  for (auto& r : ranges)
    if (const KS_DATARANGE_VIDEO* v = r.video()) {
      std::string name = format_name(*v);
      bool seen = false;
      for (auto& o : order) seen = seen || o == name;
      if (!seen) order.push_back(name);
    }
  for (size_t i = 0; i < order.size(); i++) {
    std::fprintf(out, "\t\t[%zu]: '%s'\n", i, order[i].c_str());
    for (auto& r : ranges) {
      const KS_DATARANGE_VIDEO* v = r.video();
      if (!v || format_name(*v) != order[i]) continue;
      const KS_VIDEO_STREAM_CONFIG_CAPS& c = v->ConfigCaps;
      std::fprintf(out, "\t\t\tSize: Discrete %dx%d\n", (int)v->VideoInfoHeader.bmiHeader.biWidth,
                   (int)v->VideoInfoHeader.bmiHeader.biHeight);
      std::fprintf(out, "\t\t\t\tInterval: %s .. %s, default %s\n", interval_text(c.MinFrameInterval).c_str(),
                   interval_text(c.MaxFrameInterval).c_str(),
                   interval_text(v->VideoInfoHeader.AvgTimePerFrame).c_str());
      std::fprintf(out, "\t\t\t\tBit rate: %d .. %d bit/s, image %u bytes\n", (int)c.MinBitsPerSecond,
                   (int)c.MaxBitsPerSecond, (unsigned)v->VideoInfoHeader.bmiHeader.biSizeImage);
    }
  }
}

void print_pin(FILE* out, ksgraph::Filter& filter, ULONG id) {
  // The id indexes the descriptor array directly, so it has to be below the filter's pin count, as
  // it is in list().
  const KSPIN_DESCRIPTOR_EX& d = filter.get()->Descriptor->PinDescriptors[id];
  std::vector<ksgraph::DataRange> ranges;
  NTSTATUS status = filter.pin_data_ranges(id, &ranges);
  // Printed before the status is looked at, so a pin whose ranges cannot be read still appears,
  // followed by the reason.
  std::fprintf(out, "\tPin %u: %s (%s), %s instance(s), %zu data range(s)\n", (unsigned)id,
               pin_kind(d.PinDescriptor.Category).c_str(), d.PinDescriptor.DataFlow == KSPIN_DATAFLOW_OUT ? "out" : "in",
               std::to_string(d.InstancesPossible).c_str(), ranges.size());
  if (!NT_SUCCESS(status)) {
    std::fprintf(out, "\t\tdata ranges: %s\n", status_text(status).c_str());
    return;
  }
  print_video_ranges(out, ranges);
  for (auto& r : ranges) {
    // Video ranges were already printed as groups above; this loop shows what is left, audio in
    // detail and anything else by its GUIDs.
    if (r.video()) continue;
    if (const KSDATARANGE_AUDIO* a = r.audio()) {
      std::fprintf(out, "\t\t'PCM': %u channel(s), %u..%u bits, %u..%u Hz, %u bytes a block\n",
                   (unsigned)a->MaximumChannels, (unsigned)a->MinimumBitsPerSample, (unsigned)a->MaximumBitsPerSample,
                   (unsigned)a->MinimumSampleFrequency, (unsigned)a->MaximumSampleFrequency,
                   (unsigned)a->DataRange.SampleSize);
    } else {
      std::fprintf(out, "\t\tformat %s / %s, %u bytes\n", guid_text(r.range().MajorFormat).c_str(),
                   guid_text(r.range().SubFormat).c_str(), (unsigned)r.range().FormatSize);
    }
  }
}

// The name a class is registered with ("" when it is not).
std::string class_name(const GUID& clsid) {
  win32sim::RegValue v = win32sim::value("HKEY_CLASSES_ROOT\\CLSID\\" + comsim::guid_string(clsid), "");
  std::u16string s;
  // The value holds UTF-16 with the low byte first. The bytes 41 00 00 00 give "A": the zero
  // character ends the name, and an odd last byte is left out.
  for (size_t i = 0; i + 1 < v.data.size(); i += 2) {
    char16_t c = (char16_t)(v.data[i] | v.data[i + 1] << 8);
    if (!c) break;
    s.push_back(c);
  }
  return win32sim::narrow(s);
}

// The interface handlers and property pages the KS proxy found for the filter.
void print_proxy(FILE* out, ksproxy::ProxyFilter& proxy) {
  if (proxy.handlers().empty()) std::fprintf(out, "\tHandler: none\n");
  for (const ksproxy::HandlerInfo& h : proxy.handlers()) {
    std::fprintf(out, "\tHandler: \"%s\" %s", h.description.c_str(), comsim::guid_string(h.set).c_str());
    // A handler that is registered but could not be created is still listed, with the error in
    // place of its interface.
    if (FAILED(h.created))
      std::fprintf(out, ", not created: %s\n", hresult_text(h.created).c_str());
    else
      std::fprintf(out, ", interface %s\n", comsim::guid_string(h.iid).c_str());
  }
  CAUUID pages{};
  HRESULT hr = proxy.GetPages(&pages);
  // A refusal to list pages is printed as part of the listing and does not change the exit code.
  // It also returns before the page array is touched or freed.
  if (FAILED(hr)) {
    std::fprintf(out, "\tProperty pages: the proxy lists none: %s\n", hresult_text(hr).c_str());
    return;
  }
  if (!pages.cElems) std::fprintf(out, "\tProperty pages: none\n");
  for (ULONG i = 0; i < pages.cElems; i++)
    std::fprintf(out, "\tProperty page: \"%s\" %s\n", class_name(pages.pElems[i]).c_str(),
                 comsim::guid_string(pages.pElems[i]).c_str());
  // The array was allocated for the caller by GetPages(), so it is given back with the COM
  // allocator.
  CoTaskMemFree(pages.pElems);
}

int list(PKSDEVICE device, FILE* out) {
  int result = 0;
  for (auto& factory : ksgraph::filter_factories(device)) {
    std::fprintf(out, "Filter factory \"%s\"\n", factory.reference.c_str());
    ksproxy::ProxyFilter* proxy = nullptr;
    HRESULT hr = ksproxy::ProxyFilter::create(factory.factory, &proxy);
    // No proxy exists after a failure, so the loop moves on without a Release().
    if (FAILED(hr)) {
      std::fprintf(stderr, "plivexhost list: opening a filter of \"%s\" failed: %s\n", factory.reference.c_str(),
                   hresult_text(hr).c_str());
      result = 1;
      continue;
    }
    // The filter is reached through the proxy, so this reference must not be used after the
    // Release() below.
    ksgraph::Filter& filter = proxy->filter();
    for (ULONG id = 0; id < filter.pin_count(); id++) print_pin(out, filter, id);
    print_proxy(out, *proxy);
    proxy->Release();
    std::fprintf(out, "\n");
  }
  return result;
}

class ListCommand : public Command {
 public:
  const char* name() const override { return "list"; }
  const char* summary() const override { return "start a card and list its filters, pins, data ranges, handlers and property pages"; }
  void help(FILE* out) const override { std::fprintf(out, "usage: plivexhost list\n  %s\n", summary()); }
  Parse parse(const std::vector<std::string>& args, std::string* error) override {
    return parse_no_options(args, error);
  }
  int run(PDRIVER_OBJECT driver) override {
    Device device;
    std::string error;
    if (!device.open(driver, &error)) {
      std::fprintf(stderr, "plivexhost list: %s\n", error.c_str());
      return 1;
    }
    return list(device.get(), stdout);
  }
};

}  // namespace

std::unique_ptr<Command> list_command() { return std::make_unique<ListCommand>(); }

}  // namespace plivexhost
