#include "tools/plivexhost/cards_cmd.h"

#include "CardSim/Cards/Catalogue.h"

namespace plivexhost {
namespace {

constexpr uint32_t kFirstA7Type = 0x7000;
constexpr uint32_t kLastA7Type = 0x7FFF;

class CardsCommand : public Command {
 public:
  const char* name() const override { return "cards"; }
  const char* summary() const override { return "list the simulated cards (--card) and their faults (--fault)"; }
  void help(FILE* out) const override { std::fprintf(out, "usage: plivexhost cards\n  %s\n", summary()); }
  Parse parse(const std::vector<std::string>& args, std::string* error) override {
    return parse_no_options(args, error);
  }
  int run(PDRIVER_OBJECT /*driver*/) override {
    std::printf("%-6s  %-8s  %-20s  %-7s  %-14s  %-9s  %s\n", "code", "key", "name", "fpga", "register reads",
                "pci ids", "bridge");
    for (const cardsim::CatalogueRow& row : cardsim::Catalogue()) {
      const cardsim::CardConfig config = cardsim::RowConfig(row);
      char bridge[16] = "-";
      if (config.pci_bridge) std::snprintf(bridge, sizeof bridge, "PLX %X", config.bridge_chip);
      std::printf("0x%04X  %-8s  %-20s  0x%05X  %-14s  %04X:%04X  %s\n", row.type_code, row.key, row.name,
                  row.fpga_version, row.read_mode == cardsim::ReadMode::Direct ? "direct" : "write-back",
                  config.vendor, config.device, bridge);
      // An A7 board's capture and playback channels, then its board inputs (--input) and the
      // capture channel each feeds; only the multi-channel build captures a channel other than 0.
      if (row.type_code >= kFirstA7Type && row.type_code <= kLastA7Type)
        std::printf("        channels: %u capture, %u playback\n", config.capture_channels, config.playback_channels);
      const std::vector<cardsim::InputKind> inputs = board_input_kinds(config);
      for (size_t n = 0; n < inputs.size(); n++) {
        const uint32_t channel = n < config.inputs.size() ? config.inputs[n].channel : 0;
        std::printf("%s%s (channel %u%s)%s", n ? ", " : "        inputs: ", input_name(inputs, n).c_str(), channel,
                    channel ? ", multi-channel build" : "", n + 1 == inputs.size() ? "\n" : "");
      }
    }
    std::printf("\nmulti-channel build: a driver built with -DPLIVEX_MULTI_CHANNEL=ON, which captures every channel;\n"
                "the default build captures channel 0 alone\n");
    std::printf("\noutputs:\n");
    for (const cardsim::CatalogueRow& row : cardsim::Catalogue()) {
      const cardsim::CardConfig config = cardsim::RowConfig(row);
      if (config.outputs.empty()) continue;
      std::printf("0x%04X ", row.type_code);
      for (const std::string& o : config.outputs) std::printf(" %s", o.c_str());
      std::printf("\n");
    }
    std::printf("\nfaults (--fault NAME[=VALUE], each command's fresh card):\n");
    for (const std::string& f : fault_names()) std::printf("  %-20s %s\n", f.c_str(), fault_meaning(f).c_str());
    return 0;
  }
};

}  // namespace

std::unique_ptr<Command> cards_command() { return std::make_unique<CardsCommand>(); }

}  // namespace plivexhost
