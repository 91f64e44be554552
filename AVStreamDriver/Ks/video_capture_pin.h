// The video capture pin (capture and preview pins of "VUZI_VIDEO"): format negotiation, the copy
// of the connected video-info header, the KS state machine, the card's DMA thread for the pin,
// and the frame pump it embeds, for which it is the capture sink that completes KS frames.
#pragma once

#include <cstdint>

#include "AVStreamDriver/Ks/frame_pump.h"
#include "AVStreamDriver/Ks/image_synthesizer.h"
#include "IOApi/Core/VideoModeInfo.h"
#include "Platform/Ks/ks_filter.h"
#include "Runtime/pool_object.h"

class CMixDevice;
class CCaptureDevice;
class CVideoCaptureDevice;

// Base of the capture pins: what the frame pump's sink needs of a pin, and the handling of KS
// stream pointers that both pins share.
class CCapturePinBase : public PoolObject {
 public:
  virtual ~CCapturePinBase() {}
  virtual void CompleteMappings(uint32_t count) = 0;
  virtual uint32_t GetKsFrameLength() = 0;
  virtual PKSPIN get_pin() { return nullptr; }
  virtual CHardwareSimulation& pump() = 0;
  virtual NTSTATUS CleanupReferences() = 0;

 protected:
  CCapturePinBase(PKSPIN pin, CCaptureDevice* capture)
      : m_pin(pin), m_capture(capture), m_pending_clone(nullptr), m_attempt_processing(false) {}

  // Moves the pin from `from` to `to`: the steps both pins take, in this order; what differs is
  // each pin's work in the hooks below.
  NTSTATUS change_state(KSSTATE to, KSSTATE from);
  // Stops a started pump.
  void stop_pump();
  virtual NTSTATUS Acquire() = 0;
  virtual NTSTATUS Start() = 0;
  virtual NTSTATUS Pause(bool pause) = 0;
  // Hooks: the pin's own counters cleared on the way to ACQUIRE; pausing the pump on the way from
  // RUN to PAUSE (marks the pump paused when it paused; answers the status the change reports);
  // the pin's time base reset on the way to RUN.
  virtual void clear_acquire_counters() = 0;
  virtual NTSTATUS pause_from_run() = 0;
  virtual void reset_run_times() = 0;
  // The channel's shared time base: joined on the way to RUN, left on the way out of it.
  // `stamp_time` (under the stream lock) sets the base on the channel's first completion and
  // answers the time relative to it (below 0 for a frame taken before the base was set).
  void join_time_base();
  void leave_time_base();
  LONGLONG stamp_time(LONGLONG time);

  // Gives each queued KS frame to the pump as one mapping of a clone of the leading edge; a clone
  // the pump cannot take yet stays pending. When `frame_length` is set, the length of the frame
  // being queued is noted there.
  NTSTATUS process_frames(CHardwareSimulation& pump, volatile LONG* frame_length);
  // Deletes every clone (at PASSIVE_LEVEL, under the processing mutex and the stream lock).
  NTSTATUS cleanup_clones(const char* who);
  // Completes as many clones as the pump finished since the last call.
  void complete_new_mappings(CHardwareSimulation& pump);

  PKSPIN m_pin;
  CCaptureDevice* m_capture;
  PKSSTREAM_POINTER m_pending_clone;
  bool m_attempt_processing;
  LONG m_completed_seen = 0;  // the pump's completed count at the last Interrupt
  CImageSynthesizer* m_synth = nullptr;
  PIKSREFERENCECLOCK m_clock = nullptr;  // kept, never read
  bool m_acquired = false;
  uint32_t m_pump_state = kPumpStopped;  // PumpState
  LONGLONG m_frames_completed = 0;
  bool m_in_time_base = false;
};

class CVideoCapturePin : public CCapturePinBase, public ICaptureSink {
 public:
  static constexpr ULONG kStreamHeaderSize = sizeof(KSSTREAM_HEADER) + sizeof(KS_FRAME_INFO);  // 128
  static constexpr uint32_t kMaxFrameSize = 9216000;

  CVideoCapturePin(PKSPIN pin, CMixDevice* mix, CCaptureDevice* capture);
  ~CVideoCapturePin() override;
  CVideoCapturePin(const CVideoCapturePin&) = delete;
  CVideoCapturePin& operator=(const CVideoCapturePin&) = delete;

