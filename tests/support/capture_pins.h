// Helpers of the capture tests: a connection format picked from a pin's video ranges, and the card
// layer's audio pull.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/capture_request.h"
#include "Platform/Ks/ks_graph.h"
#include "Runtime/lock_guards.h"

namespace capturepins {

// The connection format of the pin's video range of that size, compression and bit count, at
// `avg`; empty (and a test failure) when the pin lists none.
inline std::vector<uint8_t> video_format(ksgraph::Filter& f, ULONG pin, LONG w, LONG h, DWORD compression,
                                         WORD bits, LONGLONG avg) {
  std::vector<ksgraph::DataRange> list;
  EXPECT_EQ(f.pin_data_ranges(pin, &list), STATUS_SUCCESS);
  for (auto& r : list) {
    const KS_DATARANGE_VIDEO* v = r.video();
    if (!v) continue;
    const auto& b = v->VideoInfoHeader.bmiHeader;
    if (b.biWidth != w || b.biHeight != h || b.biCompression != compression || b.biBitCount != bits) continue;
    KS_DATAFORMAT_VIDEOINFOHEADER fmt = ksgraph::video_format(*v);
    fmt.VideoInfoHeader.AvgTimePerFrame = avg;
    auto* p = reinterpret_cast<const uint8_t*>(&fmt);
    return std::vector<uint8_t>(p, p + sizeof fmt);
  }
  ADD_FAILURE() << "no range " << w << "x" << h;
  return {};
}

// The card layer's audio pull of 7680-byte blocks, its DMA thread stopped when it goes.
struct AudioReader {
  explicit AudioReader(CTolvaneAPI* t) : tolvane(t), request(std::make_unique<CaptureRequest>()) {
    std::memset(request.get(), 0, sizeof(CaptureRequest));
    request->signal = &signal;
    request->destination = block.data();
    request->read_length = 7680;
    KMutexGuard api(t->m_api_mutex);
    started = t->TolvaneStartDmaWriteAudioThread(request.get());
  }
  ~AudioReader() { stop(); }
  NTSTATUS stop() {
    if (!request) return STATUS_SUCCESS;
    const NTSTATUS status = tolvane->TolvaneStopDmaWriteAudioThread(request.get());
    request.reset();
    return status;
  }
  LONGLONG pull() { return tolvane->TolvaneDmaWriteAudio(request.get()); }
  // No pump behind the request: nobody waits for the wake-up.
  struct : ICapturePinSignal {
    void frames_arrived() override {}
  } signal;
  CTolvaneAPI* tolvane;
  std::vector<uint8_t> block = std::vector<uint8_t>(7680);
  std::unique_ptr<CaptureRequest> request;
  NTSTATUS started = STATUS_UNSUCCESSFUL;
};

}  // namespace capturepins
