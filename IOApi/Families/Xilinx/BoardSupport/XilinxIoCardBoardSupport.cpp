// Xilinx I/O board support: construction, life cycle, restore and defaults, the field clock, the
// card time and the forwarding operations onto the FPGA register map.
#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Core/VideoModeInfo.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

// timeSetEvent flag of a periodic timer.
constexpr UINT kTimePeriodic = 1;
// Card-time units (100 ns) per millisecond of tick.
constexpr uint32_t kUnitsPerMs = 100;

// Factory defaults.
constexpr uint32_t kDefaultSync = 0x80;
constexpr uint32_t kDefaultMode = 31;  // 1080i50
// The same value as CXilinxSdiBoardSupport::kSourceFpgaSdi.
constexpr uint32_t kDefaultVideoSource = 0x23;
constexpr uint32_t kDefaultAudioSource = 0x10;
constexpr uint32_t kDefaultVideoOutput = 2;
// Middle of the byte range 0 to 255, used alike for contrast, brightness, hue and saturation.
constexpr uint8_t kNeutral = 128;
// Picture controls are walked for channels 0 to 3, although the video modes are handled for
// channels 0 and 1 only.
constexpr uint32_t kPictureChannels = 4;

}  // namespace

// The base takes the flash programmer and the auxiliary component last, whereas here they precede
// the chips; keep that in mind when adding a parameter. Device, FPGA and store are kept a second
// time for the operations of this class.
XilinxIoCardBoardSupport::XilinxIoCardBoardSupport(
    uint32_t cardNumber, CXilinxCardDevice* device, CXilinxFpga* fpga, CCardLockSet* lockSet, CBoardEeprom* store,
    CXilinxSpiFlashProgrammer* flash, void* auxComponent, CVideoDecoderChip* decoder0, CVideoDecoderChip* decoder1,
    CVideoDecoderChip* decoder2, CVideoDecoderChip* decoder3, CVideoEncoderChip* encoder0,
    CVideoEncoderChip* encoder1, CVideoEncoderChip* encoder2, CVideoEncoderChip* encoder3, CCardComponent* audioIn0,
    CCardComponent* audioIn1, CCardComponent* audioIn2, CCardComponent* audioIn3, CChipTestInterface* audioOut0,
    CChipTestInterface* audioOut1, CChipTestInterface* audioOut2, CChipTestInterface* audioOut3,
    CDmaRequestQueue* dmaQueue)
    : CXilinxBoardSupport(cardNumber, device, fpga, lockSet, store, decoder0, decoder1, decoder2, decoder3, encoder0,
                          encoder1, encoder2, encoder3, audioIn0, audioIn1, audioIn2, audioIn3, audioOut0, audioOut1,
                          audioOut2, audioOut3, flash, auxComponent),
      m_pIoDevice(device),
      m_pIoFpga(fpga),
      m_pSettingsStore(store),
      m_pDmaRequestQueue(dmaQueue) {
  // The name combines the lock set's prefix, the card number and the tick at construction, so
  // supports for different cards get different event names. Without a lock set no name is
  // formatted.
  if (lockSet)
    m_strFieldEventName.Format(" %s_FiledEvnet_%d_%d ", static_cast<LPCWSTR>(lockSet->m_strPrefix), cardNumber,
                               timeGetTime());
}

XilinxIoCardBoardSupport::~XilinxIoCardBoardSupport() { m_hFieldEvent = nullptr; }

// ---- life cycle ----------------------------------------------------------------------------------

uint32_t XilinxIoCardBoardSupport::CardDeviceInitial() {
  // A failed base initialisation returns before the clock starts, so no timer is left running on a
  // card that did not come up.
  if (!CXilinxBoardSupport::CardDeviceInitial()) return 0;
  // Timer id 0 means that no clock runs. Repeated initialisation therefore keeps the existing
  // timer, and a start that failed, for which timeSetEvent returns 0, is tried again on the next
  // call.
  if (m_uiTimerId == 0) start_field_clock();
  return 1;
}

