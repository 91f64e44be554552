#include "IOApi/Families/A7/CA7CardDevice.h"

#include "Runtime/runtime.h"
#include "IOApi/Bus/DeviceIoBlock.h"
#include "IOApi/Bus/RegisterHooks.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Core/IoApiTypes.h"

namespace iosdk {

namespace {

constexpr uint32_t kMaxDevices = 64;
constexpr uint32_t kChipSetType = 5000;

uint32_t user_address(void* buffer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer)); }

}  // namespace

CA7CardDevice::CA7CardDevice() { InitializeCriticalSection(&m_csDevice); }

CA7CardDevice::~CA7CardDevice() {
  if (m_hDevice) CloseHandle(m_hDevice);
  DeleteCriticalSection(&m_csDevice);
}

// ---- register window ---------------------------------------------------------------------------

uint32_t CA7CardDevice::SetGeneralRegister(uint32_t offset, uint32_t value) {
  if (!in_register_window(offset)) return 0;
  if (m_pHardwareContext) write_register_hook(m_pHardwareContext, offset, SwapBytes32(value));
  // Outside the driver (a tool) the register goes to the side device on the open handle.
  else if (m_hDevice) return write_register_request(m_hDevice, offset, value);
  return 1;
}

uint32_t CA7CardDevice::GetGeneralRegister(uint32_t offset, uint32_t* value) {
  if (!in_register_window(offset)) return 0;
  if (m_pHardwareContext) {
    if (value) *value = read_register_hook(m_pHardwareContext, offset);
  } else if (m_hDevice) {
    return read_register_request(m_hDevice, offset, value);
  }
  return 1;
}

uint32_t CA7CardDevice::SetRegisterBit(uint32_t offset, uint32_t bit, uint32_t value) {
  if (m_uiNoHardware) return 1;
  return SetRegisterBitWith([this](uint32_t o, uint32_t* v) { return GetGeneralRegister(o, v); },
                            [this](uint32_t o, uint32_t v) { return SetGeneralRegister(o, v); }, offset, bit, value);
}

uint32_t CA7CardDevice::GetRegisterBit(uint32_t offset, uint32_t bit, uint32_t* value) {
  if (m_uiNoHardware) return 1;
  return GetRegisterBitWith([this](uint32_t o, uint32_t* v) { return GetGeneralRegister(o, v); }, offset, bit, value);
}

uint32_t CA7CardDevice::SetHardwareObject(void* context, void* writeBackArea) {
  m_pHardwareContext = context;
  m_pWriteBackArea = writeBackArea;
  return 1;
}

// ---- device ------------------------------------------------------------------------------------

uint32_t CA7CardDevice::GetDriverVersion(uint32_t* version) {
  DeviceIoBlock block;
  block.put32(0, kCmdGetVersion);
  if (!send_request(m_hDevice, kIoctlSideDevice, &block, DeviceIoBlock::kSize)) return 0;
  if (version) *version = block.value();
  return 1;
}

HANDLE CA7CardDevice::CreateDeviceHandle(uint32_t /*index*/, uint32_t /*nameParameter*/) { return nullptr; }

uint32_t CA7CardDevice::TryOpen(uint32_t index, uint32_t nameParameter) {
  if (is_valid_handle(m_hDevice)) return 1;
  HANDLE h = CreateDeviceHandle(index, nameParameter);
  if (!is_valid_handle(h)) return 0;
  m_uiOpenIndex = index;
  CloseHandle(h);
  Sleep(10);
  return 1;
}

uint32_t CA7CardDevice::Open(uint32_t index, uint32_t nameParameter) {
  if (is_valid_handle(m_hDevice)) return 1;
  uint32_t error = 0;
  return OpenDevice(index, &error, nameParameter) ? 1 : 0;
}

uint32_t CA7CardDevice::GetDeviceCount(uint32_t* count) {
  uint32_t found = 0;
  while (found < kMaxDevices && TryOpen(found, m_uiNameParameter)) ++found;
  if (count) *count = found;
  return found > 0 ? 1 : 0;
}

bool CA7CardDevice::OpenDevice(uint32_t index, uint32_t* error, uint32_t nameParameter) {
  CloseDevice();
  uint32_t ignored = 0;
  if (!error) error = &ignored;
  HANDLE h = CreateDeviceHandle(index, nameParameter);
  if (!is_valid_handle(h)) {
    m_hDevice = nullptr;
    *error = 1;
    return false;
  }
  m_hDevice = h;
  *error = 0;
  return true;
}

void CA7CardDevice::CloseDevice() {
  if (m_hDevice) CloseHandle(m_hDevice);
  m_hDevice = nullptr;
}

uint32_t CA7CardDevice::CloseCard() {
  CloseDevice();
  return 1;
}

uint32_t CA7CardDevice::GetMainBoardChipSetType(uint32_t* type) {
  if (type) *type = kChipSetType;
  return 1;
}

uint32_t CA7CardDevice::QueryChannelBuffers() {
  if (!is_valid_handle(m_hDevice)) {
    m_hDevice = nullptr;
    return 0;
  }
  DeviceIoBlock block;
  block.put32(0, kCmdQueryChannelBuffers);
  if (!send_request(m_hDevice, kIoctlSideDevice, &block, DeviceIoBlock::kSize)) {
    CloseDevice();
    return 0;
  }
  for (uint32_t i = 0; i < kChannelBuffers; ++i) {
    m_ullChannelBuffer[i] = block.get64(8 + 16 * i);
    m_uiChannelBufferWord[i] = block.get32(16 + 16 * i);
  }
  return 1;
}

bool CA7CardDevice::channel_transfer(uint32_t command, void* buffer, uint32_t entry, uint32_t parameter,
                                    uint32_t length) {
  if (!is_valid_handle(m_hDevice) || entry >= kChannelBuffers) return false;
  DeviceIoBlock block;
  block.put32(0, command);
  block.put32(8, user_address(buffer));
  block.put32(12, length);
  block.put64(16, m_ullChannelBuffer[entry]);
  block.put32(24, parameter);
  return send_request(m_hDevice, kIoctlSideDevice, &block, DeviceIoBlock::kSize);
}

bool CA7CardDevice::DmaWrite(void* buffer, uint32_t channel, uint32_t parameter, uint32_t length) {
  return channel_transfer(kCmdChannelFromCard, buffer, channel, parameter, length);
}

bool CA7CardDevice::DmaRead(void* buffer, uint32_t channel, uint32_t parameter, uint32_t length) {
  return channel_transfer(kCmdChannelToCard, buffer, channel + 4, parameter, length);
}

bool CA7CardDevice::RegisterInterruptEvent(HANDLE event) {
  DeviceIoBlock block;
  block.put32(0, kCmdInterruptEvent);
  block.put64(8, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(event)));
  if (send_request(m_hDevice, kIoctlSideDevice, &block, DeviceIoBlock::kSize)) return true;
  g_SdkLogger.WriteFormat("set IOCTL_NOTIFY_EVENT_INTERRUPT  Faild");
  return false;
}

uint32_t CA7CardDevice::QueryDevice() {
  DeviceIoBlock block;
  return send_request(m_hDevice, kIoctlProbe, &block, DeviceIoBlock::kSize) ? 1 : 0;
}

}  // namespace iosdk
