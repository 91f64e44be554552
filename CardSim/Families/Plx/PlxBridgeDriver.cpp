#include "CardSim/Families/Plx/PlxBridgeDriver.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace cardsim {

namespace {

std::string format(const char* fmt, ...) {
  char text[160];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

int64_t now() {
  LARGE_INTEGER t;
  KeQuerySystemTime(&t);
  return t.QuadPart;
}

// Waits on `event` at most `ms` milliseconds (all ones: for ever); true when it was signalled.
bool wait_ms(KEVENT* event, uint64_t ms) {
  if (ms == 0xFFFFFFFFu) return KeWaitForSingleObject(event, Executive, KernelMode, FALSE, nullptr) == STATUS_SUCCESS;
  LARGE_INTEGER timeout;
  timeout.QuadPart = -static_cast<LONGLONG>(ms) * 10000;
  return KeWaitForSingleObject(event, Executive, KernelMode, FALSE, &timeout) == STATUS_SUCCESS;
}

constexpr uint8_t kOwnDriverIndex = 0;

}  // namespace

struct PlxBridgeDriver::Registration {
  PlxBridgeChip* chip;
  uint8_t sources;
  bool cancelled = false;
  KEVENT event;
};

PlxBridgeDriver::PlxBridgeDriver() {}

PlxBridgeDriver::~PlxBridgeDriver() {
  Uninstall();
  std::vector<PlxBridgeChip*> chips = chips_;
  chips.insert(chips.end(), leaving_.begin(), leaving_.end());
  for (PlxBridgeChip* chip : chips) Drop(chip);
}

void PlxBridgeDriver::Install() {
  plxsim::install(this);
  installed_ = true;
}

void PlxBridgeDriver::Uninstall() {
  if (installed_ && plxsim::installed() == this) plxsim::install(nullptr);
  installed_ = false;
}

void PlxBridgeDriver::Add(PlxBridgeChip* chip) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  chips_.push_back(chip);
  state_[chip] = ChipState();
}

void PlxBridgeDriver::Remove(PlxBridgeChip* chip) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  chips_.erase(std::remove(chips_.begin(), chips_.end(), chip), chips_.end());
  auto held = open_.find(chip);
  if (held != open_.end() && !held->second.empty()) {
    if (std::find(leaving_.begin(), leaving_.end(), chip) == leaving_.end()) leaving_.push_back(chip);
    return;
  }
  Drop(chip);
}

bool PlxBridgeDriver::Released(PlxBridgeChip* chip) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return std::find(chips_.begin(), chips_.end(), chip) == chips_.end() &&
         std::find(leaving_.begin(), leaving_.end(), chip) == leaving_.end();
}

void PlxBridgeDriver::Drop(PlxBridgeChip* chip) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  hwsim::cancel_owner(chip);
  ReleaseWindows(chip);
  for (auto it = mappings_.begin(); it != mappings_.end();) {
    if (it->second.chip == chip) {
      MmUnmapIoSpace(it->first, it->second.length);
      it = mappings_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = registrations_.begin(); it != registrations_.end();)
    it = it->second->chip == chip ? registrations_.erase(it) : std::next(it);
  chips_.erase(std::remove(chips_.begin(), chips_.end(), chip), chips_.end());
  leaving_.erase(std::remove(leaving_.begin(), leaving_.end(), chip), leaving_.end());
  open_.erase(chip);
  state_.erase(chip);
}

std::vector<std::string> PlxBridgeDriver::Log() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return log_;
}

std::vector<int64_t> PlxBridgeDriver::LogTimes() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return log_times_;
}

void PlxBridgeDriver::ClearLog() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  log_.clear();
  log_times_.clear();
}

uint32_t PlxBridgeDriver::Resets(PlxBridgeChip* chip) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto it = state_.find(chip);
  return it == state_.end() ? 0 : it->second.resets;
}

uint32_t PlxBridgeDriver::Transfers(PlxBridgeChip* chip) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto it = state_.find(chip);
  return it == state_.end() ? 0 : it->second.transfers;
}

uint8_t PlxBridgeDriver::EnabledSources(PlxBridgeChip* chip) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto it = state_.find(chip);
  return it == state_.end() ? 0 : it->second.sources;
}

size_t PlxBridgeDriver::Registrations() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  size_t n = 0;
  for (const auto& r : registrations_) n += r.second->cancelled ? 0 : 1;
  return n;
}

void PlxBridgeDriver::Note(std::string line) {
  log_.push_back(std::move(line));
  log_times_.push_back(now());
}

