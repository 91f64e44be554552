// Byte-code player: start-up of a run (header, symbols, initialisation list, action and first
// procedure), the instruction cycle of the stack machine and the end of the run.
#include <climits>
#include <cstring>
#include <new>

#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"

namespace iosdk {

namespace {

// A push may fill all 128 slots within an instruction, but the check at the end of the cycle
// allows at most 127 values between instructions.
constexpr uint32_t kStackDepth = 128;
constexpr uint32_t kMessageLimit = 1024;

// The File kinds are read straight from the program bytes and cannot be written; the Owned kinds
// live in storage from RunAlloc. MakeWritable and RESIZE turn the first into the second.
enum Kind : uint8_t { kScalar, kBoolFile, kBoolOwned, kIntFile, kIntOwned };

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `a` up to its NUL against `b` up to `bEnd` (or its NUL when bEnd is null), a to z folded.
bool SameName(const char* a, const char* b, const char* bEnd) {
  for (;; a++, b++) {
    // With `bEnd` at the '=' of "COUNT=5", the name "Count" matches and "Counter" does not, since
    // `a` must end exactly where `b` does.
    bool bDone = bEnd ? b == bEnd : *b == 0;
    if (bDone) return *a == 0;
    if (Upper(*a) != Upper(*b)) return false;
  }
}

// Leading decimal digits, no sign, wrapping modulo 2^32.
uint32_t ParseDecimal(const char* text) {
  uint32_t value = 0;
  // Stops at the first other character: "12x" gives 12, while "" and "-5" give 0.
  for (; *text >= '0' && *text <= '9'; text++) value = value * 10 + static_cast<uint32_t>(*text - '0');
  return value;
}

// Bits are numbered from the lowest bit of the first byte: bit 10 is bit 2 of byte 1.
inline bool GetBit(const uint8_t* bits, uint64_t i) { return (bits[i >> 3] >> (i & 7)) & 1; }
inline void PutBit(uint8_t* bits, uint64_t i, bool value) {
  if (value) bits[i >> 3] = static_cast<uint8_t>(bits[i >> 3] | (1u << (i & 7)));
  else bits[i >> 3] = static_cast<uint8_t>(bits[i >> 3] & ~(1u << (i & 7)));
}

// Reinterprets the 32 bits as signed, so 0xFFFFFFFF becomes -1. Arithmetic is done unsigned and
// passed through here because signed overflow is undefined.
inline int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }

// Stands in front of each block from RunAlloc so that RunFree knows how much to give back. The
// padding makes it 16 bytes, which keeps the alignment of the pool's pointer up to that size.
struct Blocks {
  uint64_t bytes;
  uint64_t pad;
};

}  // namespace

struct CJbcProgrammer::Variable {
  int32_t value;
  int32_t size;  // elements of an integer array, bits of a Boolean array
  // As the code uses them: 0x08 marks an array, 0x10 an integer one, 0x04 contents that come from
  // the program, and 0x80 is the player's own mark for storage it allocated.
  uint8_t attributes;
  uint8_t kind;
  const char* name;
  uint8_t* storage;     // the player's own storage of an array
  uint32_t fileOffset;  // an array still held in the program
};

// All state of one run. Addresses such as pc count from the start of the program, while jump
// targets and return addresses on the stack count from the start of the code.
struct CJbcProgrammer::Run {
  JbcProgramView view;
  JbcHeader h;
  bool f2 = false;
  int32_t stack[kStackDepth];
  int32_t sp = 0;
  char message[kMessageLimit + 1];
  uint32_t messageLength = 0;
  Variable* vars = nullptr;
  uint32_t varCount = 0;
  // One byte per procedure: the low two bits from the program, plus 0x40 or 0x80 when the
  // initialisation list switches it off or on.
  uint8_t* procedureAttributes = nullptr;
  uint32_t procedureCount = 0;
  uint32_t procedure = 0;
  uint64_t pc = 0;
  // Start of the current instruction, kept apart from pc because pc has moved on by the time an
  // error is reported.
  uint64_t opAddress = 0;
  // Lets callers of NextEnabledProcedure tell an error from the plain end of the chain.
  int32_t status = kJbcSuccess;
  bool done = false;
  int32_t* exitCode = nullptr;
  uint32_t* errorAddress = nullptr;
};

// Counts what a run holds against kRunStorageLimit. The block is not cleared here, so callers fill
// it themselves.
void* CJbcProgrammer::RunAlloc(uint64_t bytes) {
  // The first test keeps the sum in the second from wrapping for a huge request.
  if (bytes > kRunStorageLimit || m_runBytes + bytes > kRunStorageLimit) return nullptr;
  Blocks* block = static_cast<Blocks*>(sdk_pool_alloc(static_cast<size_t>(bytes + sizeof(Blocks))));
  if (!block) return nullptr;
  block->bytes = bytes;
  m_runBytes += bytes;
  return block + 1;
}

// Accepts null, or a pointer that RunAlloc returned; anything else would have no size in front of
// it.
void CJbcProgrammer::RunFree(void* p) {
  if (!p) return;
  Blocks* block = static_cast<Blocks*>(p) - 1;
  m_runBytes -= block->bytes;
  pool_free(block);
}

// Finds the next procedure to run, starting at `index`, and sets pc and the current procedure.
// False with run.status still at success means that the chain has ended; false with an error means
// that it is broken.
bool CJbcProgrammer::NextEnabledProcedure(Run& run, uint32_t index, bool isFirst, uint32_t* found) {
  for (uint32_t walked = 0; walked <= run.procedureCount; walked++) {
    // A link of 0 ends the chain, but an action may begin with procedure 0, hence the separate
    // flag.
    if (index == 0 && !isFirst) return false;
    if (index >= run.procedureCount) {
      run.status = kJbcBoundsError;
      return false;
    }
    uint8_t a = run.procedureAttributes[index];
    // Skipped are 1 with no word from the list, and any value with 0x40 but not 0x80. So 0x01 and
    // 0x42 are passed over, while 0x00, 0x02, 0x81 and 0xC1 run.
    if (!(a == 1 || (a & 0xC0) == 0x40)) {
      uint32_t offset = 0;
      if (!run.view.u32(run.h.procedureTable + 13ull * index + 9, &offset)) {
        run.status = kJbcBoundsError;
        return false;
      }
      // Added in 64 bits so that a large offset fails the test below instead of wrapping back into
      // the code.
      uint64_t pc = static_cast<uint64_t>(run.h.codeSection) + offset;
      if (pc >= run.h.debugSection) {
        run.status = kJbcBoundsError;
        return false;
      }
      run.procedure = index;
      run.pc = pc;
      *found = index;
      return true;
    }
    uint32_t next = 0;
    run.view.u32(run.h.procedureTable + 13ull * index + 4, &next);
    index = next;
    isFirst = false;
  }
  // A cycle of disabled procedures.
  run.status = kJbcBoundsError;
  return false;
}

