// JTAG scan layer: tracks the TAP state, walks the TAP to a requested state, wraps IR and DR scans
// in the preamble and postamble bits of the chain and shifts them, one JtagIo call per clock.
#include <cstring>

#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

// Next state after one clock with TMS 1 and TMS 0.
constexpr int8_t kNextTms1[16] = {0, 2, 9, 5, 5, 8, 7, 8, 2, 0, 12, 12, 15, 14, 15, 2};
// With kPath, these tables drive GotoJtagState: from 1 to 13 the TMS bits looked up are 1, 1, 0,
// 1, 0 and the states passed are 2, 9, 10, 12, 13.
constexpr int8_t kNextTms0[16] = {1, 1, 3, 4, 4, 6, 6, 4, 1, 10, 11, 11, 13, 13, 11, 1};
// Per current state: bit t is the TMS of the next clock towards state t.
constexpr uint16_t kPath[16] = {0x0001, 0xFFFD, 0xFE01, 0xFFE7, 0xFFEF, 0xFF0F, 0xFFBF, 0xFF0F,
                                0xFEFD, 0x0001, 0xF3FF, 0xF3FF, 0x87FF, 0xDFFF, 0x87FF, 0x7FFD};

constexpr uint32_t kIdle = 1;
constexpr uint32_t kPauseDr = 6;
constexpr uint32_t kPauseIr = 13;

// Workspace layout: offsets and limits in bits.
constexpr uint32_t kDrPreOffset = 0, kDrPostOffset = 128, kIrPreOffset = 256, kIrPostOffset = 288;
constexpr uint32_t kDrBufferOffset = 320, kIrBufferOffset = 576;
// Offsets count bytes and limits count bits, and the areas lie back to back: 1024 bits fill the
// 128 bytes up to kDrPostOffset. Raising a limit means moving the offsets behind it. The IR buffer
// ends at byte 640, so the workspace must hold at least that many.
constexpr uint32_t kDrAmbleLimit = 1024, kIrAmbleLimit = 256, kDrScanLimit = 2048, kIrScanLimit = 512;

inline bool GetBit(const uint8_t* bits, uint64_t i) { return (bits[i >> 3] >> (i & 7)) & 1; }
inline void PutBit(uint8_t* bits, uint64_t i, bool value) {
  if (value) bits[i >> 3] = static_cast<uint8_t>(bits[i >> 3] | (1u << (i & 7)));
  else bits[i >> 3] = static_cast<uint8_t>(bits[i >> 3] & ~(1u << (i & 7)));
}

// count bits from bit `from` of `source` to bit `to` of `target`; whole bytes when both line up.
void CopyBits(uint8_t* target, uint64_t to, const uint8_t* source, uint64_t from, uint64_t count) {
  // With both ends aligned, a count of 20 moves 2 bytes here and leaves 4 bits to the loop, so the
  // upper half of the last target byte survives. Testing count keeps an empty copy away from
  // memmove, whatever its pointers are.
  if (count && (to & 7) == 0 && (from & 7) == 0) {
    uint64_t bytes = count >> 3;
    memmove(target + (to >> 3), source + (from >> 3), bytes);
    to += bytes * 8;
    from += bytes * 8;
    count -= bytes * 8;
  }
  for (uint64_t i = 0; i < count; i++) PutBit(target, to + i, GetBit(source, from + i));
}

}  // namespace

bool CJbcProgrammer::StopAsked() {
  // The answer is latched: after the first yes the callback is not asked again and Tick refuses
  // further clocks.
  if (!m_stopHit && m_stopPoll && m_stopPoll(m_stopContext)) m_stopHit = true;
  return m_stopHit;
}

// Gate for a single clock; false means the clock must not be sent. The callback is asked once per
// kStopPollSteps calls. A m_stepLimit of 0 means no limit, and m_steps is then not counted.
bool CJbcProgrammer::Tick() {
  if (m_stopHit) return false;
  if (m_stopPoll && ++m_stepsSincePoll >= kStopPollSteps) {
    m_stepsSincePoll = 0;
    if (StopAsked()) return false;
  }
  if (!m_stepLimit) return true;
  if (m_steps >= m_stepLimit) {
    m_stepLimitHit = true;
    m_stepsRefused++;
    return false;
  }
  m_steps++;
  return true;
}

