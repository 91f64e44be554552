// The frame pump every capture pin embeds. A worker thread has the pin produce one frame at a
// time, in the pin's format, into an entry of the pump's FIFO and queues the pump's DPC; the DPC
// copies the oldest produced frame into the KS frames the pin queued as mappings, stamps them and
// has the pin complete them. When no frame comes in time it delivers a no-signal frame (silence
// for audio) at the frame rate instead.
#pragma once

#include <atomic>
#include <cstdint>

#include "AVStreamDriver/CardAccess/capture_request.h"
#include "AVStreamDriver/CardAccess/fifo.h"
#include "AVStreamDriver/Ks/image_synthesizer.h"
#include "Platform/Kernel/ntddk.h"
#include "Runtime/pool_object.h"

// Context that KS keeps with each clone stream pointer; the pump writes time and duration.
struct CloneContext {
  uint8_t* buffer_cursor;
  LONGLONG time;
  LONGLONG duration;
  void* clone;
  UCHAR flags;
  LONGLONG diag_a;
  LONGLONG diag_b;
  uint32_t offset;  // where the frame's bytes start in the produced frame
  uint32_t bytes;   // bytes of the produced frame written into it
  LONGLONG missed;  // video: card frames missing since the pump started, before this frame
};

// Implemented by each capture pin; the operations keep their slot order.
class ICaptureSink {
 public:
  virtual void Interrupt() = 0;
  virtual void SetSynthesisBuffer(uint8_t* buffer) = 0;
  virtual bool DataReady(CaptureRequest* request) = 0;
  virtual CaptureRequest* GetRequest() = 0;
  virtual bool GetCardTime(LONGLONG* time) = 0;
  virtual uint32_t GetKsFrameLength() = 0;
  virtual void Reserved6() {}
  virtual uint32_t Reserved7() { return 0; }
  // Video: the card time its capture started at and the card frames let go before it since the
  // run; false when the card tells none. Called by the DPC.
  virtual bool GetCaptureStart(LONGLONG* /*time*/, LONGLONG* /*discarded*/) { return false; }

 protected:
  ~ICaptureSink() = default;
};

// States of the pump and of a pin's hold on it.
enum PumpState : uint32_t { kPumpStopped = 0, kPumpPaused = 1, kPumpRunning = 2 };

class CHardwareSimulation : public PoolObject, public ICapturePinSignal {
 public:
  static constexpr uint32_t kVideoMaxFrame = 9216000;
  static constexpr uint32_t kAudioMaxFrame = 7680;

  CHardwareSimulation();
  virtual ~CHardwareSimulation();
  CHardwareSimulation(const CHardwareSimulation&) = delete;
  CHardwareSimulation& operator=(const CHardwareSimulation&) = delete;

  virtual bool IsSpecial() { return false; }
  // Wakes the worker: the DMA threads have frames for the pin.
  void frames_arrived() override;

  // The device FIFOs the pump takes its buffers from: frame buffers A and B from `buffers` (video
  // FIFO B or the audio scratch FIFO), the two conversion scratch buffers from `scratch` (video
  // FIFO A; null for audio pins). Set before init.
  void set_stores(fifo* buffers, fifo* scratch) {
    m_buffer_store = buffers;
    m_scratch_store = scratch;
  }

  void init(ICaptureSink* sink, uint32_t max_frame_size);
  NTSTATUS Start(CImageSynthesizer* synth, LONGLONG interval, uint32_t width, uint32_t height, uint32_t frame_size);
  NTSTATUS Pause(bool pause);
  // Notes the card time of the pin's run, before its capture starts: the card frames taken from then
  // on until the first one delivered count as missed.
  void mark_run();
  NTSTATUS Stop();
  // Audio, before a running pin pauses: every block that waits is made without pacing and handed
  // to the queued KS frames, until nothing waits or no KS frame is left, waiting at most `bound`
  // (100-ns units). Answers the blocks left over, which are let go: the worker makes no block after.
  uint32_t drain(LONGLONG bound);

  // One KS frame per call: answers the accepted byte count (all or 0).
  uint32_t ProgramScatterGatherMappings(uint8_t** cursor, uint8_t* data, uint32_t byte_count, uint32_t stride,
                                        CloneContext* context, uint32_t frame_extent);
  NTSTATUS FillScatterGatherBuffers(LONGLONG time, const uint8_t* source);
  bool DataReady();
  void FakeHardware();
  void fill_eia189a_screen();

  void set_format_code(uint32_t code) { m_format_code = code; }
  uint32_t format_code() const { return m_format_code; }
  CaptureRequest& request() { return m_request; }
  LONG completed_count() const { return m_completed; }
  LONG queued_mappings() const { return read_shared(m_queued_count); }
  uint32_t state() const { return (uint32_t)read_shared(m_state); }
  bool direct() const { return read_shared(m_direct) != 0; }
  uint8_t* buffer_a() const { return m_buf_a; }
  uint8_t* buffer_b() const { return m_buf_b; }
  bool has_signal() const { return m_signal != 0; }
  uint32_t interrupt_time() const { return (uint32_t)read_shared(m_InterruptTime); }

 private:
  // Interlocked read of a counter another thread changes.
  static LONG read_shared(const volatile LONG& v) {
    return InterlockedCompareExchange(const_cast<volatile LONG*>(&v), 0, 0);
  }
  struct MappingEntry {
    LIST_ENTRY link;
    uint8_t* data;
    uint32_t bytes;
    CloneContext* context;
  };

  static KDEFERRED_ROUTINE dpc_routine;
  static KSTART_ROUTINE worker_routine;