  // KS pin dispatch of both pins.
  static const KSPIN_DISPATCH kCaptureDispatch;
  static const KSPIN_DISPATCH kPreviewDispatch;
  static NTSTATUS DispatchCreate(PKSPIN pin, PIRP irp);
  static NTSTATUS DispatchCreate_preview(PKSPIN pin, PIRP irp);
  static NTSTATUS DispatchSetFormat(PKSPIN pin, PKSDATAFORMAT oldFormat, PKSMULTIPLE_ITEM oldAttributes,
                                    const KSDATARANGE* dataRange, const KSATTRIBUTE_LIST* attributeRange);
  static NTSTATUS DispatchSetState(PKSPIN pin, KSSTATE to, KSSTATE from);
  static NTSTATUS DispatchProcess(PKSPIN pin);
  static NTSTATUS IntersectHandler(PVOID filter, PIRP irp, PKSP_PIN pin, PKSDATARANGE callerRange,
                                   PKSDATARANGE descriptorRange, ULONG bufferLength, PVOID data, PULONG dataLength,
                                   uint32_t preview);
  static NTSTATUS IntersectHandler_capture(PVOID filter, PIRP irp, PKSP_PIN pin, PKSDATARANGE callerRange,
                                           PKSDATARANGE descriptorRange, ULONG bufferLength, PVOID data,
                                           PULONG dataLength);
  static NTSTATUS IntersectHandler_preview(PVOID filter, PIRP irp, PKSP_PIN pin, PKSDATARANGE callerRange,
                                           PKSDATARANGE descriptorRange, ULONG bufferLength, PVOID data,
                                           PULONG dataLength);

  NTSTATUS SetState(KSSTATE to, KSSTATE from);
  NTSTATUS Process();
  void CompleteMappings(uint32_t count) override;
  uint32_t GetKsFrameLength() override { return 0; }
  PKSPIN get_pin() override { return m_pin; }
  NTSTATUS CleanupReferences() override;

  // ICaptureSink
  void Interrupt() override;
  void SetSynthesisBuffer(uint8_t* buffer) override { m_synthesis_buffer = buffer; }
  bool DataReady(CaptureRequest* request) override;
  CaptureRequest* GetRequest() override { return nullptr; }
  bool GetCardTime(LONGLONG* time) override;
  bool GetCaptureStart(LONGLONG* time, LONGLONG* discarded) override;

  uint32_t preview() const { return m_preview; }
  uint32_t pump_state() const { return m_pump_state; }
  bool acquired() const { return m_acquired; }
  const KS_VIDEOINFOHEADER* header() const { return m_header; }
  CImageSynthesizer* synthesizer() const { return m_synth; }
  CHardwareSimulation& pump() override { return m_pump; }
  uint32_t discontinuities() const { return m_discontinuities; }

 private:
  KS_VIDEOINFOHEADER* CaptureVideoInfoHeader();
  static VOID Cleanup_header(PVOID block);
  NTSTATUS Acquire() override;
  NTSTATUS Start() override;
  NTSTATUS Pause(bool pause) override;
  void clear_acquire_counters() override;
  NTSTATUS pause_from_run() override;
  void reset_run_times() override;

  CHardwareSimulation m_pump;
  CVideoCaptureDevice* m_video;
  fifo* m_fifo_a;
  fifo* m_fifo_b;
  fifo* m_fifo_audio;
  uint32_t m_preview;
  KS_VIDEOINFOHEADER* m_header;  // short form, in the pin's bag
  uint8_t* m_synthesis_buffer;
  KMUTEX m_state_mutex;
  bool m_first_completion;
  LONGLONG m_drop_count;
  LONGLONG m_drop_base = 0;  // the count when the pump last started
  uint32_t m_discontinuities;
  bool m_time_base_set;
  LONGLONG m_first_time;
  LONGLONG m_last_time;
  LONGLONG m_run_start;
};

// SDK video-mode number of a video-info header.
uint32_t get_video_mode(const KS_VIDEOINFOHEADER* header);
// Asks the card for its input's mode when the pin kind has no stored resolution preference;
// true with the input's width, height and (kept or preferred) frame period in `info`.
bool get_card_video_mode(PKSFILTER filter, iosdk::VideoModeInfo* info, uint32_t preview);
