// A7 AIO board support: the output enable, the card time, the interrupt event and the forwarders
// of the FPGA's per-channel rings.
#include "IOApi/Families/A7/CA7AioBoardSupport.h"

#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Families/A7/FpgaAddressMap.h"

namespace iosdk {

namespace {
// Card time units (100 ns) per millisecond of the tick.
constexpr uint64_t kUnitsPerMs = 100;
// Ring length the filled-buffer counts are taken over.
constexpr uint32_t kRingLength = 8;
}  // namespace

// Hands all arguments to the base, which holds the FPGA, device, lock set and EEPROM pointers used
// below. Every argument defaults to zero or null, so the methods have to cope with absent parts.
CA7AioBoardSupport::CA7AioBoardSupport(uint32_t cardIndex, CA7CardDevice* cardDevice, CA7Fpga* fpga,
                                       CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                       uint32_t captureChannels, uint32_t playbackChannels, CA7Iic* iic)
    : CA7BoardSupport(cardIndex, cardDevice, fpga, lockSet, eeprom, flash, captureChannels, playbackChannels, iic) {
  // Inherited from the base, so it can only be assigned in the body and not in the initialiser
  // list.
  m_ulFpgaStatusWord = 0;
}

CA7AioBoardSupport::~CA7AioBoardSupport() { m_hInterruptEvent = nullptr; }

// The base does the switching and supplies the result. The bookkeeping for an enable follows
// whatever that result is, so a result of 0 still clears the status word and renews the time.
// Disabling leaves both as they were.
uint32_t CA7AioBoardSupport::SetOutputChannelEnable(uint32_t channel, uint32_t on) {
  const uint32_t result = CA7BoardSupport::SetOutputChannelEnable(channel, on);
  if (on != 0) {
    // Taken only after the base call, so the lock is not held during it. It makes the cleared
    // status word and the new time change together for other users of m_csOutput, and it is
    // released before the return.
    CSingleLock guard(&m_csOutput, TRUE);
    m_ulFpgaStatusWord = 0;
    m_uiOutputEnableTime = timeGetTime();
  }
  return result;
}

uint32_t CA7AioBoardSupport::CardDeviceUninitial() {
  m_hInterruptEvent = nullptr;
  return CA7BoardSupport::CardDeviceUninitial();
}

uint32_t CA7AioBoardSupport::GetCardTime(uint64_t* time) {
  // A missing lock set counts the same as real hardware: the answer is 0 and the caller's value is
  // untouched, so the result must be checked before the time is used.
  if (m_pLockSet == nullptr || m_pLockSet->m_uiNoHardware == 0) return 0;
  // Widened before the multiplication, since a tick of 50,000,000 already gives 5,000,000,000,
  // more than 32 bits hold. The tick itself wraps to 0 after about 49.7 days, so the time can jump
  // back.
  if (time) *time = static_cast<uint64_t>(timeGetTime()) * kUnitsPerMs;
  return 1;
}

// Shared by both event getters. The first successful call creates the event and later calls return
// the same handle, so registerWithDevice matters only on the call that creates it.
uint32_t CA7AioBoardSupport::create_event(HANDLE* event, bool registerWithDevice) {
  if (m_hInterruptEvent == nullptr) {
    // Auto-reset, initially unsignalled and unnamed. One signal releases a single waiter, so two
    // threads waiting on the shared handle do not both wake.
    HANDLE created = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The member stays null on failure, so the next request tries again.
    if (created == nullptr) return 0;
    m_hInterruptEvent = created;
    // Without a card device the event is still kept and the call still succeeds, but nothing is
    // registered.
    if (registerWithDevice && m_pCardDevice) m_pCardDevice->RegisterInterruptEvent(created);
  }
  // A null pointer is accepted, which lets a caller create the event without fetching the handle.
  if (event) *event = m_hInterruptEvent;
  return 1;
}

// The name is ignored and the event stays unnamed, so it cannot be opened by name from another
// process.
uint32_t CA7AioBoardSupport::GetFieldInterruptEvent(HANDLE* event, LPCWSTR /*name*/) { return create_event(event, true); }
uint32_t CA7AioBoardSupport::CreateInterruptEvent(HANDLE* event) { return create_event(event, false); }

// ---- ring forwarders ---------------------------------------------------------------------------

uint32_t CA7AioBoardSupport::GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) {
  // A result of 0 can mean no FPGA object, a null count or a 0 from the FPGA call. The count is
  // written, if at all, by the FPGA call, so it should be read only after a nonzero result.
  return m_pA7Fpga && count ? m_pA7Fpga->CountFilledVideoPlaybackBuffers(channel, kRingLength, count) : 0;
}
uint32_t CA7AioBoardSupport::GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) {
  return m_pA7Fpga && count ? m_pA7Fpga->CountFilledAudioPlaybackBuffers(channel, kRingLength, count) : 0;
}
// Both leading arguments are fixed at 0. Without an FPGA object the result is 0.
uint32_t CA7AioBoardSupport::ReservedFpgaQuery(uint32_t* value) { return m_pA7Fpga ? m_pA7Fpga->ReservedC(0, 0, value) : 0; }
uint32_t CA7AioBoardSupport::EnableVideoCaptureRing(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->LockVideoCaptureBuffer(c) : 0; }
uint32_t CA7AioBoardSupport::TestVideoCaptureStatusBit29(uint32_t c) {
  return m_pA7Fpga ? m_pA7Fpga->GetVideoCaptureBufferFlag(c) : 0;
}
uint32_t CA7AioBoardSupport::GetVideoCaptureReserved(uint32_t* value, uint32_t c) {
  return m_pA7Fpga ? m_pA7Fpga->GetVideoCaptureBufferCount(value, c) : 0;
}
uint32_t CA7AioBoardSupport::EnableAudioCaptureRing(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->LockAudioCaptureBuffer(c) : 0; }
uint32_t CA7AioBoardSupport::TestAudioCaptureStatusBit29(uint32_t c) {
  return m_pA7Fpga ? m_pA7Fpga->GetAudioCaptureBufferFlag(c) : 0;
}
// Reads the register directly and returns the raw word, leaving the bits to the caller. The
// address is worked out from the video status base, the video stride and the channel.
uint32_t CA7AioBoardSupport::GetVideoPlaybackStatusWord(uint32_t* word, uint32_t c) {
  if (m_pA7Fpga == nullptr || word == nullptr) return 0;
  const FpgaAddressMap& map = m_pA7Fpga->m_FpgaAddressMap;
  return m_pA7Fpga->ReadRegister(map.channel_register(fpga_addr::kVideoPlaybackStatus, fpga_addr::kVideoPlaybackStride, c),
                                 word);
}
// Same path as the video status word, but base and stride must both be the audio ones, or channels
// would resolve to wrong addresses.
uint32_t CA7AioBoardSupport::GetAudioPlaybackStatusWord(uint32_t* word, uint32_t c) {
  if (m_pA7Fpga == nullptr || word == nullptr) return 0;
  const FpgaAddressMap& map = m_pA7Fpga->m_FpgaAddressMap;
  return m_pA7Fpga->ReadRegister(map.channel_register(fpga_addr::kAudioPlaybackStatus, fpga_addr::kAudioPlaybackStride, c),
                                 word);
}
uint32_t CA7AioBoardSupport::FlushAudioPlaybackBuffer(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->FlushAudioPlaybackBuffer(c) : 0; }
uint32_t CA7AioBoardSupport::FlushVideoPlaybackBuffer(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->FlushVideoPlaybackBuffer(c) : 0; }
// Without an FPGA object the full and empty tests all answer 0, so a 0 from an empty test does not
// by itself prove that the ring holds data.
uint32_t CA7AioBoardSupport::IsAudioCaptureBufferFull(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->IsAudioCaptureBufferFull(c) : 0; }
uint32_t CA7AioBoardSupport::IsAudioCaptureBufferEmpty(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->IsAudioCaptureBufferEmpty(c) : 0; }
uint32_t CA7AioBoardSupport::IsAudioPlaybackBufferFull(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->IsAudioPlaybackBufferFull(c) : 0; }
uint32_t CA7AioBoardSupport::IsAudioPlaybackBufferEmpty(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->IsAudioPlaybackBufferEmpty(c) : 0; }
uint32_t CA7AioBoardSupport::IsVideoCaptureBufferFull(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->IsVideoCaptureBufferFull(c) : 0; }
uint32_t CA7AioBoardSupport::IsVideoCaptureBufferEmpty(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->IsVideoCaptureBufferEmpty(c) : 0; }
uint32_t CA7AioBoardSupport::IsVideoPlaybackBufferFull(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->IsVideoPlaybackBufferFull(c) : 0; }
uint32_t CA7AioBoardSupport::IsVideoPlaybackBufferEmpty(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->IsVideoPlaybackBufferEmpty(c) : 0; }
uint32_t CA7AioBoardSupport::GetVideoCaptureBufferReadNo(uint32_t* n, uint32_t c) {
  return m_pA7Fpga && n ? m_pA7Fpga->GetVideoCaptureBufferReadNo(n, c) : 0;
}
uint32_t CA7AioBoardSupport::GetVideoCaptureBufferWriteNo(uint32_t* n, uint32_t c) {
  return m_pA7Fpga && n ? m_pA7Fpga->GetVideoCaptureBufferWriteNo(n, c) : 0;
}
// The buffer number comes first and the channel last; neither is range-checked here before being
// passed on.
uint32_t CA7AioBoardSupport::GetVideoCaptureFrameTimeStamp(uint32_t buffer, uint64_t* stamp, uint32_t c) {
  return m_pA7Fpga && stamp ? m_pA7Fpga->GetVideoCaptureBufferTimeStamp(buffer, stamp, c) : 0;
}
uint32_t CA7AioBoardSupport::AdvanceVideoCaptureBuffer(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->AdvanceVideoCaptureBuffer(c) : 0; }
uint32_t CA7AioBoardSupport::GetVideoPlaybackFrameBeginTimeStamp(uint64_t* stamp, uint32_t c) {
  return m_pA7Fpga && stamp ? m_pA7Fpga->GetVideoPlaybackFrameBeginTimeStamp(stamp, c) : 0;
}
uint32_t CA7AioBoardSupport::GetVideoPlaybackBufferWriteNo(uint32_t* n, uint32_t c) {
  return m_pA7Fpga && n ? m_pA7Fpga->GetVideoPlaybackBufferWriteNo(n, c) : 0;
}
// The time is passed by value, so only the FPGA pointer needs a test.
uint32_t CA7AioBoardSupport::SetVideoPlaybackFrameTime(uint64_t time, uint32_t c) {
  return m_pA7Fpga ? m_pA7Fpga->SetVideoPlaybackFrameTimeStamp(time, c) : 0;
}
uint32_t CA7AioBoardSupport::AdvanceVideoPlaybackBuffer(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->AdvanceVideoPlaybackBuffer(c) : 0; }
// Audio capture offers a read number but no write number, unlike video capture, which forwards
// both.
uint32_t CA7AioBoardSupport::GetAudioCaptureBufferReadNo(uint32_t* n, uint32_t c) {
  return m_pA7Fpga && n ? m_pA7Fpga->GetAudioCaptureBufferReadNo(n, c) : 0;
}
uint32_t CA7AioBoardSupport::GetAudioCaptureFrameTimeStamp(uint32_t block, uint64_t* stamp, uint32_t c) {
  return m_pA7Fpga && stamp ? m_pA7Fpga->GetAudioCaptureBufferTimeStamp(block, stamp, c) : 0;
}
uint32_t CA7AioBoardSupport::AdvanceAudioCaptureBuffer(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->AdvanceAudioCaptureBuffer(c) : 0; }
uint32_t CA7AioBoardSupport::GetAudioPlaybackBufferWriteNo(uint32_t* n, uint32_t c) {
  return m_pA7Fpga && n ? m_pA7Fpga->GetAudioPlaybackBufferWriteNo(n, c) : 0;
}
// Audio has its own time stamp call, so setting the video frame time does not go through here.
uint32_t CA7AioBoardSupport::SetAudioPlaybackFrameTime(uint64_t time, uint32_t c) {
  return m_pA7Fpga ? m_pA7Fpga->SetAudioPlaybackFrameTimeStamp(time, c) : 0;
}
uint32_t CA7AioBoardSupport::AdvanceAudioPlaybackBuffer(uint32_t c) { return m_pA7Fpga ? m_pA7Fpga->AdvanceAudioPlaybackBuffer(c) : 0; }

// ---- stored settings ---------------------------------------------------------------------------

uint32_t CA7AioBoardSupport::SetSetting94(uint32_t value) { return m_pEeprom ? m_pEeprom->SetSetting94(value) : 0; }
// Without the EEPROM object or with a null pointer the result is 0 and nothing is written, so a
// caller's preset default survives.
uint32_t CA7AioBoardSupport::GetSetting94(uint32_t* value) { return m_pEeprom && value ? m_pEeprom->GetSetting94(value) : 0; }
uint32_t CA7AioBoardSupport::SetSetting95(uint32_t value) { return m_pEeprom ? m_pEeprom->SetSetting95(value) : 0; }
// Goes through its own EEPROM call, so the two settings are read and stored independently.
uint32_t CA7AioBoardSupport::GetSetting95(uint32_t* value) { return m_pEeprom && value ? m_pEeprom->GetSetting95(value) : 0; }

}  // namespace iosdk