PlxBridgeChip* PlxBridgeDriver::ChipOf(const PlxDeviceObject* device) {
  if (device == nullptr || device->tag != kPlxObjectValid) return nullptr;
  for (PlxBridgeChip* chip : chips_)
    if (reinterpret_cast<uint64_t>(chip) == device->handle) return chip;
  // A removed chip still serves the handles open on it.
  for (PlxBridgeChip* chip : leaving_)
    if (reinterpret_cast<uint64_t>(chip) == device->handle && open_[chip].count(device)) return chip;
  return nullptr;
}

PLX_STATUS PlxBridgeDriver::Handle(plxsim::Request& r) {
  using plxsim::Call;
  std::unique_lock<std::recursive_mutex> g(lock_);
  switch (r.call) {
    case Call::DriverVersion:
      Note("DriverVersion");
      if (r.out_bytes) std::memcpy(r.out_bytes, kVersion, 3);
      return kPlxSuccess;
    case Call::DeviceFind:
      return Find(r);
    case Call::DeviceOpen:
      return Open(r);
    case Call::DeviceClose:
      return Close(r);
    case Call::DeviceReset: {
      Note("Reset");
      PlxBridgeChip* chip = ChipOf(r.device);
      if (!chip) return kPlxFailed;
      ChipState& s = state_[chip];
      s.resets++;
      for (Channel& c : s.channels) c.stuck = c.aborted = false;
      return kPlxSuccess;
    }
    case Call::BarMap:
      return Map(r);
    case Call::BarUnmap:
      return Unmap(r);
    case Call::BarSpaceRead:
      return Space(r, false);
    case Call::BarSpaceWrite:
      return Space(r, true);
    case Call::BridgeRegisterRead:
      return BridgeRegister(r, false);
    case Call::BridgeRegisterWrite:
      return BridgeRegister(r, true);
    case Call::ConfigReadFast: {
      Note(format("ConfigRead 0x%x", r.offset));
      PlxBridgeChip* chip = ChipOf(r.device);
      if (!chip || r.offset > 252) return kPlxFailed;
      if (r.out) *r.out = chip->Pci().read32(r.offset & ~3u);
      return kPlxSuccess;
    }
    case Call::ConfigWriteFast:
      Note(format("ConfigWrite 0x%x", r.offset));
      return ChipOf(r.device) ? kPlxSuccess : kPlxFailed;
    case Call::PciRegisterRead:
      Note(format("PciRead %u:%u:%u 0x%x", r.index, r.slot, r.function, r.offset));
      if (r.index != 0 || r.slot != 0 || r.function != 0 || r.offset != 0) return kPlxFailed;
      if (r.out) *r.out = host_bridge_;
      return kPlxSuccess;
    case Call::EepromPresent:
      Note("EepromPresent");
      if (!ChipOf(r.device)) return kPlxFailed;
      if (r.out) *r.out = 1;
      return kPlxSuccess;
    case Call::EepromRead:
      return Eeprom(r, false);
    case Call::EepromWrite:
      return Eeprom(r, true);
    case Call::InterruptEnable:
      return Interrupt(r, true);
    case Call::InterruptDisable:
      return Interrupt(r, false);
    case Call::NotificationRegister:
      return Register(r);
    case Call::NotificationWait:
      g.unlock();
      return Wait(r);
    case Call::NotificationCancel:
      return Cancel(r);
    case Call::DmaChannelOpen:
      return ChannelOpen(r, true);
    case Call::DmaChannelClose:
      return ChannelOpen(r, false);
    case Call::DmaTransfer:
      g.unlock();
      return Transfer(r);
    case Call::DmaStatus:
      return Status(r);
    case Call::DmaControl:
      return Control(r);
  }
  return kPlxFailed;
}

PLX_STATUS PlxBridgeDriver::Find(plxsim::Request& r) {
  PlxDeviceKey* key = r.key;
  if (!key) return kPlxNullParam;
  Note(format("Find %04x:%04x #%u", key->vendor_id, key->device_id, r.index));
  uint32_t n = 0;
  for (size_t i = 0; i < chips_.size(); i++) {
    PlxBridgeChip* chip = chips_[i];
    const hwsim::PciFunction& pci = chip->Pci();
    // A driver dispatching its device's request finds that device's card only.
    if (r.dispatching && r.dispatching != &pci) continue;
    const uint32_t ids = pci.read32(0);
    const uint32_t sub = pci.read32(0x2C);
    auto match = [](uint16_t want, uint32_t have) { return want == kPlxAnyId || want == (have & 0xFFFF); };
    if (!match(key->vendor_id, ids) || !match(key->device_id, ids >> 16) || !match(key->sub_vendor_id, sub) ||
        !match(key->sub_device_id, sub >> 16))
      continue;
    if (n++ != r.index) continue;
    key->bus = 1;
    key->slot = static_cast<uint8_t>(i);
    key->function = 0;
    key->sub_vendor_id = static_cast<uint16_t>(sub);
    key->sub_device_id = static_cast<uint16_t>(sub >> 16);
    key->revision = static_cast<uint8_t>(pci.read32(8));
    key->driver_index = chip->GenericDriver() ? kPlxDmaDriverIndex : kOwnDriverIndex;
    return kPlxSuccess;
  }
  return kPlxFailed;
}