uint32_t XilinxIoCardBoardSupport::CardDeviceUninitial() {
  // The timer goes first, before the event is forgotten and the root shuts the card down. Clearing
  // the id also makes on_field_tick ignore a tick that still arrives afterwards, because its own
  // id no longer matches.
  if (m_uiTimerId != 0) timeKillEvent(m_uiTimerId);
  m_uiTimerId = 0;
  m_hFieldEvent = nullptr;
  // Calls the root class directly and so bypasses CXilinxBoardSupport's own uninitialisation.
  return CBoardSupport::CardDeviceUninitial() ? 1 : 0;
}

uint32_t XilinxIoCardBoardSupport::OpenCardDevice(uint32_t reset) {
  // Any non-zero result of the base is reduced to 1.
  return CXilinxBoardSupport::OpenCardDevice(reset) ? 1 : 0;
}

uint32_t XilinxIoCardBoardSupport::CloseCardDevice(uint32_t last) {
  return CXilinxBoardSupport::CloseCardDevice(last) ? 1 : 0;
}

// Reads each setting through its getter and writes it back through its setter, so that the
// hardware is programmed again from what is stored. The calls are virtual and use a model's
// overrides. Single failures are not reported: the result is 1 in every case.
uint32_t XilinxIoCardBoardSupport::RestoreBackedValue() {
  // One holder for every pair: a read that fails re-applies the previous value.
  uint32_t value = 0;
  for (uint32_t channel = 0; channel < 2; ++channel) {
    GetVideoMode(&value, channel);
    // For channel 1 this also restarts the field count, as any playback mode change does.
    SetVideoMode(value, channel);
  }
  GetVideoSource(0, &value);
  SetVideoSource(0, value);
  GetAudioSource(0, &value);
  SetAudioSource(0, value);
  for (uint32_t n = 0; n < kPictureChannels; ++n) {
    GetVideoInputContrast(n, &value, 0);
    // The getters fill 32 bits but the setters take a byte, so only the low eight bits are kept:
    // 0x180 would be written as 0x80.
    SetChannelContrast(n, static_cast<uint8_t>(value), 0);
  }
  for (uint32_t n = 0; n < kPictureChannels; ++n) {
    GetVideoInputBrightness(n, &value, 0);
    SetChannelBrightness(n, static_cast<uint8_t>(value), 0);
  }
  for (uint32_t n = 0; n < kPictureChannels; ++n) {
    GetVideoInputHue(n, &value, 0);
    SetChannelHue(n, static_cast<uint8_t>(value), 0);
  }
  // Saturation is held per channel and sub-index, which makes eight values instead of four.
  for (uint32_t sub = 0; sub < 2; ++sub)
    for (uint32_t n = 0; n < kPictureChannels; ++n) {
      GetVideoInputSaturationEx(n, sub, &value, 0);
      SetChannelSaturationEx(n, sub, static_cast<uint8_t>(value), 0);
    }
  // Sync is restored after modes and sources, while RestoreDefault sets it before them.
  GetSyncMode(&value);
  SetSyncMode(value);
  return 1;
}

// Applies the factory values through the same virtual setters that normal operation uses. The
// setters' results are not looked at, so 1 means that the sequence ran, not that every value was
// accepted.
uint32_t XilinxIoCardBoardSupport::RestoreDefault() {
  SetSyncMode(kDefaultSync);
  SetVideoMode(kDefaultMode, 0);
  SetVideoMode(kDefaultMode, 1);
  SetVideoSource(0, kDefaultVideoSource);
  SetAudioSource(0, kDefaultAudioSource);
  SetVideoOutput(0, kDefaultVideoOutput);
  SetAudioOutput(0, 0);
  for (uint32_t n = 0; n < kPictureChannels; ++n) SetChannelContrast(n, kNeutral, 0);
  for (uint32_t n = 0; n < kPictureChannels; ++n) SetChannelBrightness(n, kNeutral, 0);
  for (uint32_t n = 0; n < kPictureChannels; ++n) SetChannelHue(n, kNeutral, 0);
  // The plain saturation is set in addition to the two sub-indexed values that follow.
  for (uint32_t n = 0; n < kPictureChannels; ++n) SetChannelSaturation(n, kNeutral);
  for (uint32_t n = 0; n < kPictureChannels; ++n)
    for (uint32_t sub = 0; sub < 2; ++sub) SetChannelSaturationEx(n, sub, kNeutral, 0);
  SetChromaPhase(0);
  return 1;
}

