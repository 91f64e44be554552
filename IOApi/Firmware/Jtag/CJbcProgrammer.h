// JTAG programmer: runs one action of a Jam STAPL byte-code program (JESD71 byte-code form) against
// the JTAG chain of a card. The object holds the program file, the run parameters of the byte-code
// player, the state of the JTAG scan layer and the bit reader of the uncompressor, and is the
// player's hardware hook: every TCK clock is one JtagIo call, every timed wait one DelayMicroseconds.
// The base class drives no lines; CPlxJbcProgrammer drives the bridge cards' lines.
#pragma once

#include <cstdint>

#include "IOApi/Firmware/CImageBuffer.h"
#include "IOApi/Firmware/Jtag/JbcProgramView.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

// Statuses of the player, the file operations and the scan layer.
enum : int32_t {
  kJbcSuccess = 0,
  kJbcOutOfMemory = 1,
  kJbcIoError = 2,
  kJbcNoSuchNote = 4,
  kJbcCrcError = 9,
  kJbcJtagState = 10,
  kJbcBoundsError = 11,
  kJbcStackError = 20,
  kJbcIllegalOpcode = 21,
  kJbcActionNotFound = 24,
  // The optional step limit (instructions plus clocks) of a run was reached.
  kJbcStepLimit = 30,
  // A timed wait longer than any device needs (the wait ceilings of CJbcProgrammer) was refused.
  kJbcWaitLimit = 31,
  // The caller's stop poll asked the run to end (SetJbcStopPoll).
  kJbcStopped = 32,
};

// Asked by a run between its steps and during its waits; true ends the run with kJbcStopped.
using JbcStopPoll = bool (*)(void* context);

// One procedure of an action, as GetJbcActionInfo lists it. Records belong to the caller, who
// frees them with FreeJbcProcedureList.
struct JbcProcedureInfo : PoolObject {
  const char* name;
  uint8_t attributes;
  JbcProcedureInfo* next;
};
void FreeJbcProcedureList(JbcProcedureInfo* list);

class CJbcProgrammer : public PoolObject {
 public:
  CJbcProgrammer();
  virtual ~CJbcProgrammer();
  CJbcProgrammer(const CJbcProgrammer&) = delete;
  CJbcProgrammer& operator=(const CJbcProgrammer&) = delete;

  virtual uint32_t OpenPort();
  virtual uint32_t ClosePort();
  virtual uint32_t ActionRead();
  virtual uint32_t ActionProgram();
  virtual uint32_t ActionProgramNoCable();
  virtual uint32_t ActionVerify();
  virtual uint32_t ActionReserved();
  virtual uint32_t ActionReservedEx(uintptr_t /*first*/, uintptr_t /*second*/);
  // TCK, TMS and TDI.
  virtual uint32_t SetJtagLine0(uint32_t level);
  virtual uint32_t SetJtagLine1(uint32_t level);
  virtual uint32_t SetJtagLine2(uint32_t level);
  // TDO.
  virtual uint32_t ReadJtagLine(uint32_t* level);
  // One TCK clock: TMS and TDI settle and TDO is sampled while TCK is low.
  virtual uint32_t JtagIo(uint32_t tms, uint32_t tdi, uint32_t readTdo);
  virtual void DelayMicroseconds(int32_t microseconds);

  void LoadImageFromFile(CString name);
  void LoadImageFromBuffer(uint8_t* data, uint32_t size);

  // Outcome of the last action's run, kept for the caller: status, exit code, code-relative
  // address of the failing instruction (0 when none) and format version.
  int32_t LastStatus() const { return m_lastStatus; }
  int32_t LastExitCode() const { return m_lastExitCode; }
  uint32_t LastErrorAddress() const { return m_lastErrorAddress; }
  int32_t LastFormatVersion() const { return m_lastFormatVersion; }

  // ---- program file
  void SetJbcProgram(const uint8_t* program, int32_t size);
  // Frees an earlier workspace. Sizes below 640 bytes are refused with 0.
  uint32_t SetJbcWorkspace(int32_t size);
  void SetJbcAction(const char* name);
  void SetJbcInitList(const char* const* initList);
  int32_t CheckJbcCrc(uint16_t* expected, uint16_t* actual);
  // CRC-16/X-25 as the program's CRC field holds it.
  static uint16_t JbcCrc16(const uint8_t* data, uint32_t length);
  int32_t GetJbcFileInfo(uint32_t* formatVersion, uint32_t* actionCount, uint32_t* procedureCount);
  int32_t GetJbcActionInfo(int32_t index, const char** name, const char** description, JbcProcedureInfo** list);
  int32_t GetJbcNote(int32_t* index, char* name, char* text, int32_t length);