// A refused clock is dropped without a return value; a caller that needs to know looks at
// m_stopHit and m_stepLimitHit, as WaitCycles does.
void CJbcProgrammer::Clock(uint32_t tms) {
  if (Tick()) JtagIo(tms, 0, 0);
}

int32_t CJbcProgrammer::InitJtag() {
  // A negative state means unknown and makes the next GotoJtagState reset the TAP first.
  m_tapState = -1;
  m_drStop = kIdle;
  m_irStop = kIdle;
  m_drPreLength = m_drPostLength = m_irPreLength = m_irPostLength = 0;
  m_drCapacity = m_irCapacity = 0;
  if (m_workspace) {
    m_drPre = m_workspace + kDrPreOffset;
    m_drPost = m_workspace + kDrPostOffset;
    m_irPre = m_workspace + kIrPreOffset;
    m_irPost = m_workspace + kIrPostOffset;
    m_drBuffer = m_workspace + kDrBufferOffset;
    m_irBuffer = m_workspace + kIrBufferOffset;
  } else {
    // Without a workspace, storage is allocated on demand. Old pointers are overwritten here, not
    // freed, so heap buffers must go through FreeJtagBuffers before a second InitJtag.
    m_drPre = m_drPost = m_irPre = m_irPost = m_drBuffer = m_irBuffer = nullptr;
  }
  return kJbcSuccess;
}

int32_t CJbcProgrammer::SetDrStopState(uint32_t state) {
  if (state > 15) return kJbcJtagState;
  m_drStop = state;
  return kJbcSuccess;
}

int32_t CJbcProgrammer::SetIrStopState(uint32_t state) {
  if (state > 15) return kJbcJtagState;
  m_irStop = state;
  return kJbcSuccess;
}

void CJbcProgrammer::ResetToIdle() {
  // Five clocks with TMS 1 reach state 0 from any state, so the current one need not be known;
  // from state 4 the path is 5, 8, 2, 9, 0.
  for (int i = 0; i < 5; i++) Clock(1);
  Clock(0);
  m_tapState = kIdle;
}

int32_t CJbcProgrammer::GotoJtagState(uint32_t target) {
  // No state outside the table is reachable.
  if (target > 15) return kJbcJtagState;
  if (m_tapState < 0) ResetToIdle();
  if (static_cast<uint32_t>(m_tapState) == target) {
    // Already there: a state that can hold itself gets one clock that stays in it. From the others
    // any clock would leave the target, so none is sent.
    if (target == 1 || target == 4 || target == 6 || target == 11 || target == 13) Clock(0);
    else if (target == 0) Clock(1);
  } else {
    for (int i = 0; i < 9 && static_cast<uint32_t>(m_tapState) != target; i++) {
      uint32_t tms = (kPath[m_tapState] >> target) & 1;
      Clock(tms);
      m_tapState = tms ? kNextTms1[m_tapState] : kNextTms0[m_tapState];
    }
  }
  return static_cast<uint32_t>(m_tapState) == target ? kJbcSuccess : kJbcJtagState;
}

