/*
 * Assembles small JBC programs from text and checks what the programmer reports about them without
 * running them: checksum, header counts, action lists and notes, plus the workspace it owns. Many
 * tests take kTwoActions and damage it, either with extra assembler directives or by patching
 * bytes of the result. The programmer works on the caller's bytes, so a file vector has to outlive
 * the calls that use it. Procedure lists belong to the caller and go back through
 * FreeJbcProcedureList.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"
#include "tests/support/jbc_assembler.h"
#include "tests/support/jbc_test_programmer.h"
#include "tests/support/kernel_fixture.h"

using namespace iosdk;

class JbcFileTest : public JbcTest {};

// Procedures are numbered in the order written: CHECK 0, ERASE 1, WRITE 2. The tests rely on those
// numbers, on the attributes 1 for optional and 2 for recommended, on PROGRAM having no
// description, and on the lower-case note name.
const char kTwoActions[] = R"(
format 2
scalar X 1
action READ "read the id" : CHECK
action PROGRAM : ERASE WRITE
procedure CHECK
  push 0
  exit
procedure ERASE optional
  ret
procedure WRITE recommended
  ret
note DEVICE "EP2C5"
note date "2026"
note CREATOR "plivex"
)";

TEST_F(JbcFileTest, CrcOfTheCheckString) {
  const char* text = "123456789";
  // 0x906E is the well-known check value of CRC-16/X-25, the reflected 0x1021 polynomial with
  // 0xFFFF as both start value and final XOR.
  EXPECT_EQ(CJbcProgrammer::JbcCrc16(reinterpret_cast<const uint8_t*>(text), 9), 0x906E);
}

TEST_F(JbcFileTest, CrcCoversTheBytesBeforeItsField) {
  std::vector<uint8_t> file = jbctest::assemble(kTwoActions);
  file.push_back(0x55);  // a byte after the CRC field
  prog->SetJbcProgram(file.data(), static_cast<int32_t>(file.size()));
  // The two start out different, so their equality afterwards shows that the call stored both.
  uint16_t expected = 0, actual = 1;
  EXPECT_EQ(prog->CheckJbcCrc(&expected, &actual), kJbcSuccess);
  EXPECT_EQ(expected, actual);
  // Changes the byte behind the CRC field in place. No new SetJbcProgram call is needed, because
  // the programmer reads this same vector.
  file.back() ^= 0xFF;
  EXPECT_EQ(prog->CheckJbcCrc(nullptr, nullptr), kJbcSuccess);
  // Byte 60 lies in front of the CRC field, so one flipped bit changes the computed value and the
  // check fails.
  file[60] ^= 1;
  EXPECT_EQ(prog->CheckJbcCrc(&expected, &actual), kJbcCrcError);
  EXPECT_NE(expected, actual);

  std::vector<uint8_t> bad = jbctest::assemble(std::string(kTwoActions) + "crc bad\n");
  prog->SetJbcProgram(bad.data(), static_cast<int32_t>(bad.size()));
  EXPECT_EQ(prog->CheckJbcCrc(nullptr, nullptr), kJbcCrcError);
}

TEST_F(JbcFileTest, MalformedHeadersAreInputErrors) {
  struct Case {
    const char* what;
    std::string extra;
  } cases[] = {
      {"CRC field past the end", "header crc=100000\n"},
      {"CRC field on the last byte", "truncate 0\n"},  // replaced below
      {"bad first word", "header first=0x4A414D02\n"},
      {"52 bytes", "truncate 52\n"},
      {"format-2 header cut short", "truncate 60\n"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = jbctest::assemble(std::string(kTwoActions) + c.extra);
    if (std::string(c.what) == "CRC field on the last byte") {
      file = jbctest::assemble(kTwoActions);
      // The assembled file ends with its two-byte CRC field, so dropping one byte leaves the field
      // half outside the file.
      file.pop_back();
    }
    prog->SetJbcProgram(file.data(), static_cast<int32_t>(file.size()));
    uint32_t version = 0, actions = 0, procedures = 0;
    EXPECT_EQ(prog->CheckJbcCrc(nullptr, nullptr), kJbcIoError) << c.what;
    // The cases left out here have a readable header and only a misplaced CRC field, so
    // GetJbcFileInfo is not expected to fail for them.
    if (file.size() <= 60 || std::string(c.what) == "bad first word")
      EXPECT_EQ(prog->GetJbcFileInfo(&version, &actions, &procedures), kJbcIoError) << c.what;
  }
}

TEST_F(JbcFileTest, FileInfoWritesCountsOnlyForFormat2) {
  std::vector<uint8_t> f2 = jbctest::assemble(kTwoActions);
  prog->SetJbcProgram(f2.data(), static_cast<int32_t>(f2.size()));
  uint32_t version = 0, actions = 0, procedures = 0;
  ASSERT_EQ(prog->GetJbcFileInfo(&version, &actions, &procedures), kJbcSuccess);
  EXPECT_EQ(version, 2u);
  EXPECT_EQ(actions, 2u);
  EXPECT_EQ(procedures, 3u);

  std::vector<uint8_t> f1 = jbctest::assemble("format 1\npush 5\nexit\n");
  prog->SetJbcProgram(f1.data(), static_cast<int32_t>(f1.size()));
  // 77 is a marker: a format-1 file has no action or procedure counts, and the call must leave
  // both variables as they were.
  actions = procedures = 77;
  ASSERT_EQ(prog->GetJbcFileInfo(&version, &actions, &procedures), kJbcSuccess);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(actions, 77u);
  EXPECT_EQ(procedures, 77u);
  const char* name = nullptr;
  const char* description = nullptr;
  JbcProcedureInfo* list = nullptr;
  EXPECT_EQ(prog->GetJbcActionInfo(0, &name, &description, &list), kJbcIoError);

  // A null program or a size of 0 leaves the program in place.
  prog->SetJbcProgram(nullptr, 100);
  prog->SetJbcProgram(f2.data(), 0);
  ASSERT_EQ(prog->GetJbcFileInfo(&version, &actions, &procedures), kJbcSuccess);
  // Still the format-1 file; had the second call above been accepted, the version would read 2.
  EXPECT_EQ(version, 1u);
}

TEST_F(JbcFileTest, ActionInfoListsProceduresAndDescriptionsOnlyBelowTheNoteStrings) {
  std::vector<uint8_t> file = jbctest::assemble(kTwoActions);
  prog->SetJbcProgram(file.data(), static_cast<int32_t>(file.size()));
  const char* name = nullptr;
  const char* description = nullptr;
  JbcProcedureInfo* list = nullptr;
  ASSERT_EQ(prog->GetJbcActionInfo(0, &name, &description, &list), kJbcSuccess);
  EXPECT_STREQ(name, "READ");
  EXPECT_STREQ(description, "read the id");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->name, "CHECK");
  EXPECT_EQ(list->next, nullptr);
  FreeJbcProcedureList(list);
  // Clearing the freed pointer makes sure that the null check after the next call can pass only on
  // a new list.
  list = nullptr;

  // The second action's description offset is exactly the boundary: no description.
  description = "untouched";
  ASSERT_EQ(prog->GetJbcActionInfo(1, &name, &description, &list), kJbcSuccess);
  EXPECT_STREQ(name, "PROGRAM");
  EXPECT_STREQ(description, "untouched");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->next, nullptr);
  EXPECT_STREQ(list->name, "ERASE");
  EXPECT_EQ(list->attributes, 1);
  EXPECT_STREQ(list->next->name, "WRITE");
  EXPECT_EQ(list->next->attributes, 2);
  FreeJbcProcedureList(list);
  list = nullptr;

  // The file has two actions, so 0 and 1 are the valid indexes and both neighbours must be
  // refused.
  EXPECT_EQ(prog->GetJbcActionInfo(2, &name, &description, &list), kJbcIoError);
  EXPECT_EQ(prog->GetJbcActionInfo(-1, &name, &description, &list), kJbcIoError);

  // A failed record allocation gives 1 and the walk goes on with the next procedure.
  kernelsim::fail_allocations(0, 1);
  ASSERT_EQ(prog->GetJbcActionInfo(1, &name, &description, &list), kJbcOutOfMemory);
  ASSERT_NE(list, nullptr);
  // The record for ERASE was the one that failed, so the list begins with WRITE.
  EXPECT_STREQ(list->name, "WRITE");
  // A list that comes with an error status still has to be freed by the caller.
  FreeJbcProcedureList(list);
}

TEST_F(JbcFileTest, ProcedureWalkStopsAtTheProcedureCount) {
  std::vector<uint8_t> file = jbctest::assemble(kTwoActions);
  // Make WRITE (entry 2) point back at ERASE (entry 1): a cycle.
  uint32_t procedureTable = static_cast<uint32_t>(file[8]) << 24 | file[9] << 16 | file[10] << 8 | file[11];
  // Table entries are 13 bytes long, and byte 7 of an entry holds the successor's index here.
  // Entry 2 starts at offset 26, so the patched byte is at 33 from the start of the table.
  file[procedureTable + 13 * 2 + 7] = 1;
  prog->SetJbcProgram(file.data(), static_cast<int32_t>(file.size()));
  const char* name = nullptr;
  const char* description = nullptr;
  JbcProcedureInfo* list = nullptr;
  ASSERT_EQ(prog->GetJbcActionInfo(1, &name, &description, &list), kJbcSuccess);
  int count = 0;
  for (JbcProcedureInfo* r = list; r; r = r->next) count++;
  // The walk yields ERASE, WRITE and ERASE again, then stops because the file declares three
  // procedures. Without that limit the cycle would never end.
  EXPECT_EQ(count, 3);
  FreeJbcProcedureList(list);
}

TEST_F(JbcFileTest, NotesByIndexAndByName) {
  std::vector<uint8_t> file = jbctest::assemble(kTwoActions);
  prog->SetJbcProgram(file.data(), static_cast<int32_t>(file.size()));
  char name[32], text[32];
  int32_t index = 0;
  // With an index pointer the call walks the notes: it fills both strings and moves the index on
  // by one. The three notes give three successes, and the fourth call reports that there is no
  // such note.
  ASSERT_EQ(prog->GetJbcNote(&index, name, text, sizeof name), kJbcSuccess);
  EXPECT_STREQ(name, "DEVICE");
  EXPECT_STREQ(text, "EP2C5");
  EXPECT_EQ(index, 1);
  EXPECT_EQ(prog->GetJbcNote(&index, name, text, sizeof name), kJbcSuccess);
  EXPECT_EQ(prog->GetJbcNote(&index, name, text, sizeof name), kJbcSuccess);
  EXPECT_EQ(prog->GetJbcNote(&index, name, text, sizeof name), kJbcNoSuchNote);

  // With a null index the name buffer becomes the search key. DATE finds the note written as date,
  // so letter case does not matter.
  strcpy(name, "DATE");
  ASSERT_EQ(prog->GetJbcNote(nullptr, name, text, sizeof text), kJbcSuccess);
  EXPECT_STREQ(text, "2026");
  strcpy(name, "NOPE");
  EXPECT_EQ(prog->GetJbcNote(nullptr, name, text, sizeof text), kJbcNoSuchNote);
  EXPECT_EQ(prog->GetJbcNote(nullptr, nullptr, text, sizeof text), kJbcNoSuchNote);

  // A copy stops after `length` characters and is then unterminated.
  memset(text, 'x', sizeof text);
  strcpy(name, "CREATOR");
  ASSERT_EQ(prog->GetJbcNote(nullptr, name, text, 3), kJbcSuccess);
  // Three characters are copied and the fourth is still the fill character, which shows that no
  // terminator was written.
  EXPECT_EQ(std::string(text, 4), "plix");

  std::vector<uint8_t> none = jbctest::assemble("format 1\npush 0\nexit\n");
  prog->SetJbcProgram(none.data(), static_cast<int32_t>(none.size()));
  index = 0;
  EXPECT_EQ(prog->GetJbcNote(&index, name, text, sizeof name), kJbcNoSuchNote);
}

TEST_F(JbcFileTest, NoteOffsetsOutsideTheFileAreInputErrors) {
  // The offset points far beyond the file. It must be reported as an input error and not as a
  // missing note, and no string may be read from there.
  std::vector<uint8_t> file = jbctest::assemble(std::string(kTwoActions) + "header notestrings=0x7FFFFFF0\n");
  prog->SetJbcProgram(file.data(), static_cast<int32_t>(file.size()));
  char name[32], text[32];
  int32_t index = 0;
  EXPECT_EQ(prog->GetJbcNote(&index, name, text, sizeof name), kJbcIoError);
}

TEST_F(JbcFileTest, WorkspaceReplacesTheOldOneAndRefusesLessThanTheLayout) {
  size_t base = kernelsim::live_blocks(kSdkPoolTag);
  EXPECT_EQ(prog->SetJbcWorkspace(0), 0u);
  // 639 is one byte short of the layout and is refused, while 640 is accepted.
  EXPECT_EQ(prog->SetJbcWorkspace(639), 0u);
  EXPECT_EQ(prog->SetJbcWorkspace(640), 1u);
  EXPECT_EQ(prog->SetJbcWorkspace(4096), 1u);  // the first one is freed (the fixture counts blocks)
  EXPECT_EQ(kernelsim::live_blocks(kSdkPoolTag), base + 1);
  kernelsim::fail_allocations(0, 1);
  EXPECT_EQ(prog->SetJbcWorkspace(1000), 0u);
  // The count is back at the base, so the old workspace was released even though its replacement
  // could not be allocated. After such a failure the programmer has no workspace at all.
  EXPECT_EQ(kernelsim::live_blocks(kSdkPoolTag), base);
  // Without a workspace the scan layer takes its own buffers again.
  prog->InitJtag();
  EXPECT_EQ(prog->SetDrPreamble(2000, 0, nullptr), kJbcSuccess);
  // The buffers that the scan layer allocated for itself have to be handed back before the fixture
  // counts the blocks.
  prog->FreeJtagBuffers(0);
}

TEST_F(JbcFileTest, AProcedureCountBeyondTheFileIsAnInputError) {
  // A procedure that names itself as its successor and a count far past the table: the walk
  // would otherwise make a record per counted procedure.
  std::vector<uint8_t> file = jbctest::assemble(std::string(kTwoActions) + "header procedurecount=0x40000000\n");
  // Header fields are stored with the high byte first; bytes 8 to 11 give the offset of the
  // procedure table.
  uint32_t procedureTable = static_cast<uint32_t>(file[8]) << 24 | file[9] << 16 | file[10] << 8 | file[11];
  file[procedureTable + 13 * 0 + 7] = 0;  // CHECK -> itself is index 0: ends; make ERASE -> ERASE instead
  // ERASE now follows itself, so only the procedure count could end the walk. At 13 bytes an
  // entry, 0x40000000 entries need 13 * 2^30 bytes, which does not even fit in 32 bits.
  file[procedureTable + 13 * 1 + 7] = 1;
  prog->SetJbcProgram(file.data(), static_cast<int32_t>(file.size()));
  const char* name = nullptr;
  const char* description = nullptr;
  JbcProcedureInfo* list = nullptr;
  EXPECT_EQ(prog->GetJbcActionInfo(1, &name, &description, &list), kJbcIoError);
  // The count is rejected before a record is made, so there is nothing to free.
  EXPECT_EQ(list, nullptr);
}