  // ---- player
  int32_t ExecuteJbc(uint32_t resetJtag, uint32_t* errorAddress, int32_t* exitCode, int32_t* formatVersion);
  // Ends a run with kJbcStepLimit after this many instructions plus clocks; 0 (the default) is no limit.
  void SetJbcStepLimit(uint64_t steps) { m_stepLimit = steps; }
  // A run asks `poll` every kStopPollSteps instructions and clocks and every kStopPollMicroseconds of
  // a timed wait; once it answers true the run ends with kJbcStopped, a chain it clocked reset to
  // Run-Test/Idle when the run was asked to reset it. Null (the default): runs are not stopped.
  void SetJbcStopPoll(JbcStopPoll poll, void* context) {
    m_stopPoll = poll;
    m_stopContext = context;
  }
  static constexpr uint64_t kStopPollSteps = 4096;
  static constexpr uint32_t kStopPollMicroseconds = 100000;
  // Steps the last run asked for after its limit was reached (each refused).
  uint64_t JbcStepsRefused() const { return m_stepsRefused; }
  // Microseconds and clocks the WAITs of the last run took (refused ones not counted); a clock
  // wait's microseconds are the time its clocks took on the chain.
  uint64_t JbcWaitedMicroseconds() const { return m_waitedMicroseconds; }
  uint64_t JbcWaitedCycles() const { return m_waitedCycles; }

  // ---- uncompression
  uint32_t UncompressJbc(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength, int32_t version);
  static uint32_t BitsRequired(uint32_t n);
  uint32_t ReadPackedBits(const uint8_t* in, uint32_t bits);

  // ---- scan layer
  int32_t InitJtag();
  int32_t SetDrStopState(uint32_t state);
  int32_t SetIrStopState(uint32_t state);
  int32_t SetDrPreamble(uint32_t count, uint32_t start, const uint8_t* data);
  int32_t SetDrPostamble(uint32_t count, uint32_t start, const uint8_t* data);
  int32_t SetIrPreamble(uint32_t count, uint32_t start, const uint8_t* data);
  int32_t SetIrPostamble(uint32_t count, uint32_t start, const uint8_t* data);
  int32_t GotoJtagState(uint32_t state);
  int32_t WaitCycles(uint32_t cycles, uint32_t state);
  int32_t WaitMicroseconds(uint32_t microseconds, uint32_t state);
  int32_t DrScan(uint32_t count, const uint8_t* tdi, uint32_t start);
  int32_t IrScan(uint32_t count, const uint8_t* tdi, uint32_t start);
  int32_t DrSwap(uint32_t count, const uint8_t* in, uint32_t inStart, uint8_t* out, uint32_t outStart);
  int32_t IrSwap(uint32_t count, const uint8_t* in, uint32_t inStart, uint8_t* out, uint32_t outStart);
  void FreeJtagBuffers(uint32_t resetJtag);
  int32_t JtagState() const { return m_tapState; }

  // Size of the workspace layout of the scan layer.
  static constexpr uint32_t kWorkspaceBytes = 640;
  // Ceiling of the storage one run may take.
  static constexpr uint64_t kRunStorageLimit = 64ull << 20;
  // Ceilings of one timed wait, past the longest erase or programming pulse a device asks for
  // (programs give long waits in microseconds; clock counts clock a device along): a WAIT asking
  // more is refused whole with kJbcWaitLimit, before it walks the TAP, clocks or waits. A clock
  // count of 0 or less as a signed value clocks nothing and passes.
  static constexpr uint32_t kMaxWaitCycles = 1u << 24;
  static constexpr uint32_t kMaxWaitMicroseconds = 100000000;  // 100 s
  static bool WaitWithinCeilings(uint32_t cycles, uint32_t microseconds) {
    return (static_cast<int32_t>(cycles) <= 0 || cycles <= kMaxWaitCycles) && microseconds <= kMaxWaitMicroseconds;
  }
  // Ceilings of all the timed waits of one run together, so that a loop of waits ends: a wait
  // that would take the run past either is refused whole with kJbcWaitLimit, like one past its own
  // ceiling. Waits outside a run count towards the next run's start, which clears the totals.
  // A clock wait's time counts against the microsecond ceilings at the rate of the chain in use:
  // its clocks go in slices of kWaitClockSlice, and once the time they took so far puts the whole
  // wait past the wait's or the run's microsecond ceiling the wait ends there with kJbcWaitLimit.
  static constexpr uint64_t kMaxRunWaitCycles = 2ull * kMaxWaitCycles;
  static constexpr uint64_t kMaxRunWaitMicroseconds = 2ull * kMaxWaitMicroseconds;  // 200 s
  static constexpr uint32_t kWaitClockSlice = 4096;
  bool WaitWithinRunCeilings(uint32_t cycles, uint32_t microseconds) const {
    const uint64_t clocked = static_cast<int32_t>(cycles) > 0 ? cycles : 0;
    return m_waitedCycles + clocked <= kMaxRunWaitCycles && m_waitedMicroseconds + microseconds <= kMaxRunWaitMicroseconds;
  }

