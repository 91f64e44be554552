#include "tools/plivexhost/command.h"

#include <algorithm>
#include <cstdlib>

#include "AVStreamDriver/CardAccess/register_access.h"
#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Core/CardTypeTraits.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "tools/plivexhost/row_commands.h"

namespace plivexhost {

Parse parse_no_options(const std::vector<std::string>& args, std::string* error) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return Parse::kHelp;
  if (args.empty()) return Parse::kRun;
  *error = "unknown option '" + args[0] + "'";
  return Parse::kBad;
}

namespace {
// What a status the driver and the stand-ins answer means, in words.
const char* status_meaning(NTSTATUS status) {
  switch (status) {
    case STATUS_UNSUCCESSFUL: return "unsuccessful";
    case STATUS_NOT_IMPLEMENTED: return "not implemented";
    case STATUS_INVALID_HANDLE: return "invalid handle";
    case STATUS_INVALID_PARAMETER: return "invalid parameter";
    case STATUS_NO_SUCH_DEVICE: return "no such device";
    case STATUS_OBJECT_NAME_NOT_FOUND: return "object name not found";
    case STATUS_INVALID_DEVICE_REQUEST: return "invalid device request";
    case STATUS_ACCESS_DENIED: return "access denied";
    case STATUS_BUFFER_TOO_SMALL: return "buffer too small";
    case STATUS_INSUFFICIENT_RESOURCES: return "insufficient resources";
    case STATUS_NOT_SUPPORTED: return "not supported";
    case STATUS_DEVICE_NOT_READY: return "device not ready";
    case STATUS_INVALID_DEVICE_STATE: return "invalid device state";
    case STATUS_IO_DEVICE_ERROR: return "I/O device error";
    case STATUS_NOT_FOUND: return "not found";
    case STATUS_NO_MATCH: return "no match";
    case STATUS_ADAPTER_HARDWARE_ERROR: return "adapter hardware error";
    case STATUS_PRIVILEGE_NOT_HELD: return "privilege not held";
    case STATUS_TIMEOUT: return "timeout";
    case STATUS_CANCELLED: return "cancelled";
    default: return nullptr;
  }
}
}  // namespace

std::string status_text(NTSTATUS status) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", (unsigned)status);
  const char* meaning = status_meaning(status);
  return meaning ? std::string(b) + " (" + meaning + ")" : std::string(b);
}

