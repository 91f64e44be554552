#include "tools/plivexhost/tool_devices.h"

#include <sys/mman.h>

#include <cstring>

#include "IOApi/Bus/DeviceIoBlock.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_sim.h"

namespace plivexhost {
namespace {

constexpr uint32_t kPacketBytes = 24;

bool forwarded(uint32_t command) {
  switch (command) {
    case iosdk::kCmdWriteRegister:
    case iosdk::kCmdReadRegister:
    case iosdk::kCmdNotifyEventDmaRead:
    case iosdk::kCmdDmaRead:
    case iosdk::kCmdDmaReadRelease:
    case iosdk::kCmdDmaReadDone:
    case iosdk::kCmdDmaReadFlag:
      return true;
    default:
      return false;
  }
}

}  // namespace

const iosdk::ShimDeviceIo ToolDevices::kDeviceIo = {&ToolDevices::open, &ToolDevices::control, &ToolDevices::close};
const iosdk::ShimEventIo ToolDevices::kEventIo = {&ToolDevices::create_event, &ToolDevices::set_event,
                                                  &ToolDevices::wait_event, &ToolDevices::close_event};

ToolDevices::ToolDevices(std::string fallback) : fallback_(std::move(fallback)) {
  iosdk::SetShimDeviceIo(&kDeviceIo, this);
  iosdk::SetShimEventIo(&kEventIo, this);
}

ToolDevices::~ToolDevices() {
  iosdk::SetShimEventIo(nullptr, nullptr);
  iosdk::SetShimDeviceIo(nullptr, nullptr);
  for (auto& [handle, device] : open_) kssim::close(device);
  for (HANDLE event : events_) kernelsim::close_user_handle(event);
}

HANDLE ToolDevices::open(void* context, iosdk::LPCWSTR name) {
  ToolDevices* t = self(context);
  const std::string path = name ? kernelsim::utf16_to_utf8(name) : std::string();
  PDEVICE_OBJECT device = kernelsim::device_by_user_path(path);
  if (!device && !t->fallback_.empty()) device = kernelsim::device_by_user_path(t->fallback_);
  if (!device || !NT_SUCCESS(kssim::create(device).status)) return iosdk::INVALID_HANDLE_VALUE;
  // Handles are the addresses of slots of this object: never null, never the pseudo handle.
  HANDLE handle = reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(&t->slots_[0]) + t->next_++ % kSlots);
  t->open_[handle] = device;
  return handle;
}

bool ToolDevices::control(void* context, HANDLE handle, DWORD code, iosdk::LPVOID input,
                          DWORD inputSize, iosdk::LPVOID output, DWORD outputSize,
                          iosdk::LPDWORD returned, iosdk::BOOL* result) {
  ToolDevices* t = self(context);
  auto it = t->open_.find(handle);
  if (it == t->open_.end()) return false;
  *result = TRUE;
  if (code != iosdk::kIoctlSideDevice || !input || inputSize < kPacketBytes || !output || outputSize < kPacketBytes)
    return true;
  uint32_t command = 0;
  std::memcpy(&command, input, sizeof command);
  if (!forwarded(command)) return true;
  if (command == iosdk::kCmdWriteRegister || command == iosdk::kCmdReadRegister) t->requests_++;
  t->commands_[command]++;
  uint8_t packet[kPacketBytes];
  std::memcpy(packet, input, sizeof packet);
  kssim::IoResult r = kssim::device_control(it->second, code, packet, sizeof packet, sizeof packet);
  std::memcpy(output, packet, sizeof packet);
  uint32_t error = 0;
  std::memcpy(&error, packet + 4, sizeof error);
  if (returned) *returned = static_cast<DWORD>(r.information);
  *result = NT_SUCCESS(r.status) && error == 0 ? TRUE : FALSE;
  return true;
}

bool ToolDevices::close(void* context, HANDLE handle) {
  ToolDevices* t = self(context);
  auto it = t->open_.find(handle);
  if (it == t->open_.end()) return false;
  kssim::close(it->second);
  t->open_.erase(it);
  return true;
}

HANDLE ToolDevices::create_event(void* context, iosdk::BOOL manualReset, iosdk::BOOL initialState) {
  ToolDevices* t = self(context);
  HANDLE event = kernelsim::create_user_event(manualReset ? NotificationEvent : SynchronizationEvent, initialState);
  t->events_.insert(event);
  return event;
}

bool ToolDevices::set_event(void* context, HANDLE event, bool signaled, iosdk::BOOL* result) {
  if (!self(context)->events_.count(event)) return false;
  PKEVENT e = kernelsim::user_event(event);
  if (signaled)
    KeSetEvent(e, 0, FALSE);
  else
    KeClearEvent(e);
  *result = TRUE;
  return true;
}

bool ToolDevices::wait_event(void* context, HANDLE event, DWORD milliseconds, DWORD* result) {
  if (!self(context)->events_.count(event)) return false;
  LARGE_INTEGER timeout;
  timeout.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;
  const NTSTATUS status = KeWaitForSingleObject(kernelsim::user_event(event), Executive, KernelMode, FALSE,
                                                milliseconds == iosdk::INFINITE ? nullptr : &timeout);
  *result = status == STATUS_SUCCESS ? iosdk::WAIT_OBJECT_0 : iosdk::WAIT_TIMEOUT;
  return true;
}

bool ToolDevices::close_event(void* context, HANDLE event) {
  ToolDevices* t = self(context);
  if (!t->events_.erase(event)) return false;
  kernelsim::close_user_handle(event);
  return true;
}

UserBuffer::UserBuffer(size_t length) : length_(length) {
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  data_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  if (data_) kernelsim::register_user_range(data_, length);
}

UserBuffer::~UserBuffer() {
  if (!data_) return;
  kernelsim::unregister_user_range(data_);
  munmap(data_, length_);
}

}  // namespace plivexhost