// Turns symbol entries into variables. The table reads need no check of their own because StartRun
// has tested the whole table; the array data is tested here. After an error EndRun frees what was
// already allocated.
int32_t CJbcProgrammer::LoadSymbols(Run& run) {
  const JbcHeader& h = run.h;
  // The formats differ in the width of the name offset: 1 + 4 + 4 + 4 bytes against 1 + 2 + 4 + 4.
  const uint32_t entrySize = run.f2 ? 13 : 11;
  for (uint32_t i = 0; i < run.varCount; i++) {
    Variable& v = run.vars[i];
    v = Variable{0, 0, 0, kScalar, nullptr, nullptr, 0};
    uint64_t entry = h.symbolTable + static_cast<uint64_t>(entrySize) * i;
    uint8_t attributes = 0;
    uint32_t nameOffset = 0, value = 0, size = 0;
    run.view.u8(entry, &attributes);
    if (run.f2) {
      run.view.u32(entry + 1, &nameOffset);
      run.view.u32(entry + 5, &value);
      run.view.u32(entry + 9, &size);
    } else {
      uint16_t shortName = 0;
      run.view.u16(entry + 1, &shortName);
      nameOffset = shortName;
      run.view.u32(entry + 3, &value);
      run.view.u32(entry + 7, &size);
    }
    // The top bit is dropped because 0x80 is the player's own mark and must not come from the
    // program.
    uint8_t a = attributes & 0x7F;
    v.attributes = a;
    v.size = Wrap(size);
    v.name = run.view.str(static_cast<uint64_t>(h.stringTable) + nameOffset);
    // For an array held in the program, the value field is an offset into the data section; for a
    // scalar it is the initial value itself.
    uint64_t data = static_cast<uint64_t>(h.dataSection) + value;
    if ((a & 0x0C) == 0x04) {
      v.value = Wrap(value);
    } else if ((a & 0x1E) == 0x0E) {
      uint32_t length = 0;
      // A compressed Boolean array begins with its unpacked length in bytes.
      if (!run.view.u32le(data, &length)) return kJbcIoError;
      const uint8_t* stream = run.view.bytes(data, size);
      // The array size is kept in bits in an int32_t, so length * 8 must not pass INT_MAX.
      if (!stream || length > static_cast<uint32_t>(INT_MAX) / 8) return stream ? kJbcOutOfMemory : kJbcIoError;
      // An empty array still gets one byte, so that a null pointer here means a failed allocation.
      v.storage = static_cast<uint8_t*>(RunAlloc(length ? length : 1));
      if (!v.storage) return kJbcOutOfMemory;
      // 0x04 stays set, so opcodes that write bits refuse this array although its storage belongs
      // to the player.
      v.attributes |= 0x80;
      v.kind = kBoolOwned;
      if (UncompressJbc(stream, size, v.storage, length, static_cast<int32_t>(h.version)) != length) return kJbcIoError;
      v.size = static_cast<int32_t>(length * 8);
    } else if ((a & 0x1E) == 0x0C) {
      // Bits are rounded up to whole bytes: 9 bits need 2. The size limit keeps v.size from
      // turning negative.
      if (size > static_cast<uint32_t>(INT_MAX) || !run.view.contains(data, (static_cast<uint64_t>(size) + 7) / 8))
        return kJbcIoError;
      v.kind = kBoolFile;
      v.fileOffset = static_cast<uint32_t>(data);
    } else if ((a & 0x1C) == 0x1C) {
      if (size > static_cast<uint32_t>(INT_MAX) || !run.view.contains(data, 4ull * size)) return kJbcIoError;
      v.kind = kIntFile;
      v.fileOffset = static_cast<uint32_t>(data);
    } else if ((a & 0x0C) == 0x08) {
      // An array with no contents in the program starts as zeros: 10 bits take 2 bytes, 10
      // integers take 40.
      v.attributes |= 0x80;
      bool integer = a & 0x10;
      v.kind = integer ? kIntOwned : kBoolOwned;
      // The size is read as signed here; zero or a negative one gives an empty array without
      // storage, which the range tests then refuse to index.
      if (v.size > 0) {
        uint64_t bytes = integer ? 4ull * static_cast<uint32_t>(v.size) : (static_cast<uint64_t>(v.size) + 7) / 8;
        v.storage = static_cast<uint8_t*>(RunAlloc(bytes));
        if (!v.storage) return kJbcOutOfMemory;
        memset(v.storage, 0, bytes);
      } else {
        v.size = 0;
      }
    }
  }
  return kJbcSuccess;
}

int32_t CJbcProgrammer::StartRun(Run& run, JbcHeader& h, int32_t* formatVersion) {
  uint32_t first = 0;
  // The format is reported before the header is checked, so the caller gets it even when the
  // program is then refused.
  if (run.view.size() > 52 && run.view.u32(0, &first)) {
    if (formatVersion) *formatVersion = static_cast<int32_t>((first & 1) + 1);
  }
  if (ReadHeader(run.view, &h)) return kJbcIoError;
  run.f2 = h.version == 1;
  // Every table and the code must lie in the program before anything is read from them.
  const JbcProgramView& view = run.view;
  // The products are 64-bit and cannot wrap. The order of the sections matters too, since Execute
  // takes debugSection as the end of the code.
  bool inside = view.contains(h.symbolTable, static_cast<uint64_t>(h.symbolCount) * (run.f2 ? 13 : 11)) &&
                h.codeSection <= h.debugSection && h.debugSection <= view.size() && h.dataSection <= view.size() &&
                h.stringTable <= view.size();
  if (run.f2)
    inside = inside && view.contains(h.actionTable, 12ull * h.actionCount) &&
             view.contains(h.procedureTable, 13ull * h.procedureCount);
  if (!inside) return kJbcIoError;

  if (h.symbolCount) {
    run.vars = static_cast<Variable*>(RunAlloc(static_cast<uint64_t>(h.symbolCount) * sizeof(Variable)));
    if (!run.vars) return kJbcOutOfMemory;
    // Set after the allocation has succeeded, because EndRun walks this many variables.
    run.varCount = h.symbolCount;
    // Cleared before LoadSymbols, which can fail halfway: EndRun frees the storage pointer of
    // every variable, including those not yet loaded.
    for (uint32_t i = 0; i < run.varCount; i++) run.vars[i] = Variable{0, 0, 0, kScalar, nullptr, nullptr, 0};
  }
  if (run.f2 && h.procedureCount) {
    run.procedureAttributes = static_cast<uint8_t*>(RunAlloc(h.procedureCount));
    if (!run.procedureAttributes) return kJbcOutOfMemory;
    run.procedureCount = h.procedureCount;
    // 0 means that the procedure runs, so one not reached by the walk in Execute counts as
    // enabled.
    memset(run.procedureAttributes, 0, h.procedureCount);
  }
  int32_t status = LoadSymbols(run);
  if (status) return status;

  // Format 2 uses the same list for procedures instead, in Execute.
  if (!run.f2 && m_initList) {
    for (const char* const* entry = m_initList; *entry; entry++) {
      const char* equals = strchr(*entry, '=');
      // An entry without '=' is passed over, not treated as an error.
      if (!equals) continue;
      int32_t value = Wrap(ParseDecimal(equals + 1));
      // The loop does not stop at a match, so all scalars of that name are set, and a later entry
      // overrides an earlier one.
      for (uint32_t i = 0; i < run.varCount; i++) {
        Variable& v = run.vars[i];
        // Arrays keep their contents: a number is no array.
        if (v.kind == kScalar && v.name && SameName(v.name, *entry, equals)) v.value = value;
      }
    }
  }
  return kJbcSuccess;
}