int32_t CJbcProgrammer::WaitCycles(uint32_t cycles, uint32_t state) {
  if (!WaitWithinCeilings(cycles, 0) || !WaitWithinRunCeilings(cycles, 0)) return kJbcWaitLimit;
  if (m_tapState < 0 || static_cast<uint32_t>(m_tapState) != state) {
    int32_t status = GotoJtagState(state);
    if (status) return status;
  }
  // State 0 holds itself with TMS 1, the other stable states with TMS 0.
  const uint32_t tms = state == 0 ? 1 : 0;
  // A count with the top bit set is taken as negative and clocks nothing.
  const uint32_t count = static_cast<int32_t>(cycles) > 0 ? cycles : 0;
  const LONGLONG start = now_100ns();
  uint64_t took = 0;
  int32_t status = kJbcSuccess;
  for (uint32_t done = 0; done < count && status == kJbcSuccess;) {
    const uint32_t slice = count - done < kWaitClockSlice ? count - done : kWaitClockSlice;
    // A run that reached its step limit or was stopped clocks no more and waits no further.
    for (uint32_t i = 0; i < slice && !m_stepLimitHit && !m_stopHit; i++) Clock(tms);
    done += slice;
    m_waitedCycles += slice;
    const LONGLONG now = now_100ns();
    // Ten units of now_100ns make a microsecond, and a clock that stepped back counts as no time.
    // If 1000 of 5000 cycles took 2000 microseconds, whole becomes 10000, so a wait that is too
    // slow ends after a slice instead of running in full.
    took = now > start ? static_cast<uint64_t>(now - start) / 10 : 0;
    // The whole wait at the rate its clocks went so far, against the time ceilings.
    const uint64_t whole = took * count / done;
    if (m_stopHit) status = kJbcStopped;
    else if (m_stepLimitHit) status = kJbcStepLimit;
    else if (whole > kMaxWaitMicroseconds || m_waitedMicroseconds + whole > kMaxRunWaitMicroseconds) status = kJbcWaitLimit;
  }
  // The run is charged the measured time, not the estimate, even when the wait was cut short.
  m_waitedMicroseconds += took;
  return status;
}

int32_t CJbcProgrammer::WaitMicroseconds(uint32_t microseconds, uint32_t state) {
  if (!WaitWithinCeilings(0, microseconds) || !WaitWithinRunCeilings(0, microseconds)) return kJbcWaitLimit;
  // An unknown state is left alone here, whereas WaitCycles resets the TAP and walks to the state.
  if (m_tapState >= 0 && static_cast<uint32_t>(m_tapState) != state) {
    int32_t status = GotoJtagState(state);
    if (status) return status;
  }
  if (!m_stopPoll) {
    m_waitedMicroseconds += microseconds;
    DelayMicroseconds(static_cast<int32_t>(microseconds));
    return kJbcSuccess;
  }
  // A run that can be stopped waits in slices, asking between them.
  for (uint32_t left = microseconds; left > 0;) {
    if (StopAsked()) return kJbcStopped;
    const uint32_t slice = left < kStopPollMicroseconds ? left : kStopPollMicroseconds;
    m_waitedMicroseconds += slice;
    DelayMicroseconds(static_cast<int32_t>(slice));
    left -= slice;
  }
  return kJbcSuccess;
}

int32_t CJbcProgrammer::SetAmble(uint8_t** bits, uint32_t* length, uint32_t limit, uint32_t count, uint32_t start,
                                 const uint8_t* data) {
  // *length doubles as the capacity of heap storage: going from 16 bits to 8 and then to 12
  // allocates anew. The old bits need no saving, since all count bits are rewritten below.
  if (m_workspace) {
    if (count > limit) return kJbcOutOfMemory;
  } else if (count > *length) {
    RunFree(*bits);
    *bits = static_cast<uint8_t*>(RunAlloc((static_cast<uint64_t>(count) + 7) / 8));
    if (!*bits) {
      // Nothing refers to the storage given back.
      *length = 0;
      return kJbcOutOfMemory;
    }
  }
  *length = count;
  // Without data the amble is all ones, which in an IR scan is the BYPASS instruction.
  for (uint32_t i = 0; i < count; i++) PutBit(*bits, i, data ? GetBit(data, static_cast<uint64_t>(start) + i) : true);
  return kJbcSuccess;
}

