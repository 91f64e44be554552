// The user-mode tools' side of the SDK's device calls, shared by the host's tools and their tests.
// While a ToolDevices lives, CreateFileW opens a side device by its user path and DeviceIoControl
// sends it the commands a tool may send: register write and read (1, 2), the host-to-card raw
// transfer's event, start and release (3, 5, 6) and its completion queries (11, 256); the SDK's
// other requests stay as inert as inside the driver. The SDK's events are the kernel stand-in's
// user events, which the side device references and signals and the SDK waits on (on the kernel
// clock). Transfers take their buffers from user memory below 4 GB (UserBuffer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "IOApi/Core/KernelShims.h"
#include "IOApi/Core/ShimEventIo.h"
#include "Platform/Kernel/ntddk.h"

namespace plivexhost {

// The user path of the first card's side device, the fallback of the tools that open the SDK.
inline constexpr const char* kSideDevice = "\\\\.\\zEv6000_v100-0";

class ToolDevices {
 public:
  // `fallback`: the user path ("\\.\zEv6000_v100-0") that an open of a name no device has reaches,
  // as the SDK's model classes name their devices with a format the substitute formatter leaves
  // empty outside the driver; "" opens nothing for such names.
  explicit ToolDevices(std::string fallback = "");
  ~ToolDevices();
  ToolDevices(const ToolDevices&) = delete;
  ToolDevices& operator=(const ToolDevices&) = delete;

  // Register requests (commands 1 and 2) sent.
  uint64_t register_requests() const { return requests_; }
  // Commands sent to the side device, by command.
  const std::map<uint32_t, uint64_t>& commands() const { return commands_; }
  // Events the SDK created and has not closed.
  size_t live_events() const { return events_.size(); }

 private:
  static ToolDevices* self(void* context) { return static_cast<ToolDevices*>(context); }
  static HANDLE open(void* context, iosdk::LPCWSTR name);
  static bool control(void* context, HANDLE handle, DWORD code, iosdk::LPVOID input, DWORD inputSize,
                      iosdk::LPVOID output, DWORD outputSize, iosdk::LPDWORD returned, iosdk::BOOL* result);
  static bool close(void* context, HANDLE handle);
  static HANDLE create_event(void* context, iosdk::BOOL manualReset, iosdk::BOOL initialState);
  static bool set_event(void* context, HANDLE event, bool signaled, iosdk::BOOL* result);
  static bool wait_event(void* context, HANDLE event, DWORD milliseconds, DWORD* result);
  static bool close_event(void* context, HANDLE event);

  static const iosdk::ShimDeviceIo kDeviceIo;
  static const iosdk::ShimEventIo kEventIo;
  static constexpr size_t kSlots = 64;
  std::string fallback_;
  char slots_[kSlots] = {};
  size_t next_ = 0;
  std::map<HANDLE, PDEVICE_OBJECT> open_;
  std::set<HANDLE> events_;
  uint64_t requests_ = 0;
  std::map<uint32_t, uint64_t> commands_;
};

// A buffer of user memory at a 32-bit address, as the side device's packets carry them.
class UserBuffer {
 public:
  explicit UserBuffer(size_t length);
  ~UserBuffer();
  UserBuffer(const UserBuffer&) = delete;
  UserBuffer& operator=(const UserBuffer&) = delete;
  // Null when no memory below 4 GB was left.
  uint8_t* data() { return data_; }
  size_t size() const { return length_; }

 private:
  uint8_t* data_;
  size_t length_;
};

}  // namespace plivexhost