// Copies an array held in the program into run storage before its first write, since the program
// bytes are const. Scalars and arrays already owned are left as they are. If storage runs out, the
// array becomes empty.
int32_t CJbcProgrammer::MakeWritable(Run& run, Variable& v) {
  if (v.kind == kIntFile) {
    uint8_t* storage = static_cast<uint8_t*>(RunAlloc(4ull * static_cast<uint32_t>(v.size)));
    if (!storage && v.size) {
      v.fileOffset = 0;
      v.size = 0;
      return kJbcOutOfMemory;
    }
    // Elements are read through the view and stored in the machine's own byte order, so an owned
    // array must be accessed with memcpy and one in the program through the view.
    for (int32_t i = 0; i < v.size; i++) {
      uint32_t element = 0;
      run.view.u32(v.fileOffset + 4ull * i, &element);
      int32_t native = Wrap(element);
      memcpy(storage + 4 * i, &native, 4);
    }
    v.storage = storage;
    v.kind = kIntOwned;
  } else if (v.kind == kBoolFile) {
    uint64_t bytes = (static_cast<uint64_t>(v.size) + 7) / 8;
    uint8_t* storage = static_cast<uint8_t*>(RunAlloc(bytes ? bytes : 1));
    if (!storage) {
      v.fileOffset = 0;
      v.size = 0;
      return kJbcOutOfMemory;
    }
    // Clears the unused bits of the last byte as well, since the loop below writes just v.size
    // bits.
    memset(storage, 0, bytes ? bytes : 1);
    const uint8_t* bits = run.view.bytes(v.fileOffset, bytes);
    for (int32_t i = 0; i < v.size; i++) PutBit(storage, i, GetBit(bits, i));
    v.storage = storage;
    v.kind = kBoolOwned;
  } else {
    return kJbcSuccess;
  }
  // 0x1C becomes 0x99 and 0x0C becomes 0x89. Those values pass the write tests of the opcodes
  // (0x18 and 0x08 under the mask 0x1C), and with 0x80 set the array is not copied again.
  v.attributes = static_cast<uint8_t>((v.attributes | 0x81) & ~0x04);
  return kJbcSuccess;
}

void CJbcProgrammer::EndRun(Run& run, uint32_t resetJtag) {
  // A stopped run still resets its chain: the stop refuses only the program's own steps.
  const JbcStopPoll poll = m_stopPoll;
  // Without a poll nothing can raise the stop again during the reset; the caller's poll is put
  // back right after it.
  m_stopPoll = nullptr;
  m_stopHit = false;
  FreeJtagBuffers(resetJtag);
  m_stopPoll = poll;
  // Array storage goes before the table that points to it. Variables without storage hold null,
  // which RunFree accepts.
  for (uint32_t i = 0; i < run.varCount; i++) RunFree(run.vars[i].storage);
  RunFree(run.vars);
  RunFree(run.procedureAttributes);
  run.vars = nullptr;
  run.varCount = 0;
  run.procedureAttributes = nullptr;
}

// Runs the program from a fresh state. *exitCode is written when the program exits or its last
// procedure returns, and *errorAddress when an instruction fails; otherwise both keep the caller's
// values.
int32_t CJbcProgrammer::ExecuteJbc(uint32_t resetJtag, uint32_t* errorAddress, int32_t* exitCode,
                                   int32_t* formatVersion) {
  Run* run = static_cast<Run*>(sdk_pool_alloc(sizeof(Run)));
  if (!run) return kJbcOutOfMemory;
  // The pool hands out raw memory, so the object is constructed in place and its destructor is
  // called by hand before pool_free.
  new (run) Run();
  // With no program set, the view is empty and ReadHeader refuses it.
  run->view = JbcProgramView(m_program, m_programSize > 0 ? static_cast<uint32_t>(m_programSize) : 0);
  run->exitCode = exitCode;
  run->errorAddress = errorAddress;
  // The step and wait limits count per run, so their counters and flags start again here.
  m_steps = 0;
  m_stepsRefused = 0;
  m_stepLimitHit = false;
  m_stopHit = false;
  m_stepsSincePoll = 0;
  m_waitedCycles = 0;
  m_waitedMicroseconds = 0;

  int32_t status = StartRun(*run, run->h, formatVersion);
  if (status == kJbcSuccess) status = Execute(*run);
  // Also needed when StartRun failed, because variables and arrays may already be allocated by
  // then.
  EndRun(*run, resetJtag);
  run->~Run();
  pool_free(run);
  return status;
}

namespace {

// Opcodes.
enum : uint8_t {
  // The top two bits of an opcode give its number of 32-bit operands: PUSH at 0x40 has one,
  // COPYBITS at 0x80 two, CMPBITS at 0xC0 three. A new opcode must be numbered accordingly.
  NOP = 0x00, DUP = 0x01, SWAP = 0x02, ADD = 0x03, SUB = 0x04, MUL = 0x05, DIV = 0x06, MOD = 0x07, SHL = 0x08,
  SHR = 0x09, BNOT = 0x0A, AND = 0x0B, OR = 0x0C, XOR = 0x0D, LNOT = 0x0E, GT = 0x0F, LT = 0x10, RET = 0x11,
  MASKEQ = 0x12, MSGINT = 0x13, MSGEND = 0x14, DRSCAN32 = 0x15, DRSWAP32 = 0x16, IRSCAN32 = 0x17, IRSWAP32 = 0x18,
  DRPRE = 0x1C, DRPRE32 = 0x1D, DRPOST = 0x1E, DRPOST32 = 0x1F, IRPRE = 0x20, IRPRE32 = 0x21, IRPOST = 0x22,
  IRPOST32 = 0x23, MSGCHAR = 0x24, EXIT = 0x25, EQ = 0x26, DROP = 0x27, ABS = 0x2C, SHUFFLE = 0x2D, PUSH0 = 0x2F,
  PUSH = 0x40, LOAD = 0x41, JMP = 0x42, CALL = 0x43, NEXT = 0x44, MSGSTR = 0x45, STATE = 0x47, STATE2 = 0x48,
  IRSTOP = 0x49, DRSTOP = 0x4A, SWAPN = 0x4B, DUPN = 0x4C, STORE = 0x4D, STOREELEM = 0x4E, STOREBITS = 0x4F,
  JZ = 0x50, DRSCAN = 0x51, IRSCAN = 0x52, DRPREARR = 0x53, DRPOSTARR = 0x54, IRPREARR = 0x55, IRPOSTARR = 0x56,
  EXPORTINT = 0x57, LOADELEM = 0x58, LOADBITS = 0x59, RESIZE = 0x5A, EXPORTBITS = 0x5C, COPYBITS = 0x80,
  DRSWAP = 0x82, IRSWAP = 0x83, WAIT = 0x84, CMPBITS = 0xC0,
};

inline bool IsBool(uint8_t kind) { return kind == kBoolFile || kind == kBoolOwned; }

// Lowest byte first, so bit 0 of the value is bit 0 in the order of GetBit whatever the machine's
// byte order: 0x12345678 becomes 78 56 34 12.
void LayOut32(int32_t value, uint8_t* bytes) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The reverse of LayOut32.
int32_t Gather32(const uint8_t* bytes) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return Wrap(v);
}

}  // namespace

