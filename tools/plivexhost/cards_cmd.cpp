/*
 * Prints, for each row of the simulated card catalogue, its identity and what the host's other
 * commands would do with it, then the faults a simulated card can be given. Each row is expanded
 * into a card configuration, and the refusal functions shared through row_commands.h judge that
 * configuration, so the yes and no answers come from there and not from rules kept here. It reads
 * tables only: the driver object handed to the command goes unused and no device is added.
 */
#include "tools/plivexhost/cards_cmd.h"

#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Core/CardTypeTraits.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "tools/plivexhost/row_commands.h"

namespace plivexhost {
namespace {

// One line of what a command does on the row: "  play: yes ..." or "  play: no (why)".
void print_command(const char* command, const std::string& refusal, const std::string& detail) {
  // An empty refusal means the command accepts the row. The detail text is printed only in that
  // case, so callers may build it without checking for a refusal first.
  if (refusal.empty())
    std::printf("        %s: yes%s\n", command, detail.c_str());
  else
    std::printf("        %s: no (%s)\n", command, refusal.c_str());
}

class CardsCommand : public Command {
 public:
  const char* name() const override { return "cards"; }
  const char* summary() const override { return "list the simulated cards (--card) and their faults (--fault)"; }
  void help(FILE* out) const override {
    std::fprintf(out,
                 "usage: plivexhost cards\n  %s\n"
                 "  each row: what capture, play, cg and ts do on it (as those commands decide), the\n"
                 "  inputs capture selects (--input) and the outputs play shows\n",
                 summary());
  }
  Parse parse(const std::vector<std::string>& args, std::string* error) override {
    return parse_no_options(args, error);
  }
  int run(PDRIVER_OBJECT /*driver*/) override {
    std::printf("%-6s  %-8s  %-20s  %-7s  %-14s  %-9s  %s\n", "code", "key", "name", "fpga", "register reads",
                "pci ids", "bridge");
    for (const cardsim::CatalogueRow& row : cardsim::Catalogue()) {
      const cardsim::CardConfig config = cardsim::RowConfig(row);
      char bridge[16] = "-";
      // The prefix, at most eight hex digits and the terminator take 13 of the 16 bytes. Rows
      // without a bridge keep the dash.
      if (config.pci_bridge) std::snprintf(bridge, sizeof bridge, "PLX %X", config.bridge_chip);
      std::printf("0x%04X  %-8s  %-20s  0x%05X  %-14s  %04X:%04X  %s\n", row.type_code, row.key, row.name,
                  row.fpga_version, row.read_mode == cardsim::ReadMode::Direct ? "direct" : "write-back",
                  config.vendor, config.device, bridge);
      // An A7 board's capture and playback channels as its SDK model gives them.
      if (const iosdk::A7ModelRow* model = iosdk::FindA7Model(iosdk::NormalizeCardType(config.type_code)))
        std::printf("        channels: %u capture, %u playback\n", model->captureChannels, model->playbackChannels);
      // The board inputs the capture selects and the channel each feeds; only the multi-channel
      // build captures a channel other than 0.
      const std::string capture = capture_refusal(config);
      std::string inputs;
      const std::vector<cardsim::InputKind> kinds = board_input_kinds(config);
      // A refused capture ends the loop before its first pass, leaving the list empty.
      for (size_t n = 0; capture.empty() && n < kinds.size(); n++) {
        // The board may name more input kinds than the configuration has entries for; those beyond
        // its end count as channel 0 instead of being read out of range.
        const uint32_t channel = n < config.inputs.size() ? config.inputs[n].channel : 0;
        // Two inputs feeding channels 0 and 1 give "; inputs: A (channel 0), B (channel 1,
        // multi-channel build)".
        inputs += (n ? ", " : "; inputs: ") + input_name(kinds, n) + " (channel " + std::to_string(channel) +
                  (channel ? ", multi-channel build" : "") + ")";
      }
      print_command("capture", capture, inputs);
      const std::string play = play_refusal(config);
      std::string outputs;
      // The first output brings the label and later ones a space, so a row without outputs adds
      // nothing after "yes".
      for (const std::string& o : config.outputs) outputs += (outputs.empty() ? "; outputs: " : " ") + o;
      print_command("play", play, outputs);
      print_command("cg", cg_refusal(config), "");
      print_command("ts", ts_refusal(config), "");
    }
    std::printf("\nmulti-channel build: a driver built with -DPLIVEX_MULTI_CHANNEL=ON, which captures every channel;\n"
                "the default build captures channel 0 alone\n"
                "play, and cg on the Xilinx CG cards, need a driver built with -DPLIVEX_RENDER=ON\n");
    std::printf("\nfaults (--fault NAME[=VALUE], each command's fresh card):\n");
    for (const std::string& f : fault_names()) std::printf("  %-20s %s\n", f.c_str(), fault_meaning(f).c_str());
    return 0;
  }
};

}  // namespace

std::unique_ptr<Command> cards_command() { return std::make_unique<CardsCommand>(); }

}  // namespace plivexhost
