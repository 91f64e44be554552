// The frame pump every capture pin embeds. A worker thread has the pin produce one frame at a
// time, in the pin's format, into an entry of the pump's FIFO and queues the pump's DPC; the DPC
// copies the oldest produced frame into the KS frames the pin queued as mappings, stamps them and
// has the pin complete them. When no frame comes in time it delivers a no-signal frame (silence
// for audio) at the frame rate instead.
#pragma once

#include <atomic>
#include <cstdint>

#include "AVStreamDriver/CardAccess/fifo.h"
#include "AVStreamDriver/Ks/image_synthesizer.h"
#include "AVStreamDriver/Runtime/pool_object.h"
#include "Platform/Common/fourcc.h"
#include "Platform/Kernel/ntddk.h"

struct KS_VIDEOINFOHEADER;

// FOURCC format codes of the pins (biCompression); 0 is RGB.
constexpr uint32_t kFourccYuy2 = PV_FOURCC("YUY2");
constexpr uint32_t kFourccNv12 = PV_FOURCC("NV12");
constexpr uint32_t kFourccYv12 = PV_FOURCC("YV12");
constexpr uint32_t kFourccI420 = PV_FOURCC("I420");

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
};

constexpr uint32_t kAudioBlockTableSize = 400;
constexpr uint32_t kAudioAccumulationBytes = 890880;

struct DmaSlotRecord;

// The card layer's state of a pin: its read cursors, frame counts, the frame in hand with the
// stages it goes through, and the pin's own acceptance and audio-pull state.
struct CardReadState {
  DmaSlotRecord* video_cursor;  // the record the next search starts from
  DmaSlotRecord* audio_cursor;
  volatile LONGLONG frames_ready;  // raised by the DMA threads
  LONGLONG frames_taken;
  LONGLONG pending;
  LONGLONG frame_time;  // of the frame in hand, 0 = none
  LONGLONG frame_time_aux;
  uint32_t crop_active;
  uint32_t interlaced;
  uint32_t src_width, src_height;  // the channel's detected size, copied by the scaling stage
  uint32_t pin_width, pin_height;
  uint32_t out_size, out_size_copy;
  const uint8_t* slot_source;
  const uint8_t* current;
  uint8_t stage_sd, stage_scale, stage_deinterlace, stage_convert, stage_mirror, stage_flip;
  uint32_t held_slot;
  uint8_t slot_held;
  // per-pin acceptance
  LONGLONG prev_frame_time;
  LONGLONG pin_due_time;
  LONGLONG due_card_interval, due_target_interval;
  // audio pull
  LONGLONG audio_prev_time;
  LONGLONG audio_last_time;
  uint32_t audio_blocks;
  uint32_t ddc_show;
};

// The pin's capture request: the pin, the pump and the card layer exchange buffers, times and
// settings through it.
struct CaptureRequest {
  uint8_t* destination;      // where the producer writes the frame
  uint8_t* ks_data;          // data of the first queued KS frame
  uint32_t frame_size;       // bytes to produce (audio: the read length)
  LONGLONG time_stamp;       // of the produced frame, 100-ns units
  LONGLONG duration;
  uint32_t video_mode;       // SDK video-mode number of the pin's format
  const KS_VIDEOINFOHEADER* video_info;
  uint32_t ks_frame_length;  // audio: length of the KS frame last queued
  uint32_t deinterlace;
  uint32_t flip;
  uint32_t crop[4];
  uint32_t preferences[6];   // colour space, resolution, frame rate of capture and preview pins
  // audio accumulation
  uint32_t read_position;
  uint32_t fill_level;
  uint8_t* accumulation;
  LONGLONG block_times[kAudioBlockTableSize];
  uint32_t block_time_count;
  LONGLONG block_time;
  LONGLONG last_read_time;
  uint8_t resync;
  uint32_t read_length;
  uint32_t read_count;
  uint32_t first_block_count;
  uint8_t first_block;       // the last card read started an empty accumulation
  uint32_t block_length;     // bytes of the delivered block (after resampling)
  uint32_t clone_count;
  LONGLONG frame_interval;
  uint8_t* scratch[2];       // video: conversion scratch buffers for the card layer
  uint32_t channel;
  uint32_t mode_change_count;  // written by the producer
  uint8_t first_frame;
  LONGLONG last_delivery_time;  // audio, system time
  volatile LONG* queued_mappings;
  void* pin;
  uint8_t show;              // clear: the pump shows its no-signal frame instead
  KEVENT ready_event;        // set by the DMA threads when frames are there for the pin
  CardReadState card;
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

 protected:
  ~ICaptureSink() = default;
};

class CHardwareSimulation : public PoolObject {
 public:
  static constexpr uint32_t kVideoMaxFrame = 9216000;
  static constexpr uint32_t kAudioMaxFrame = 7680;

  CHardwareSimulation();
  virtual ~CHardwareSimulation();
  CHardwareSimulation(const CHardwareSimulation&) = delete;
  CHardwareSimulation& operator=(const CHardwareSimulation&) = delete;

  virtual bool IsSpecial() { return false; }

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
  NTSTATUS Stop();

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
  LONG queued_mappings() const { return m_queued_count; }
  uint32_t state() const { return m_state; }
  bool direct() const { return m_direct; }
  uint8_t* buffer_a() const { return m_buf_a; }
  uint8_t* buffer_b() const { return m_buf_b; }
  bool has_signal() const { return m_signal != 0; }
  uint32_t interrupt_time() const { return m_InterruptTime; }

 private:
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
  void set_timing(LONGLONG interval, uint32_t mode_changes, bool clear_ready);
  void output_frame_at_dpc();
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
  bool m_direct = true;
  // state
  uint32_t m_state = 0;
  volatile LONG m_stop_request = 0;
  KEVENT m_stop_event;
  KDPC m_dpc;
  uint32_t m_InterruptTime = 0;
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
  const uint8_t* m_last_source = nullptr;
  // statistics
  LONGLONG m_stats_time = 0;
  uint32_t m_out_count = 0;
  uint32_t m_ready_count = 0;
  uint32_t m_skip_count = 0;
  uint32_t m_fill_count = 0;
  uint32_t m_drop_count = 0;
  uint32_t m_error_count = 0;

  CaptureRequest m_request;
};
