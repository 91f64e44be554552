/*
 * Reads a byte-code file and plays one action of it, either on a chain of simulated devices or
 * through the programmer of a bridge card. parse() only fills the command's fields. run() loads
 * the file and then takes one of two paths: a bridge card gets its own device and programmer, and
 * otherwise a chain is built from the fields and a ChainProgrammer turns the player's line calls
 * into pin levels. Both paths time the run on the simulated kernel's clock, print status, exit
 * code, clocks and time, and use the same signal poll to stop early. The exit code is 0 for
 * success, 1 for failure, or the signal's own code when a signal ended the run.
 */
#include "tools/plivexhost/jtag_cmd.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CardSim/Cards/Catalogue.h"
#include "CardSim/Jtag/JtagChain.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"
#include "IOApi/Families/Plx/CPlxJbcProgrammer.h"
#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"
#include "tools/plivexhost/command.h"
#include "tools/plivexhost/interrupt.h"
#include "Platform/Kernel/kernel_sim.h"

namespace plivexhost {
namespace {

// Instructions plus clocks before a run ends with the step-limit status: far more than a device's
// programming takes, so that a program that never ends stops within seconds.
constexpr uint64_t kDefaultSteps = 100000000;

// Gives the words printed after the numeric status. A status missing from the switch still prints,
// as "unknown", so the number beside it remains the thing to go by.
const char* status_meaning(int32_t status) {
  switch (status) {
    case iosdk::kJbcSuccess: return "success";
    case iosdk::kJbcOutOfMemory: return "out of memory";
    case iosdk::kJbcIoError: return "input error";
    case iosdk::kJbcNoSuchNote: return "no such note";
    case iosdk::kJbcCrcError: return "CRC mismatch";
    case iosdk::kJbcJtagState: return "JTAG state not reached";
    case iosdk::kJbcBoundsError: return "bounds";
    case iosdk::kJbcStackError: return "stack";
    case iosdk::kJbcIllegalOpcode: return "illegal opcode";
    case iosdk::kJbcActionNotFound: return "no such action";
    case iosdk::kJbcStepLimit: return "step limit";
    case iosdk::kJbcWaitLimit: return "wait limit";
    case iosdk::kJbcStopped: return "stopped";
    default: return "unknown";
  }
}

// Why a run ended with the wait-limit status: the ceilings of one wait and of a run's waits, and
// what the run's waits had taken.
void print_wait_limit(const iosdk::CJbcProgrammer& p) {
  using iosdk::CJbcProgrammer;
  // The ceilings are kept in microseconds and shown in whole seconds by integer division, while
  // the time already waited is divided as a double to keep its six decimals.
  std::printf("a wait was refused: one wait may take at most %u s or %u clocks, all the waits of a run at most %llu s "
              "or %llu clocks; this run's waits had taken %.6f s and %llu clocks\n",
              CJbcProgrammer::kMaxWaitMicroseconds / 1000000, CJbcProgrammer::kMaxWaitCycles,
              static_cast<unsigned long long>(CJbcProgrammer::kMaxRunWaitMicroseconds / 1000000),
              static_cast<unsigned long long>(CJbcProgrammer::kMaxRunWaitCycles),
              static_cast<double>(p.JbcWaitedMicroseconds()) / 1e6,
              static_cast<unsigned long long>(p.JbcWaitedCycles()));
  std::printf("a clock wait's time counts at the rate the chain clocks it\n");
}

// The run's stop poll: SIGINT or SIGTERM caught in the command's interrupt scope.
bool signal_caught(void* /*context*/) { return interrupt_signal() != 0; }

// A run the signal stopped: what it did, on stderr; the exit code of the signal.
int stopped_by_signal(uint64_t clocks, int64_t elapsed, const char* chain) {
  // The elapsed time counts units of 100 ns, so dividing by 1e7 gives seconds: 25000000 prints as
  // 2.500 s.
  std::fprintf(stderr, "plivexhost jtag: stopped by %s after %llu clocks and %.3f s; %s\n", interrupt_name(),
               static_cast<unsigned long long>(clocks), static_cast<double>(elapsed) / 1e7, chain);
  return interrupted_exit_code();
}

// Why a program's CRC could not be read: where its header places the CRC against the file's length.
std::string crc_unread_reason(const std::vector<uint8_t>& program) {
  // Reads four bytes, lowest first, whatever the host's byte order. It checks no bounds, so each
  // caller makes sure beforehand that at + 4 lies within the program.
  const auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; i++) v |= uint32_t(program[at + i]) << (8 * i);
    return v;
  };
  // The low bit of the first word picks the header layout, and the CRC's position is stored at
  // byte 32 for 0 or at byte 40 for 1. With the bit set, a file under 44 bytes cannot hold that
  // field and is reported as ending in its header. A file shorter than four bytes counts as layout
  // 0 and fails the same test.
  const size_t version = program.size() >= 4 ? (u32(0) & 1) : 0, field = 32 + 8 * version;
  if (program.size() < field + 4) return "the file ends in its header";
  char b[160];
  std::snprintf(b, sizeof b, "the file is cut short: its header places the CRC at byte %u, the file holds %zu bytes",
                u32(field), program.size());
  return b;
}

