#include "tools/plivexhost/host.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <random>

#include "CardSim/Cards/Catalogue.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_sim.h"
#include "Platform/Win32/win32_sim.h"
#include "tools/plivexhost/capture_cmd.h"
#include "tools/plivexhost/cards_cmd.h"
#include "tools/plivexhost/command.h"
#include "tools/plivexhost/ctrl_cmd.h"
#include "tools/plivexhost/pages_cmd.h"
#include "tools/plivexhost/flash_cmd.h"
#include "tools/plivexhost/list_cmd.h"
#include "tools/plivexhost/jtag_cmd.h"
#include "tools/plivexhost/plugin.h"
#include "tools/plivexhost/pnp_cmd.h"
#include "tools/plivexhost/play_cmd.h"
#include "tools/plivexhost/ts_cmd.h"
#include "tools/plivexhost/cg_cmd.h"
#include "tools/plivexhost/register_cmd.h"
#include "tools/plivexhost/side_cmd.h"

#ifndef PLIVEX_DRIVER_PATH
#define PLIVEX_DRIVER_PATH "libplivexcap.so"
#endif
#ifndef PLIVEXPROPS_PATH
#define PLIVEXPROPS_PATH "libplivexprops64.so"
#endif

namespace plivexhost {

const char kTraceFile[] = "plivexhost.trace";

namespace {

constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;
constexpr int kLeftBehind = 3;
constexpr int kSignalled = 128;  // above it: 128 + the signal that stopped the command
constexpr long kMaxJitterMs = 1000;

struct HostOptions {
  std::string driver = PLIVEX_DRIVER_PATH;
  bool trace = false;
  CardChoice card;
  int64_t jitter_ms = 0;  // --fault jitter=MS[:SEED]: the kernel's scheduling delay
  std::optional<uint64_t> jitter_seed;  // its seed; without one a seed of the run's own
};

void usage(FILE* out, const std::vector<std::unique_ptr<Command>>& commands) {
  std::fprintf(out,
               "usage: plivexhost [--driver PATH] [--trace] [--card CARD] [--input NAME] [--signal MODE] [--fault NAME[=VALUE]]... "
               "[command [arguments]]\n"
               "  --driver  the driver to load (%s)\n"
               "  --trace   the driver's debug lines to stderr (default: %s in the command's output folder)\n"
               "  --card    the simulated card, by type code or name (default: Grabix HDMI; see 'plivexhost cards')\n"
               "  --input   the board input the signal goes on and the capture selects: hdmi, vga, component,\n"
               "            cvbs, yc, sdi, a second input of a kind hdmi2, ... (default: the card's first;\n"
               "            see 'plivexhost cards')\n"
               "  --signal  the source on the card's input: none,",
               PLIVEX_DRIVER_PATH, kTraceFile);
  size_t column = 46;
  for (const char* name : cardsim::SignalSource::ModeNames()) {
    if (column + std::strlen(name) > 98) {
      std::fprintf(out, "\n           ");
      column = 11;
    }
    column += std::fprintf(out, " %s", name);
  }
  std::fprintf(out,
               " (default: the card's own, 1080p60 on the Grabix cards, 1080i50 on the Px cards; an analog\n"
               "            input chosen with --input: PAL on composite and S-video, 1024x768 on VGA, 720p60 on\n"
               "            component)\n"
               "  --fault   a fault of the simulated card (see 'plivexhost cards'); may be repeated;\n"
               "            jitter=MS[:SEED]: every thread wake, DPC, timer and card event of the run starts late\n"
               "            by up to MS ms, the delays drawn from SEED (default: a new seed, printed)\n"
               "  --bridge-driver  sim: the simulated bridge driver serves the bridge API (default); none: the\n"
               "            inert API, as inside the driver\n"
               "\ncommands:\n");
  for (auto& c : commands)
    std::fprintf(out, "  %-8s %s%s\n", c->name(), c->summary(), &c == &commands.front() ? " (default)" : "");
  std::fprintf(out, "\n'plivexhost COMMAND --help' shows a command's options.\n");
}

// The value of option `name` at args[*i], as "--name=value" or "--name value"; false when args[*i]
// is another option. An empty value is left to the caller.
bool option_value(const std::vector<std::string>& args, size_t* i, const std::string& name, std::string* value,
                  bool* missing) {
  const std::string& a = args[*i];
  *missing = false;
  if (a.rfind(name + "=", 0) == 0) {
    *value = a.substr(name.size() + 1);
    return true;
  }
  if (a != name) return false;
  if (*i + 1 >= args.size()) {
    *missing = true;
    return true;
  }
  *value = args[++*i];
  return true;
}

bool known_fault(const std::string& name) {
  for (const std::string& f : fault_names())
    if (f.substr(0, f.find('=')) == name) return true;
  return false;
}

// Takes the host option at args[*i] (and its value); 0: not a host option, -1: bad (*error).
int take_host_option(const std::vector<std::string>& args, size_t* i, HostOptions* h, std::string* error) {
  const std::string& a = args[*i];
  if (a == "--trace") {
    h->trace = true;
    return 1;
  }
  std::string value;
  bool missing = false;
  if (option_value(args, i, "--card", &value, &missing)) {
    if (missing || value.empty()) {
      *error = "--card needs a card type code or name";
      return -1;
    }
    if (!cardsim::FindRow(value)) {
      *error = "no card '" + value + "' in the catalogue";
      return -1;
    }
    h->card.card = value;
    return 1;
  }
  if (option_value(args, i, "--bridge-driver", &value, &missing)) {
    if (missing || (value != "none" && value != "sim")) {
      *error = "--bridge-driver needs none or sim";
      return -1;
    }
    h->card.bridge_driver = value == "sim";
    return 1;
  }
  if (option_value(args, i, "--signal", &value, &missing)) {
    if (missing || !known_signal(value)) {
      *error = missing ? "--signal needs a mode or none" : "unknown signal '" + value + "'";
      return -1;
    }
    h->card.signal = value;
    return 1;
  }
  if (option_value(args, i, "--input", &value, &missing)) {
    if (missing || !known_input(value)) {
      *error = missing ? "--input needs an input name" : "unknown input '" + value + "'";
      return -1;
    }
    h->card.input = value;
    return 1;
  }
  if (option_value(args, i, "--fault", &value, &missing)) {
    size_t eq = value.find('=');
    std::string name = value.substr(0, eq);
    if (missing || !known_fault(name)) {
      *error = missing ? "--fault needs a fault name" : "unknown fault '" + name + "'";
      return -1;
    }
    const std::string fault_value = eq == std::string::npos ? std::string() : value.substr(eq + 1);
    if (name == kJitterFault) {
      const size_t colon = fault_value.find(':');
      const std::string delay = fault_value.substr(0, colon);
      char* end = nullptr;
      const long ms = std::strtol(delay.c_str(), &end, 10);
      if (delay.empty() || *end || ms < 1 || ms > kMaxJitterMs) {
        *error = "--fault jitter needs a delay in ms, 1 to " + std::to_string(kMaxJitterMs);
        return -1;
      }
      uint64_t seed = 0;
      if (colon != std::string::npos && !parse_number(fault_value.substr(colon + 1), &seed)) {
        *error = "--fault jitter's seed must be a whole number, 0 to " +
                 std::to_string(std::numeric_limits<uint64_t>::max());
        return -1;
      }
      h->jitter_ms = ms;
      h->jitter_seed.reset();
      if (colon != std::string::npos) h->jitter_seed = seed;
      return 1;
    }
    h->card.faults.emplace_back(name, fault_value);
    return 1;
  }
  if (a.rfind("--driver=", 0) == 0) {
    h->driver = a.substr(9);
  } else if (a == "--driver") {
    if (*i + 1 >= args.size()) {
      *error = "--driver needs a value";
      return -1;
    }
    h->driver = args[++*i];
  } else {
    return 0;
  }
  if (h->driver.empty()) {
    *error = "--driver needs a path";
    return -1;
  }
  return 1;
}

// One line naming the problem and where to look.
int bad_command_line(const std::string& who, const std::string& problem) {
  std::fprintf(stderr, "%s: %s; see '%s --help'\n", who.c_str(), problem.c_str(), who.c_str());
  return kBadCommandLine;
}

// Where the driver's debug lines go for the run: a file in the output folder or stderr.
class Trace {
 public:
  ~Trace() { close(); }
  bool open(bool to_stderr, const std::string& dir) {
    if (to_stderr) {
      kernelsim::set_dbg_echo(stderr);
      return true;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      std::fprintf(stderr, "plivexhost: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
      return false;
    }
    path_ = (std::filesystem::path(dir) / kTraceFile).string();
    file_ = std::fopen(path_.c_str(), "w");
    if (!file_) {
      std::fprintf(stderr, "plivexhost: cannot write %s: %s\n", path_.c_str(), std::strerror(errno));
      return false;
    }
    kernelsim::set_dbg_echo(file_);
    return true;
  }
  void close() {
    kernelsim::set_dbg_echo(nullptr);
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }
  // Empty when the lines go to stderr.
  const std::string& path() const { return path_; }

 private:
  FILE* file_ = nullptr;
  std::string path_;
};

// The driver and its driver object: loaded from a file or linked in.
class Driver {
 public:
  ~Driver() { unload(); }