uint32_t XilinxIoCardBoardSupport::SetVideoMode(uint32_t mode, uint32_t channel) {
  // Only channel 1, the output, drives the field clock; a mode change on channel 0 leaves the
  // count alone.
  if (channel == 1) {
    // Re-seeded before the mode is programmed, whether or not that then succeeds.
    VideoModeInfo info;
    GetVideoModeInfo(mode, 0, &info);
    // on_field_tick uses half of this period as its step. An interlaced frame of 400000 units thus
    // gives a field every 200000 (20 ms), while a progressive frame of 200000 is doubled to 400000
    // and gives one step per whole frame.
    m_uiFramePeriod = info.interlaced == 0 ? info.frame_period * 2 : info.frame_period;
    // Count and start time have to be reset together. With a new start but an old count of 1000 at
    // period 400000, the threshold would be 200000000 units, and no field would be signalled for
    // 20 seconds.
    m_ullFieldCount = 0;
    m_ullStartTime = playback_frame_begin();
    // Readers of GetFpgaStatusWord see the counter fall back to 0 here, so it does not grow
    // steadily across mode changes.
    InterlockedExchange(&m_lFieldCounter, 0);
  }
  return CXilinxBoardSupport::SetVideoMode(mode, channel);
}

// ---- field clock ---------------------------------------------------------------------------------

uint64_t XilinxIoCardBoardSupport::playback_frame_begin() {
  uint64_t stamp = 0;
  // A failed read gives 0, which on_field_tick turns into a tick without a field.
  if (!GetVideoPlaybackFrameBeginTimeStamp(&stamp, 0)) return 0;
  return stamp;
}

void XilinxIoCardBoardSupport::start_field_clock() {
  // Taken before the timer exists, so that the first tick already measures against this start.
  m_ullStartTime = playback_frame_begin();
  // The 5 ms period must stay shorter than a field, because a tick counts one field at most; a 20
  // ms field gets about four ticks. The callback receives a bare this pointer, so
  // CardDeviceUninitial has to kill the timer before the object is destroyed.
  m_uiTimerId = timeSetEvent(kFieldTimerMs, 0, &XilinxIoCardBoardSupport::FieldTimerProc,
                             reinterpret_cast<DWORD_PTR>(this), kTimePeriodic);
}

void XilinxIoCardBoardSupport::FieldTimerProc(UINT id, UINT /*message*/, DWORD_PTR user, DWORD_PTR /*reserved1*/,
                                              DWORD_PTR /*reserved2*/) {
  XilinxIoCardBoardSupport* self = reinterpret_cast<XilinxIoCardBoardSupport*>(user);
  if (self) self->on_field_tick(id);
}

void XilinxIoCardBoardSupport::on_field_tick(UINT id) {
  // Drops ticks of a timer that has been stopped or replaced.
  if (id != m_uiTimerId) return;
  const uint64_t now = playback_frame_begin();
  // Card time at which the next field is due. With period 400000, if the frame-begin stamp moves
  // from 0 to 400000 past the start, counts 0 and 1 (thresholds 0 and 200000) fire on two
  // successive ticks; count 2 has threshold 400000, which is not exceeded, and waits for the next
  // frame.
  const double threshold = static_cast<double>(m_ullFieldCount) * (m_uiFramePeriod / 2.0);
  // The signed conversion matters: a stamp below the start time, such as the 0 of a failed read,
  // becomes negative and signals nothing instead of looking like a huge elapsed time.
  const double elapsed = static_cast<double>(static_cast<int64_t>(now - m_ullStartTime));
  // At most one field a tick: a clock that fell behind catches up one field every tick.
  if (elapsed > threshold) {
    // Counting does not depend on the event, so the counter advances even when nobody has asked
    // for the handle.
    if (m_hFieldEvent) SetEvent(m_hFieldEvent);
    ++m_ullFieldCount;
    // Moves in step with m_ullFieldCount, which serves the threshold; this 32-bit copy is the one
    // handed to callers.
    InterlockedIncrement(&m_lFieldCounter);
  }
}

uint32_t XilinxIoCardBoardSupport::GetFpgaStatusWord(uint32_t* word) {
  // Adding 0 reads the value atomically without changing it.
  const LONG counter = InterlockedExchangeAdd(&m_lFieldCounter, 0);
  if (word) *word = static_cast<uint32_t>(counter);
  return 1;
}

