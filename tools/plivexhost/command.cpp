#include "tools/plivexhost/command.h"

#include "CardSim/Cards/Catalogue.h"
#include "Platform/Ks/ks_sim.h"

namespace plivexhost {

Parse parse_no_options(const std::vector<std::string>& args, std::string* error) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return Parse::kHelp;
  if (args.empty()) return Parse::kRun;
  *error = "unknown option '" + args[0] + "'";
  return Parse::kBad;
}

std::string status_text(NTSTATUS status) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", (unsigned)status);
  return b;
}

namespace {
CardChoice g_choice;
std::unique_ptr<cardsim::PlxBridgeDriver> g_bridge;
}

cardsim::PlxBridgeDriver* bridge_driver() { return g_bridge.get(); }

void install_bridge_driver(bool on) {
  if (on && !g_bridge) {
    g_bridge = std::make_unique<cardsim::PlxBridgeDriver>();
    g_bridge->Install();
  } else if (!on) {
    g_bridge.reset();
  }
}

void set_card_choice(const CardChoice& choice) { g_choice = choice; }

bool known_signal(const std::string& name) {
  cardsim::SignalMode m;
  return name == "none" || cardsim::SignalSource::NamedMode(name.c_str(), &m);
}

void Device::connect_signal() {
  const cardsim::CatalogueRow* row = cardsim::FindRow(g_choice.card);
  const std::string name = !g_choice.signal.empty() ? g_choice.signal : row ? row->signal : "1080p60";
  cardsim::SignalMode m;
  const bool connected = cardsim::SignalSource::NamedMode(name.c_str(), &m);
  if (cardsim::A7FpgaModel* a7 = card_->A7()) {
    if (connected) a7->SetMode(0, m);
    a7->SetInput(0, connected);
    return;
  }
  // A Xilinx I/O board: every board input (input n carries source n).
  cardsim::RingModel* rings = card_->Xilinx() ? card_->Rings() : nullptr;
  if (!rings) return;
  const size_t inputs = card_->Config().xilinx_inputs.size();
  for (uint32_t n = 0; n < (inputs ? inputs : 1); n++) {
    if (connected) rings->SetMode(n, m);
    rings->SetInput(n, connected);
  }
}
const CardChoice& card_choice() { return g_choice; }

bool Device::open(PDRIVER_OBJECT driver, std::string* error) {
  close();
  card_ = cardsim::BuildCard(g_choice.card);
  if (!card_) {
    *error = "no card '" + g_choice.card + "' in the catalogue";
    return false;
  }
  for (auto& [name, value] : g_choice.faults) {
    if (!card_->SetFault(name, value, error)) {
      card_.reset();
      return false;
    }
  }
  connect_signal();
  if (g_bridge && card_->BridgeChip()) g_bridge->Add(card_->BridgeChip());
  NTSTATUS s = kssim::add_device(driver, &device_, &card_->Pci());
  if (!NT_SUCCESS(s)) {
    device_ = nullptr;
    card_.reset();
    *error = "adding the device failed: " + status_text(s);
    return false;
  }
  s = kssim::start_device(device_);
  if (!NT_SUCCESS(s)) {
    *error = "starting the device failed: " + status_text(s);
    close();
    return false;
  }
  started_ = true;
  return true;
}

void Device::close() {
  if (g_bridge && card_ && card_->BridgeChip()) g_bridge->Remove(card_->BridgeChip());
  if (!device_) {
    card_.reset();
    return;
  }
  if (started_) kssim::stop_device(device_);
  kssim::remove_device(device_);
  device_ = nullptr;
  started_ = false;
  card_.reset();
}

}  // namespace plivexhost
