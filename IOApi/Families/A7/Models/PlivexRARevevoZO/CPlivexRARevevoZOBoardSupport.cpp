/*
 * Runs the CG card on top of the PlivexDevadeRO board support. Opening it sets the output,
 * loopback, clock and sync defaults and starts the periodic timer that drives the software field
 * counter. SetPlayVideoMode programs the output, then corrects the CG timing registers from the
 * result and restarts the counter with the new period. GetVideoMode can itself call
 * SetPlayVideoMode, so polling the input may change the output. CG setters write the FPGA and,
 * when store_for_write() gives a store, the EEPROM; RestoreBackedValue feeds the stored values
 * back through the same setters.
 */
#include "IOApi/Families/A7/Models/PlivexRARevevoZO/CPlivexRARevevoZOBoardSupport.h"

#include <atomic>

#include "Runtime/runtime.h"
#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CGenlock1983.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Core/VideoModeInfo.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/A7/Models/PlivexRARevevoZO/CPlivexRARevevoZOFpga.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

constexpr uint32_t kStartupPauseMs = 10;
constexpr uint32_t k3040Offset = 0x40;
// Added to the low half of 0x3048 to form the phase: this one for modes 0 and 1, kHdCgOffset for
// the others.
constexpr uint32_t kSdCgOffset = 0x112;
constexpr uint32_t kHdCgOffset = 0x8F;
// This is the TIME_PERIODIC flag of timeSetEvent: the callback repeats until timeKillEvent, where
// 0 would fire it once.
constexpr UINT kTimePeriodic = 1;

// Filled by position, so the order must match the fields of Texts.
const CPlivexDevadeROBoardSupport::Texts kRaTexts = {
    "TolvanePlivexRARevevoZO",
    "11111111111 %d",
    "PlivexRARevevoZO SetVideoOutput Failed",
    "PlivexRARevevoZO SetVideoOutput Failed:Output = %d",
    "CPlivexRARevevoZOBoardSupport::SetVideoOutput",
};

// Gives atomic access to a plain word. The timer callback increments the counter while callers
// read or clear it, so accesses made while the timer runs must go through here.
std::atomic_ref<uint32_t> counter(uint32_t& word) { return std::atomic_ref<uint32_t>(word); }

}  // namespace

// The same FPGA object goes to the base and into m_pCgFpga, whose type exposes the CG registers.
// This class does not delete it.
CPlivexRARevevoZOBoardSupport::CPlivexRARevevoZOBoardSupport(uint32_t cardIndex, CA7CardDevice* device,
                                                             CPlivexRARevevoZOFpga* fpga, CA7Iic* iic,
                                                             CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                                             CSpiFlashProgrammer* flash, uint32_t captureChannels,
                                                             uint32_t playbackChannels)
    : CPlivexDevadeROBoardSupport(cardIndex, device, fpga, iic, lockSet, eeprom, flash, captureChannels,
                                  playbackChannels, kFrameBytes, kRaTexts),
      m_pCgFpga(fpga) {
  m_ulFpgaStatusWord = 0;
}

// Stops a timer that CardDeviceUninitial has not already stopped, because its callback holds a raw
// pointer to this object.
CPlivexRARevevoZOBoardSupport::~CPlivexRARevevoZOBoardSupport() {
  if (m_uiFieldTimerId != 0) timeKillEvent(m_uiFieldTimerId);
  m_uiFieldTimerId = 0;
}

// Answers the software counter kept by field_tick; no FPGA register is read.
uint32_t CPlivexRARevevoZOBoardSupport::GetFpgaStatusWord(uint32_t* value) {
  if (value) *value = counter(m_ulFpgaStatusWord).load();
  return 1;
}

// ---- open and close