// Picks the starting point and then runs instructions until the program ends, fails or is stopped.
// Each pass fetches one opcode with its operands, executes it and checks the status once at the
// bottom.
int32_t CJbcProgrammer::Execute(Run& run) {
  const JbcHeader& h = run.h;
  const JbcProgramView& view = run.view;
  InitJtag();
  // Format 1 starts at the first byte of the code; for format 2 NextEnabledProcedure replaces this
  // with the start of a procedure.
  run.pc = h.codeSection;

  if (run.f2) {
    if (!m_action) return kJbcActionNotFound;
    bool found = false;
    uint32_t first = 0;
    for (uint32_t i = 0; i < h.actionCount && !found; i++) {
      uint32_t nameOffset = 0;
      view.u32(h.actionTable + 12ull * i, &nameOffset);
      const char* name = view.str(static_cast<uint64_t>(h.stringTable) + nameOffset);
      if (name && SameName(name, m_action, nullptr)) {
        found = true;
        view.u32(h.actionTable + 12ull * i + 8, &first);
      }
    }
    if (!found) return kJbcActionNotFound;
    uint32_t index = first;
    // The step count bounds the walk, so a cycle of links ends it. Switches must all be recorded
    // before the first procedure is chosen below.
    for (uint32_t walked = 0; walked < run.procedureCount && index < run.procedureCount; walked++) {
      uint64_t entry = h.procedureTable + 13ull * index;
      uint8_t attributes = 0;
      uint32_t nameOffset = 0, next = 0;
      view.u8(entry + 8, &attributes);
      view.u32(entry, &nameOffset);
      view.u32(entry + 4, &next);
      uint8_t a = attributes & 3;
      const char* name = view.str(static_cast<uint64_t>(h.stringTable) + nameOffset);
      // Procedures with attribute 0 cannot be switched by the list and run in any case.
      if (a && m_initList && name) {
        for (const char* const* item = m_initList; *item; item++) {
          const char* equals = strchr(*item, '=');
          if (!equals || !SameName(name, *item, equals)) continue;
          // For attribute 1, "NAME=0" gives 0x41, which is skipped, and "NAME=1" gives 0x81, which
          // runs. If both appear, the result 0xC1 runs.
          a = static_cast<uint8_t>(a | (ParseDecimal(equals + 1) == 0 ? 0x40 : 0x80));
        }
      }
      run.procedureAttributes[index] = a;
      if (next == 0) break;
      index = next;
    }
    uint32_t current = 0;
    // When the whole chain is switched off, run.status is still success, and the run ends here
    // without executing anything.
    if (!NextEnabledProcedure(run, first, true, &current)) return run.status;
  }

  int32_t* const stack = run.stack;
  const uint64_t code = h.codeSection;
  const uint64_t codeEnd = h.debugSection;
  const bool f2 = run.f2;
  int32_t status = kJbcSuccess;

  // Variable numbers come from the program, so each opcode must test the result for null before
  // using it.
  auto var = [&](int32_t number) -> Variable* {
    return number >= 0 && static_cast<uint32_t>(number) < run.varCount ? &run.vars[number] : nullptr;
  };
  // Bits [start, start + count) of a Boolean array.
  auto bitRange = [](const Variable* v, int64_t start, int64_t count) {
    // The 64-bit types keep start + count from overflowing. A count of 0 passes, so opcodes that
    // need at least one bit test for that themselves.
    return v && IsBool(v->kind) && start >= 0 && count >= 0 && start + count <= v->size;
  };
  // Call it after bitRange has accepted the variable, and after any MakeWritable, which moves the
  // bits to new storage.
  auto readBits = [&](const Variable* v) -> const uint8_t* {
    return v->kind == kBoolOwned ? v->storage : view.bytes(v->fileOffset, (static_cast<uint64_t>(v->size) + 7) / 8);
  };
  // Leaves pc alone when the target lies outside the code, so that the caller can report the
  // failure.
  auto jump = [&](int64_t target) {
    int64_t to = static_cast<int64_t>(code) + target;
    if (to < static_cast<int64_t>(code) || to >= static_cast<int64_t>(codeEnd)) return false;
    run.pc = static_cast<uint64_t>(to);
    return true;
  };
  auto append = [&](const char* text, uint32_t length) {
    // Text past the limit is cut off without an error; the extra byte of the buffer holds the NUL.
    for (uint32_t i = 0; i < length && run.messageLength < kMessageLimit; i++) run.message[run.messageLength++] = text[i];
    run.message[run.messageLength] = 0;
  };

  while (!run.done) {
    // Tick refuses a step for either a stop or the step limit. The instruction at pc has not
    // begun, so its address is recorded here.
    if (!Tick()) {
      status = m_stopHit ? kJbcStopped : kJbcStepLimit;
      run.opAddress = run.pc;
      break;
    }
    run.opAddress = run.pc;
    uint8_t opcode = 0;
    if (run.pc >= codeEnd || !view.u8(run.pc, &opcode)) {
      status = kJbcBoundsError;
      break;
    }
    run.pc++;
    int32_t arg[3] = {0, 0, 0};
    // 0x26 gives 0 operands, 0x42 gives 1, 0x84 gives 2 and 0xC0 gives 3.
    uint32_t argCount = opcode >> 6;
    // All operands must lie in the code before one is read; the reads below do not test for
    // themselves.
    if (run.pc + 4ull * argCount > codeEnd) {
      status = kJbcBoundsError;
      break;
    }
    // Leaves pc behind the last operand, which is where execution continues and what CALL saves as
    // the return address.
    for (uint32_t i = 0; i < argCount; i++, run.pc += 4) {
      uint32_t value = 0;
      view.u32(run.pc, &value);
      arg[i] = Wrap(value);
    }
    int32_t& sp = run.sp;
    bool illegal = false;
    // Sets the error and leaves the stack alone. An opcode that pops must call it first, because
    // the pops have no check.
    auto need = [&](int64_t n) {
      if (sp >= n) return true;
      status = kJbcStackError;
      return false;
    };
    auto push = [&](int32_t value) {
      if (sp >= static_cast<int32_t>(kStackDepth)) {
        status = kJbcStackError;
        return;
      }
      stack[sp++] = value;
    };
    // Exchanges the top value with the one n places below: n = 1 swaps the top two, n = 0 changes
    // nothing.
    auto swapn = [&](int32_t n) {
      if (n < 0) status = kJbcStackError;
      else if (need(static_cast<int64_t>(n) + 1)) {
        int32_t t = stack[sp - 1];
        stack[sp - 1] = stack[sp - 1 - n];
        stack[sp - 1 - n] = t;
      }
    };
    // Pushes a copy of the value n places below the top, so n = 0 does the same as DUP.
    auto dupn = [&](int32_t n) {
      if (n < 0) status = kJbcStackError;
      else if (need(static_cast<int64_t>(n) + 1)) push(stack[sp - 1 - n]);
    };

    switch (opcode) {
      case NOP:
        break;
      case DUP:
        if (need(1)) push(stack[sp - 1]);
        break;
      case SWAP:
        swapn(1);
        break;
      case ADD: case SUB: case MUL: case DIV: case MOD: case SHL: case SHR: case AND: case OR: case XOR: case GT:
      case LT: case EQ: {
        if (!need(2)) break;
        // The right operand is on top and the result replaces the left one: pushing 5, then 3,
        // then SUB leaves 2.
        int32_t b = stack[--sp];
        int32_t& a = stack[sp - 1];
        uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
        switch (opcode) {
          case ADD: a = Wrap(ua + ub); break;
          case SUB: a = Wrap(ua - ub); break;
          case MUL: a = Wrap(ua * ub); break;
          case DIV:
            // Besides zero, INT_MIN / -1 needs its own case because the quotient does not fit and
            // the division would be undefined.
            if (b == 0) status = kJbcBoundsError;
            else a = (a == INT_MIN && b == -1) ? INT_MIN : a / b;
            break;
          case MOD:
            // The remainder by -1 is 0 for any value; taking that directly avoids the undefined
            // INT_MIN % -1.
            if (b == 0) status = kJbcBoundsError;
            else a = (b == -1) ? 0 : a % b;
            break;
          // Shifting by 32 or more is undefined, so the low five bits of the count are used: 33
          // shifts by 1.
          case SHL: a = Wrap(ua << (ub & 31)); break;
          case SHR: a = a >> (ub & 31); break;
          case AND: a = Wrap(ua & ub); break;
          case OR: a = Wrap(ua | ub); break;
          case XOR: a = Wrap(ua ^ ub); break;
          case GT: a = a > b; break;
          case LT: a = a < b; break;
          default: a = a == b; break;
        }
        break;
      }
      case BNOT:
        if (need(1)) stack[sp - 1] = ~stack[sp - 1];
        break;
      case LNOT:
        if (need(1)) stack[sp - 1] = stack[sp - 1] == 0;
        break;
      case DROP:
        if (need(1)) sp--;
        break;
      case ABS:
        // INT_MIN has no positive counterpart and stays as it is.
        if (need(1) && stack[sp - 1] < 0 && stack[sp - 1] != INT_MIN) stack[sp - 1] = -stack[sp - 1];
        break;
      case PUSH0:
        push(0);
        break;
      case PUSH:
        push(arg[0]);
        break;
      case LOAD: {
        Variable* v = var(arg[0]);
        // Arrays are refused here; their contents are reached through LOADELEM and LOADBITS.
        if (!v || v->kind != kScalar) status = kJbcBoundsError;
        else push(v->value);
        break;
      }
      case STORE: {
        if (!need(1)) break;
        Variable* v = var(arg[0]);
        if (!v || v->kind != kScalar) status = kJbcBoundsError;
        else v->value = stack[--sp];
        break;
      }
      case SWAPN:
        swapn(arg[0]);
        break;
      case DUPN:
        dupn(arg[0]);
        break;
      // Needs nine values and grows the stack by three. With a b c d e f g h i, i on top, the
      // result is a h i d e f g a b c d e: h and i replace b and c, and copies of a to e end up on
      // top.
      case SHUFFLE: {
        // Each step tests its own need; a failing step does not stop the later ones.
        swapn(1);
        swapn(7);
        swapn(1);
        swapn(6);
        dupn(8);
        swapn(2);
        swapn(1);
        dupn(6);
        dupn(6);
        break;
      }
      case JMP:
        if (!jump(arg[0])) status = kJbcBoundsError;
        break;
      case CALL: {
        // The return address is an offset from the start of the code, because RET adds that start
        // again.
        int32_t back = static_cast<int32_t>(run.pc - code);
        push(back);
        // If the push found the stack full, the jump is not taken.
        if (status == kJbcSuccess && !jump(arg[0])) status = kJbcBoundsError;
        break;
      }
      case JZ:
        // The value is popped in either case. When it is not zero, execution goes on behind the
        // operand.
        if (need(1) && stack[--sp] == 0 && !jump(arg[0])) status = kJbcBoundsError;
        break;
      case RET:
        // In format 2 a return with an empty stack ends the procedure, and the next enabled one in
        // the chain follows. With values on the stack it is the return from a CALL.
        if (f2 && sp == 0) {
          uint32_t next = 0;
          view.u32(h.procedureTable + 13ull * run.procedure + 4, &next);
          uint32_t current = 0;
          if (!NextEnabledProcedure(run, next, false, &current)) {
            // An unset status means that the chain came to its end, which counts as a normal exit
            // with code 0.
            if (run.status) {
              status = run.status;
            } else {
              if (run.exitCode) *run.exitCode = 0;
              run.done = true;
            }
          }
        } else if (need(1)) {
          int64_t to = static_cast<int64_t>(code) + stack[--sp];
          // Offset 0 is refused here although JMP accepts it: a CALL takes five bytes, so the
          // address it saves is at least 5.
          if (to <= static_cast<int64_t>(code) || to >= static_cast<int64_t>(codeEnd)) status = kJbcBoundsError;
          else run.pc = static_cast<uint64_t>(to);
        }
        break;
      case NEXT: {
        if (!need(3)) break;
        Variable* v = var(arg[0]);
        if (!v || v->kind != kScalar) {
          status = kJbcBoundsError;
          break;
        }
        // From the top: step, end value and address of the loop body. They stay on the stack until
        // the loop is finished.
        int32_t s = stack[sp - 1], e = stack[sp - 2], t = stack[sp - 3];
        int32_t i = v->value;
        // Tested before the step is added. With step 1, end 3 and a variable starting at 1, the
        // body runs for 1, 2 and 3, and the variable is left at 3.
        bool finished = s < 0 ? i <= e : i >= e;
        if (finished) {
          sp -= 3;
        } else {
          v->value = Wrap(static_cast<uint32_t>(i) + static_cast<uint32_t>(s));
          if (!jump(t)) status = kJbcBoundsError;
        }
        break;
      }
      case EXIT:
        if (need(1)) {
          int32_t value = stack[--sp];
          if (run.exitCode) *run.exitCode = value;
          run.done = true;
        }
        break;
      case MSGINT: {
        if (!need(1)) break;
        int32_t value = stack[--sp];
        char digits[12];
        // Negating as unsigned also works for INT_MIN, giving 2147483648. That is ten digits,
        // which fit the buffer.
        uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        int n = 0;
        do {
          // Digits come out lowest first, so they are appended in reverse order below.
          digits[n++] = static_cast<char>('0' + magnitude % 10);
          magnitude /= 10;
        } while (magnitude);
        if (value < 0) append("-", 1);
        while (n > 0) append(&digits[--n], 1);
        break;
      }
      case MSGCHAR: {
        if (!need(1)) break;
        // Zero and values above 127 become 127; a zero would end the message text early.
        uint8_t c = static_cast<uint8_t>(stack[--sp]);
        char ch = static_cast<char>(c >= 1 && c <= 127 ? c : 127);
        append(&ch, 1);
        break;
      }
      case MSGSTR: {
        // A negative operand is refused before the cast, which would otherwise make it a large
        // offset.
        const char* text = arg[0] < 0 ? nullptr : view.str(static_cast<uint64_t>(h.stringTable) + static_cast<uint32_t>(arg[0]));
        if (!text) status = kJbcBoundsError;
        else append(text, static_cast<uint32_t>(strlen(text)));
        break;
      }
      case MSGEND:
        // No destination for messages: the text is dropped.
        run.messageLength = 0;
        run.message[0] = 0;
        break;
      case EXPORTINT:
        if (need(1)) sp--;
        break;
      case EXPORTBITS: {
        if (!f2) {
          illegal = true;
          break;
        }
        if (!need(3)) break;
        // The variable number comes from the stack here, not from an operand. Below it are the
        // first and the last bit, both included.
        int32_t v = stack[--sp], r = stack[--sp], l = stack[--sp];
        Variable* var0 = var(v);
        if (r > l || !bitRange(var0, r, static_cast<int64_t>(l) - r + 1)) {
          status = kJbcBoundsError;
          break;
        }
        // A start inside a byte needs a shifted copy, so such an export can fail for lack of
        // storage while an aligned one cannot.
        if (r % 8) {
          // Exported values have no destination; the copy only has to be possible.
          uint64_t count = static_cast<uint64_t>(static_cast<int64_t>(l) - r + 1);
          uint8_t* temporary = static_cast<uint8_t*>(RunAlloc((count + 7) / 8));
          if (!temporary) {
            status = kJbcOutOfMemory;
            break;
          }
          const uint8_t* bits = readBits(var0);
          for (uint64_t k = 0; k < count; k++) PutBit(temporary, k, GetBit(bits, static_cast<uint64_t>(r) + k));
          RunFree(temporary);
        }
        break;
      }
      case LOADELEM: {
        if (!need(1)) break;
        Variable* v = var(arg[0]);
        int32_t n = stack[sp - 1];
        if (!v || n < 0 || n >= v->size) {
          status = kJbcBoundsError;
        } else if ((v->attributes & 0x1F) == 0x19 && v->kind == kIntOwned) {
          memcpy(&stack[sp - 1], v->storage + 4ull * n, 4);
        } else if ((v->attributes & 0x1F) == 0x1C && v->kind == kIntFile) {
          uint32_t element = 0;
          view.u32(v->fileOffset + 4ull * n, &element);
          stack[sp - 1] = Wrap(element);
        } else {
          status = kJbcBoundsError;
        }
        break;
      }
      case STOREELEM: {
        if (!need(2)) break;
        Variable* v = var(arg[0]);
        if (!v) {
          status = kJbcBoundsError;
          break;
        }
        // True while the integer array still lies in the program. This happens for format 2; in
        // format 1 the next test refuses the write.
        if (f2 && (v->attributes & 0x9C) == 0x1C && (status = MakeWritable(run, *v))) break;
        if ((v->attributes & 0x1C) != 0x18 || v->kind != kIntOwned) {
          status = kJbcBoundsError;
          break;
        }
        // The index is on top and the value below it.
        int32_t n = stack[--sp];
        int32_t x = stack[--sp];
        if (n < 0 || n >= v->size) status = kJbcBoundsError;
        else memcpy(v->storage + 4ull * n, &x, 4);
        break;
      }
      case LOADBITS: {
        if (!need(2)) break;
        Variable* v = var(arg[0]);
        if (!v || (v->attributes & 0x18) != 0x08 || !IsBool(v->kind)) {
          status = kJbcBoundsError;
          break;
        }
        int32_t c = stack[--sp];
        int32_t n = stack[sp - 1];
        // Format 2 gives the last bit, format 1 the number of bits: with n = 4, a value of 7 means
        // 4 bits in format 2 and 7 bits in format 1.
        int64_t count = f2 ? static_cast<int64_t>(c) - n + 1 : c;
        if (count < 1 || count > 32 || !bitRange(v, n, count)) {
          status = kJbcBoundsError;
          break;
        }
        const uint8_t* bits = readBits(v);
        uint32_t value = 0;
        // The first bit of the range becomes bit 0 of the value; bits above the count stay 0.
        for (int64_t k = 0; k < count; k++) value |= static_cast<uint32_t>(GetBit(bits, n + k)) << k;
        stack[sp - 1] = Wrap(value);
        break;
      }
      case STOREBITS: {
        if (!need(3)) break;
        Variable* v = var(arg[0]);
        if (!v) {
          status = kJbcBoundsError;
          break;
        }
        // Gives a format 2 array held in the program its own copy before the write.
        if (f2 && (v->attributes & 0x9C) == 0x0C) MakeWritable(run, *v);
        if ((v->attributes & 0x1C) != 0x08 || v->kind != kBoolOwned) {
          status = kJbcBoundsError;
          break;
        }
        int32_t c = stack[--sp];
        int32_t n = stack[--sp];
        int64_t count;
        if (f2) {
          if (n > c) {
            status = kJbcBoundsError;
            break;
          }
          count = static_cast<int64_t>(c) - n + 1;
        } else {
          count = c;
        }
        uint32_t x = static_cast<uint32_t>(stack[--sp]);
        if (count < 1 || !bitRange(v, n, count)) {
          status = kJbcBoundsError;
          break;
        }
        // A range longer than 32 bits repeats the word: k = 33 writes bit 1 again.
        for (int64_t k = 0; k < count; k++) PutBit(v->storage, n + k, (x >> (k % 32)) & 1);
        break;
      }
      case RESIZE: {
        if (!need(1)) break;
        int32_t n = stack[--sp];
        Variable* v = var(arg[0]);
        if (!v || v->kind == kScalar) {
          status = kJbcBoundsError;
          break;
        }
        // The array can grow but not shrink, and a negative size also ends here without an error.
        if (n <= v->size) break;
        bool integer = v->kind == kIntFile || v->kind == kIntOwned;
        uint64_t bytes = integer ? 4ull * static_cast<uint32_t>(n) : (static_cast<uint64_t>(n) + 7) / 8;
        // Freed first so that the old bytes no longer count against the storage limit. The old
        // contents are lost, and the larger array starts as zeros.
        RunFree(v->storage);
        v->storage = static_cast<uint8_t*>(RunAlloc(bytes));
        if (!v->storage) {
          v->size = 0;
          v->kind = integer ? kIntOwned : kBoolOwned;
          status = kJbcOutOfMemory;
          break;
        }
        memset(v->storage, 0, bytes);
        v->size = n;
        // The array is the player's own from now on, also when it was held in the program.
        if (v->kind == kIntFile || v->kind == kBoolFile)
          v->attributes = static_cast<uint8_t>((v->attributes | 0x01) & ~0x04);
        // 0x80 tells the write opcodes that the array needs no further copy from the program.
        v->attributes |= 0x80;
        v->kind = integer ? kIntOwned : kBoolOwned;
        break;
      }
      case COPYBITS: {
        if (!need(f2 ? 4 : 3)) break;
        int64_t x = stack[--sp], y = stack[--sp], z = stack[--sp];
        int64_t count, sourceStart, destinationStart;
        bool reversed = false;
        if (f2) {
          int64_t w = stack[--sp];
          // A range given from high to low counts as reversed. Source 3 to 0 with destination 0 to
          // 3 writes source bit 0 to bit 3, bit 1 to bit 2, and so on.
          bool sourceReversed = x > y, destinationReversed = z > w;
          int64_t sourceLength = (sourceReversed ? x - y : y - x) + 1;
          int64_t destinationLength = (destinationReversed ? z - w : w - z) + 1;
          sourceStart = sourceReversed ? y : x;
          destinationStart = destinationReversed ? w : z;
          // Two ascending ranges may differ in length and the shorter one decides; a reversed
          // range needs equal lengths.
          count = sourceLength < destinationLength ? sourceLength : destinationLength;
          if ((sourceReversed || destinationReversed) && sourceLength != destinationLength) status = kJbcBoundsError;
          // Two reversed ranges cancel out, and the bits are copied in plain order.
          reversed = sourceReversed != destinationReversed;
        } else {
          count = x;
          sourceStart = y;
          destinationStart = z;
        }
        Variable* source = var(arg[0]);
        Variable* destination = var(arg[1]);
        if (!destination) {
          status = kJbcBoundsError;
          break;
        }
        // Done before readBits(source), because source and destination may be the same array and
        // its bits move to new storage.
        if (f2 && (destination->attributes & 0x9C) == 0x0C) {
          int32_t made = MakeWritable(run, *destination);
          if (made) {
            status = made;
            break;
          }
        }
        if ((destination->attributes & 0x1C) != 0x08 || destination->kind != kBoolOwned || count < 1 ||
            !bitRange(source, sourceStart, count) || !bitRange(destination, destinationStart, count)) {
          status = kJbcBoundsError;
          break;
        }
        const uint8_t* from = readBits(source);
        // Bits are copied one at a time, so with overlapping ranges in one array a later step
        // reads what an earlier one wrote.
        for (int64_t k = 0; k < count; k++) {
          int64_t d = reversed ? destinationStart + count - 1 - k : destinationStart + k;
          PutBit(destination->storage, d, GetBit(from, sourceStart + k));
        }
        break;
      }
      case CMPBITS: {
        if (!need(f2 ? 6 : 4)) break;
        // Format 2 gives first and last bit for both arrays and the mask; format 1 gives three
        // starts and a common count. In both, one stack slot is left over for the result.
        int64_t p = stack[--sp], q = stack[--sp], r = stack[--sp];
        int64_t s = stack[sp - 1];
        int64_t count, first, second, mask;
        if (f2) {
          int64_t t = stack[sp - 2], u = stack[sp - 3];
          count = q - p + 1;
          // The shortest of the three ranges decides how many bits are compared.
          if (s - r + 1 < count) count = s - r + 1;
          if (u - t + 1 < count) count = u - t + 1;
          first = p;
          second = r;
          mask = t;
          sp -= 2;
        } else {
          count = s;
          first = p;
          second = q;
          mask = r;
        }
        Variable* a = var(arg[0]);
        Variable* b = var(arg[1]);
        Variable* m = var(arg[2]);
        if (count < 1 || !bitRange(a, first, count) || !bitRange(b, second, count) || !bitRange(m, mask, count)) {
          status = kJbcBoundsError;
          break;
        }
        const uint8_t* bitsA = readBits(a);
        const uint8_t* bitsB = readBits(b);
        const uint8_t* bitsM = readBits(m);
        int32_t result = 1;
        // Bits whose mask bit is 0 are ignored, and the loop ends at the first difference.
        for (int64_t k = 0; k < count && result; k++)
          if (GetBit(bitsM, mask + k) && GetBit(bitsA, first + k) != GetBit(bitsB, second + k)) result = 0;
        stack[sp - 1] = result;
        break;
      }
      case MASKEQ: {
        if (!need(4)) break;
        uint32_t a = static_cast<uint32_t>(stack[--sp]);
        uint32_t b = static_cast<uint32_t>(stack[--sp]);
        uint32_t m = static_cast<uint32_t>(stack[--sp]);
        int32_t c = stack[sp - 1];
        if (c < 1 || c > 32) {
          status = kJbcBoundsError;
          break;
        }
        // Keeps the lowest c bits of the mask: c = 4 leaves 0xF at most. A count of 32 is left out
        // because 1u << 32 is undefined.
        if (c < 32) m &= (1u << c) - 1;
        stack[sp - 1] = (a & m) == (b & m);
        break;
      }
      case STATE:
      case STATE2:
        status = GotoJtagState(static_cast<uint32_t>(arg[0]));
        break;
      case IRSTOP:
        status = SetIrStopState(static_cast<uint32_t>(arg[0]));
        break;
      case DRSTOP:
        status = SetDrStopState(static_cast<uint32_t>(arg[0]));
        break;
      case DRPRE: case DRPOST: case IRPRE: case IRPOST:
      case DRPRE32: case DRPOST32: case IRPRE32: case IRPOST32:
      case DRPREARR: case DRPOSTARR: case IRPREARR: case IRPOSTARR: {
        // Three forms share this code: a bare count, a count with a word from the stack, and a
        // range of a Boolean array. The bare count passes a null data pointer to the setter.
        bool word = opcode == DRPRE32 || opcode == DRPOST32 || opcode == IRPRE32 || opcode == IRPOST32;
        bool array = opcode >= DRPREARR && opcode <= IRPOSTARR;
        if (!need(word || array ? 2 : 1)) break;
        int64_t count;
        uint32_t start = 0;
        const uint8_t* data = nullptr;
        uint8_t bytes[4];
        if (word) {
          count = static_cast<uint32_t>(stack[--sp]);
          LayOut32(stack[--sp], bytes);
          // The word holds 32 bits. The count was read as unsigned, so a negative one is refused
          // here too.
          if (count > 32) {
            status = kJbcBoundsError;
            break;
          }
          data = bytes;
        } else if (array) {
          int32_t n = stack[--sp];
          int32_t c = stack[--sp];
          // Format 2 gives the last bit of the range, format 1 the number of bits.
          count = f2 ? static_cast<int64_t>(c) - n + 1 : c;
          Variable* v = var(arg[0]);
          if (!bitRange(v, n, count)) {
            status = kJbcBoundsError;
            break;
          }
          data = readBits(v);
          start = static_cast<uint32_t>(n);
        } else {
          count = static_cast<uint32_t>(stack[--sp]);
        }
        uint32_t c32 = static_cast<uint32_t>(count);
        switch (opcode) {
          case DRPRE: case DRPRE32: case DRPREARR: status = SetDrPreamble(c32, start, data); break;
          case DRPOST: case DRPOST32: case DRPOSTARR: status = SetDrPostamble(c32, start, data); break;
          case IRPRE: case IRPRE32: case IRPREARR: status = SetIrPreamble(c32, start, data); break;
          default: status = SetIrPostamble(c32, start, data); break;
        }
        break;
      }
      case DRSCAN32:
      case IRSCAN32: {
        if (!need(2)) break;
        uint8_t bytes[4];
        // The value is on top and the count below it.
        LayOut32(stack[--sp], bytes);
        uint32_t c = static_cast<uint32_t>(stack[--sp]);
        if (c > 32) status = kJbcBoundsError;
        else status = opcode == DRSCAN32 ? DrScan(c, bytes, 0) : IrScan(c, bytes, 0);
        break;
      }
      case DRSWAP32:
      case IRSWAP32: {
        if (!need(2)) break;
        uint8_t bytes[4];
        LayOut32(stack[--sp], bytes);
        uint32_t c = static_cast<uint32_t>(stack[sp - 1]);
        if (c > 32) {
          status = kJbcBoundsError;
          break;
        }
        status = opcode == DRSWAP32 ? DrSwap(c, bytes, 0, bytes, 0) : IrSwap(c, bytes, 0, bytes, 0);
        // The captured bits come back in the same four bytes, and their value takes the place of
        // the count on the stack.
        stack[sp - 1] = Gather32(bytes);
        break;
      }
      case DRSCAN:
      case IRSCAN: {
        if (!need(f2 ? 3 : 2)) break;
        int64_t n = stack[--sp];
        int64_t c = stack[--sp];
        // Format 2 passes the count separately; the second value then selects the direction and
        // gives the start of a reversed range.
        int64_t count = f2 ? stack[--sp] : c;
        Variable* v = var(arg[0]);
        bool ir = opcode == IRSCAN;
        if (f2 && n > c) {
          // Reversed range: bits c + count - 1 down to c.
          if (!bitRange(v, c, count)) {
            status = kJbcBoundsError;
            break;
          }
          // The extra byte covers a partial last byte and keeps the request above zero for a count
          // of 0.
          uint8_t* temporary = static_cast<uint8_t*>(RunAlloc((static_cast<uint64_t>(count) >> 3) + 1));
          if (!temporary) {
            status = kJbcOutOfMemory;
            break;
          }
          const uint8_t* bits = readBits(v);
          // With n = 7, c = 0 and a count of 8, bit 7 of the array becomes bit 0 of the copy and
          // bit 0 becomes bit 7.
          for (int64_t k = 0; k < count; k++) PutBit(temporary, k, GetBit(bits, c + count - 1 - k));
          uint32_t c32 = static_cast<uint32_t>(count);
          status = ir ? IrScan(c32, temporary, 0) : DrScan(c32, temporary, 0);
          RunFree(temporary);
        } else {
          if (!bitRange(v, n, count)) {
            status = kJbcBoundsError;
            break;
          }
          uint32_t c32 = static_cast<uint32_t>(count);
          status = ir ? IrScan(c32, readBits(v), static_cast<uint32_t>(n)) : DrScan(c32, readBits(v), static_cast<uint32_t>(n));
        }
        break;
      }
      case DRSWAP:
      case IRSWAP: {
        if (!need(f2 ? 5 : 3)) break;
        int64_t p = stack[--sp];
        int64_t q = stack[--sp];
        int64_t scanStart = q;
        int64_t captureLength = 0, scanLength = 0;
        // Format 2 gives the destination range p to q, then the source range x to y. In format 1 q
        // is the source start and there are no range ends to compare.
        if (f2) {
          int64_t x = stack[--sp], y = stack[--sp];
          captureLength = q - p + 1;
          scanLength = y - x + 1;
          scanStart = x;
        }
        int64_t count = stack[--sp];
        Variable* source = var(arg[0]);
        Variable* destination = var(arg[1]);
        if (!destination) {
          status = kJbcBoundsError;
          break;
        }
        if (f2) {
          // As in COPYBITS, the copy must be made before the source bits are looked up, in case
          // both operands name one array.
          if ((destination->attributes & 0x9C) == 0x0C) {
            int32_t made = MakeWritable(run, *destination);
            if (made) {
              status = made;
              break;
            }
          }
          // The count may be shorter than either range but not longer.
          if (count > captureLength || count > scanLength) {
            status = kJbcBoundsError;
            break;
          }
        }
        if ((destination->attributes & 0x1C) != 0x08 || destination->kind != kBoolOwned ||
            !bitRange(source, scanStart, count) || !bitRange(destination, p, count)) {
          status = kJbcBoundsError;
          break;
        }
        uint32_t c32 = static_cast<uint32_t>(count);
        const uint8_t* in = readBits(source);
        status = opcode == IRSWAP ? IrSwap(c32, in, static_cast<uint32_t>(scanStart), destination->storage, static_cast<uint32_t>(p))
                                  : DrSwap(c32, in, static_cast<uint32_t>(scanStart), destination->storage, static_cast<uint32_t>(p));
        break;
      }
      case WAIT: {
        if (!need(f2 ? 4 : 2)) break;
        // Clock cycles are on top and microseconds below; the first operand is the state to wait
        // in, the second the state to end in.
        uint32_t cycles = static_cast<uint32_t>(stack[--sp]);
        uint32_t microseconds = static_cast<uint32_t>(stack[--sp]);
        // Refused whole: neither part runs when one is past its ceiling or the run's.
        if (!WaitWithinCeilings(cycles, microseconds) || !WaitWithinRunCeilings(cycles, microseconds))
          status = kJbcWaitLimit;
        // Cycles run first, then the time. A part that is 0 is skipped, and an error in one step
        // keeps the later ones from running.
        if (status == kJbcSuccess && cycles) status = WaitCycles(cycles, static_cast<uint32_t>(arg[0]));
        if (status == kJbcSuccess && microseconds) status = WaitMicroseconds(microseconds, static_cast<uint32_t>(arg[0]));
        if (status == kJbcSuccess && arg[1] != arg[0]) status = GotoJtagState(static_cast<uint32_t>(arg[1]));
        // Format 2 pushes two more values, which are dropped unused.
        if (f2) sp -= 2;
        break;
      }
      default:
        illegal = true;
        break;
    }

    // The order of these tests sets which status is reported: an illegal opcode comes first, then
    // the instruction's own error, then a stop, then the step limit.
    if (illegal) status = kJbcIllegalOpcode;
    if (m_stopHit && status == kJbcSuccess) status = kJbcStopped;
    if (m_stepLimitHit && status == kJbcSuccess) status = kJbcStepLimit;
    // Catches an instruction that has filled the last stack slot.
    if (status == kJbcSuccess && (sp < 0 || sp >= static_cast<int32_t>(kStackDepth))) status = kJbcStackError;
    if (status != kJbcSuccess) break;
  }
  // Reported as an offset from the start of the code, and it names the failing instruction's first
  // byte, not the current pc.
  if (status != kJbcSuccess && run.errorAddress) *run.errorAddress = static_cast<uint32_t>(run.opAddress - code);
  return status;
}

}  // namespace iosdk
