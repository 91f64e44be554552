// The capture pin of "VUZI_AUDIO": PCM 48 kHz, 2 channels, 16 bits, one 1920-byte block (10 ms)
// per KS frame (spread over smaller frames), cut from the card's 7680-byte reads, with the
// channel's audio delay applied as leading silence and shifted time stamps; blocks are resampled
// when the connection runs at 44.1 kHz.
#pragma once

#include <cstdint>

#include "AVStreamDriver/Ks/frame_pump.h"
#include "AVStreamDriver/Ks/image_synthesizer.h"
#include "AVStreamDriver/CardAccess/resampler.h"
#include "AVStreamDriver/Ks/video_capture_pin.h"
#include "Platform/Ks/ks_filter.h"

class CMixDevice;
class CCaptureDevice;
class CAudioCaptureDevice;

class CAudioCapturePin : public CCapturePinBase, public ICaptureSink {
 public:
  static constexpr uint32_t kBlockBytes = 1920;
  static constexpr uint32_t kReadBytes = 7680;
  static constexpr uint32_t kMaxDelay = 30000000;  // 3000 ms, 100-ns units

  CAudioCapturePin(PKSPIN pin, CMixDevice* mix, CCaptureDevice* capture, uint32_t channel);
  ~CAudioCapturePin() override;
  CAudioCapturePin(const CAudioCapturePin&) = delete;
  CAudioCapturePin& operator=(const CAudioCapturePin&) = delete;

  static const KSPIN_DISPATCH kDispatch;
  static NTSTATUS DispatchCreate(PKSPIN pin, PIRP irp);
  static NTSTATUS DispatchSetFormat(PKSPIN pin, PKSDATAFORMAT oldFormat, PKSMULTIPLE_ITEM oldAttributes,
                                    const KSDATARANGE* dataRange, const KSATTRIBUTE_LIST* attributeRange);
  static NTSTATUS DispatchSetState(PKSPIN pin, KSSTATE to, KSSTATE from);
  static NTSTATUS DispatchProcess(PKSPIN pin);
  static NTSTATUS IntersectHandler(PVOID filter, PIRP irp, PKSP_PIN pin, PKSDATARANGE callerRange,
                                   PKSDATARANGE descriptorRange, ULONG bufferLength, PVOID data, PULONG dataLength);

  NTSTATUS SetState(KSSTATE to, KSSTATE from);
  NTSTATUS Process();
  void CompleteMappings(uint32_t count) override;
  // Set by the pin's processing, read by the pump's worker.
  uint32_t GetKsFrameLength() override { return (uint32_t)InterlockedCompareExchange(&m_ks_frame_length, 0, 0); }
  NTSTATUS CleanupReferences() override;

  // ICaptureSink
  void Interrupt() override;
  void SetSynthesisBuffer(uint8_t* buffer) override { m_synthesis_buffer = buffer; }
  bool DataReady(CaptureRequest* request) override;
  CaptureRequest* GetRequest() override { return &m_pump.request(); }
  bool GetCardTime(LONGLONG* time) override;

  CHardwareSimulation& pump() override { return m_pump; }
  uint32_t pump_state() const { return m_pump_state; }
  uint32_t delay_in_force() const { return m_delay; }
  uint32_t rate() const { return m_rate; }
  // Since the last acquire: frames delivered after a gap (each flagged as a data discontinuity),
  // and the card time missing in those gaps and at stops, 100-ns units.
  uint32_t discontinuities() const { return m_discontinuities; }
  LONGLONG lost_time() const { return m_lost_time; }

 private:
  NTSTATUS Acquire() override;
  NTSTATUS Start() override;
  NTSTATUS Pause(bool pause) override;
  void clear_acquire_counters() override;
  NTSTATUS pause_from_run() override;
  void reset_run_times() override;
  void reset_delay();
  void resample_block(CaptureRequest* request);
  LONGLONG bytes_to_time(uint32_t bytes) const;

  CHardwareSimulation m_pump;
  resampler m_resampler;
  CAudioCaptureDevice* m_audio;
  fifo* m_fifo_a;
  fifo* m_fifo_b;
  fifo* m_fifo_audio;
  uint8_t* m_accumulation;  // from the audio scratch FIFO, kept in the request too
  const uint32_t* m_delay_persistent;  // the channel's audio-delay setting
  uint32_t m_delay;                    // delay in force, 100-ns units
  uint32_t m_silence;                  // silence delivered in the delay fill
  LONGLONG m_delay_hw_init_time;       // card time of the first block
  uint32_t m_rate;
  volatile LONG m_ks_frame_length;
  uint8_t* m_synthesis_buffer;  // the pump's frame buffer A: the resampler's output area
  KSSTATE m_state;
  bool m_first_completion;
  uint32_t m_discontinuities;
  LONGLONG m_lost_time;
  bool m_time_base_set;
  LONGLONG m_first_time;
  LONGLONG m_last_time;
  LONGLONG m_last_end;  // card time at the end of the last frame completed
  LONGLONG m_dither;
};
