// The playback side of a card, present when the playback switch is on: CRenderDevice with its
// audio and video playback devices, which own the filter factories "VUZI2_AUDIO" and
// "VUZI2_VIDEO", and the input pins of those filters. Each pin is paced by a worker thread that
// wakes every millisecond and hands audio blocks and video frames to the card access layer's
// playback writers; a frame or block the card keeps refusing is dropped after a grace time.
#pragma once

#include <cstdint>

#include "Platform/Ks/ks_filter.h"
#include "Platform/Ks/ksmedia.h"
#include "Runtime/pool_object.h"

class CTolvaneAPI;
class CAudioRenderDevice;
class CVideoRenderDevice;
class CVideoRenderPin;

// A playback worker thread: started unless it runs, asked to stop by its flag and awaited through
// its referenced thread object, so that its owner is never freed under it.
struct RenderWorker {
  // Starts `routine(context)` while stopped; stays stopped when the thread cannot be created.
  void start(PKSTART_ROUTINE routine, PVOID context, const char* owner);
  // Raises the flag and waits for the thread to end.
  void stop();
  // Whether the flag is raised; read by the worker while its owner raises it.
  bool stopping() { return InterlockedCompareExchange(&m_stop, 0, 0) != 0; }

  PVOID m_thread = nullptr;  // referenced worker thread object
  volatile LONG m_stop = 1;
};

class CRenderDevice : public PoolObject {
 public:
  // From KS Add, after the capture side: creates and bags the playback side and its two devices.
  static NTSTATUS DispatchCreate(PKSDEVICE device);
  // From KS Start, after the capture side: opens the card unless already done, creates the
  // playback filter factories.
  static NTSTATUS DispatchPnpStart(PKSDEVICE device, PIRP irp, PCM_RESOURCE_LIST translated,
                                   PCM_RESOURCE_LIST untranslated);
  // From KS Remove, after the capture side: closes the card unless already done.
  static void DispatchPnpRemove(PKSDEVICE device, PIRP irp);

  PKSDEVICE m_device = nullptr;
  CAudioRenderDevice* m_audio = nullptr;
  CVideoRenderDevice* m_video = nullptr;
  uint32_t m_os_flag = 0;
  CTolvaneAPI* m_tolvane = nullptr;
};

class CAudioRenderDevice : public PoolObject {
 public:
  PKSDEVICE m_device = nullptr;
  CRenderDevice* m_owner = nullptr;
};

class CVideoRenderDevice : public PoolObject {
 public:
  explicit CVideoRenderDevice(PKSDEVICE device, CRenderDevice* owner);
  // One pin owns the device's hardware at a time: STATUS_SHARING_VIOLATION for a second one,
  // STATUS_INVALID_PARAMETER for a format the card cannot play.
  NTSTATUS acquire(CVideoRenderPin* pin, const KS_VIDEOINFOHEADER* format);
  void release();
  // RUN from a stopped pin: clears the counters and starts the worker.
  void Start();
  void start_work();
  // Stops the worker and waits for it to end.
  void stop_work();
  static VOID work(PVOID context);

  PKSDEVICE m_device;
  CRenderDevice* m_owner;
  volatile LONG m_owned = 0;
  CVideoRenderPin* m_pin = nullptr;
  const KS_VIDEOINFOHEADER* m_format = nullptr;
  KMUTEX m_mutex;
  RenderWorker m_worker;
  uint32_t m_passes = 0, m_out = 0, m_empty = 0, m_full = 0;
};

// The driver-wide playback filter descriptors.
extern const KSFILTER_DESCRIPTOR kAudioRenderFilterDescriptor;
extern const KSFILTER_DESCRIPTOR kVideoRenderFilterDescriptor;

// Result of one pass of a pin's work.
constexpr int kRenderHandedOver = 256;
constexpr int kRenderRefused = 1;
constexpr int kRenderNothing = -2;

// Base of the playback pins: the state changes both pins take, in this order; what differs is
// each pin's work in the hooks.
class CRenderPinBase : public PoolObject {
 public:
  virtual ~CRenderPinBase() {}
  // KS SetState of a `Pin` kept as the KS pin's context; success while it has none.
  template <class Pin>
  static NTSTATUS DispatchSetState(PKSPIN pin, KSSTATE to, KSSTATE from) {
    auto* self = static_cast<Pin*>(pin->Context);
    return self ? self->SetState(to, from) : STATUS_SUCCESS;
  }
  // Under the pin's mutex: STOP, and ACQUIRE back from PAUSE, delete the clones and leave the
  // hardware idle; PAUSE from RUN stops the work and deletes the clones; RUN clears the first-seen
  // and refusal times and starts the work, refused with STATUS_NO_SUCH_DEVICE once the card was let go.
  NTSTATUS SetState(KSSTATE to, KSSTATE from);