int32_t CJbcProgrammer::SetDrPreamble(uint32_t count, uint32_t start, const uint8_t* data) {
  return SetAmble(&m_drPre, &m_drPreLength, kDrAmbleLimit, count, start, data);
}
int32_t CJbcProgrammer::SetDrPostamble(uint32_t count, uint32_t start, const uint8_t* data) {
  return SetAmble(&m_drPost, &m_drPostLength, kDrAmbleLimit, count, start, data);
}
int32_t CJbcProgrammer::SetIrPreamble(uint32_t count, uint32_t start, const uint8_t* data) {
  return SetAmble(&m_irPre, &m_irPreLength, kIrAmbleLimit, count, start, data);
}
int32_t CJbcProgrammer::SetIrPostamble(uint32_t count, uint32_t start, const uint8_t* data) {
  return SetAmble(&m_irPost, &m_irPostLength, kIrAmbleLimit, count, start, data);
}

// Expects the TAP in state 1 for code 0, 6 for code 1 and 13 for code 2, as Scan arranges. The
// entry clocks lead to state 4 for DR and 11 for IR. kDrEntryPause passes 7, 8, 2, 3, 4 from state
// 6 and 14, 15, 2, 3, 4 from state 13, so both pause codes share one sequence.
void CJbcProgrammer::Shift(bool ir, uint32_t code, uint32_t total, uint8_t* bits, bool capture) {
  static constexpr uint8_t kDrEntry0[] = {1, 0, 0};
  static constexpr uint8_t kDrEntryPause[] = {1, 1, 1, 0, 0};
  static constexpr uint8_t kIrEntry0[] = {1, 1, 0, 0};
  static constexpr uint8_t kIrEntryPause[] = {1, 1, 1, 1, 0, 0};
  const uint8_t* entry;
  uint32_t entryCount;
  if (code == 0) {
    entry = ir ? kIrEntry0 : kDrEntry0;
    entryCount = ir ? 4 : 3;
  } else if (code == 1 || code == 2) {
    entry = ir ? kIrEntryPause : kDrEntryPause;
    entryCount = ir ? 6 : 5;
  } else {
    return;
  }
  for (uint32_t i = 0; i < entryCount; i++) Clock(entry[i]);
  // A byte at a time: each bit is taken for TDI before its captured value replaces it.
  const uint32_t read = capture ? 1 : 0;
  for (uint32_t at = 0; at < total; at += 8) {
    uint32_t byte = bits[at >> 3];
    uint32_t captured = 0;
    uint32_t n = total - at < 8 ? total - at : 8;
    for (uint32_t k = 0; k < n; k++) {
      // Tick is bypassed when there is neither a limit nor a callback, which saves a call per bit.
      if ((m_stepLimit || m_stopPoll) && !Tick()) return;
      // The last bit goes out with TMS 1, which also leaves the shift state; the Clock(0) after
      // the loop then moves on to the pause state.
      uint32_t tdo = JtagIo(at + k + 1 == total ? 1 : 0, (byte >> k) & 1, read);
      captured |= (tdo ? 1u : 0u) << k;
    }
    // With a total of 10 the second byte has n = 2 and mask 0x03, so its upper six bits keep their
    // value.
    if (capture) bits[at >> 3] = static_cast<uint8_t>((byte & ~((1u << n) - 1)) | captured);
  }
  Clock(0);
}