uint32_t CPlivexRARevevoZOBoardSupport::CardDeviceInitial() {
  if (!CheckCardType(kCardType, kA7FpgaVersionLimit, m_texts.cardName)) return 0;
  SetOutputChannelEnable(0, 1);
  SetChannelEnableA(0, 1);
  // Named explicitly, so a CPlivexDevadeROBoardSupport version would not run. The result is only
  // kept for the return: the steps below run whatever it is.
  const uint32_t r = CA7AioBoardSupport::CardDeviceInitial();
  EnableVideoLoopback(0);
  if (m_p1983) m_p1983->EnableGenlockOutput();
  SetCgOption85(kCgControlDefault);
  SetSyncMode(0);
  // A repeated open keeps the running timer and its start stamp. On a first open the stamp is
  // taken before the timer starts, since every tick is measured from it.
  if (m_uiFieldTimerId == 0) {
    GetVideoPlaybackFrameBeginTimeStamp(&m_ullStartStamp, 0);
    m_uiFieldTimerId = timeSetEvent(kFieldTickMs, 0, &FieldTimerProc, reinterpret_cast<DWORD_PTR>(this), kTimePeriodic);
  }
  if (m_pAdv7513) m_pAdv7513->StartMonitor();
  Sleep(kStartupPauseMs);
  if (m_pBoardFpga) m_pBoardFpga->WriteStartupControl();
  return r;
}

uint32_t CPlivexRARevevoZOBoardSupport::CardDeviceUninitial() {
  // The timer goes first so that ticks stop before the base closes the device.
  timeKillEvent(m_uiFieldTimerId);
  m_uiFieldTimerId = 0;
  return CPlivexDevadeROBoardSupport::CardDeviceUninitial();
}

// Each stored value is read and passed to its setter, which programs the FPGA. The setters always
// answer 1, so a 0 comes from a getter, for instance when there is no EEPROM; by then the base
// restore and the playback replay are already done.
uint32_t CPlivexRARevevoZOBoardSupport::RestoreBackedValue() {
  CA7BoardSupport::RestoreBackedValue();
  replay_playback(true);
  uint32_t v = 0;
  if (!CgFunction177(&v) || !CgFunction176(v)) return 0;
  if (!CgFunction178(&v) || !CgFunction179(v)) return 0;
  if (!GetCgOption86(&v) || !SetCgOption87(v)) return 0;
  return 1;
}

// Repeats the loopback, clock, control and sync defaults of the open, then replays playback.
// Selects A and B and the control flag are not set here.
uint32_t CPlivexRARevevoZOBoardSupport::RestoreDefault() {
  CA7BoardSupport::RestoreDefault();
  m_uiLastAudioSource = kNone;
  SetAudioSource(0, kDefaultAudioSource);
  EnableVideoLoopback(0);
  if (m_p1983) m_p1983->EnableGenlockOutput();
  SetCgOption85(kCgControlDefault);
  SetSyncMode(0);
  replay_playback(true);
  return 1;
}

// ---- field counter

void CPlivexRARevevoZOBoardSupport::FieldTimerProc(UINT id, UINT /*message*/, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* self = reinterpret_cast<CPlivexRARevevoZOBoardSupport*>(user);
  // Drops a callback whose id is not the current one, such as one arriving before timeSetEvent's
  // result is stored or after the id was cleared.
  if (self == nullptr || id != self->m_uiFieldTimerId) return;
  self->field_tick();
}

// Counts at most one field per callback, so a late timer catches up one tick at a time. Tick n is
// due once the time since the start stamp exceeds n field periods: with m_uiDoubleFieldPeriod at
// 400000 the step is 200000, and the first tick, n = 0, is due as soon as any time has passed.
void CPlivexRARevevoZOBoardSupport::field_tick() {
  uint64_t now = 0;
  GetVideoPlaybackFrameBeginTimeStamp(&now, 0);
  const double due = static_cast<double>(m_ullTicks) * (m_uiDoubleFieldPeriod / 2.0);
  if (static_cast<double>(now - m_ullStartStamp) > due) {
    if (m_hInterruptEvent) SetEvent(m_hInterruptEvent);
    m_ullTicks++;
    counter(m_ulFpgaStatusWord).fetch_add(1);
  }
}