  PKSPIN m_pin = nullptr;
  CRenderDevice* m_render = nullptr;
  uint32_t m_hw_state = 0;  // 0 idle, 1 paused from RUN with the hardware kept, 2 running
  LONGLONG m_refused_since = 0;
  LONGLONG m_first_seen = 0;
  KMUTEX m_mutex;

 protected:
  // Hooks: STOP's own step; ACQUIRE from STOP (a failure refuses the change); PAUSE from RUN,
  // answering the hardware state it leaves; RUN's own start, seeing the state it starts from.
  virtual void on_stop() {}
  virtual NTSTATUS acquire_from_stop() { return STATUS_SUCCESS; }
  virtual uint32_t pause_from_run() = 0;
  virtual void start_run() = 0;
};

class CAudioRenderPin : public CRenderPinBase {
 public:
  static constexpr uint32_t kStagingBytes = 3072000;
  static constexpr uint32_t kIntakeLimit = 192000;
  static constexpr uint32_t kBlockBytes = 7680;
  static constexpr LONGLONG kGrace = 400000;        // 40 ms
  static constexpr LONGLONG kStartWindow = 2000000;  // 0.2 s
  static const KSPIN_DISPATCH kDispatch;

  ~CAudioRenderPin();
  static NTSTATUS DispatchCreate(PKSPIN pin, PIRP irp);
  static NTSTATUS DispatchSetFormat(PKSPIN pin, PKSDATAFORMAT oldFormat, PKSMULTIPLE_ITEM oldAttributes,
                                    const KSDATARANGE* range, const KSATTRIBUTE_LIST* attributeRange);
  // One pass: intake of queued frames into the staging buffer, one block to the card.
  int work();
  static VOID work_thread(PVOID context);
  void start_work();
  void stop_work();

  uint8_t* m_staging = nullptr;
  uint32_t m_fill = 0;
  LONGLONG m_buffer_time = 0;
  LONGLONG m_prev_time = 0, m_prev_duration = 0;
  bool m_taken_in = false;
  uint32_t m_passes = 0, m_out = 0, m_empty = 0, m_full = 0, m_dropped = 0, m_resyncs = 0;
  // Bytes taken from the graph that neither went to the card nor were counted: less than a block.
  uint32_t m_unplayed = 0;
  RenderWorker m_worker;

 private:
  // Counts `bytes` more of the stream that will not play: each whole block with those left before
  // as dropped in the audio statistics; what is less than a block is kept for the next count.
  void count_unplayed(uint32_t bytes);
  // The frames still queued go back to the graph: counted.
  void on_stop() override;
  // The worker ends; the blocks still staged and those the card access object holds are dropped,
  // counted (RUN starts the staging afresh).
  uint32_t pause_from_run() override;
  void start_run() override;
};

class CVideoRenderPin : public CRenderPinBase {
 public:
  static constexpr uint32_t kConversionBytes = 6912000;
  static constexpr LONGLONG kStartWindow = 2000000;
  static constexpr LONGLONG kDefaultGrace = 300000;
  static constexpr LONGLONG kDefaultPeriod = 400000;
  static constexpr LONGLONG kTimelineJump = 16;  // periods between frames that start a new timeline
  static const KSPIN_DISPATCH kDispatch;

  ~CVideoRenderPin();
  static NTSTATUS DispatchCreate(PKSPIN pin, PIRP irp);
  static NTSTATUS DispatchSetFormat(PKSPIN pin, PKSDATAFORMAT oldFormat, PKSMULTIPLE_ITEM oldAttributes,
                                    const KSDATARANGE* range, const KSATTRIBUTE_LIST* attributeRange);
  // A copy of the connection format's VIDEOINFOHEADER (biSize + 48 bytes); false without memory.
  bool VideoInfoHeader();
  // One pass: the next frame (converted from RGB once) to the card.
  int work();

  CVideoRenderDevice* m_device = nullptr;
  KS_VIDEOINFOHEADER* m_header = nullptr;
  uint32_t m_header_size = 0;
  bool m_acquired = false;
  bool m_written = false;
  uint8_t* m_conversion = nullptr;
  bool m_converted = false;
  uint32_t m_dropped = 0;
  // The frame timeline of the run: a handed frame's presentation time and the system time it was
  // handed at, and the last frame's presentation time.
  LONGLONG m_base_time = 0, m_base_now = 0, m_last_time = 0;

 private:
  // Whether a frame of presentation time `time` was due more than the video window before `now`
  // on the run's timeline (a frame that steps back or jumps ahead starts a new one: not late).
  bool overdue(LONGLONG time, LONGLONG now, LONGLONG period, const CTolvaneAPI* t) const;
  // The frames still queued go back to the graph: each counted dropped. Releases the device's
  // hardware when this pin holds it.
  void on_stop() override;
  // Takes the device's hardware for this pin's format.
  NTSTATUS acquire_from_stop() override;
  uint32_t pause_from_run() override;
  void start_run() override;
};