  void start_work();
  void stop_work();
  void work_fifo();
  void wait_one_ms();
  void make_data_ready();
  // A produced frame not yet delivered (ready, or in the pump's FIFO). Worker only: the FIFO is
  // taken from under the ready lock and filled by the worker alone.
  bool frame_waiting();
  void set_timing(LONGLONG interval, uint32_t mode_changes, bool clear_ready);
  void output_frame_at_dpc();
  // One delivery attempt of the DPC; true when a produced frame went into the KS frames.
  bool output_one_at_dpc();
  // One frame made by the sink into the held entry and queued for the DPC; false when none came.
  bool produce(LONGLONG now);
  // A drain's end, once a pass made nothing: what is left is counted.
  void end_drain();
  // The card frames missing between the last card frame the DPC took and the one stamped `time`.
  LONGLONG missed_before(LONGLONG time) const;
  // The DPC took the card frame stamped `time`: the frames missing before it are counted.
  void count_missed(LONGLONG time);
  void queue_dpc(LONGLONG now, bool pace);
  void wait_for_dpc_ack();
  void release_buffers();
  void copy_padded(uint8_t* dst, uint32_t dst_bytes, const uint8_t* src, uint32_t n);
  void print_statistics(LONGLONG now);
  void clear_statistics();

  ICaptureSink* m_sink = nullptr;
  CImageSynthesizer* m_synth = nullptr;
  // geometry
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_frame_size = 0;
  uint32_t m_max_frame_size = 0;
  uint32_t m_format_code = 0;
  bool m_is_audio = false;
  uint32_t m_partial = 0;  // audio: bytes of the block in hand already in KS frames
  // buffers
  fifo* m_buffer_store = nullptr;
  fifo* m_scratch_store = nullptr;
  uint8_t* m_buf_a = nullptr;
  uint8_t* m_buf_b = nullptr;
  fifo m_fifo;
  // mapping queue
  NPAGED_LOOKASIDE_LIST m_mapping_list;
  bool m_mapping_list_ready = false;
  KSPIN_LOCK m_mapping_lock;
  LIST_ENTRY m_mappings;
  // The KS frame the worker is producing into (under m_mapping_lock): no one completes it meanwhile.
  const uint8_t* m_producing = nullptr;
  volatile LONG m_queued_count = 0;
  volatile LONG m_bytes_queued = 0;
  volatile LONG m_completed = 0;
  // ready frame
  KSPIN_LOCK m_ready_lock;
  bool m_ready = false;
  LONGLONG m_ready_time = 0;
  const uint8_t* m_ready_source = nullptr;
  bool m_ready_in_place = false;  // the ready frame was produced straight into a KS frame
  fifo_entry* m_kept[2] = {nullptr, nullptr};  // the last two delivered entries
  fifo_entry* m_held = nullptr;                 // free entry the worker fills next
  // timing
  LONGLONG m_interval = 0;
  uint32_t m_last_mode_changes = 0;
  LONGLONG m_settle_start = 0;
  volatile LONG m_direct = 1;  // set by the KS thread's mappings, read by the worker
  // state
  volatile LONG m_state = kPumpStopped;  // set by the KS thread, read by the worker and the DPC
  volatile LONG m_stop_request = 0;
  KEVENT m_stop_event;
  KDPC m_dpc;
  volatile LONG m_InterruptTime = 0;  // counted by the DPC, read by the worker
  volatile LONG m_dpc_queued = 0;
  LONGLONG m_last_dpc_time = 0;
  LONGLONG m_base_time = 0;
  // worker
  HANDLE m_thread = nullptr;
  volatile LONG m_worker_stop = 1;
  uint32_t m_os_flag = 0;
  LONGLONG m_wait_interval = 0;
  // no-signal state
  volatile LONG m_signal = 0;
  uint32_t m_missed = 0;
  LONGLONG m_first_miss = 0;
  bool m_screen_ready = false;
  bool m_initial = false;
  LONGLONG m_t0 = 0;               // card time at worker start: base of the no-signal time stamps
  LONGLONG m_worker_start_time = 0;  // system time at worker start: chooses the video time-out
  uint32_t m_pending_no_signal = 0;
  LONGLONG m_no_signal_time = 0;
  LONGLONG m_last_delivered = 0;
  // Stamp of the last no-signal frame delivered since the worker started (0: none): a real frame
  // the card took before it is not delivered after it.
  LONGLONG m_no_signal_delivered = 0;
  const uint8_t* m_last_source = nullptr;
  // Video: card frames missing since the start (dropped on the card, in the DMA threads or by the
  // pump, or missed while late), counted between the card frames the DPC takes, not across no-signal
  // frames, while which the card takes none. Each KS frame carries the count before it (DPC only).
  LONGLONG m_missed_frames = 0;
  LONGLONG m_missed_base = 0;   // stamp of the last card frame or stand-in taken (0: none since the start)
  LONGLONG m_run_time = 0;      // card time of the pin's run (0: unknown)
  bool m_first_taken = false;    // a card frame was given its place since the start
  bool m_card_frame_taken = false;  // a card frame was counted since the start
  LONGLONG m_missed_filled = 0;  // the count the frames filled now carry
  // statistics: counted by the worker and the DPC, cleared by a pause as well, all interlocked
  LONGLONG m_stats_time = 0;
  volatile LONG m_out_count = 0;
  volatile LONG m_ready_count = 0;
  volatile LONG m_skip_count = 0;
  volatile LONG m_fill_count = 0;
  volatile LONG m_drop_count = 0;
  volatile LONG m_error_count = 0;

  KEVENT m_ready_event;  // set when frames are there for the pin; the video worker waits on it
  KEVENT m_drained_event;  // set by the worker when a drain has handed over what waited
  volatile LONG m_drain_left = 0;  // blocks the drain could not hand over, set with the event
  volatile LONG m_drained = 0;     // the drain counted what was left: the worker makes nothing more
  CaptureRequest m_request;
};