uint32_t XilinxIoCardBoardSupport::GetFieldInterruptEvent(HANDLE* event, LPCWSTR /*name*/) {
  if (m_hFieldEvent == nullptr) {
    // Auto-reset and initially unsignalled: each SetEvent releases at most one waiter, so several
    // threads waiting on this handle share the fields between them. The caller's name is ignored
    // in favour of the one built in the constructor.
    HANDLE created = CreateEventW(nullptr, FALSE, FALSE, m_strFieldEventName);
    // Nothing is stored on failure, so the next call tries to create the event again.
    if (created == nullptr) return 0;
    m_hFieldEvent = created;
  }
  if (event) *event = m_hFieldEvent;
  return 1;
}

uint32_t XilinxIoCardBoardSupport::GetFieldEventObject(HANDLE* event) {
  // Starts the clock only while neither event nor timer exists. If GetFieldInterruptEvent created
  // the event earlier, this call leaves the clock as it is.
  if (m_hFieldEvent == nullptr && m_uiTimerId == 0) start_field_clock();
  return GetFieldInterruptEvent(event, nullptr);
}

// ---- card time -----------------------------------------------------------------------------------

uint32_t XilinxIoCardBoardSupport::GetCardTime(uint64_t* time) {
  if (m_pLockSet == nullptr || m_pLockSet->m_uiNoHardware == 0) return 0;
  // 32-bit arithmetic: wraps every 2^32 units.
  if (time) *time = static_cast<uint32_t>(timeGetTime() * kUnitsPerMs);
  return 1;
}

uint32_t XilinxIoCardBoardSupport::BoardFunction236(uint64_t* /*time*/) { return 0; }

uint32_t XilinxIoCardBoardSupport::BoardFunction237(uint32_t* value) {
  if (value) *value = 0;
  return 1;
}

// ---- forwarding operations -----------------------------------------------------------------------

