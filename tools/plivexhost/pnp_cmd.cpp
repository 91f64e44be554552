/*
 * Opens a Device on the host's driver and closes it again, with no work between the two, so a
 * failed open is the one thing that makes the command answer 1.
 */
#include "tools/plivexhost/pnp_cmd.h"

namespace plivexhost {
namespace {

class PnpCommand : public Command {
 public:
  const char* name() const override { return "pnp"; }
  const char* summary() const override { return "add one device, start it, stop it and remove it"; }
  void help(FILE* out) const override {
    std::fprintf(out, "usage: plivexhost pnp\n  %s\n", summary());
  }
  Parse parse(const std::vector<std::string>& args, std::string* error) override {
    return parse_no_options(args, error);
  }
  int run(PDRIVER_OBJECT driver) override {
    Device device;
    std::string error;
    if (!device.open(driver, &error)) {
      std::fprintf(stderr, "plivexhost pnp: %s\n", error.c_str());
      return 1;
    }
    // No status is read back from the close, so a run that got this far answers 0.
    device.close();
    return 0;
  }
};

}  // namespace

std::unique_ptr<Command> pnp_command() { return std::make_unique<PnpCommand>(); }

}  // namespace plivexhost