  bool load(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      std::fprintf(stderr, "plivexhost: cannot load %s: %s\n", path.c_str(), dlerror());
      return false;
    }
    entry_ = reinterpret_cast<DriverEntryFn>(dlsym(handle_, "DriverEntry"));
    if (!entry_) {
      std::fprintf(stderr, "plivexhost: %s exports no DriverEntry\n", path.c_str());
      return false;
    }
    return true;
  }
  void use(DriverEntryFn entry) { entry_ = entry; }

  bool enter() {
    driver_ = kssim::create_driver();
    NTSTATUS status = entry_(driver_, kssim::registry_path());
    if (!NT_SUCCESS(status)) {
      std::fprintf(stderr, "plivexhost: DriverEntry failed: %s\n", status_text(status).c_str());
      return false;
    }
    return true;
  }

  void unload() {
    // A thread of the driver still running keeps its code and objects: the run reports it.
    if (kernelsim::live_system_threads() > 0) return;
    if (driver_) kssim::delete_driver(driver_);
    driver_ = nullptr;
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }

  PDRIVER_OBJECT get() const { return driver_; }

 private:
  void* handle_ = nullptr;
  DriverEntryFn entry_ = nullptr;
  PDRIVER_OBJECT driver_ = nullptr;
};

// Everything the driver allocated is back in the pool and its threads have ended.
bool nothing_left() {
  bool ok = true;
  if (size_t threads = kernelsim::live_system_threads()) {
    std::fprintf(stderr, "plivexhost: %zu system thread(s) still running\n", threads);
    ok = false;
  }
  auto blocks = kernelsim::live_block_list();
  if (!blocks.empty()) {
    std::fprintf(stderr, "plivexhost: %zu pool block(s) left:", blocks.size());
    for (auto& b : blocks) std::fprintf(stderr, " %s(%zu)", kernelsim::tag_string(b.tag).c_str(), b.size);
    std::fprintf(stderr, "\n");
    ok = false;
  }
  return ok;
}

int run(Command& command, const HostOptions& h, DriverEntryFn entry) {
  set_card_choice(h.card);
  struct BridgeDriverScope {
    explicit BridgeDriverScope(bool on) { install_bridge_driver(on); }
    ~BridgeDriverScope() { install_bridge_driver(false); }
  } bridge(h.card.bridge_driver);
  // The machine's scheduling delay, from the seed given or a seed of the run's own, which is
  // printed so that the run can be repeated.
  struct JitterScope {
    JitterScope(int64_t ms, std::optional<uint64_t> given) {
      if (ms <= 0) return;
      const uint64_t seed = given ? *given : (uint64_t(std::random_device()()) << 32 | std::random_device()());
      std::printf("scheduling delay: up to %lld ms, seed %llu (--fault jitter=%lld:%llu)\n", (long long)ms,
                  (unsigned long long)seed, (long long)ms, (unsigned long long)seed);
      std::fflush(stdout);
      kernelsim::set_jitter_ms(ms, seed);
    }
    ~JitterScope() { kernelsim::set_jitter(0, 0); }
  } jitter(h.jitter_ms, h.jitter_seed);
  Trace trace;
  if (!trace.open(h.trace, command.out_dir())) return kFailed;
  int result = kFailed;
  {
    Driver driver;
    if (entry)
      driver.use(entry);
    else if (!driver.load(h.driver))
      return kFailed;
    if (driver.enter()) {
      // The property-page plug-in, registered in the host's fresh hive, for the KS proxy.
      win32sim::reset_registry();
      Plugin plugin;
      std::string error;
      if (!plugin.load(PLIVEXPROPS_PATH, &error)) {
        std::fprintf(stderr, "plivexhost: %s\n", error.c_str());
      } else if (HRESULT hr = plugin.register_server(); FAILED(hr)) {
        std::fprintf(stderr, "plivexhost: registering the plug-in failed: %s\n", hresult_text(hr).c_str());
      }
      set_loaded_plugin(plugin.loaded() ? &plugin : nullptr);
      result = command.run(driver.get());
      set_loaded_plugin(nullptr);
    }
  }
  if (!nothing_left()) result = kLeftBehind;
  trace.close();
  if (result == 0) {
    std::printf("plivexhost: %s done, nothing left in the pool", command.name());
    if (!trace.path().empty()) std::printf("; driver trace in %s", trace.path().c_str());
    std::printf("\n");
  } else if (result == kFailed || result > kSignalled) {
    // A command that failed, or that a signal stopped, has let go of the driver all the same.
    std::fprintf(stderr, "plivexhost: %s %s, nothing left in the pool", command.name(),
                 result == kFailed ? "failed" : "stopped");
    if (!trace.path().empty()) std::fprintf(stderr, "; driver trace in %s", trace.path().c_str());
    std::fprintf(stderr, "\n");
  } else if (!trace.path().empty()) {
    std::fprintf(stderr, "plivexhost: driver trace in %s\n", trace.path().c_str());
  }
  return result;
}

}  // namespace

int host_main(const std::vector<std::string>& args, DriverEntryFn entry) {
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(capture_command());
  commands.push_back(list_command());
  commands.push_back(pnp_command());
  commands.push_back(cards_command());
  commands.push_back(side_command());
  commands.push_back(jtag_command());
  commands.push_back(ctrl_command());
  commands.push_back(register_command());
  commands.push_back(pages_command());
  commands.push_back(flash_command());
  commands.push_back(play_command());
  commands.push_back(ts_command());
  commands.push_back(cg_command());

  HostOptions h;
  std::string error;
  size_t i = 0;
  for (; i < args.size() && args[i].rfind("-", 0) == 0; i++) {
    if (args[i] == "--help" || args[i] == "-h") {
      usage(stdout, commands);
      return 0;
    }
    int taken = take_host_option(args, &i, &h, &error);
    if (taken < 0) return bad_command_line("plivexhost", error);
    if (taken == 0) break;  // an option of the default command
  }
  Command* command = commands.front().get();
  if (i < args.size() && args[i].rfind("-", 0) != 0) {
    command = nullptr;
    for (auto& c : commands)
      if (args[i] == c->name()) command = c.get();
    if (!command) return bad_command_line("plivexhost", "unknown command '" + args[i] + "'");
    i++;
  }
  const std::string who = std::string("plivexhost ") + command->name();
  // Host options may follow the command as well.
  std::vector<std::string> command_args;
  for (; i < args.size(); i++) {
    int taken = take_host_option(args, &i, &h, &error);
    if (taken < 0) return bad_command_line(who, error);
    if (taken == 0) command_args.push_back(args[i]);
  }

  switch (command->parse(command_args, &error)) {
    case Parse::kHelp:
      command->help(stdout);
      return 0;
    case Parse::kBad:
      return bad_command_line(who, error);
    case Parse::kRun:
      break;
  }
  return run(*command, h, entry);
}

}  // namespace plivexhost
