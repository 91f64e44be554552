// Byte-code player speed: a LOAD/PUSH/ADD/STORE/NEXT loop in instructions per second (with the
// pool allocations one run takes, independent of the loop count), and a 1 Mbit DR scan through the
// scan layer against a bare loop of the same chain clocks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "CardSim/Jtag/JtagChain.h"
#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"
#include "Platform/Kernel/kernel_sim.h"

namespace {

// Connects the byte-code player to a simulated JTAG chain and times it in two ways: a small
// hand-assembled loop that exercises the interpreter, and a long data scan that exercises the scan
// layer. Each pin operation the player asks for becomes one clock of the chain, so the chain's own
// edge count tells how many clocks a scan took. The chain is borrowed through a plain pointer and
// must outlive the player, which is why both benchmarks declare it first.
class ChainProgrammer : public iosdk::CJbcProgrammer {
 public:
  explicit ChainProgrammer(cardsim::JtagChain* chain) : chain_(chain) {}
  uint32_t JtagIo(uint32_t tms, uint32_t tdi, uint32_t readTdo) override {
    // The chain is clocked even when the caller doesn't want TDO; readTdo only decides whether the
    // sampled bit is returned or 0.
    bool tdo = chain_->clock(tms != 0, tdi != 0);
    return readTdo && tdo ? 1 : 0;
  }
  // Left empty so that waits asked for by the player add nothing to the measured time.
  void DelayMicroseconds(int32_t /*microseconds*/) override {}

 private:
  cardsim::JtagChain* chain_;
};

// Stores x most significant byte first, so 1000000 becomes 00 0F 42 40. Passing v.size() as the
// position appends; a position inside the vector overwrites.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  if (v.size() < at + 4) v.resize(at + 4);
  for (int b = 0; b < 4; b++) v[at + b] = static_cast<uint8_t>(x >> (24 - 8 * b));
}

// A negative arg means the opcode has no operand. Zero is a real operand and still takes four
// bytes, as in NEXT I.
void op(std::vector<uint8_t>& code, uint8_t opcode, int64_t arg = -1) {
  code.push_back(opcode);
  if (arg >= 0) put32(code, code.size(), static_cast<uint32_t>(arg));
}

// Format 1: scalars I and S; S += 1 while I runs from 0 to n.
std::vector<uint8_t> loop_program(uint32_t n) {
  std::vector<uint8_t> code;
  // Each of the three pushes takes 5 bytes, so the loop body starts at code offset 15. Adding or
  // removing an instruction before it changes this operand.
  op(code, 0x40, 15);  // PUSH loop top
  op(code, 0x40, n);   // PUSH end
  op(code, 0x40, 1);   // PUSH step
  op(code, 0x41, 1);   // 15: LOAD S
  op(code, 0x40, 1);   // PUSH 1
  op(code, 0x03);      // ADD
  op(code, 0x4D, 1);   // STORE S
  op(code, 0x44, 0);   // NEXT I
  op(code, 0x2F);      // PUSH0
  op(code, 0x25);      // EXIT
  std::vector<uint8_t> file(52, 0);
  const char strings[] = {'I', 0, 'S', 0};
  file.insert(file.end(), strings, strings + 4);
  const uint32_t symbols = 56;
  for (uint8_t name : {0, 2}) {
    file.push_back(0x04);
    file.push_back(0);
    file.push_back(name);
    put32(file, file.size(), 0);
    put32(file, file.size(), 0);
  }
  // Two 11-byte symbol records follow offset 56, so the code starts at 78; its 38 bytes end at
  // 116.
  const uint32_t codeAt = static_cast<uint32_t>(file.size());
  file.insert(file.end(), code.begin(), code.end());
  const uint32_t end = static_cast<uint32_t>(file.size());
  put32(file, 0, 0x4A414D00);
  put32(file, 4, 52);
  put32(file, 8, symbols);
  put32(file, 12, symbols);
  put32(file, 16, symbols);
  put32(file, 20, codeAt);
  put32(file, 24, codeAt);
  put32(file, 28, end);
  put32(file, 32, end);
  put32(file, 48, 2);
  file.resize(end + 2, 0);
  return file;
}

void BM_PlayerLoop(benchmark::State& state) {
  const uint32_t n = 1000000;
  std::vector<uint8_t> program = loop_program(n);
  cardsim::JtagChain chain({{0x020B10DD, 10, 64}});
  ChainProgrammer p(&chain);
  p.SetJbcProgram(program.data(), static_cast<int32_t>(program.size()));
  size_t allocations = 0;
  for (auto _ : state) {
    size_t before = kernelsim::allocations(kSdkPoolTag);
    uint32_t error = 0;
    // Starting at -1 keeps an exit code that was never written from passing as the 0 that the
    // program pushes before EXIT.
    int32_t exitCode = -1, version = 0;
    int32_t status = p.ExecuteJbc(0, &error, &exitCode, &version);
    allocations = kernelsim::allocations(kSdkPoolTag) - before;
    if (status != 0 || exitCode != 0) state.SkipWithError("the loop did not run to its end");
  }
  // Counts the five loop instructions per step of n; the three opening pushes and the closing
  // PUSH0 and EXIT are left out.
  state.counters["instructions_per_s"] =
      benchmark::Counter(5.0 * n * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocations_per_run"] = static_cast<double>(allocations);
}
BENCHMARK(BM_PlayerLoop)->Unit(benchmark::kMillisecond);

void BM_MegabitScan(benchmark::State& state) {
  const uint32_t bits = 1u << 20;
  std::vector<uint8_t> in(bits / 8), out(bits / 8);
  for (size_t i = 0; i < in.size(); i++) in[i] = static_cast<uint8_t>(i * 131);
  cardsim::JtagChain chain({{0x020B10DD, 10, 64}, {0x020B20DD, 10, 64}});
  ChainProgrammer p(&chain);
  double layer = 0, bare = 0;
  for (auto _ : state) {
    p.InitJtag();
    p.GotoJtagState(1);
    uint64_t first = chain.rising_edges();
    auto t0 = std::chrono::steady_clock::now();
    p.DrSwap(bits, in.data(), 0, out.data(), 0);
    auto t1 = std::chrono::steady_clock::now();
    // Includes the state moves the scan made around its data bits, not just the 1048576 bits.
    uint64_t clocks = chain.rising_edges() - first;
    // The same number of clocks straight into the chain, shifting its data registers as the scan does.
    chain.clock(true, false);
    // From the idle state, TMS 1, 0, 0 leads through Select-DR and Capture-DR to Shift-DR, where
    // TMS low then holds the chain for the whole timed loop.
    chain.clock(false, false);
    chain.clock(false, false);
    auto t1b = std::chrono::steady_clock::now();
    bool sink = false;
    for (uint64_t i = 0; i < clocks; i++) sink ^= chain.clock(false, (i & 1) != 0);
    auto t2 = std::chrono::steady_clock::now();
    // Five clocks with TMS high reset the TAP from whatever state it is in, and the sixth, with
    // TMS low, leaves it in Run-Test/Idle for the next iteration.
    for (int i = 0; i < 6; i++) chain.clock(i < 5, false);
    benchmark::DoNotOptimize(sink);
    p.FreeJtagBuffers(0);
    layer += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1b).count();
  }
  state.counters["vs_bare_clocks"] = bare > 0 ? layer / bare : 0;
}
BENCHMARK(BM_MegabitScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kernelsim::reset();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