bool parse_whole_number(const std::string& text, bool units, bool* negative, uint64_t* magnitude) {
  size_t at = 0;
  *negative = !text.empty() && text[0] == '-';
  if (*negative) at++;
  const bool hex = text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0;
  if (hex) at += 2;
  const uint64_t base = hex ? 16 : 10;
  uint64_t v = 0;
  const size_t first = at;
  for (; at < text.size(); at++) {
    const char c = text[at];
    uint64_t digit = 0;
    if (c >= '0' && c <= '9') digit = uint64_t(c - '0');
    else if (hex && c >= 'a' && c <= 'f') digit = uint64_t(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') digit = uint64_t(c - 'A' + 10);
    else break;
    if (v > (std::numeric_limits<uint64_t>::max() - digit) / base) return false;
    v = v * base + digit;
  }
  if (at == first) return false;
  if (units && !hex && at + 1 == text.size() && (text[at] == 'k' || text[at] == 'M')) {
    const uint64_t unit = text[at] == 'k' ? 1000 : 1000000;
    if (v > std::numeric_limits<uint64_t>::max() / unit) return false;
    v *= unit;
    at++;
  }
  if (at != text.size()) return false;
  *magnitude = v;
  return true;
}

bool parse_decimal(const std::string& text, double min, double max, double* value) {
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  const auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
  if (whole.empty() || !digits(whole) || !digits(fraction) || (point != std::string::npos && fraction.empty()))
    return false;
  const double v = std::strtod(text.c_str(), nullptr);
  if (!(v >= min && v <= max)) return false;
  *value = v;
  return true;
}

namespace {
CardChoice g_choice;
// Cards whose bridge chip the driver had not let go within the bound of Device::close: kept to the
// end of the run (after the bridge driver), so nothing the driver still reaches goes away.
std::vector<std::unique_ptr<cardsim::Card>> g_held_cards;
std::unique_ptr<cardsim::PlxBridgeDriver> g_bridge;
// How long Device::close waits for the driver to let a removed card's bridge chip go.
constexpr int64_t kBridgeReleaseWaitMs = 10000;
// How long Device::close waits for the threads a removal left running to end.
constexpr int64_t kRemovalThreadsWaitMs = 10000;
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

std::vector<std::string> fault_names() {
  std::vector<std::string> names = cardsim::Card::FaultNames();
  names.push_back(std::string(kJitterFault) + "=MS[:SEED]");
  return names;
}

std::string fault_meaning(const std::string& fault) {
  static const struct {
    const char* name;
    const char* meaning;
  } kMeanings[] = {
      {"removed", "the card is pulled out: registers read all ones, writes, answers and DMA are lost"},
      {"hung", "the card's FPGA hangs: as removed, but the card still answers on the PCI bus"},
      {"writeback-late", "register answers come US microseconds late (30000)"},
      {"writeback-never", "register reads are never answered"},
      {"writeback-echo", "register answers echo VALUE, not the request (0x1234)"},
      {"dma-never", "DMA transfers never complete"},
      {"i2c-nak", "the settings EEPROM answers nothing"},
      {"id-zero", "the card's id register reads 0 until N FPGA resets (1)"},
      {"no-signal", "no signal on any input: the pins show the no-signal picture and record silence"},
      {"ring-stall", "the capture and playback rings stop while the inputs stay locked"},
      {"repeat-stamp", "every new buffer repeats the previous buffer's time stamp"},
      {"slow-bus", "the card's DMA moves BPS bytes a second (20000000)"},
      {"flash-busy", "the configuration flash stays busy"},
      {"flash-stuck", "the configuration flash byte at ADDRESS never programs"},
      {"unstable", "every locked input reports itself changing"},
      {"blank-eeprom", "every settings EEPROM byte is erased"},
      {"plx-dma-driver", "a bridge card is served by the bridge maker's generic DMA driver"},
      {"chip-nak", "the board chip at 8-bit I2C address ADDRESS acknowledges nothing"},
      {"bus-held", "the card's second I2C master holds the shared bus for MS ms (for good without MS)"},
      {kJitterFault, "every thread wake, DPC, timer and card event starts late by up to MS ms; SEED repeats the draw"},
  };
  const std::string name = fault.substr(0, fault.find('='));
  for (const auto& m : kMeanings)
    if (name == m.name) return m.meaning;
  return "";
}

bool known_signal(const std::string& name) {
  cardsim::SignalMode m;
  return name == "none" || cardsim::SignalSource::NamedMode(name.c_str(), &m);
}

namespace {
// The Px5000 types whose board carries the SDI input beside the composite one.
bool px5000_with_sdi(const cardsim::CardConfig& config) {
  return config.pci_bridge && config.device == 0x5000 && (config.type_code == 0x5000 || config.type_code == 0x5040);
}
}  // namespace

std::vector<cardsim::InputKind> board_input_kinds(const cardsim::CardConfig& config) {
  std::vector<cardsim::InputKind> kinds;
  if (px5000_with_sdi(config)) return {cardsim::InputKind::Composite, cardsim::InputKind::Sdi};
  for (const cardsim::A7FpgaModel::BoardInput& input : config.inputs) kinds.push_back(input.kind);
  for (const cardsim::XilinxFpgaModel::BoardInput& input : config.xilinx_inputs)
    kinds.push_back(input.kind == cardsim::XilinxFpgaModel::InputKind::Hdmi  ? cardsim::InputKind::Hdmi
                    : input.kind == cardsim::XilinxFpgaModel::InputKind::Sdi ? cardsim::InputKind::Sdi
                                                                              : cardsim::InputKind::Component);
  return kinds;
}

std::string input_name(const std::vector<cardsim::InputKind>& inputs, size_t n) {
  uint32_t nth = 0;
  for (size_t k = 0; k < n && k < inputs.size(); k++)
    if (inputs[k] == inputs[n]) nth++;
  std::string name = cardsim::InputKindName(inputs[n]);
  return nth ? name + std::to_string(nth + 1) : name;
}

int find_input(const std::vector<cardsim::InputKind>& inputs, const std::string& name) {
  for (size_t n = 0; n < inputs.size(); n++)
    if (input_name(inputs, n) == name || input_name(inputs, n) + "1" == name) return static_cast<int>(n);
  return -1;
}

bool known_input(const std::string& name) {
  const size_t digits = name.find_first_of("0123456789");
  cardsim::InputKind kind;
  return cardsim::InputKindNamed(name.substr(0, digits).c_str(), &kind) &&
         (digits == std::string::npos || name.find_first_not_of("0123456789", digits) == std::string::npos);
}

void input_source_codes(cardsim::InputKind kind, uint32_t* video, uint32_t* audio) {
  // The SDK's identifiers: embedded audio with HDMI and SDI, the line input with the analog inputs.
  constexpr uint32_t kHdmiAudio = 32, kSdiAudio = 1, kLineAudio = 0;
  switch (kind) {
    case cardsim::InputKind::Hdmi: *video = 32, *audio = kHdmiAudio; return;
    case cardsim::InputKind::Vga: *video = 33, *audio = kLineAudio; return;
    case cardsim::InputKind::Component: *video = 2, *audio = kLineAudio; return;
    case cardsim::InputKind::Composite: *video = 0, *audio = kLineAudio; return;
    case cardsim::InputKind::SVideo: *video = 1, *audio = kLineAudio; return;
    case cardsim::InputKind::Sdi: *video = 4, *audio = kSdiAudio; return;
  }
}

namespace {
// The signal an analog input chosen without --signal carries: a composite or S-video input PAL, a
// VGA input 1024x768, a component input 720p60; null for a digital input (the row's own).
const char* analog_default(cardsim::InputKind kind) {
  switch (kind) {
    case cardsim::InputKind::Composite:
    case cardsim::InputKind::SVideo: return "PAL";
    case cardsim::InputKind::Vga: return "1024x768";
    case cardsim::InputKind::Component: return "720p60";
    case cardsim::InputKind::Hdmi:
    case cardsim::InputKind::Sdi: break;
  }
  return nullptr;
}
}  // namespace

bool Device::connect_signal(std::string* error) {
  const cardsim::CatalogueRow* row = cardsim::FindRow(g_choice.card);
  cardsim::A7FpgaModel* a7 = card_->A7();
  const std::vector<cardsim::InputKind> inputs = board_input_kinds(card_->Config());
  int chosen = 0;
  if (!g_choice.input.empty()) {
    chosen = find_input(inputs, g_choice.input);
    if (chosen < 0) {
      *error = inputs.empty() ? "the card has no board inputs to choose from"
                              : "the card has no input '" + g_choice.input + "'";
      return false;
    }
  }
  const char* analog = !g_choice.input.empty() ? analog_default(inputs[static_cast<size_t>(chosen)]) : nullptr;
  const std::string name = !g_choice.signal.empty() ? g_choice.signal
                           : analog                  ? analog
                           : row                     ? row->signal
                                                     : "1080p60";
  cardsim::SignalMode m;
  const bool connected = cardsim::SignalSource::NamedMode(name.c_str(), &m);
  if (!a7) {
    // A Xilinx I/O board: input n carries source n, each the chosen signal unless another input
    // is chosen, numbered n where one is chosen; a bridge board: its first input (the composite
    // input; the Px5500's SDI input A), or the Px5000's inputs as the Xilinx boards' are.
    cardsim::RingModel* rings = card_->Xilinx() ? card_->Rings() : card_->BridgeRings();
    if (!rings) return true;
    cardsim::SignalMode own;
    const bool own_known = row && cardsim::SignalSource::NamedMode(row->signal, &own);
    for (uint32_t n = 0; n < (inputs.empty() ? 1 : inputs.size()); n++) {
      const bool chosen_one = g_choice.input.empty() || static_cast<int>(n) == chosen;
      if (!g_choice.input.empty()) rings->SetNumber(n, n);
      if (chosen_one ? connected : own_known) rings->SetMode(n, chosen_one ? m : own);
      rings->SetInput(n, chosen_one ? connected : true);
    }
    return true;
  }
  // Every other input carries its own first signal.
  for (size_t n = 0; n < inputs.size(); n++)
    if (static_cast<int>(n) != chosen) a7->SetInput(static_cast<uint32_t>(n), true);
  if (connected) a7->SetMode(static_cast<uint32_t>(chosen), m);
  a7->SetInput(static_cast<uint32_t>(chosen), connected);
  return true;
}
const CardChoice& card_choice() { return g_choice; }

namespace {
// What the driver's trace lines say of its write-back register reads that failed: how many reads
// failed every try, and of the tries how many had no answer in time and how many an answer naming
// another register (a late answer to an earlier read where it names one read before); "" when no
// try failed.
std::string register_read_failures(const std::vector<std::string>& trace) {
  static const char kRead[] = "tolvane  ReadRegister_WriteBack_imp  ";
  uint32_t reads = 0, tries = 0, misnamed = 0, earlier = 0;
  std::vector<unsigned> asked, named;  // registers read so far; registers the misnamed answers named
  const auto add = [](std::vector<unsigned>* to, unsigned r) {
    for (unsigned x : *to)
      if (x == r) return;
    to->push_back(r);
  };
  for (const std::string& line : trace) {
    if (line.compare(0, sizeof kRead - 1, kRead) != 0) continue;
    const char* rest = line.c_str() + sizeof kRead - 1;
    unsigned reg = 0, echo = 0, attempt = 0;
    char tail = 0;
    if (std::sscanf(rest, "ERROR  t--> 0x%x  ulFlag 0x%x", &reg, &echo) == 2) {
      misnamed++;
      bool read_before = false;
      for (unsigned x : asked) read_before = read_before || (x == echo && x != reg);
      if (read_before) earlier++;
      add(&named, echo);
    } else if (std::sscanf(rest, "0x%x  fail...  try %u", &reg, &attempt) == 2) {
      tries++;
      add(&asked, reg);
    } else if (std::sscanf(rest, "0x%x  fail...%c", &reg, &tail) == 1) {
      reads++;
    }
  }
  if (!tries) return "";
  char b[400];
  int n = reads ? std::snprintf(b, sizeof b, "%u register read%s failed all %d tries (", reads, reads == 1 ? "" : "s",
                                kWriteBackTries)
                : std::snprintf(b, sizeof b, "register reads needed more than one try (");
  const uint32_t silent = tries - misnamed;
  n += std::snprintf(b + n, sizeof b - size_t(n), "%u failed tries: ", tries);
  if (silent)
    n += std::snprintf(b + n, sizeof b - size_t(n), "%u without an answer within %lld ms%s", silent,
                       (long long)(kWriteBackTimeout / 10000), misnamed ? ", " : "");
  if (misnamed) {
    n += std::snprintf(b + n, sizeof b - size_t(n), "%u answered for register%s", misnamed, named.size() > 1 ? "s" : "");
    for (size_t i = 0; i < named.size() && i < 3; i++)
      n += std::snprintf(b + n, sizeof b - size_t(n), "%s 0x%X", i ? "," : "", named[i]);
    n += std::snprintf(b + n, sizeof b - size_t(n), "%s, not the register read", named.size() > 3 ? " and others" : "");
    if (earlier == misnamed)
      n += std::snprintf(b + n, sizeof b - size_t(n), ", each a late answer to an earlier read");
    else if (earlier)
      n += std::snprintf(b + n, sizeof b - size_t(n), ", %u of them late answers to an earlier read", earlier);
  }
  std::snprintf(b + n, sizeof b - size_t(n), ")");
  return b;
}

// Why the driver could not start the card: what the card tells, else what the driver's trace
// lines of the start (`trace`) show; "" when neither does.
std::string start_failure_reason(cardsim::Card& card, const std::vector<std::string>& trace) {
  if (card.Faults().removed) return ": the card is removed (--fault removed) and answers no register";
  // A bridge card's SDK class finds its device by the PCI function of the class's own type.
  if (const std::string why = start_refusal(card.Config()); !why.empty()) return ": " + why;
  bool not_opened = false;
  unsigned card_type = 0;
  bool type_read = false;
  std::string met;  // what a step of the SDK's open met: "tolvane  <step> failed: <reason>"
  for (const std::string& line : trace) {
    not_opened = not_opened || line == "tolvane  CConfig::imp_open_card  failed";
    const size_t at = line.find("CTolvaneAPI::TolvaneOpenCard  64  ---->  CardType:0x");
    if (at != std::string::npos && std::sscanf(line.c_str() + at + 52, "%x", &card_type) == 1) type_read = true;
    const size_t failed = line.find(" failed: ");
    if (met.empty() && line.rfind("tolvane  ", 0) == 0 && failed != std::string::npos) met = line.substr(failed + 9);
  }
  std::string why;
  if (not_opened) {
    why = "the card SDK did not open the card";
    if (type_read && card_type == 0xFFFFFFFFu) why += " (its card type read 0xFFFFFFFF)";
    if (!met.empty()) why += ": " + met;
  }
  const std::string reads = register_read_failures(trace);
  if (!reads.empty()) why += (why.empty() ? "" : ": ") + reads;
  return why.empty() ? "" : ": " + why;
}

// The driver's trace lines from the `from`-th on (all of them when fewer are kept by now).
std::vector<std::string> trace_since(size_t from) {
  std::vector<std::string> lines = kernelsim::dbg_lines();
  if (from > lines.size()) from = 0;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(from));
  return lines;
}
}  // namespace

namespace {
// The board input the capture takes on a card of `config` (*chosen, 0 without --input); false where
// it is not known without --input (an A7 board with several inputs on the first input's channel) or
// the card has no board input the host connects.
bool captured_input(const cardsim::CardConfig& config, const std::vector<cardsim::InputKind>& inputs, int* chosen) {
  *chosen = 0;
  if (!g_choice.input.empty()) {
    *chosen = find_input(inputs, g_choice.input);
    return *chosen >= 0;
  }
  if (!config.inputs.empty()) {
    // An A7 board without --input captures the input its settings select: known only where the
    // first input's channel has no other.
    for (size_t n = 1; n < config.inputs.size(); n++)
      if (config.inputs[n].channel == config.inputs[0].channel) return false;
    return true;
  }
  return config.pci_bridge || !config.xilinx_inputs.empty();
}
}  // namespace

bool inputs_unplugged() {
  return std::any_of(g_choice.faults.begin(), g_choice.faults.end(),
                     [](const auto& fault) { return fault.first == "no-signal"; });
}

bool source_unplugged(const cardsim::CardConfig& config) {
  int chosen = 0;
  return inputs_unplugged() || (g_choice.signal == "none" && captured_input(config, board_input_kinds(config), &chosen));
}

bool every_input_connected(const cardsim::CardConfig& config) {
  return !config.inputs.empty() && !inputs_unplugged() && g_choice.signal != "none";
}

bool connected_source(const cardsim::CardConfig& config, std::string* name, cardsim::SignalMode* mode) {
  const cardsim::CatalogueRow* row = cardsim::FindRow(g_choice.card);
  const std::vector<cardsim::InputKind> inputs = board_input_kinds(config);
  int chosen = 0;
  if (inputs_unplugged() || !captured_input(config, inputs, &chosen)) return false;
  const char* analog = !g_choice.input.empty() ? analog_default(inputs[static_cast<size_t>(chosen)]) : nullptr;
  *name = !g_choice.signal.empty() ? g_choice.signal : analog ? analog : row ? row->signal : "1080p60";
  return cardsim::SignalSource::NamedMode(name->c_str(), mode);
}

bool Device::open(PDRIVER_OBJECT driver, std::string* error) {
  close();
  card_ = cardsim::BuildCard(g_choice.card);
  if (!card_) {
    *error = "no card '" + g_choice.card + "' in the catalogue";
    return false;
  }
  if (!connect_signal(error)) {
    card_.reset();
    return false;
  }
  // The faults after the signal: --fault no-signal unplugs what --signal connected.
  for (auto& [name, value] : g_choice.faults) {
    if (!card_->SetFault(name, value, error)) {
      card_.reset();
      return false;
    }
  }
  if (g_bridge && card_->BridgeChip()) g_bridge->Add(card_->BridgeChip());
  threads_before_ = kernelsim::live_system_threads();
  const size_t trace_mark = kernelsim::dbg_lines().size();
  NTSTATUS s = kssim::add_device(driver, &device_, &card_->Pci());
  if (!NT_SUCCESS(s)) {
    device_ = nullptr;
    close();
    *error = "adding the device failed: " + status_text(s);
    return false;
  }
  s = kssim::start_device(device_);
  if (!NT_SUCCESS(s)) {
    *error = "starting the device failed: " + status_text(s) + start_failure_reason(*card_, trace_since(trace_mark));
    close();
    return false;
  }
  started_ = true;
  return true;
}

bool Device::shows_playback() const { return device_ && ksgraph::find_factory(device_, "VUZI2_VIDEO"); }

void Device::close() {
  // The device goes first: its removal closes the card through the bridge driver, which still has
  // the chip. A removal that left threads of the driver running closes it when they end: the chip
  // leaves the bridge driver, and the card goes, only once the driver has let it go.
  bool threads_left = false;
  if (device_) {
    if (started_) kssim::stop_device(device_);
    kssim::remove_device(device_);
    device_ = nullptr;
    started_ = false;
    // Those threads release the card and the device's objects; the threads of devices added
    // before this one run on.
    for (int64_t ms = 0; kernelsim::live_system_threads() > threads_before_ && ms < kRemovalThreadsWaitMs; ms++)
      kernelsim::advance_ms(1);
    threads_left = kernelsim::live_system_threads() > threads_before_;
    if (threads_left)
      std::fprintf(stderr, "plivexhost: the driver's threads still run %lld s after the card's removal\n",
                   (long long)(kRemovalThreadsWaitMs / 1000));
  }
  if (g_bridge && card_ && card_->BridgeChip()) {
    cardsim::PlxBridgeChip* chip = card_->BridgeChip();
    g_bridge->Remove(chip);
    for (int64_t ms = 0; !threads_left && !g_bridge->Released(chip) && ms < kBridgeReleaseWaitMs; ms++)
      kernelsim::advance_ms(1);
    if (!g_bridge->Released(chip)) {
      std::fprintf(stderr, "plivexhost: the driver still holds the card's bridge chip\n");
      threads_left = true;
    }
  }
  // A card the driver may still reach stays to the end of the run.
  if (threads_left && card_) g_held_cards.push_back(std::move(card_));
  card_.reset();
}

}  // namespace plivexhost
