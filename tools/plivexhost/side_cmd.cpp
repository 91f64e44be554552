#include "tools/plivexhost/side_cmd.h"

#include <cstdlib>
#include <cstring>

#include "CardSim/Cards/Catalogue.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_sim.h"

namespace plivexhost {

const char kSideSummary[] = "start a card and read or write its registers through its side device";

namespace {

constexpr ULONG kSideControlCode = 0x222004;
constexpr uint32_t kCommandWrite = 1;
constexpr uint32_t kCommandRead = 2;
constexpr uint32_t kCommandVersion = 9;

struct Packet {
  uint32_t command, error, address, value, count, target;
};

bool parse_number(const std::string& text, uint32_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (*end != '\0' || v > 0xFFFFFFFFull) return false;
  *value = (uint32_t)v;
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: plivexhost side [--index N] version | read OFFSET | write OFFSET VALUE\n");
  return 2;
}

}  // namespace

int run_side(PDRIVER_OBJECT driver, const AddCard& add, const std::vector<std::string>& args, FILE* out) {
  size_t i = 0;
  uint32_t index = 0;
  if (i + 1 < args.size() && args[i] == "--index") {
    if (!parse_number(args[i + 1], &index)) return usage();
    i += 2;
  }
  if (i >= args.size()) return usage();
  Packet packet{};
  const std::string op = args[i++];
  if (op == "version" && i == args.size()) {
    packet.command = kCommandVersion;
  } else if (op == "read" && i + 1 == args.size()) {
    packet.command = kCommandRead;
    if (!parse_number(args[i], &packet.address)) return usage();
  } else if (op == "write" && i + 2 == args.size()) {
    packet.command = kCommandWrite;
    if (!parse_number(args[i], &packet.address) || !parse_number(args[i + 1], &packet.value)) return usage();
  } else {
    return usage();
  }

  PKSDEVICE device = nullptr;
  NTSTATUS status = add(driver, &device);
  if (!NT_SUCCESS(status)) {
    std::fprintf(stderr, "plivexhost side: add device failed: 0x%08X\n", (unsigned)status);
    return 1;
  }
  int result = 1;
  status = kssim::start_device(device);
  if (!NT_SUCCESS(status)) {
    std::fprintf(stderr, "plivexhost side: start device failed: 0x%08X\n", (unsigned)status);
  } else {
    const std::string path = "\\\\.\\zEv6000_v100-" + std::to_string(index);
    PDEVICE_OBJECT side = kernelsim::device_by_user_path(path);
    kssim::IoResult opened{STATUS_OBJECT_NAME_NOT_FOUND, 0};
    if (side) opened = kssim::create(side);
    if (!NT_SUCCESS(opened.status)) {
      std::fprintf(stderr, "plivexhost side: cannot open %s: 0x%08X\n", path.c_str(), (unsigned)opened.status);
    } else {
      kssim::IoResult r = kssim::device_control(side, kSideControlCode, &packet, sizeof packet, sizeof packet);
      if (!NT_SUCCESS(r.status) || packet.error != 0) {
        std::fprintf(stderr, "plivexhost side: request failed: status 0x%08X, error %u\n", (unsigned)r.status,
                     (unsigned)packet.error);
      } else {
        if (packet.command == kCommandVersion || packet.command == kCommandRead)
          std::fprintf(out, "0x%08X\n", (unsigned)packet.value);
        result = 0;
      }
      kssim::close(side);
    }
    kssim::stop_device(device);
  }
  kssim::remove_device(device);
  return result;
}

namespace {

class SideCommand : public Command {
 public:
  const char* name() const override { return "side"; }
  const char* summary() const override { return kSideSummary; }
  void help(FILE* out) const override {
    std::fprintf(out,
                 "usage: plivexhost side [--index N] version | read OFFSET | write OFFSET VALUE\n  %s\n", summary());
  }
  Parse parse(const std::vector<std::string>& args, std::string* /*error*/) override {
    for (const std::string& a : args)
      if (a == "--help" || a == "-h") return Parse::kHelp;
    args_ = args;
    return Parse::kRun;
  }
  int run(PDRIVER_OBJECT driver) override {
    std::unique_ptr<cardsim::Card> card = cardsim::BuildCard(card_choice().card);
    if (!card) {
      std::fprintf(stderr, "plivexhost side: no card '%s' in the catalogue\n", card_choice().card.c_str());
      return 1;
    }
    std::string error;
    for (auto& [fault, value] : card_choice().faults) {
      if (!card->SetFault(fault, value, &error)) {
        std::fprintf(stderr, "plivexhost side: %s\n", error.c_str());
        return 1;
      }
    }
    cardsim::Card* c = card.get();
    return run_side(
        driver, [c](PDRIVER_OBJECT d, PKSDEVICE* device) { return kssim::add_device(d, device, &c->Pci()); }, args_);
  }

 private:
  std::vector<std::string> args_;
};

}  // namespace

std::unique_ptr<Command> side_command() { return std::make_unique<SideCommand>(); }

}  // namespace plivexhost