uint32_t XilinxIoCardBoardSupport::FlushAudioPlaybackBuffer(uint32_t channel) {
  // The forwarding operations below keep no state of their own and answer 0 when there is no FPGA
  // object.
  return m_pIoFpga ? m_pIoFpga->FlushAudioPlaybackBuffer(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::FlushVideoPlaybackBuffer(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->FlushVideoPlaybackBuffer(channel) : 0;
}
// For the full and empty queries 0 is also what a missing FPGA gives, so "not full" or "not empty"
// alone does not prove that a buffer is usable.
uint32_t XilinxIoCardBoardSupport::IsAudioCaptureBufferFull(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->IsAudioCaptureBufferFull(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::IsAudioCaptureBufferEmpty(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->IsAudioCaptureBufferEmpty(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::IsAudioPlaybackBufferFull(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->IsAudioPlaybackBufferFull(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::IsAudioPlaybackBufferEmpty(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->IsAudioPlaybackBufferEmpty(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::IsVideoCaptureBufferFull(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->IsVideoCaptureBufferFull(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::IsVideoCaptureBufferEmpty(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->IsVideoCaptureBufferEmpty(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::IsVideoPlaybackBufferFull(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->IsVideoPlaybackBufferFull(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::IsVideoPlaybackBufferEmpty(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->IsVideoPlaybackBufferEmpty(channel) : 0;
}
// Succeeds even without an FPGA object, unlike its neighbours.
uint32_t XilinxIoCardBoardSupport::ChannelCommand96(uint32_t /*channel*/, uint32_t /*value*/) { return 1; }
uint32_t XilinxIoCardBoardSupport::RequestVideoCaptureBuffer(uint32_t channel) {
  // A request is carried out as the FPGA's lock operation; the audio counterpart does the same.
  return m_pIoFpga ? m_pIoFpga->LockVideoCaptureBuffer(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetVideoCaptureBufferFlag(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->GetVideoCaptureBufferFlag(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetVideoCaptureBufferReadNo(uint32_t* number, uint32_t channel) {
  // A null pointer is refused with 0 before the FPGA is reached.
  return m_pIoFpga && number ? m_pIoFpga->GetVideoCaptureBufferReadNo(number, channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetVideoCaptureBufferWriteNo(uint32_t* number, uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->GetVideoCaptureBufferWriteNo(number, channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetVideoCaptureBufferState(uint32_t* state, uint32_t channel) {
  // The state reported here is the FPGA's buffer count.
  return m_pIoFpga ? m_pIoFpga->GetVideoCaptureBufferCount(state, channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetVideoCaptureBufferTimeStamp(uint32_t buffer, uint64_t* stamp,
                                                                  uint32_t channel) {
  return m_pIoFpga && stamp ? m_pIoFpga->GetVideoCaptureBufferTimeStamp(buffer, stamp, channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::AdvanceVideoCaptureBuffer(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->AdvanceVideoCaptureBuffer(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetVideoPlaybackFrameBeginTimeStamp(uint64_t* stamp, uint32_t channel) {
  // The field clock reads its time through this virtual call, on the timer thread as well as on
  // the caller's, so an override also changes field timing and runs every 5 ms.
  return m_pIoFpga && stamp ? m_pIoFpga->GetVideoPlaybackFrameBeginTimeStamp(stamp, channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetVideoPlaybackBufferReadNo(uint32_t* number, uint32_t channel) {
  return m_pIoFpga && number ? m_pIoFpga->GetVideoPlaybackBufferReadNo(number, channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetVideoPlaybackBufferWriteNo(uint32_t* number, uint32_t channel) {
  return m_pIoFpga && number ? m_pIoFpga->GetVideoPlaybackBufferWriteNo(number, channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::SetVideoPlaybackFrameTime(uint64_t time, uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->SetVideoPlaybackFrameTimeStamp(time, channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::AdvanceVideoPlaybackBuffer(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->AdvanceVideoPlaybackBuffer(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::RequestAudioCaptureBuffer(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->LockAudioCaptureBuffer(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetAudioCaptureBufferFlag(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->GetAudioCaptureBufferFlag(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetAudioCaptureBufferReadNo(uint32_t* number, uint32_t channel) {
  return m_pIoFpga && number ? m_pIoFpga->GetAudioCaptureBufferReadNo(number, channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetAudioCaptureBufferTimeStamp(uint32_t buffer, uint64_t* stamp,
                                                                  uint32_t channel) {
  return m_pIoFpga && stamp ? m_pIoFpga->GetAudioCaptureBufferTimeStamp(buffer, stamp, channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::AdvanceAudioCaptureBuffer(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->AdvanceAudioCaptureBuffer(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetAudioPlaybackBufferReadNo(uint32_t* number, uint32_t channel) {
  return m_pIoFpga && number ? m_pIoFpga->GetAudioPlaybackBufferReadNo(number, channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetAudioPlaybackBufferWriteNo(uint32_t* number, uint32_t channel) {
  return m_pIoFpga && number ? m_pIoFpga->GetAudioPlaybackBufferWriteNo(number, channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::SetAudioPlaybackFrameTime(uint64_t time, uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->SetAudioPlaybackFrameTimeStamp(time, channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::AdvanceAudioPlaybackBuffer(uint32_t channel) {
  return m_pIoFpga ? m_pIoFpga->AdvanceAudioPlaybackBuffer(channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) {
  // The "full number" is the FPGA's count of playback buffers, for video here and for audio below.
  return m_pIoFpga && count ? m_pIoFpga->GetVideoPlaybackBufferCount(count, channel) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) {
  return m_pIoFpga && count ? m_pIoFpga->GetAudioPlaybackBufferCount(count, channel) : 0;
}

// ---- stored bytes --------------------------------------------------------------------------------

uint32_t XilinxIoCardBoardSupport::SetStoredByte94(uint32_t value) {
  // The stored bytes go to the settings store, not the FPGA, so they work without an FPGA object;
  // a missing store gives 0.
  return m_pSettingsStore ? m_pSettingsStore->SetSetting94(value) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetStoredByte94(uint32_t* value) {
  // A null target also gives 0, and the store is then not asked.
  return m_pSettingsStore && value ? m_pSettingsStore->GetSetting94(value) : 0;
}
uint32_t XilinxIoCardBoardSupport::SetStoredByte95(uint32_t value) {
  return m_pSettingsStore ? m_pSettingsStore->SetSetting95(value) : 0;
}
uint32_t XilinxIoCardBoardSupport::GetStoredByte95(uint32_t* value) {
  return m_pSettingsStore && value ? m_pSettingsStore->GetSetting95(value) : 0;
}

}  // namespace iosdk
