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
}

void set_card_choice(const CardChoice& choice) { g_choice = choice; }

const std::vector<SignalChoice>& signal_choices() {
  static const std::vector<SignalChoice> choices = {
      {"1080p60", "1080p60", 44},     {"1080p59.94", "1080p59.94", 43}, {"1080p50", "1080p50", 42},
      {"1080i50", "1080i50", 31},     {"1080i59.94", "1080i59.94", 33}, {"720p60", "720p60", 15},
      {"720p50", "720p50", 14},       {"576i50", "PAL", 1},             {"480i59.94", "NTSC", 0},
  };
  return choices;
}

const SignalChoice* find_signal(const std::string& name) {
  for (const SignalChoice& c : signal_choices())
    if (name == c.name) return &c;
  return nullptr;
}

void Device::connect_signal() {
  cardsim::A7FpgaModel* a7 = card_->A7();
  if (!a7) return;
  const SignalChoice* choice = find_signal(g_choice.signal);
  signal_ = choice ? cardsim::NamedSignal(choice->timing) : cardsim::VideoSignal{};
  if (card_->HdmiReceiver()) {
    card_->HdmiReceiver()->SetSource(signal_);
    a7->Decoders().SetSource(0, &signal_);
  }
  if (card_->SdiReceiver()) {
    card_->SdiReceiver()->SetSource(signal_);
    a7->Decoders().SetSource(2, &signal_);
  }
  a7->SetInput(0, signal_.connected);
  if (choice) a7->SetMode(0, choice->mode);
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