 protected:
  uint32_t RunAction(const char* action, bool withCable, bool showResult);

  CImageBuffer* m_image = nullptr;
  const uint8_t* m_program = nullptr;
  int32_t m_programSize = 0;
  uint8_t* m_workspace = nullptr;
  uint32_t m_workspaceSize = 0;
  const char* m_action = nullptr;
  const char* const* m_initList = nullptr;

 private:
  struct Run;
  struct Variable;

  // Storage of a run, counted against the run ceiling.
  void* RunAlloc(uint64_t bytes);
  void RunFree(void* block);
  bool Tick();
  // Asks the stop poll (when one is set); true once it answered true in this run.
  bool StopAsked();

  int32_t ReadHeader(const JbcProgramView& view, JbcHeader* header) const;
  int32_t StartRun(Run& run, JbcHeader& header, int32_t* formatVersion);
  int32_t LoadSymbols(Run& run);
  int32_t Execute(Run& run);
  void EndRun(Run& run, uint32_t resetJtag);
  int32_t MakeWritable(Run& run, Variable& v);
  bool NextEnabledProcedure(Run& run, uint32_t first, bool includeFirst, uint32_t* found);

  // scan layer internals
  void Clock(uint32_t tms);
  void ResetToIdle();
  int32_t SetAmble(uint8_t** bits, uint32_t* length, uint32_t limit, uint32_t count, uint32_t start,
                   const uint8_t* data);
  int32_t Scan(bool ir, uint32_t count, const uint8_t* in, uint32_t inStart, uint8_t* out, uint32_t outStart);
  void Shift(bool ir, uint32_t code, uint32_t total, uint8_t* bits, bool capture);

  int32_t m_lastStatus = 0;
  int32_t m_lastExitCode = 0;
  uint32_t m_lastErrorAddress = 0;
  int32_t m_lastFormatVersion = 0;

  // scan layer
  int32_t m_tapState = -1;
  uint32_t m_drStop = 1;
  uint32_t m_irStop = 1;
  uint32_t m_drPreLength = 0;
  uint32_t m_drPostLength = 0;
  uint32_t m_irPreLength = 0;
  uint32_t m_irPostLength = 0;
  uint32_t m_drCapacity = 0;
  uint32_t m_irCapacity = 0;
  uint8_t* m_drPre = nullptr;
  uint8_t* m_drPost = nullptr;
  uint8_t* m_irPre = nullptr;
  uint8_t* m_irPost = nullptr;
  uint8_t* m_drBuffer = nullptr;
  uint8_t* m_irBuffer = nullptr;

  // bit reader of the uncompressor
  uint32_t m_inLength = 0;
  uint32_t m_byteIndex = 0;
  uint32_t m_bitsLeft = 8;
  bool m_inputEnded = false;

  // run accounting
  uint64_t m_runBytes = 0;
  uint64_t m_stepLimit = 0;
  uint64_t m_steps = 0;
  uint64_t m_stepsRefused = 0;
  bool m_stepLimitHit = false;
  uint64_t m_waitedCycles = 0;
  uint64_t m_waitedMicroseconds = 0;
  JbcStopPoll m_stopPoll = nullptr;
  void* m_stopContext = nullptr;
  bool m_stopHit = false;
  uint64_t m_stepsSincePoll = 0;
};

}  // namespace iosdk
