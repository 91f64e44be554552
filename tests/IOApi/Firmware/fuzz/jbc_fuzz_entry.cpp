/*
 * Turns one byte string into one repeatable pass over the JBC player. The framing bytes are
 * decoded first, then the program, action, list and step limit are set, and only after that come
 * the inspection calls, the uncompressor and the run. FuzzProgrammer sends the player's pin
 * traffic to a simulated chain that lives on the stack for the whole call.
 */
#include "tests/IOApi/Firmware/fuzz/jbc_fuzz_entry.h"

#include <vector>

#include "CardSim/Jtag/JtagChain.h"
#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"

namespace jbcfuzz {
namespace {

class FuzzProgrammer : public iosdk::CJbcProgrammer {
 public:
  explicit FuzzProgrammer(cardsim::JtagChain* chain) : chain_(chain) {}
  // The chain is clocked even when the caller does not want TDO, since its state has to advance on
  // every call.
  uint32_t JtagIo(uint32_t tms, uint32_t tdi, uint32_t readTdo) override {
    bool tdo = chain_->clock(tms != 0, tdi != 0);
    return readTdo && tdo ? 1 : 0;
  }
  void DelayMicroseconds(int32_t /*microseconds*/) override {}

 private:
  cardsim::JtagChain* chain_;
};

// The null entry is one of the six choices, so a run without an action is covered too.
const char* const kActions[] = {"READ", "PROGRAM", "VERIFY", "read", "X", nullptr};
const char* const kInitNone[] = {nullptr};
const char* const kInitSome[] = {"A=1", "B=0", "SECOND=1", "THIRD=0", "V=4294967295", "noequals", nullptr};

}  // namespace

// Returns -1 for inputs shorter than the framing. Bytes 1, 2, 3 pick PROGRAM, kInitSome, a
// workspace and a nonzero first argument to ExecuteJbc.
int32_t run_one(const uint8_t* data, size_t size) {
  if (size < 3) return -1;
  const char* action = kActions[data[0] % 6];
  const char* const* init = (data[1] & 3) == 0 ? nullptr : (data[1] & 3) == 1 ? kInitNone : kInitSome;
  bool workspace = data[2] & 1;
  const uint8_t* program = data + 3;
  int32_t length = static_cast<int32_t>(size - 3 > 0x7FFFFFFF ? 0x7FFFFFFF : size - 3);

  cardsim::JtagChain chain({{0x020B10DD, 10, 4096}, {0x020B20DD, 10, 64}});
  FuzzProgrammer* p = new FuzzProgrammer(&chain);
  if (!p) return -1;
  // 640 is the smallest size that SetJbcWorkspace accepts.
  if (workspace) p->SetJbcWorkspace(640);
  p->SetJbcProgram(program, length);
  p->SetJbcAction(action);
  p->SetJbcInitList(init);
  p->SetJbcStepLimit(kBudget);

  uint16_t expected = 0, actual = 0;
  p->CheckJbcCrc(&expected, &actual);
  uint32_t version = 0, actions = 0, procedures = 0;
  p->GetJbcFileInfo(&version, &actions, &procedures);
  for (int32_t i = 0; i < 8; i++) {
    const char* name = nullptr;
    const char* description = nullptr;
    iosdk::JbcProcedureInfo* list = nullptr;
    p->GetJbcActionInfo(i, &name, &description, &list);
    // Freed whatever the status was, because a failed call can still hand back a partial list.
    iosdk::FreeJbcProcedureList(list);
  }
  char name[64], text[64];
  int32_t index = 0;
  for (int k = 0; k < 8 && p->GetJbcNote(&index, name, text, sizeof name) == iosdk::kJbcSuccess; k++) {
  }
  // A lookup by the last name found (a copy of `length` characters may be unterminated).
  name[sizeof name - 1] = 0;
  p->GetJbcNote(nullptr, name, text, sizeof text);
  std::vector<uint8_t> out(4096);
  p->UncompressJbc(program, static_cast<uint32_t>(length), out.data(), static_cast<uint32_t>(out.size()), data[2] >> 7);

  uint32_t errorAddress = 0;
  int32_t exitCode = 0, formatVersion = 0;
  int32_t status = p->ExecuteJbc(data[2] & 2, &errorAddress, &exitCode, &formatVersion);
  // Callers compare the live pool blocks after the return, so the programmer must be gone by then.
  delete p;
  return status;
}

}  // namespace jbcfuzz
