/*
 * Carries register reads and writes to a card by one of two routes and manages the handle that one
 * of them uses. A hardware context, once stored, takes precedence and sends register traffic
 * through the hooks; otherwise an open handle carries it as side-device requests. OpenDevice
 * closes what was open, obtains a handle from the model's CreateDeviceHandle and lets after_open
 * accept or refuse it. Enumeration goes through TryOpen, which opens a device briefly and lets it
 * go again.
 */
#include "IOApi/Bus/CWindowCardDevice.h"

#include "Runtime/runtime.h"
#include "IOApi/Bus/DeviceIoBlock.h"
#include "IOApi/Bus/RegisterHooks.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Core/IoApiTypes.h"

namespace iosdk {

namespace {

constexpr uint32_t kMaxDevices = 64;
constexpr uint32_t kChipSetType = 5000;

}  // namespace

// ---- register window ---------------------------------------------------------------------------

uint32_t CWindowCardDevice::SetGeneralRegister(uint32_t offset, uint32_t value) {
  if (!in_register_window(offset)) {
    if (m_behaviour.logRefusedOffsets)
      g_SdkLogger.WriteFormat("SetGeneralRegister failed! register_offset:0x%08x", offset);
    return 0;
  }
  // A write to a card that is gone is dropped but reported as done, unlike a refused offset, which
  // gives 0.
  if (card_gone()) return 1;
  // The hook gets the value with its bytes reversed, 0x11223344 as 0x44332211, while the request
  // path below takes it unswapped.
  if (m_pHardwareContext) write_register_hook(m_pHardwareContext, offset, SwapBytes32(value));
  // Outside the driver (a tool) the register goes to the side device on the open handle.
  else if (m_hDevice) return write_register_request(m_hDevice, offset, value);
  return 1;
}

uint32_t CWindowCardDevice::GetGeneralRegister(uint32_t offset, uint32_t* value) {
  if (!in_register_window(offset)) {
    if (m_behaviour.logRefusedOffsets)
      g_SdkLogger.WriteFormat("GetGeneralRegister failed! register_offset:0x%08x", offset);
    return 0;
  }
  // All ones is what a PCI read from an absent device returns, so callers see the usual pattern
  // together with a success result.
  if (card_gone()) {
    if (value) *value = 0xFFFFFFFF;
    return 1;
  }
  if (m_pHardwareContext) {
    if (value) *value = read_register_hook(m_pHardwareContext, offset);
  } else if (m_hDevice) {
    return read_register_request(m_hDevice, offset, value);
  }
  return 1;
}

uint32_t CWindowCardDevice::SetRegisterBit(uint32_t offset, uint32_t bit, uint32_t value) {
  // Succeeds without storing to `value`, so the caller's initial content stands as the answer.
  if (m_uiNoHardware) return 1;
  return SetRegisterBitWith([this](uint32_t o, uint32_t* v) { return GetGeneralRegister(o, v); },
                            [this](uint32_t o, uint32_t v) { return SetGeneralRegister(o, v); }, offset, bit, value);
}

uint32_t CWindowCardDevice::GetRegisterBit(uint32_t offset, uint32_t bit, uint32_t* value) {
  if (m_uiNoHardware) return 1;
  return GetRegisterBitWith([this](uint32_t o, uint32_t* v) { return GetGeneralRegister(o, v); }, offset, bit, value);
}

uint32_t CWindowCardDevice::SetHardwareContext(void* context, void* writeBackArea) {
  m_pHardwareContext = context;
  m_pWriteBackArea = writeBackArea;
  return 1;
}

// ---- device ------------------------------------------------------------------------------------

bool CWindowCardDevice::send_command(uint32_t command, uint32_t* answer_value) {
  // The block starts zeroed, so only the command word at byte 0 has to be filled in; the answer
  // comes back in the same block, its value word at byte 12.
  DeviceIoBlock block;
  block.put32(0, command);
  if (!send_request(m_hDevice, kIoctlSideDevice, &block, DeviceIoBlock::kSize)) return false;
  if (answer_value) *answer_value = block.value();
  return true;
}

uint32_t CWindowCardDevice::GetDriverVersion(uint32_t* version) {
  uint32_t answer = 0;
  if (!send_command(kCmdGetVersion, &answer)) return 0;
  if (version) *version = answer;
  return 1;
}

HANDLE CWindowCardDevice::CreateDeviceHandle(uint32_t /*index*/, uint32_t /*nameParameter*/) { return nullptr; }

uint32_t CWindowCardDevice::TryOpen(uint32_t index, uint32_t nameParameter) {
  if (m_behaviour.keepOpenHandle && is_valid_handle(m_hDevice)) return 1;
  HANDLE h = CreateDeviceHandle(index, nameParameter);
  if (!is_valid_handle(h)) return 0;
  // Recorded on each successful probe, not only for a device that stays open.
  m_uiOpenIndex = index;
  CloseHandle(h);
  Sleep(10);
  return 1;
}

uint32_t CWindowCardDevice::Open(uint32_t index, uint32_t nameParameter) {
  if (m_behaviour.keepOpenHandle && is_valid_handle(m_hDevice)) return 1;
  uint32_t error = 0;
  return OpenDevice(index, &error, nameParameter) ? 1 : 0;
}

uint32_t CWindowCardDevice::GetDeviceCount(uint32_t* count) {
  // Probing stops at the first index that fails, so devices at 0, 1 and 3 count as 2.
  uint32_t found = 0;
  while (found < kMaxDevices && TryOpen(found, m_uiNameParameter)) ++found;
  if (count) *count = found;
  return found > 0 ? 1 : 0;
}

bool CWindowCardDevice::OpenDevice(uint32_t index, uint32_t* error, uint32_t nameParameter) {
  // Closing comes first, so a failed open also leaves the previous device closed.
  CloseDevice();
  uint32_t ignored = 0;
  if (!error) error = &ignored;
  HANDLE h = CreateDeviceHandle(index, nameParameter);
  if (!is_valid_handle(h)) {
    m_hDevice = nullptr;
    *error = 1;
    return false;
  }
  // The handle is stored before after_open runs, so that an override can already talk to the
  // device through it.
  m_hDevice = h;
  if (!after_open()) {
    CloseDevice();
    *error = 1;
    return false;
  }
  *error = 0;
  return true;
}

bool CWindowCardDevice::CloseDevice() {
  if (m_hDevice) CloseHandle(m_hDevice);
  // Clearing the handle makes a second close harmless and turns off the request path of the
  // register functions.
  m_hDevice = nullptr;
  return true;
}

uint32_t CWindowCardDevice::CloseCard() {
  CloseDevice();
  return 1;
}

uint32_t CWindowCardDevice::GetMainBoardChipSetType(uint32_t* type) {
  if (type) *type = kChipSetType;
  return 1;
}

uint32_t CWindowCardDevice::QueryDevice() {
  DeviceIoBlock block;
  return send_request(m_hDevice, kIoctlProbe, &block, DeviceIoBlock::kSize) ? 1 : 0;
}

}  // namespace iosdk
