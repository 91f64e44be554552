// The door behind the bridge API stand-in: every entry point becomes one request to the bridge
// driver installed here. Without one (as inside the driver) the inert answer holds: success, no
// output written. The host program and tests install the simulated bridge driver.
#pragma once

#include <cstdint>

#include "Platform/Plx/plx_api.h"

namespace hwsim {
struct PciFunction;
}

namespace plxsim {

enum class Call {
  DriverVersion,
  DeviceFind,
  DeviceOpen,
  DeviceClose,
  DeviceReset,
  BarMap,
  BarUnmap,
  BarSpaceRead,
  BarSpaceWrite,
  BridgeRegisterRead,
  BridgeRegisterWrite,
  ConfigReadFast,
  ConfigWriteFast,
  PciRegisterRead,
  EepromPresent,
  EepromRead,
  EepromWrite,
  InterruptEnable,
  InterruptDisable,
  NotificationRegister,
  NotificationWait,
  NotificationCancel,
  DmaChannelOpen,
  DmaChannelClose,
  DmaTransfer,
  DmaStatus,
  DmaControl,
};
constexpr int kCallCount = 27;

// One request: the call and its arguments; outputs go through the pointers.
struct Request {
  Call call;
  PlxDeviceObject* device = nullptr;
  PlxDeviceKey* key = nullptr;
  uint32_t index = 0;   // search index, BAR, channel, bus
  uint32_t offset = 0;  // register, BAR-space or EEPROM offset
  uint32_t value = 0;   // written value, control command, byte count
  uint64_t timeout_ms = 0;
  uint8_t slot = 0, function = 0;
  void* buffer = nullptr;  // BAR-space data, mapped address (void**)
  uint32_t* out = nullptr;  // read value
  uint8_t* out_bytes = nullptr;  // driver version (3 bytes)
  PlxInterrupt* sources = nullptr;
  PlxNotifyObject* notify = nullptr;
  PlxDmaProperties* properties = nullptr;
  PlxDmaParams* params = nullptr;
  // The PCI function of the device whose PnP or power request the calling thread is dispatching
  // (null: none): a device search made then finds that function only, as a driver reaches just
  // the card it was started for.
  const hwsim::PciFunction* dispatching = nullptr;
};

class BridgeDriver {
 public:
  virtual ~BridgeDriver() = default;
  virtual PLX_STATUS Handle(Request& request) = 0;
};

// Installs `driver` (null: the inert door again); the driver must outlive its installation.
void install(BridgeDriver* driver);
BridgeDriver* installed();
// Sends a request through the door: the installed driver's answer, or success with no output.
PLX_STATUS send(Request& request);

// Marks the calling thread as dispatching a request of the device on `function` while it lives
// (the PnP harness sets it around PnP and power requests).
class DispatchScope {
 public:
  explicit DispatchScope(const hwsim::PciFunction* function);
  ~DispatchScope();
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;

 private:
  const hwsim::PciFunction* previous_;
};

}  // namespace plxsim
