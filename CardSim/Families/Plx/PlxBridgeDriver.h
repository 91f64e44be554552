// The simulated bridge driver behind the bridge API's door (`Platform/Plx/plx_sim.h`): it finds
// the bridge chips added to it by vendor and device id (the n-th match; during a PnP or power request
// of a device only that device's chip), opens and closes them,
// maps their BARs with MmMapIoSpace, reaches BAR space and the bridge's registers through the MMIO
// door, reads PCI configuration, the bridge EEPROM and the host bridge's id, keeps the enabled
// interrupt sources and the registered notifications (waits on the kernel clock with their
// time-out), and runs DMA transfers between card memory and the caller's buffer: done after
// length / bus rate, then the channel's notification when its DMA interrupt is enabled. A chip
// with transfers that never complete answers the transfer after its time-out and reports the
// channel busy until an abort. Every request is logged.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CardSim/Families/Plx/PlxBridgeChip.h"
#include "Platform/Plx/plx_sim.h"

namespace cardsim {

class PlxBridgeDriver : public plxsim::BridgeDriver {
 public:
  static constexpr uint32_t kDefaultHostBridge = 0x29908086;
  static constexpr uint8_t kVersion[3] = {6, 3, 1};

  PlxBridgeDriver();
  ~PlxBridgeDriver() override;

  // Puts this driver behind the door, and takes it away again (the inert door answers then).
  void Install();
  void Uninstall();

  // Chips in the order of the search; a chip must be removed before it goes. A removed chip leaves
  // the search at once; while a handle opened on it is still open (a driver that has not let it
  // go), the chip stays with that handle, its mappings mapped, and goes at the handle's close, as
  // the system removes a device only once the last handle to it is closed. The chip may go once
  // Released says so.
  void Add(PlxBridgeChip* chip);
  void Remove(PlxBridgeChip* chip);
  bool Released(PlxBridgeChip* chip) const;

  PLX_STATUS Handle(plxsim::Request& request) override;

  // Vendor and device id of the host bridge (bus 0, device 0, function 0).
  void SetHostBridgeId(uint32_t id) { host_bridge_ = id; }

  // Requests in order ("Find 5456:5000 #0", "Open", "IntEnable 0x05", "DmaControl 0 3", ...).
  std::vector<std::string> Log() const;
  // The system time (100-ns units) of each request of the log, in the same order.
  std::vector<int64_t> LogTimes() const;
  void ClearLog();
  // Resets of the chip and the transfers it completed.
  uint32_t Resets(PlxBridgeChip* chip) const;
  uint32_t Transfers(PlxBridgeChip* chip) const;
  // Interrupt sources the driver enabled on the chip (byte 4 of the records).
  uint8_t EnabledSources(PlxBridgeChip* chip) const;
  // Notifications registered and not cancelled.
  size_t Registrations() const;

 private:
  struct Registration;
  struct Channel {
    bool open = false;
    bool stuck = false;    // a transfer that never completes is running
    bool aborted = false;  // reported idle since an abort
  };
  struct ChipState {
    uint8_t sources = 0;
    Channel channels[2];
    uint32_t resets = 0;
    uint32_t transfers = 0;
    uint32_t started = 0;
  };
  struct Mapping {
    PlxBridgeChip* chip;
    uint32_t bar;
    uint64_t length;
  };

  PlxBridgeChip* ChipOf(const PlxDeviceObject* device);
  // Unmaps what is mapped of the chip and forgets it.
  void Drop(PlxBridgeChip* chip);
  void Note(std::string line);
  PLX_STATUS Find(plxsim::Request& r);
  PLX_STATUS Open(plxsim::Request& r);
  PLX_STATUS Close(plxsim::Request& r);
  PLX_STATUS Map(plxsim::Request& r);
  PLX_STATUS Unmap(plxsim::Request& r);
  PLX_STATUS Space(plxsim::Request& r, bool write);
  PLX_STATUS BridgeRegister(plxsim::Request& r, bool write);
  PLX_STATUS Eeprom(plxsim::Request& r, bool write);
  PLX_STATUS Interrupt(plxsim::Request& r, bool enable);
  PLX_STATUS Register(plxsim::Request& r);
  PLX_STATUS Wait(plxsim::Request& r);
  PLX_STATUS Cancel(plxsim::Request& r);
  PLX_STATUS ChannelOpen(plxsim::Request& r, bool open);
  PLX_STATUS Transfer(plxsim::Request& r);
  PLX_STATUS Status(plxsim::Request& r);
  PLX_STATUS Control(plxsim::Request& r);
  // The driver's own window on a chip's BAR (mapped once, for space and register accesses).
  volatile ULONG* Window(PlxBridgeChip* chip, uint32_t bar);
  void ReleaseWindows(PlxBridgeChip* chip);
  void Complete(PlxBridgeChip* chip, uint32_t channel);

  mutable std::recursive_mutex lock_;
  std::vector<PlxBridgeChip*> chips_;
  std::vector<PlxBridgeChip*> leaving_;  // removed while a handle is still open on them
  std::map<PlxBridgeChip*, std::set<const PlxDeviceObject*>> open_;
  std::map<PlxBridgeChip*, ChipState> state_;
  std::map<PlxBridgeChip*, std::map<uint32_t, void*>> windows_;
  std::map<void*, Mapping> mappings_;
  std::map<uint64_t, std::unique_ptr<Registration>> registrations_;
  uint64_t next_registration_ = 1;
  uint32_t host_bridge_ = kDefaultHostBridge;
  std::vector<std::string> log_;
  std::vector<int64_t> log_times_;
  bool installed_ = false;
};

}  // namespace cardsim