// The programmer's four line calls drive the chain; every TCK rise is counted.
class ChainProgrammer : public iosdk::CJbcProgrammer {
 public:
  // The chain is borrowed, so it has to outlive the programmer. run() keeps it as a local and
  // deletes the programmer before returning.
  explicit ChainProgrammer(cardsim::JtagChain* chain) : chain_(chain) {}
  uint32_t SetJtagLine0(uint32_t level) override {
    chain_->set_tck(level != 0);
    return 1;
  }
  uint32_t SetJtagLine1(uint32_t level) override {
    chain_->set_tms(level != 0);
    return 1;
  }
  uint32_t SetJtagLine2(uint32_t level) override {
    chain_->set_tdi(level != 0);
    return 1;
  }
  uint32_t ReadJtagLine(uint32_t* level) override {
    *level = chain_->tdo() ? 1 : 0;
    // Like the three setters, the read answers 1 whatever level it found; the level itself goes
    // back only through the pointer.
    return 1;
  }

 private:
  cardsim::JtagChain* chain_;
};

// One object serves one command line: parse() collects the options into the fields, and run() then
// reads them. Faults and chain numbers are checked in two stages, because a device or bit number
// can only be judged once the chain is known.
class JtagCommand : public Command {
 public:
  const char* name() const override { return "jtag"; }
  const char* summary() const override {
    return "play a JTAG byte-code file on a simulated chain, or on a bridge card's chain (--card px5000)";
  }
  void help(FILE* out) const override {
    std::fprintf(out,
                 "usage: plivexhost jtag FILE [--action A] [--init N=V]... [--chain IDCODE[/IRLEN],...] [--chain-fault F] "
                 "[--steps N] [--info]\n"
                 "  %s\n"
                 "  --action  the action of a format-2 file (READ)\n"
                 "  --init    an initialisation-list entry\n"
                 "  --chain   the devices from TDI to TDO (0x020B10DD/10)\n"
                 "  --chain-fault  stuck0, stuck1, absent:DEVICE or flip:DEVICE:BIT\n"
                 "  --steps   end the run with the step-limit status after N instructions and clocks\n"
                 "            (default %llu; 0: no limit)\n"
                 "  --info    list the actions, procedures and notes too\n",
                 summary(), static_cast<unsigned long long>(kDefaultSteps));
  }
  Parse parse(const std::vector<std::string>& args, std::string* error) override {
    for (size_t i = 0; i < args.size(); i++) {
      const std::string& a = args[i];
      // Takes the argument after the option and moves i onto it, so the loop does not read the
      // value again as an option or as the file name. At the end of the line it sets the error and
      // leaves i alone.
      auto value = [&](std::string* out) {
        if (i + 1 >= args.size()) {
          *error = a + " needs a value";
          return false;
        }
        *out = args[++i];
        return true;
      };
      std::string v;
      if (a == "--help" || a == "-h") return Parse::kHelp;
      if (a == "--info") {
        info_ = true;
      } else if (a == "--action") {
        if (!value(&action_)) return Parse::kBad;
      } else if (a == "--init") {
        if (!value(&v)) return Parse::kBad;
        // Only the presence of '=' is checked; the entry is handed on as one string, name and
        // value together.
        if (v.find('=') == std::string::npos) {
          *error = "bad initialisation entry '" + v + "' (NAME=VALUE)";
          return Parse::kBad;
        }
        init_.push_back(v);
      } else if (a == "--steps") {
        if (!value(&v)) return Parse::kBad;
        if (!parse_number(v, &steps_)) {
          *error = "bad step count '" + v + "'";
          return Parse::kBad;
        }
      } else if (a == "--chain") {
        // Devices are appended, so a second --chain extends the first one, and the limit of four
        // counts them together.
        if (!value(&v) || !parse_chain(v, error)) return Parse::kBad;
      } else if (a == "--chain-fault") {
        if (!value(&fault_)) return Parse::kBad;
        // Only the form of the fault is checked here. The numbers behind "absent:" and "flip:" are
        // read by apply_fault(), when the chain has its final length.
        if (fault_ != "stuck0" && fault_ != "stuck1" && fault_.rfind("absent:", 0) != 0 &&
            fault_.rfind("flip:", 0) != 0) {
          *error = "unknown fault '" + fault_ + "'";
          return Parse::kBad;
        }
      } else if (a.rfind("-", 0) == 0 || !file_.empty()) {
        *error = "unknown option '" + a + "'";
        return Parse::kBad;
      } else {
        file_ = a;
      }
    }
    if (file_.empty()) {
      *error = "no file given";
      return Parse::kBad;
    }
    return Parse::kRun;
  }
  int run(PDRIVER_OBJECT /*driver*/) override {
    // Declared first so that a signal at any later point, even while the file is being read, is
    // noted and found by the stop poll instead of ending the program.
    InterruptScope interrupt;
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "plivexhost jtag: cannot read %s\n", file_.c_str());
      return 1;
    }
    std::vector<uint8_t> program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The programmer takes the length as a signed 32-bit number, so a larger file would turn
    // negative in the cast below.
    if (program.size() > 0x7FFFFFFF) {
      std::fprintf(stderr, "plivexhost jtag: %s is too large\n", file_.c_str());
      return 1;
    }
    const cardsim::CatalogueRow* row = cardsim::FindRow(card_choice().card);
    // The bridge card brings its own chain, so this path leaves before the default chain is made.
    // It uses the action and the step limit, but none of the chain, fault, initialisation or info
    // options.
    if (row && row->pci_bridge) return run_on_bridge_card(*row, program);
    // Without --chain there is one default device. The list must be final before the chain is
    // built from it, because apply_fault() looks up the same entries by device number.
    if (devices_.empty()) devices_.push_back(cardsim::JtagTapConfig{0x020B10DD, 10, 4096});
    cardsim::JtagChain chain(devices_);
    if (!apply_fault(chain)) return 1;

    // The player is given a null-terminated array of C strings. The pointers lead into init_,
    // which must not change until the programmer is deleted.
    std::vector<const char*> init;
    for (const std::string& e : init_) init.push_back(e.c_str());
    init.push_back(nullptr);

    int result = 1;
    ChainProgrammer* p = new ChainProgrammer(&chain);
    if (!p) return 1;
    // The programmer gets a pointer into the vector, so the program stays in scope, and is not
    // resized, until after the delete.
    p->SetJbcProgram(program.data(), static_cast<int32_t>(program.size()));
    p->SetJbcAction(action_.c_str());
    p->SetJbcInitList(init.data());
    p->SetJbcStepLimit(steps_);
    p->SetJbcStopPoll(signal_caught, nullptr);
    uint32_t version = 0, actions = 0, procedures = 0;
    // The header is read for the report only. A file without a valid one is still handed to
    // ExecuteJbc(), whose status then decides the outcome.
    if (p->GetJbcFileInfo(&version, &actions, &procedures) == iosdk::kJbcSuccess) {
      std::printf("format %u\n", version);
      uint16_t expected = 0, actual = 0;
      int32_t crc = p->CheckJbcCrc(&expected, &actual);
      // Success and mismatch are the two answers that come with both CRC values to print. With any
      // other status the reason is worked out from the file's length.
      if (crc == iosdk::kJbcSuccess || crc == iosdk::kJbcCrcError)
        std::printf("CRC %s (stored 0x%04X, computed 0x%04X)\n", crc == iosdk::kJbcSuccess ? "ok" : "mismatch",
                    expected, actual);
      else
        std::printf("CRC not checked: %s\n", crc_unread_reason(program).c_str());
      if (info_) print_info(*p, version, actions);
    } else {
      std::printf("no valid header\n");
    }
    uint32_t errorAddress = 0;
    int32_t exitCode = 0, formatVersion = 0;
    // The clock is read right around ExecuteJbc(), so the CRC check and the listing above do not
    // count in the printed time.
    int64_t start = kernelsim::now();
    int32_t status = p->ExecuteJbc(1, &errorAddress, &exitCode, &formatVersion);
    int64_t elapsed = kernelsim::now() - start;
    std::printf("status %d (%s)\n", status, status_meaning(status));
    if (status == iosdk::kJbcWaitLimit) print_wait_limit(*p);
    std::printf("exit code %d\n", exitCode);
    if (status != iosdk::kJbcSuccess) std::printf("error address %u\n", errorAddress);
    std::printf("clocks %llu\n", static_cast<unsigned long long>(chain.rising_edges()));
    std::printf("time %.6f s\n", static_cast<double>(elapsed) / 1e7);
    // Both have to be good: a player that ran to its end with success but whose program left exit
    // code 10 still gives 1.
    result = status == iosdk::kJbcSuccess && exitCode == 0 ? 0 : 1;
    delete p;
    // A stop by signal replaces the result worked out above, so that SIGINT gives 130 and not a
    // plain failure. Whether the chain saw any clock decides which words describe its state.
    if (status == iosdk::kJbcStopped)
      return stopped_by_signal(chain.rising_edges(), elapsed,
                               chain.rising_edges() ? "the chain was reset to Run-Test/Idle" : "the chain was not clocked");
    return result;
  }

 private:
  // The bridge card's programmer on the card's device, through the bridge API: the simulated
  // bridge driver, or the inert one (--bridge-driver none).
  int run_on_bridge_card(const cardsim::CatalogueRow& row, std::vector<uint8_t>& program) {
    // The card is owned here until the function returns, while the bridge driver and the
    // programmer work on its parts; the teardown below follows from that.
    std::unique_ptr<cardsim::Card> card = cardsim::BuildCard(row);
    for (auto& [name, value] : card_choice().faults) {
      std::string error;
      // Faults go in before the chip joins the bridge driver, so this early return has nothing to
      // undo.
      if (!card->SetFault(name, value, &error)) {
        std::fprintf(stderr, "plivexhost jtag: %s\n", error.c_str());
        return 1;
      }
    }
    cardsim::PlxBridgeDriver* bridge = bridge_driver();
    // The chip must be known to the bridge driver before the device counts its cards below. With
    // the inert driver there is no simulated bridge, and nothing is added.
    if (bridge) bridge->Add(card->BridgeChip());
    // The cast gives both branches of the conditional one common pointer type; the two classes are
    // siblings and would not convert to each other.
    iosdk::CPlxCardDevice* device = row.type_code == 0x2000 ? static_cast<iosdk::CPlxCardDevice*>(new iosdk::CPlx9054CardDevice())
                                                             : new iosdk::CPlx8311CardDevice();
    // The device's identity list gets a single entry, taken from the card just built, so that the
    // search matches this card's type, vendor and device numbers.
    device->m_uiIdentityCount = 1;
    device->m_auiIdentityType[0] = row.type_code;
    device->m_auiIdentityVendor[0] = card->Config().vendor;
    device->m_auiIdentityThird[0] = card->Config().device;
    uint32_t count = 0;
    device->GetDeviceCount(&count);
    std::printf("bridge cards %u\n", count);
    iosdk::CPlxJbcProgrammer* p = new iosdk::CPlxJbcProgrammer(0, device);
    p->LoadImageFromBuffer(program.data(), static_cast<uint32_t>(program.size()));
    p->SetJbcStepLimit(steps_);
    p->SetJbcStopPoll(signal_caught, nullptr);
    const int64_t start = kernelsim::now();
    uint32_t done = 0;
    // The three actions are compared by exact name. Any other one runs nothing and leaves done at
    // 0, the value that makes the command fail at the end.
    if (action_ == "READ") done = p->ActionRead();
    else if (action_ == "PROGRAM") done = p->ActionProgramNoCable();
    else if (action_ == "VERIFY") done = p->ActionVerify();
    else std::fprintf(stderr, "plivexhost jtag: the bridge programmer runs READ, PROGRAM or VERIFY\n");
    const int64_t elapsed = kernelsim::now() - start;
    std::printf("status %d (%s)\n", p->LastStatus(), status_meaning(p->LastStatus()));
    if (p->LastStatus() == iosdk::kJbcWaitLimit) print_wait_limit(*p);
    std::printf("exit code %d\n", p->LastExitCode());
    std::printf("clocks %llu\n", static_cast<unsigned long long>(card->Chain() ? card->Chain()->rising_edges() : 0));
    std::printf("time %.6f s\n", static_cast<double>(elapsed) / 1e7);
    const bool stopped = p->LastStatus() == iosdk::kJbcStopped;
    // Status and clocks are copied before the deletes, because the stop message is written after
    // the programmer is gone. A card without a chain counts as 0 clocks.
    const uint64_t clocks = card->Chain() ? card->Chain()->rising_edges() : 0;
    // The order matters: the programmer goes before the device it was given, and the chip leaves
    // the bridge driver before the card that owns it is destroyed on return.
    delete p;
    delete device;
    if (bridge) bridge->Remove(card->BridgeChip());
    if (stopped)
      return stopped_by_signal(clocks, elapsed,
                               "the chain was reset to Run-Test/Idle and the card's lines left at rest");
    return done ? 0 : 1;
  }

  // Cuts the text at commas and each item at its slash. In "0x020B10DD/10,0x1" the first comma is
  // at 13, giving IDCODE 0x020B10DD with length 10; the next item starts at 14, has no slash and
  // keeps the default length of 10.
  bool parse_chain(const std::string& text, std::string* error) {
    size_t at = 0;
    // The bound includes the text's end, so that the empty item after a trailing comma is also put
    // through the number check instead of being dropped silently.
    while (at <= text.size()) {
      size_t comma = text.find(',', at);
      std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      const size_t slash = item.find('/');
      cardsim::JtagTapConfig tap{0, 10, 4096};
      if (!parse_number(item.substr(0, slash), &tap.idcode) ||
          (slash != std::string::npos && !parse_number(item.substr(slash + 1), &tap.irLength, 2u, 32u)) ||
          devices_.size() >= 4) {
        *error = "bad chain '" + text + "' (one to four IDCODE[/IRLEN])";
        return false;
      }
      devices_.push_back(tap);
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    return true;
  }
  // Runs after the chain is built and before the first clock. It returns false, with its message
  // already printed, when the fault's numbers do not fit the chain.
  bool apply_fault(cardsim::JtagChain& chain) {
    if (fault_.empty()) return true;
    if (fault_ == "stuck0" || fault_ == "stuck1") {
      chain.set_stuck_tdo(fault_ == "stuck1");
      return true;
    }
    uint32_t device = 0, bit = 0;
    const bool absent = fault_.rfind("absent:", 0) == 0;
    // Skips the 7 characters of "absent:" or the 5 of "flip:". "flip:1:20" leaves "1:20", which is
    // split at its colon into device 1 and bit 20.
    const std::string numbers = fault_.substr(absent ? 7 : 5);
    const size_t colon = numbers.find(':');
    bool ok = absent ? parse_number(numbers, &device)
                     : colon != std::string::npos && parse_number(numbers.substr(0, colon), &device) &&
                           parse_number(numbers.substr(colon + 1), &bit);
    // The device number is tested before it is used as an index into devices_. For "absent" the
    // bit stays 0.
    if (!ok || device >= chain.size() || bit >= devices_[device].configBits) {
      std::fprintf(stderr, "plivexhost jtag: fault '%s' names no device or bit of the chain\n", fault_.c_str());
      return false;
    }
    // The first letter is enough, since parse() let only the stuck, absent and flip forms through
    // and the stuck ones have returned above.
    if (fault_[0] == 'a') chain.set_absent(device, true);
    else chain.flip_config_bit(device, bit);
    return true;
  }
  void print_info(iosdk::CJbcProgrammer& p, uint32_t version, uint32_t actions) {
    // The format is tested in the loop condition, so for any format but 2 no action is listed and
    // only the notes follow.
    for (uint32_t i = 0; version == 2 && i < actions; i++) {
      const char* name = nullptr;
      const char* description = nullptr;
      iosdk::JbcProcedureInfo* list = nullptr;
      int32_t s = p.GetJbcActionInfo(static_cast<int32_t>(i), &name, &description, &list);
      // An action whose answer is out of memory is still printed, with whatever procedures its
      // list holds.
      if (s == iosdk::kJbcSuccess || s == iosdk::kJbcOutOfMemory) {
        std::printf("action %s%s%s%s:", name, description ? " \"" : "", description ? description : "",
                    description ? "\"" : "");
        for (iosdk::JbcProcedureInfo* r = list; r; r = r->next) std::printf(" %s/%u", r->name, r->attributes);
        std::printf("\n");
      }
      // The list is the caller's to release, once per action and whatever the status was.
      iosdk::FreeJbcProcedureList(list);
    }
    char name[256], text[256];
    // The loop has no step of its own: GetJbcNote() is given the index's address, and the first
    // status other than success ends the listing. One size is passed for both buffers, so the two
    // must stay equally long.
    for (int32_t index = 0; p.GetJbcNote(&index, name, text, sizeof name) == iosdk::kJbcSuccess;) {
      // Closes both strings by hand, so that a note filling its buffer cannot make the print run
      // past it.
      name[sizeof name - 1] = text[sizeof text - 1] = 0;
      std::printf("note %s \"%s\"\n", name, text);
    }
  }

  std::string file_;
  std::string action_ = "READ";
  std::vector<std::string> init_;
  // Stays empty until --chain is given; run() then puts in the default device.
  std::vector<cardsim::JtagTapConfig> devices_;
  std::string fault_;
  bool info_ = false;
  uint64_t steps_ = kDefaultSteps;
};

}  // namespace

std::unique_ptr<Command> jtag_command() { return std::make_unique<JtagCommand>(); }

}  // namespace plivexhost