PLX_STATUS PlxBridgeDriver::Open(plxsim::Request& r) {
  Note("Open");
  if (!r.key || !r.device) return kPlxNullParam;
  // An object opened before is opened again (the programmers reopen the card's device).
  if (r.key->bus != 1 || r.key->slot >= chips_.size()) return kPlxNoDevice;
  PlxBridgeChip* chip = chips_[r.key->slot];
  if (PlxBridgeChip* before = ChipOf(r.device)) open_[before].erase(r.device);
  std::memset(r.device, 0, sizeof *r.device);
  r.device->tag = kPlxObjectValid;
  r.device->key = *r.key;
  r.device->handle = reinterpret_cast<uint64_t>(chip);
  for (int i = 0; i < 6; i++) {
    r.device->bar_physical[i] = chip->Pci().bar_address[i];
    r.device->bar_size[i] = chip->Pci().bar_length[i];
  }
  open_[chip].insert(r.device);
  return kPlxSuccess;
}

PLX_STATUS PlxBridgeDriver::Close(plxsim::Request& r) {
  Note("Close");
  PlxBridgeChip* chip = ChipOf(r.device);
  if (!chip) return kPlxFailed;
  r.device->tag = 0;
  r.device->handle = 0;
  std::set<const PlxDeviceObject*>& handles = open_[chip];
  handles.erase(r.device);
  // A removed chip goes with the last handle open on it.
  if (handles.empty() && std::find(leaving_.begin(), leaving_.end(), chip) != leaving_.end()) Drop(chip);
  return kPlxSuccess;
}

PLX_STATUS PlxBridgeDriver::Map(plxsim::Request& r) {
  Note(format("Map %u", r.index));
  PlxBridgeChip* chip = ChipOf(r.device);
  void** address = static_cast<void**>(r.buffer);
  if (!chip || !address || r.index > 5 || chip->Pci().bar_length[r.index] == 0) return kPlxFailed;
  PHYSICAL_ADDRESS physical;
  physical.QuadPart = static_cast<LONGLONG>(chip->Pci().bar_address[r.index]);
  const uint64_t length = chip->Pci().bar_length[r.index];
  void* va = MmMapIoSpace(physical, length, MmNonCached);
  if (!va) return kPlxFailed;
  mappings_[va] = {chip, r.index, length};
  *address = va;
  return kPlxSuccess;
}

PLX_STATUS PlxBridgeDriver::Unmap(plxsim::Request& r) {
  Note("Unmap");
  void** address = static_cast<void**>(r.buffer);
  if (!ChipOf(r.device) || !address) return kPlxFailed;
  auto it = mappings_.find(*address);
  if (it == mappings_.end()) return kPlxFailed;
  MmUnmapIoSpace(it->first, it->second.length);
  mappings_.erase(it);
  *address = nullptr;
  return kPlxSuccess;
}

volatile ULONG* PlxBridgeDriver::Window(PlxBridgeChip* chip, uint32_t bar) {
  auto& windows = windows_[chip];
  auto it = windows.find(bar);
  if (it != windows.end()) return static_cast<volatile ULONG*>(it->second);
  PHYSICAL_ADDRESS physical;
  physical.QuadPart = static_cast<LONGLONG>(chip->Pci().bar_address[bar]);
  void* va = MmMapIoSpace(physical, chip->Pci().bar_length[bar], MmNonCached);
  windows[bar] = va;
  return static_cast<volatile ULONG*>(va);
}

void PlxBridgeDriver::ReleaseWindows(PlxBridgeChip* chip) {
  auto it = windows_.find(chip);
  if (it == windows_.end()) return;
  for (auto& w : it->second)
    if (w.second) MmUnmapIoSpace(w.second, chip->Pci().bar_length[w.first]);
  windows_.erase(it);
}

