/*
 * Turns sync, relay, route, latch and lock requests into register accesses, with the model's row
 * deciding what each request does. Depending on that row, a request acts on this board's own bits,
 * falls back to CXilinxIoFpga, or touches nothing. A result of 1 can therefore mean only that the
 * request was accepted. Routes and windows share the two-bit writer, and audio components pass
 * through the row's table to one of three selectable routes.
 */
#include "IOApi/Families/Xilinx/CXilinxModelFpga.h"

namespace iosdk {

namespace {

constexpr uint32_t kControl = 0x6004;
constexpr uint32_t kSyncLowBit = 5;
constexpr uint32_t kSyncHighBit = 6;
constexpr uint32_t kRouteStrobeBit = 7;
constexpr uint32_t kLatchBit = 2;
constexpr uint32_t kLatchRegister = 0x6050;
constexpr uint32_t kLatchArm = 0;
constexpr uint32_t kLatchFire = 4;
// This register holds both the video route (bits 10 and 11) and the address window (bits 23 and
// 24), so each is changed bit by bit to leave the other as it is.
constexpr uint32_t kVideoRoute = 0x5004;
constexpr uint32_t kVideoRouteBit = 10;
constexpr uint32_t kWindowBit = 23;
constexpr uint32_t kAudioRoute = 0x4004;
constexpr uint32_t kAudioRouteBit = 3;
constexpr uint32_t kLoopback = 0x6000;
constexpr uint32_t kLoopbackBit = 28;
constexpr uint32_t kSdiStatus = 0x504C;
constexpr uint32_t kSdiLockBit = 7;
constexpr uint32_t kHdmiStatus = 0x6044;
constexpr uint32_t kHdmiLockBit = 4;
constexpr uint32_t kHdmiChangeBit = 5;
constexpr uint32_t kIdWord = 0x6008;
constexpr uint32_t kChannelIndexShift = 7;
constexpr uint32_t kChannelIndexMask = 3;

}  // namespace

// Only the low two bits of the field count. Field 2 at bit 10 writes bit 10 := 0, then bit 11 :=
// 1; coming from field 1, the register passes through 0 between the two writes.
void CXilinxModelFpga::write_pair(uint32_t reg, uint32_t low, uint32_t field) {
  SetRegisterBit(reg, low, field & 1u);
  SetRegisterBit(reg, low + 1, field >> 1 & 1u);
}

uint32_t CXilinxModelFpga::SelectInternalSync() {
  SetRegisterBit(kControl, kSyncLowBit, 0);
  SetRegisterBit(kControl, kSyncHighBit, 0);
  return 1;
}

uint32_t CXilinxModelFpga::SelectSyncFromInput1() {
  // A row without this input still reports 1, and the sync source selected before stays in force.
  if (!m_row.sync_input1) return 1;
  SetRegisterBit(kControl, kSyncLowBit, 1);
  SetRegisterBit(kControl, kSyncHighBit, 0);
  return 1;
}

uint32_t CXilinxModelFpga::video_relay(uint32_t channel, uint32_t value) {
  // The channel test has to come first because it guards the index into the row's relay table.
  if (channel < 2 && m_row.video_relay[channel] != kXilinxNone)
    SetRegisterBit(kControl, static_cast<uint32_t>(m_row.video_relay[channel]), value);
  return 1;
}

uint32_t CXilinxModelFpga::audio_relay(uint32_t channel, uint32_t value) {
  if (channel == 0 && m_row.audio_relay != kXilinxNone)
    SetRegisterBit(kControl, static_cast<uint32_t>(m_row.audio_relay), value);
  return 1;
}

// The loopback bit is inverted: 0 turns loopback on and 1 turns it off.
uint32_t CXilinxModelFpga::EnableVideoLoopback() {
  if (!m_row.loopback) return CXilinxIoFpga::EnableVideoLoopback();
  return SetRegisterBit(kLoopback, kLoopbackBit, 0);
}

uint32_t CXilinxModelFpga::DisableVideoLoopback() {
  if (!m_row.loopback) return CXilinxIoFpga::DisableVideoLoopback();
  return SetRegisterBit(kLoopback, kLoopbackBit, 1);
}

uint32_t CXilinxModelFpga::SetVideoSourceRoute(uint32_t channel, uint32_t decoder) {
  switch (m_row.video_route) {
    case XilinxVideoRoute::kIgnored:
      return 1;
    case XilinxVideoRoute::kBase:
      return CXilinxIoFpga::SetVideoSourceRoute(channel, decoder);
    case XilinxVideoRoute::kTable:
      break;
  }
  // The limit is inclusive, so the row's field table needs video_limit + 1 entries. A refused
  // decoder returns before the strobe is touched.
  if (decoder > m_row.video_limit) return 0;
  // The strobe goes before the route, also when the route stays as it is.
  SetRegisterBit(kControl, kRouteStrobeBit, 1);
  SetRegisterBit(kControl, kRouteStrobeBit, 0);
  const int8_t field = m_row.video_fields[decoder];
  // A decoder without a field has pulsed the strobe by now, but leaves the route bits alone and
  // still gives 1.
  if (field != kXilinxNone) write_pair(kVideoRoute, kVideoRouteBit, static_cast<uint32_t>(field));
  return 1;
}

uint32_t CXilinxModelFpga::SetAudioSourceRoute(uint32_t channel, uint32_t component) {
  switch (m_row.audio_route) {
    case XilinxAudioRoute::kRefused:
      return 0;
    case XilinxAudioRoute::kBase:
      return CXilinxIoFpga::SetAudioSourceRoute(channel, component);
    case XilinxAudioRoute::kTable:
      break;
  }
  // The range test guards the table index, so it must stay in front of the lookup.
  if (component >= 4 || m_row.audio_component[component] == kXilinxNone) return 0;
  switch (m_row.audio_component[component]) {
    case 0:
      return SelectAudioRouteA();
    case 1:
      return SelectAudioRouteB();
    default:
      return SelectAudioRouteC();
  }
}

uint32_t CXilinxModelFpga::audio_route(uint32_t route) {
  const int8_t field = m_row.audio_fields[route];
  if (field != kXilinxNone) write_pair(kAudioRoute, kAudioRouteBit, static_cast<uint32_t>(field));
  return 1;
}

uint32_t CXilinxModelFpga::RouteOption55(uint32_t code) {
  if (m_row.cg) return CXilinxIoFpga::RouteOption55(code);
  return 0;
}

uint32_t CXilinxModelFpga::LatchCardTime(uint32_t) {
  if (m_uiFpgaVersion >= m_row.latch_gate) {
    uint32_t value = kLatchArm;
    WriteRegister(kLatchRegister, &value);
    value = kLatchFire;
    WriteRegister(kLatchRegister, &value);
  } else {
    SetRegisterBit(kControl, kLatchBit, 0);
    // Each call ends with the bit at 1; clearing it first is what gives the next call a change
    // from 0 to 1.
    SetRegisterBit(kControl, kLatchBit, 1);
  }
  return 1;
}

uint32_t CXilinxModelFpga::SelectAddressWindow(uint32_t window) {
  if (!m_row.window_5004) return CXilinxIoFpga::SelectAddressWindow(window);
  // Window 2 writes bit 23 := 0, then bit 24 := 1. A window over 3 does not fit the field and is
  // ignored, with result 1.
  if (window <= 3) write_pair(kVideoRoute, kWindowBit, window);
  return 1;
}

uint32_t CXilinxModelFpga::WriteStartupControl() {
  return m_pXilinxDevice ? m_pXilinxDevice->SetGeneralRegister(kStartupControl, kStartupValue) : 0;
}

uint32_t CXilinxModelFpga::GetSdiLockBit(uint32_t* locked) {
  switch (m_row.sdi_lock) {
    // Nothing is stored here, so the caller's variable keeps the value it had before the call.
    case XilinxSdiLock::kNone:
      return 1;
    case XilinxSdiLock::kBit7:
      GetRegisterBit(kSdiStatus, kSdiLockBit, locked);
      return 1;
    case XilinxSdiLock::kBit0:
      break;
  }
  uint32_t status = 0;
  if (!ReadRegister(kSdiStatus, &status)) return 0;
  *locked = status & 1u;
  return 1;
}

uint32_t CXilinxModelFpga::GetHdmiLockBit(uint32_t* locked) {
  GetRegisterBit(kHdmiStatus, kHdmiLockBit, locked);
  return 1;
}

uint32_t CXilinxModelFpga::WaitHdmiStatusClear() {
  for (uint32_t i = 0; i < kHdmiStatusReads; i++) {
    uint32_t bit = 0;
    if (!GetRegisterBit(kHdmiStatus, kHdmiChangeBit, &bit) || bit) return 0;
  }
  return 1;
}

uint32_t CXilinxModelFpga::GetChannelIndexField(uint32_t* index) {
  // Starting from 0 makes the index 0 when there is no device. A word of 0x100 gives 0x100 >> 7 =
  // 2.
  uint32_t word = 0;
  if (m_pXilinxDevice) m_pXilinxDevice->GetGeneralRegister(kIdWord, &word);
  *index = word >> kChannelIndexShift & kChannelIndexMask;
  return 1;
}

}  // namespace iosdk
