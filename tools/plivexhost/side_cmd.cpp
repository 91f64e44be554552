/*
 * Turns the command line into a SideRequest, opens the card and passes the request through its
 * side device as one control packet. parse fills request_, which run hands to send_side_request
 * once the card is open; that function finds the side device by name, opens it, sends the packet
 * and closes it again. A refused request is explained afterwards from its offset and the status,
 * as offsets are not checked before sending.
 */
#include "tools/plivexhost/side_cmd.h"

#include <cstdlib>

#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_sim.h"

namespace plivexhost {
namespace {

constexpr ULONG kSideControlCode = 0x222004;
constexpr uint32_t kCommandWrite = 1;
constexpr uint32_t kCommandRead = 2;
constexpr uint32_t kCommandVersion = 9;
// The registers tools reach through the side device.
constexpr uint32_t kWindowStart = 0x1000, kWindowEnd = 0x8000;
constexpr char kUsage[] = "usage: plivexhost side [--index N] version | read OFFSET | write OFFSET VALUE\n";

// The side device's request packet.
struct Packet {
  // One packet serves both ways: command, address and value go out, and error and value are read
  // from the same memory after the call. The order of the fields matters, as send_side_request
  // fills them by position.
  uint32_t command, error, address, value, count, target;
};

class SideCommand : public Command {
 public:
  const char* name() const override { return "side"; }
  const char* summary() const override {
    return "start a card and read or write its registers through its side device";
  }
  void help(FILE* out) const override {
    std::fprintf(out, "%s  %s; N (default 0) picks the side device \\\\.\\zEv6000_v100-N\n", kUsage, summary());
  }
  Parse parse(const std::vector<std::string>& args, std::string* error) override {
    return parse_side_request(args, &request_, error);
  }
  int run(PDRIVER_OBJECT driver) override {
    // The local keeps the card open while send_side_request looks up its side device and talks to
    // it.
    Device device;
    std::string error;
    if (!device.open(driver, &error)) {
      std::fprintf(stderr, "plivexhost side: %s\n", error.c_str());
      return 1;
    }
    return send_side_request(request_, stdout);
  }

 private:
  SideRequest request_;
};

}  // namespace

Parse parse_side_request(const std::vector<std::string>& args, SideRequest* request, std::string* error) {
  // Help is looked for in all the arguments first, so it wins even over a malformed request.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return Parse::kHelp;
  // i is where the operation starts: 0, or 2 after "--index N". For "--index 1 read 4096" rest is
  // 2 and the offset is args[3].
  size_t i = 0;
  *request = SideRequest{};
  if (i < args.size() && args[i] == "--index") {
    if (i + 1 >= args.size() || !parse_number(args[i + 1], &request->index)) {
      *error = "--index takes a device number";
      return Parse::kBad;
    }
    i += 2;
  }
  const size_t rest = args.size() - i;
  // With nothing left op is empty, matches no operation and ends in the error below.
  const std::string op = rest ? args[i] : "";
  bool ok = false;
  if (op == "version") {
    request->command = kCommandVersion;
    // The count must match exactly, so a surplus argument is refused and not ignored; checking it
    // first also keeps the args[i + 1] and args[i + 2] of the other operations in range.
    ok = rest == 1;
  } else if (op == "read") {
    request->command = kCommandRead;
    ok = rest == 2 && parse_number(args[i + 1], &request->address);
  } else if (op == "write") {
    request->command = kCommandWrite;
    ok = rest == 3 && parse_number(args[i + 1], &request->address) && parse_number(args[i + 2], &request->value);
  }
  if (!ok) {
    *error = "expected version, read OFFSET or write OFFSET VALUE";
    return Parse::kBad;
  }
  return Parse::kRun;
}

namespace {
// Why the side device refused a register request, from what it lets tools reach: "" when that
// does not tell.
std::string side_failure_reason(const SideRequest& request, NTSTATUS status) {
  // A version request names no offset, so the checks below would blame one the user never gave.
  if (request.command == kCommandVersion) return "";
  char b[128];
  // The window's end is exclusive: 0x7FFC passes this test and 0x8000 does not, hence the 0x7FFF
  // in the message. An offset both outside and unaligned, such as 0x8002, is reported as outside.
  if (status == STATUS_INVALID_PARAMETER && (request.address < kWindowStart || request.address >= kWindowEnd)) {
    std::snprintf(b, sizeof b, ": offset 0x%X lies outside the register window 0x%X-0x%X", (unsigned)request.address,
                  (unsigned)kWindowStart, (unsigned)kWindowEnd - 1);
    return b;
  }
  // The low two bits are zero only in multiples of 4: 0x1002 & 3 is 2, so it is named here.
  if (status == STATUS_INVALID_PARAMETER && (request.address & 3)) {
    std::snprintf(b, sizeof b, ": offset 0x%X is not 4-byte aligned (registers are 32 bits wide)",
                  (unsigned)request.address);
    return b;
  }
  if (status == STATUS_ACCESS_DENIED)
    return ": tools do not write this register (it holds a bus address or drives the card's DMA)";
  return "";
}
}  // namespace

int send_side_request(const SideRequest& request, FILE* out) {
  const std::string path = "\\\\.\\zEv6000_v100-" + std::to_string(request.index);
  PDEVICE_OBJECT side = kernelsim::device_by_user_path(path);
  // Starting from "not found" lets a name without a device and a failed open share the error path
  // below.
  kssim::IoResult opened{STATUS_OBJECT_NAME_NOT_FOUND, 0};
  if (side) opened = kssim::create(side);
  if (!NT_SUCCESS(opened.status)) {
    std::fprintf(stderr, "plivexhost side: cannot open %s: %s\n", path.c_str(), status_text(opened.status).c_str());
    return 1;
  }
  Packet packet{request.command, 0, request.address, request.value, 0, 0};
  kssim::IoResult r = kssim::device_control(side, kSideControlCode, &packet, sizeof packet, sizeof packet);
  // Closed before the result is looked at, so the failure path needs no close of its own; the
  // packet is a local and stays readable.
  kssim::close(side);
  // A request can fail in two ways: by the status of the call, or by an error number in the packet
  // although the call succeeded.
  if (!NT_SUCCESS(r.status) || packet.error != 0) {
    std::fprintf(stderr, "plivexhost side: request failed: %s, error %u%s\n", status_text(r.status).c_str(),
                 (unsigned)packet.error, side_failure_reason(request, r.status).c_str());
    return 1;
  }
  // A write prints nothing on success; version and read print the value the packet came back with.
  if (request.command != kCommandWrite) std::fprintf(out, "0x%08X\n", (unsigned)packet.value);
  return 0;
}

std::unique_ptr<Command> side_command() { return std::make_unique<SideCommand>(); }

}  // namespace plivexhost