PLX_STATUS PlxBridgeDriver::Space(plxsim::Request& r, bool write) {
  Note(format("%s %u 0x%x", write ? "BarWrite" : "BarRead", r.index, r.offset));
  PlxBridgeChip* chip = ChipOf(r.device);
  if (!chip || !r.buffer || r.index > 5) return kPlxFailed;
  const uint64_t length = chip->Pci().bar_length[r.index];
  if (length == 0 || (r.offset & 3) || (r.value & 3) || uint64_t(r.offset) + r.value > length) return kPlxFailed;
  volatile ULONG* window = Window(chip, r.index);
  if (!window) return kPlxFailed;
  uint32_t* words = static_cast<uint32_t*>(r.buffer);
  for (uint32_t i = 0; i < r.value / 4; i++) {
    if (write) WRITE_REGISTER_ULONG(window + r.offset / 4 + i, words[i]);
    else words[i] = READ_REGISTER_ULONG(window + r.offset / 4 + i);
  }
  return kPlxSuccess;
}

PLX_STATUS PlxBridgeDriver::BridgeRegister(plxsim::Request& r, bool write) {
  Note(format("%s 0x%x", write ? "RegWrite" : "RegRead", r.offset));
  PlxBridgeChip* chip = ChipOf(r.device);
  if (!chip || r.offset >= PlxBridgeChip::kRegisterBytes || (r.offset & 3)) return kPlxFailed;
  volatile ULONG* window = Window(chip, 0);
  if (!window) return kPlxFailed;
  if (write) WRITE_REGISTER_ULONG(window + r.offset / 4, r.value);
  else if (r.out) *r.out = READ_REGISTER_ULONG(window + r.offset / 4);
  return kPlxSuccess;
}

PLX_STATUS PlxBridgeDriver::Eeprom(plxsim::Request& r, bool write) {
  Note(format("%s 0x%x", write ? "EepromWrite" : "EepromRead", r.offset));
  PlxBridgeChip* chip = ChipOf(r.device);
  if (!chip || (r.offset & 3) || r.offset + 4 > PlxBridgeChip::kEepromBytes) return kPlxFailed;
  auto& e = chip->Eeprom();
  if (write) {
    std::memcpy(&e[r.offset], &r.value, 4);
  } else if (r.out) {
    std::memcpy(r.out, &e[r.offset], 4);
  }
  return kPlxSuccess;
}

PLX_STATUS PlxBridgeDriver::Interrupt(plxsim::Request& r, bool enable) {
  const uint8_t sources = r.sources ? r.sources->sources : 0;
  Note(format("%s 0x%02x", enable ? "IntEnable" : "IntDisable", sources));
  PlxBridgeChip* chip = ChipOf(r.device);
  if (!chip || !r.sources) return kPlxFailed;
  ChipState& s = state_[chip];
  s.sources = enable ? (s.sources | sources) : (s.sources & ~sources);
  return kPlxSuccess;
}

PLX_STATUS PlxBridgeDriver::Register(plxsim::Request& r) {
  const uint8_t sources = r.sources ? r.sources->sources : 0;
  Note(format("NotifyRegister 0x%02x", sources));
  PlxBridgeChip* chip = ChipOf(r.device);
  if (!chip || !r.notify || !r.sources) return kPlxFailed;
  auto reg = std::make_unique<Registration>();
  reg->chip = chip;
  reg->sources = sources;
  KeInitializeEvent(&reg->event, SynchronizationEvent, FALSE);
  const uint64_t id = next_registration_++;
  registrations_[id] = std::move(reg);
  r.notify->tag = kPlxObjectValid;
  r.notify->id = id;
  return kPlxSuccess;
}

PLX_STATUS PlxBridgeDriver::Wait(plxsim::Request& r) {
  Registration* reg = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Note(format("NotifyWait %llu", static_cast<unsigned long long>(r.timeout_ms)));
    PlxBridgeChip* chip = ChipOf(r.device);
    if (!chip || !r.notify) return kPlxFailed;
    auto it = registrations_.find(r.notify->id);
    if (it == registrations_.end() || it->second->chip != chip || it->second->cancelled) return kPlxFailed;
    reg = it->second.get();
  }
  if (!wait_ms(&reg->event, r.timeout_ms)) return kPlxWaitTimeout;
  std::lock_guard<std::recursive_mutex> g(lock_);
  return reg->cancelled ? kPlxFailed : kPlxSuccess;
}

PLX_STATUS PlxBridgeDriver::Cancel(plxsim::Request& r) {
  Note("NotifyCancel");
  PlxBridgeChip* chip = ChipOf(r.device);
  if (!chip || !r.notify) return kPlxFailed;
  auto it = registrations_.find(r.notify->id);
  if (it == registrations_.end() || it->second->chip != chip || it->second->cancelled) return kPlxFailed;
  it->second->cancelled = true;
  KeSetEvent(&it->second->event, 0, FALSE);
  r.notify->tag = 0;
  return kPlxSuccess;
}