// ---- modes

uint32_t CPlivexRARevevoZOBoardSupport::SetPlayVideoMode(uint32_t mode, uint32_t channel) {
  if (channel >= kChannels) return 0;
  // An unchanged mode costs nothing, which lets GetVideoMode call this on every poll.
  if (mode == m_aRenderModes[channel]) return 1;
  // The stored mode is looked up after the comparison above, so it is programmed even if it is
  // already current.
  if (mode == kStoredMode) GetPlayVideoMode(&mode, channel);
  program_output(mode, channel);
  uint32_t type = 0;
  GetStoredByte102(channel, &type);
  // Must follow program_output, since it adjusts the values the output timing has just written.
  BoardFunction231(mode, type, 1);
  VideoModeInfo info;
  GetVideoModeInfo(mode, 0, &info);
  // Twice the field period, so that halving it gives the step between ticks. A frame_period of
  // 400000 gives 400000 when interlaced (a step of 200000) and 800000 when progressive (a step of
  // 400000).
  m_uiDoubleFieldPeriod = info.interlaced ? info.frame_period : 2 * info.frame_period;
  // Ticks, stamp and counter restart together. An old tick count kept against a new stamp would
  // hold back further ticks until that many periods had passed.
  m_ullTicks = 0;
  GetVideoPlaybackFrameBeginTimeStamp(&m_ullStartStamp, 0);
  counter(m_ulFpgaStatusWord).exchange(0);
  CA7BoardSupport::SetPlayVideoMode(mode, channel);
  return 1;
}

// With 0x3048 reading 0x002C0094, high is 44 and low is 148. An update writes back 88 and 148 and
// puts 148 + 64 = 212 in the high half of 0x3040. If 0x3054 gives 1125 lines, 0x3068 gets 1124 and
// a phase of 148 + 143 = 291, or 148 + 274 = 422 for modes 0 and 1.
uint32_t CPlivexRARevevoZOBoardSupport::BoardFunction231(uint32_t mode, uint32_t syncType, uint32_t update) {
  if (m_pCgFpga == nullptr) return 0;
  uint32_t high = 0, low = 0;
  m_pCgFpga->ReadTiming3048(&high, &low);
  // The high half is doubled in place, so update may be nonzero only once after each programming
  // of the output timing; a second pass would double it again. The low half is kept, so the phase
  // comes out the same with or without an update.
  if (update != 0) {
    m_pCgFpga->WriteTiming3048(high * 2, low);
    m_pCgFpga->SetTiming3040High(low + k3040Offset);
  }
  uint32_t lines = 0;
  m_pCgFpga->ReadTiming3054(&lines);
  const uint32_t n = lines - 1;
  const uint32_t phase = low + (mode == 0 || mode == 1 ? kSdCgOffset : kHdCgOffset);
  if (syncType != kNoCgTimingSync) m_pCgFpga->WriteTiming3068(n, phase);
  return 1;
}

uint32_t CPlivexRARevevoZOBoardSupport::GetVideoMode(uint32_t* mode, uint32_t channel) {
  if (channel >= 2) {
    g_SdkLogger.WriteFormat("PlivexRARevevoZO GetVideoMode failed: channel %d", channel);
    return 0;
  }
  if (channel == 1) return stored_mode(mode, 1);
  uint32_t measured = 0;
  // An unserved source gives no mode: nothing to answer and nothing for the output to follow.
  if (!GetVideoModeFromDecoder(&measured, 0)) return 0;
  if (mode) *mode = measured;
  uint32_t type = 0;
  GetStoredByte102(0, &type);
  // With this sync type a successful read also moves the output of channel 0 to the measured mode.
  if (type == kFollowInput) SetPlayVideoMode(measured, 0);
  return 1;
}

// ---- inputs

uint32_t CPlivexRARevevoZOBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  const uint32_t r = CPlivexDevadeROBoardSupport::GetVideoInputStatus(source, status);
  // Only a change of status counts. A change to nonzero resets channel 0, while a change to 0 is
  // just remembered, so that the signal's return is seen as a new change.
  if (r && status && *status != m_uiLastLock) {
    m_uiLastLock = *status;
    if (*status != 0) SetChannelResetBits(0);
  }
  return r;
}

void CPlivexRARevevoZOBoardSupport::RouteInput(uint32_t source, uint32_t video) {
  if (m_pCgFpga == nullptr) return;
  uint32_t ignored = 0;
  m_pCgFpga->GetInputRoute(0, &ignored);
  m_pCgFpga->SetInputRoute(source, video);
}

// The route is switched before the reset, so the channel restarts on the new input. An audio
// change only switches the route.
void CPlivexRARevevoZOBoardSupport::NewVideoSource(uint32_t channel, uint32_t source) {
  RouteInput(source, 1);
  SetChannelResetBits(channel);
}

void CPlivexRARevevoZOBoardSupport::NewAudioSource(uint32_t source) { RouteInput(source, 0); }

uint32_t CPlivexRARevevoZOBoardSupport::GetInputRoute(uint32_t channel, uint32_t* value) {
  return m_pCgFpga ? m_pCgFpga->GetInputRoute(channel, value) : 0;
}

// ---- CG controls

uint32_t CPlivexRARevevoZOBoardSupport::GetCgOption84(uint32_t* value) {
  if (m_uiStoreToEeprom == 0) return 0;
  if (m_pEeprom && value) m_pEeprom->GetSetting64(value);
  return 1;
}

uint32_t CPlivexRARevevoZOBoardSupport::GetCgOption86(uint32_t* value) {
  return m_pEeprom && value ? m_pEeprom->GetSetting65(value) : 0;
}

// Any nonzero value becomes 1 for both the control bit and the stored setting. The bit is written
// even when nothing is stored.
uint32_t CPlivexRARevevoZOBoardSupport::SetCgOption87(uint32_t value) {
  const uint32_t flag = value != 0 ? 1 : 0;
  if (m_pCgFpga) {
    if (flag)
      m_pCgFpga->SetControlABit3();
    else
      m_pCgFpga->ClearControlABit3();
  }
  if (CBoardEeprom* store = store_for_write()) store->SetSetting65(flag);
  return 1;
}

// The value is stored as given, but only 0 to 3 index the select table; a larger one leaves select
// A as it was and still answers 1.
uint32_t CPlivexRARevevoZOBoardSupport::CgFunction176(uint32_t value) {
  if (CBoardEeprom* store = store_for_write()) store->SetSetting59(value);
  if (m_pCgFpga && value < CPlivexRARevevoZOFpga::kSelectsA) (m_pCgFpga->*CPlivexRARevevoZOFpga::kSelectA[value])();
  return 1;
}

uint32_t CPlivexRARevevoZOBoardSupport::CgFunction177(uint32_t* value) {
  if (m_pEeprom == nullptr || value == nullptr) return 0;
  m_pEeprom->GetSetting59(value);
  return 1;
}

uint32_t CPlivexRARevevoZOBoardSupport::CgFunction178(uint32_t* value) {
  if (m_pEeprom == nullptr || value == nullptr) return 0;
  m_pEeprom->GetSetting70(value);
  return 1;
}

// Unlike select A, a value outside the table programs select 0: 7 selects B0, while 7 itself is
// what gets stored.
uint32_t CPlivexRARevevoZOBoardSupport::CgFunction179(uint32_t value) {
  const uint32_t select = value < CPlivexRARevevoZOFpga::kSelectsB ? value : 0;
  if (m_pCgFpga) (m_pCgFpga->*CPlivexRARevevoZOFpga::kSelectB[select])();
  if (CBoardEeprom* store = store_for_write()) store->SetSetting70(value);
  return 1;
}

}  // namespace iosdk