// Lays the whole chain out in one buffer, which then also receives the captured bits. The input is
// copied before out is written, so both may be the same array.
int32_t CJbcProgrammer::Scan(bool ir, uint32_t count, const uint8_t* in, uint32_t inStart, uint8_t* out,
                             uint32_t outStart) {
  uint32_t preLength = ir ? m_irPreLength : m_drPreLength;
  uint32_t postLength = ir ? m_irPostLength : m_drPostLength;
  uint64_t total = static_cast<uint64_t>(preLength) + count + postLength;
  uint32_t code, startState;
  // Picks a resting state on the current side of the TAP: up to 1 idle, 2 to 8 pause DR, 9 to 15
  // pause IR. An unknown state falls into the first case and is reset by GotoJtagState.
  if (m_tapState <= 1) {
    code = 0;
    startState = kIdle;
  } else if (m_tapState <= 8) {
    code = 1;
    startState = kPauseDr;
  } else if (m_tapState <= 15) {
    code = 2;
    startState = kPauseIr;
  } else {
    return kJbcJtagState;
  }
  if (m_tapState < 0 || static_cast<uint32_t>(m_tapState) != startState) {
    int32_t status = GotoJtagState(startState);
    if (status) return status;
  }
  uint8_t*& buffer = ir ? m_irBuffer : m_drBuffer;
  uint32_t& capacity = ir ? m_irCapacity : m_drCapacity;
  if (m_workspace) {
    if (total > (ir ? kIrScanLimit : kDrScanLimit)) return kJbcOutOfMemory;
  } else if (total > capacity) {
    RunFree(buffer);
    capacity = 0;
    // The bound keeps the rounded capacity within 32 bits: a total of 0xFFFFFFF9 would round up to
    // 0x100000000 and be stored as 0.
    buffer = total > 0xFFFFFFF8ull ? nullptr : static_cast<uint8_t*>(RunAlloc((total + 7) / 8));
    if (!buffer) return kJbcOutOfMemory;
    capacity = static_cast<uint32_t>((total + 7) & ~7ull);
  }
  // Preamble, data, postamble.
  const uint8_t* pre = ir ? m_irPre : m_drPre;
  const uint8_t* post = ir ? m_irPost : m_drPost;
  uint64_t at = 0;
  for (uint32_t i = 0; i < preLength; i++) PutBit(buffer, at++, GetBit(pre, i));
  CopyBits(buffer, at, in, inStart, count);
  at += count;
  for (uint32_t i = 0; i < postLength; i++) PutBit(buffer, at++, GetBit(post, i));

  Shift(ir, code, static_cast<uint32_t>(total), buffer, out != nullptr);

  // Shift does not update m_tapState, so the pause state is recorded here before GotoJtagState
  // looks up a path from it.
  m_tapState = static_cast<int32_t>(ir ? kPauseIr : kPauseDr);
  uint32_t stop = ir ? m_irStop : m_drStop;
  if (stop != static_cast<uint32_t>(m_tapState)) {
    int32_t status = GotoJtagState(stop);
    if (status) return status;
  }
  // Starting at preLength skips what was captured during the preamble. Out stays untouched if the
  // walk to the stop state failed.
  if (out) CopyBits(out, outStart, buffer, preLength, count);
  return kJbcSuccess;
}

int32_t CJbcProgrammer::DrScan(uint32_t count, const uint8_t* tdi, uint32_t start) {
  return Scan(false, count, tdi, start, nullptr, 0);
}
int32_t CJbcProgrammer::IrScan(uint32_t count, const uint8_t* tdi, uint32_t start) {
  return Scan(true, count, tdi, start, nullptr, 0);
}
int32_t CJbcProgrammer::DrSwap(uint32_t count, const uint8_t* in, uint32_t inStart, uint8_t* out, uint32_t outStart) {
  return Scan(false, count, in, inStart, out, outStart);
}
int32_t CJbcProgrammer::IrSwap(uint32_t count, const uint8_t* in, uint32_t inStart, uint8_t* out, uint32_t outStart) {
  return Scan(true, count, in, inStart, out, outStart);
}

void CJbcProgrammer::FreeJtagBuffers(uint32_t resetJtag) {
  if (resetJtag && m_tapState >= 0) ResetToIdle();
  // Pointers into the workspace are not allocations of their own and must not reach RunFree.
  if (!m_workspace) {
    RunFree(m_drPre);
    RunFree(m_drPost);
    RunFree(m_irPre);
    RunFree(m_irPost);
    RunFree(m_drBuffer);
    RunFree(m_irBuffer);
  }
  // With lengths and capacities at 0, a heap run allocates again on next use; a workspace run
  // needs InitJtag to set its pointers again.
  m_drPre = m_drPost = m_irPre = m_irPost = m_drBuffer = m_irBuffer = nullptr;
  m_drPreLength = m_drPostLength = m_irPreLength = m_irPostLength = 0;
  m_drCapacity = m_irCapacity = 0;
}

}  // namespace iosdk
