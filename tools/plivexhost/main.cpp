// plivexhost: loads the driver (libplivexcap.so) into the stand-in kernel on the real clock, calls
// its entry point and plays Plug and Play for it, echoing the driver's debug lines.
//
//   plivexhost [--driver PATH] [command [arguments]]
//
// Commands:
//   capture  run the video capture pin and write its frames to files (the default; capture_cmd.h)
//   list     start a card and list its filters, pins and data ranges (list_cmd.h)
//   pnp      add one device, start it, stop it and remove it
//   side     read or write a card's registers through its side device (side_cmd.h)
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_sim.h"
#include "tools/plivexhost/capture_cmd.h"
#include "tools/plivexhost/list_cmd.h"
#include "tools/plivexhost/side_cmd.h"

#ifndef PLIVEX_DRIVER_PATH
#define PLIVEX_DRIVER_PATH "libplivexcap.so"
#endif

namespace {

typedef NTSTATUS (*DriverEntryFn)(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

// The loaded driver and its driver object.
class Host {
 public:
  ~Host() { unload(); }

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

  bool enter() {
    driver_ = kssim::create_driver();
    NTSTATUS status = entry_(driver_, kssim::registry_path());
    if (!NT_SUCCESS(status)) {
      std::fprintf(stderr, "plivexhost: DriverEntry failed: 0x%08X\n", (unsigned)status);
      return false;
    }
    return true;
  }

  void unload() {
    if (driver_) kssim::delete_driver(driver_);
    driver_ = nullptr;
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }

  PDRIVER_OBJECT driver() const { return driver_; }

 private:
  void* handle_ = nullptr;
  DriverEntryFn entry_ = nullptr;
  PDRIVER_OBJECT driver_ = nullptr;
};

bool check(NTSTATUS status, const char* what) {
  if (NT_SUCCESS(status)) return true;
  std::fprintf(stderr, "plivexhost: %s failed: 0x%08X\n", what, (unsigned)status);
  return false;
}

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

int cmd_pnp(Host& host, const std::vector<std::string>&) {
  PKSDEVICE device = nullptr;
  if (!check(kssim::add_device(host.driver(), &device), "add device")) return 1;
  if (!check(kssim::start_device(device), "start device")) {
    kssim::remove_device(device);
    return 1;
  }
  kssim::stop_device(device);
  kssim::remove_device(device);
  return 0;
}

int cmd_capture(Host& host, const std::vector<std::string>& args) {
  return plivexhost::run_capture(host.driver(), args);
}

struct Command {
  const char* name;
  const char* help;
  int (*run)(Host& host, const std::vector<std::string>& args);
  bool echo = true;  // the driver's debug lines go to the output
};

const Command kCommands[] = {
    {"capture", plivexhost::kCaptureSummary, cmd_capture},
    {"list", plivexhost::kListSummary, [](Host& host, const std::vector<std::string>& args) {
       return plivexhost::run_list(host.driver(), args);
     }},
    {"pnp", "add one device, start it, stop it and remove it", cmd_pnp},
    // A register tool prints its answer only: the driver's lines stay off the output.
    {"side", plivexhost::kSideSummary,
     [](Host& host, const std::vector<std::string>& args) {
       return plivexhost::run_side(host.driver(),
                                   [](PDRIVER_OBJECT driver, PKSDEVICE* device) {
                                     return kssim::add_device(driver, device);
                                   },
                                   args);
     },
     false},
};

void usage(FILE* out) {
  std::fprintf(out, "usage: plivexhost [--driver PATH] [command [arguments]]\n\ncommands:\n");
  for (auto& c : kCommands) std::fprintf(out, "  %-8s %s%s\n", c.name, c.help, &c == kCommands ? " (default)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  std::string driver_path = PLIVEX_DRIVER_PATH;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    if (!std::strcmp(argv[i], "--driver") && i + 1 < argc) {
      driver_path = argv[++i];
    } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      usage(stdout);
      return 0;
    } else {
      break;  // options of the default command
    }
  }
  const Command* command = &kCommands[0];
  if (i < argc && argv[i][0] != '-') {
    command = nullptr;
    for (auto& c : kCommands)
      if (!std::strcmp(argv[i], c.name)) command = &c;
    if (!command) {
      std::fprintf(stderr, "plivexhost: unknown command '%s'\n", argv[i]);
      usage(stderr);
      return 2;
    }
    i++;
  }
  std::vector<std::string> args(argv + i, argv + argc);

  kernelsim::set_clock_mode(kernelsim::ClockMode::Real);
  kernelsim::set_dbg_echo(command->echo);

  Host host;
  if (!host.load(driver_path) || !host.enter()) return 1;
  int result = command->run(host, args);
  host.unload();
  if (!nothing_left()) return 3;
  // A tool that prints its answer only keeps the report off its output.
  if (result == 0) std::fprintf(command->echo ? stdout : stderr, "plivexhost: %s done, nothing left in the pool\n", command->name);
  return result;
}
