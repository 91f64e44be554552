// Program file: handing a program and its run parameters to the player, and inspecting a program
// without running it (CRC, format, actions, notes).
#include <cstring>

#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"

namespace iosdk {

namespace {

// The two accepted first words differ in their lowest bit, which ReadHeader takes as the version:
// 0 for format 1, 1 for format 2.
constexpr uint32_t kFormat1Word = 0x4A414D00;
constexpr uint32_t kFormat2Word = 0x4A414D01;
// A program of this many bytes or fewer has no header.
constexpr uint32_t kMinimumProgram = 52;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Reaching the NUL of `a` after equal characters means `b` ends there too, so a prefix is no
// match: "ERASE" and "ERASE2" differ at the sixth character.
bool SameName(const char* a, const char* b) {
  for (;; a++, b++) {
    if (Upper(*a) != Upper(*b)) return false;
    if (!*a) return true;
  }
}

// Copies up to `length` characters, the terminating NUL included when it fits.
void CopyText(char* out, const char* text, int32_t length) {
  // A null `out` skips the copy, so a caller of GetJbcNote can leave out a string it does not
  // want.
  if (!out) return;
  for (int32_t i = 0; i < length; i++) {
    out[i] = text[i];
    if (!text[i]) break;
  }
}

}  // namespace

// Works lowest bit first with 0x8408, starting from 0xFFFF and inverting the result at the end; a
// length of 0 gives 0.
uint16_t CJbcProgrammer::JbcCrc16(const uint8_t* data, uint32_t length) {
  uint16_t crc = 0xFFFF;
  for (uint32_t i = 0; i < length; i++) {
    crc ^= data[i];
    for (int b = 0; b < 8; b++) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
  }
  return static_cast<uint16_t>(~crc);
}

void FreeJbcProcedureList(JbcProcedureInfo* list) {
  while (list) {
    // The link is read before the delete because the record is gone afterwards. The name a record
    // points to is not freed.
    JbcProcedureInfo* next = list->next;
    delete list;
    list = next;
  }
}

// The pointer is kept without a copy, so the buffer must stay valid while the program is inspected
// or run. A null pointer or a size below 1 leaves the earlier program in place.
void CJbcProgrammer::SetJbcProgram(const uint8_t* program, int32_t size) {
  if (!program || size < 1) return;
  m_program = program;
  m_programSize = size;
}

// A size below kWorkspaceBytes returns 0 and keeps the old workspace. Past that test the old one
// is given up first, so a failed allocation leaves no workspace and a size of 0.
uint32_t CJbcProgrammer::SetJbcWorkspace(int32_t size) {
  if (size < static_cast<int32_t>(kWorkspaceBytes)) return 0;
  // Buffers of the scan layer may point into the old workspace or be pool blocks of their own.
  FreeJtagBuffers(0);
  pool_free(m_workspace);
  m_workspace = static_cast<uint8_t*>(sdk_pool_alloc(static_cast<size_t>(size)));
  m_workspaceSize = m_workspace ? static_cast<uint32_t>(size) : 0;
  return m_workspace ? 1 : 0;
}

// The name is not copied and must outlive the run. Execute needs it for format 2 and does not look
// at it for format 1.
void CJbcProgrammer::SetJbcAction(const char* name) { m_action = name; }

// The array of "NAME=number" strings must end with a null pointer and outlive the run. Format 1
// sets scalar variables from it, format 2 switches procedures on or off.
void CJbcProgrammer::SetJbcInitList(const char* const* initList) { m_initList = initList; }

int32_t CJbcProgrammer::ReadHeader(const JbcProgramView& view, JbcHeader* h) const {
  uint32_t first = 0;
  if (view.size() <= kMinimumProgram || !view.u32(0, &first)) return kJbcIoError;
  if (first != kFormat1Word && first != kFormat2Word) return kJbcIoError;
  uint32_t v = first & 1;
  h->version = v;
  // Format 2 puts two more words after the first one, so these offsets move by 8, and two more
  // counts move the last two by 16: the string table goes from 4 to 12, the note count from 44 to
  // 60.
  bool ok = view.u32(4 + 8 * v, &h->stringTable) && view.u32(8 + 8 * v, &h->noteStrings) &&
            view.u32(12 + 8 * v, &h->noteTable) && view.u32(16 + 8 * v, &h->symbolTable) &&
            view.u32(20 + 8 * v, &h->dataSection) && view.u32(24 + 8 * v, &h->codeSection) &&
            view.u32(28 + 8 * v, &h->debugSection) && view.u32(32 + 8 * v, &h->crcOffset) &&
            view.u32(44 + 16 * v, &h->noteCount) && view.u32(48 + 16 * v, &h->symbolCount);
  // For format 1 these four fields are not written here, so callers test the version before using
  // them.
  if (v) {
    ok = ok && view.u32(4, &h->actionTable) && view.u32(8, &h->procedureTable) && view.u32(48, &h->actionCount) &&
         view.u32(52, &h->procedureCount);
  }
  return ok ? kJbcSuccess : kJbcIoError;
}

int32_t CJbcProgrammer::CheckJbcCrc(uint16_t* expected, uint16_t* actual) {
  JbcProgramView view(m_program, static_cast<uint32_t>(m_programSize));
  JbcHeader h;
  int32_t status = ReadHeader(view, &h);
  if (status) return status;
  uint16_t stored = 0;
  // The stored CRC sits at crcOffset and covers the bytes before it. Reading it first also shows
  // that those bytes lie in the program.
  if (!view.u16(h.crcOffset, &stored)) return kJbcIoError;
  if (expected) *expected = stored;
  uint16_t computed = JbcCrc16(view.bytes(0, h.crcOffset), h.crcOffset);
  if (actual) *actual = computed;
  return stored == computed ? kJbcSuccess : kJbcCrcError;
}

int32_t CJbcProgrammer::GetJbcFileInfo(uint32_t* formatVersion, uint32_t* actionCount, uint32_t* procedureCount) {
  JbcProgramView view(m_program, static_cast<uint32_t>(m_programSize));
  JbcHeader h;
  int32_t status = ReadHeader(view, &h);
  if (status) return status;
  *formatVersion = h.version + 1;
  // For format 1 both counts are left as the caller set them.
  if (h.version) {
    *actionCount = h.actionCount;
    *procedureCount = h.procedureCount;
  }
  return kJbcSuccess;
}

int32_t CJbcProgrammer::GetJbcActionInfo(int32_t index, const char** name, const char** description,
                                         JbcProcedureInfo** list) {
  JbcProgramView view(m_program, static_cast<uint32_t>(m_programSize));
  JbcHeader h;
  if (ReadHeader(view, &h) || h.version != 1) return kJbcIoError;
  if (index < 0 || static_cast<uint32_t>(index) >= h.actionCount) return kJbcIoError;
  // The walk makes a record per procedure: the table it counts must lie in the program.
  if (!view.contains(h.procedureTable, 13ull * h.procedureCount)) return kJbcIoError;
  // An action entry is three words: name, description and first procedure. The 64-bit sum cannot
  // wrap for a large table offset.
  uint64_t entry = h.actionTable + 12ull * static_cast<uint32_t>(index);
  uint32_t nameOffset = 0, descriptionOffset = 0, first = 0;
  if (!view.u32(entry, &nameOffset) || !view.u32(entry + 4, &descriptionOffset) || !view.u32(entry + 8, &first))
    return kJbcIoError;
  const char* actionName = view.str(static_cast<uint64_t>(h.stringTable) + nameOffset);
  if (!actionName) return kJbcIoError;
  const char* text = nullptr;
  // An offset at or past the end of the string table means no description, and *description stays
  // untouched. With the string table at 100 and the note strings at 300, offset 199 has a text and
  // 200 has none. The signed types keep a negative difference from turning into a huge one.
  bool hasDescription = static_cast<int64_t>(descriptionOffset) <
                        static_cast<int64_t>(h.noteStrings) - static_cast<int64_t>(h.stringTable);
  if (hasDescription) {
    text = view.str(static_cast<uint64_t>(h.stringTable) + descriptionOffset);
    if (!text) return kJbcIoError;
  }
  *name = actionName;
  if (hasDescription) *description = text;

  int32_t status = kJbcSuccess;
  // New records go behind those already in the list, so *list must be null or a valid list on
  // entry. Records added before an error stay there for the caller to free.
  JbcProcedureInfo** tail = list;
  while (*tail) tail = &(*tail)->next;
  // At most one record per procedure: a cycle of next fields ends there.
  uint32_t index2 = first;
  for (uint32_t walked = 0; walked < h.procedureCount && index2 < h.procedureCount; walked++) {
    uint64_t procedure = h.procedureTable + 13ull * index2;
    uint32_t procedureName = 0, next = 0;
    uint8_t attributes = 0;
    if (!view.u32(procedure, &procedureName) || !view.u32(procedure + 4, &next) || !view.u8(procedure + 8, &attributes))
      return kJbcIoError;
    const char* text2 = view.str(static_cast<uint64_t>(h.stringTable) + procedureName);
    if (!text2) return kJbcIoError;
    JbcProcedureInfo* record = new JbcProcedureInfo;
    if (record) {
      record->name = text2;
      record->attributes = attributes & 3;
      record->next = nullptr;
      *tail = record;
      tail = &record->next;
    } else {
      status = kJbcOutOfMemory;
    }
    // Index 0 as a link ends the chain, so procedure 0 can appear just as the first of an action.
    if (next == 0) break;
    index2 = next;
  }
  return status;
}

// With `index` the note is chosen by number, `name` is an output and the index moves on, so
// repeated calls list the notes until kJbcNoSuchNote. Without it `name` is the input to look up,
// ignoring case.
int32_t CJbcProgrammer::GetJbcNote(int32_t* index, char* name, char* text, int32_t length) {
  JbcProgramView view(m_program, static_cast<uint32_t>(m_programSize));
  JbcHeader h;
  int32_t status = ReadHeader(view, &h);
  if (status) return status;
  if (h.noteCount == 0) return kJbcNoSuchNote;
  auto note = [&](uint32_t i, const char** noteName, const char** noteText) {
    uint64_t entry = h.noteTable + 8ull * i;
    uint32_t nameOffset = 0, textOffset = 0;
    if (!view.u32(entry, &nameOffset) || !view.u32(entry + 4, &textOffset)) return false;
    *noteName = view.str(static_cast<uint64_t>(h.noteStrings) + nameOffset);
    *noteText = view.str(static_cast<uint64_t>(h.noteStrings) + textOffset);
    return *noteName && *noteText;
  };
  const char* noteName = nullptr;
  const char* noteText = nullptr;
  if (index) {
    if (*index < 0 || static_cast<uint32_t>(*index) >= h.noteCount) return kJbcNoSuchNote;
    if (!note(static_cast<uint32_t>(*index), &noteName, &noteText)) return kJbcIoError;
    CopyText(name, noteName, length);
    CopyText(text, noteText, length);
    ++*index;
    return kJbcSuccess;
  }
  if (!name) return kJbcNoSuchNote;
  for (uint32_t i = 0; i < h.noteCount; i++) {
    if (!note(i, &noteName, &noteText)) return kJbcIoError;
    if (SameName(noteName, name)) {
      CopyText(text, noteText, length);
      return kJbcSuccess;
    }
  }
  return kJbcNoSuchNote;
}

}  // namespace iosdk