PLX_STATUS PlxBridgeDriver::ChannelOpen(plxsim::Request& r, bool open) {
  Note(format("%s %u", open ? "DmaOpen" : "DmaClose", r.index));
  PlxBridgeChip* chip = ChipOf(r.device);
  if (!chip || r.index > 1) return kPlxFailed;
  Channel& c = state_[chip].channels[r.index];
  if (open) {
    if (c.open) return kPlxFailed;
    c.open = true;
    return kPlxSuccess;
  }
  if (!c.open) return kPlxFailed;
  if (c.stuck) return kPlxDmaInProgress;
  c.open = false;
  return kPlxSuccess;
}

void PlxBridgeDriver::Complete(PlxBridgeChip* chip, uint32_t channel) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto st = state_.find(chip);
  if (st == state_.end()) return;
  st->second.transfers++;
  const uint8_t bit = static_cast<uint8_t>(kPlxIntDma0 << channel);
  if (!(st->second.sources & bit)) return;
  for (auto& reg : registrations_)
    if (reg.second->chip == chip && !reg.second->cancelled && (reg.second->sources & bit))
      KeSetEvent(&reg.second->event, 0, FALSE);
}

PLX_STATUS PlxBridgeDriver::Transfer(plxsim::Request& r) {
  std::unique_lock<std::recursive_mutex> g(lock_);
  PlxDmaParams* p = r.params;
  Note(p ? format("Dma %u %s 0x%x %u", r.index, p->direction ? "read" : "write", p->local_address, p->byte_count)
         : std::string("Dma"));
  PlxBridgeChip* chip = ChipOf(r.device);
  if (!chip || !p || r.index > 1) return kPlxFailed;
  ChipState& s = state_[chip];
  Channel& c = s.channels[r.index];
  if (!c.open) return kPlxFailed;
  if (c.stuck) return kPlxDmaInProgress;
  s.started++;
  if (chip->FailingTransfer() == s.started) return kPlxFailed;
  if (p->byte_count == 0 || uint64_t(p->local_address) + p->byte_count > chip->Memory().Size()) return kPlxFailed;
  if (chip->DmaNever()) {
    c.stuck = true;
    c.aborted = false;
    g.unlock();
    LARGE_INTEGER interval;
    interval.QuadPart = -static_cast<LONGLONG>(r.timeout_ms) * 10000;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
    return kPlxWaitTimeout;
  }
  const int64_t duration = std::max<int64_t>(1, int64_t(p->byte_count) * 10000000 / int64_t(chip->BusRate()));
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  const uint32_t channel = r.index;
  const PlxDmaParams params = *p;
  int token = 0;
  hwsim::schedule_at(now() + duration, &token, [this, chip, channel, params, &done] {
    uint8_t* user = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(params.user_address));
    {
      std::lock_guard<std::mutex> m(chip->MemoryLock());
      if (params.direction) {
        chip->Memory().Read(params.local_address, user, params.byte_count);
        const uint64_t flip = chip->FlipAddress();
        if (chip->FlipMask() && flip >= params.local_address && flip + 4 <= uint64_t(params.local_address) + params.byte_count) {
          uint32_t word;
          std::memcpy(&word, user + (flip - params.local_address), 4);
          word ^= chip->FlipMask();
          std::memcpy(user + (flip - params.local_address), &word, 4);
        }
      } else {
        chip->Memory().Write(params.local_address, user, params.byte_count);
      }
    }
    Complete(chip, channel);
    KeSetEvent(&done, 0, FALSE);
  });
  g.unlock();
  if (!wait_ms(&done, r.timeout_ms)) {
    hwsim::cancel_owner(&token);
    return kPlxWaitTimeout;
  }
  return kPlxSuccess;
}

PLX_STATUS PlxBridgeDriver::Status(plxsim::Request& r) {
  Note(format("DmaStatus %u", r.index));
  PlxBridgeChip* chip = ChipOf(r.device);
  if (!chip || r.index > 1) return kPlxFailed;
  const Channel& c = state_[chip].channels[r.index];
  return c.stuck && !c.aborted ? kPlxDmaInProgress : kPlxSuccess;
}

PLX_STATUS PlxBridgeDriver::Control(plxsim::Request& r) {
  Note(format("DmaControl %u %u", r.index, r.value));
  PlxBridgeChip* chip = ChipOf(r.device);
  if (!chip || r.index > 1) return kPlxFailed;
  if (r.value == kPlxDmaAbort) state_[chip].channels[r.index].aborted = true;
  return kPlxSuccess;
}

}  // namespace cardsim
