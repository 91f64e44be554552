// JTAG programmer: the actions, the clock and delay hooks and the base class's inert lines.
#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"

#include "Runtime/runtime.h"
#include "IOApi/Firmware/Jtag/ByteBlasterPort.h"

namespace iosdk {

namespace {
// Each line call in JtagIo is repeated this often, so one clock costs 200 calls, or 250 when TDO
// is read.
constexpr uint32_t kCallsPerStep = 50;
}

CJbcProgrammer::CJbcProgrammer() { m_image = new CImageBuffer(); }

CJbcProgrammer::~CJbcProgrammer() {
  FreeJtagBuffers(0);
  delete m_image;
  pool_free(m_workspace);
}

// The base class has nothing to open and reports success. An override that returns 0 makes
// RunAction skip the run and return 0.
uint32_t CJbcProgrammer::OpenPort() { return 1; }
uint32_t CJbcProgrammer::ClosePort() { return 1; }

// Opens the image for reading, hands its buffer to the player as the program, runs the named
// action and keeps the outcome in the m_last fields. These are set only once the port has opened;
// otherwise they still describe an earlier run.
uint32_t CJbcProgrammer::RunAction(const char* action, bool withCable, bool showResult) {
  if (withCable) ByteBlasterPort::Initialize();
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  if (m_image) {
    m_image->Open(0, 0);
    m_image->GetBuffer(&buffer);
    m_image->GetSize(&size);
  }
  uint32_t result = 0;
  bool closed = false;
  if (OpenPort()) {
    // The player takes a signed size, so an image above 0x7FFFFFFF bytes is passed as size 0
    // rather than as a negative number.
    SetJbcProgram(buffer, size > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(size));
    SetJbcAction(action);
    uint32_t errorAddress = 0;
    int32_t exitCode = 0;
    int32_t formatVersion = 0;
    m_lastStatus = ExecuteJbc(1, &errorAddress, &exitCode, &formatVersion);
    m_lastExitCode = exitCode;
    m_lastErrorAddress = errorAddress;
    m_lastFormatVersion = formatVersion;
    if (showResult) {
      CString text;
      text.Format("Result : %d", exitCode);
      AfxMessageBox(text);
    }
    // Success means the port opened and closed and the program ran to exit code 0.
    closed = ClosePort() != 0;
    // The status tells whether the player got through, the exit code what the program reported:
    // kJbcSuccess with exit code 10 still gives 0.
    result = closed && m_lastStatus == kJbcSuccess && m_lastExitCode == 0 ? 1 : 0;
  }
  // The program lives in the image's buffer: neither may outlive the action.
  if (m_image) m_image->Release();
  m_program = nullptr;
  m_programSize = 0;
  if (closed && withCable) ByteBlasterPort::Close();
  return result;
}

uint32_t CJbcProgrammer::ActionRead() { return RunAction("READ", false, false); }
uint32_t CJbcProgrammer::ActionProgram() { return RunAction("PROGRAM", true, true); }
uint32_t CJbcProgrammer::ActionProgramNoCable() { return RunAction("PROGRAM", false, false); }
uint32_t CJbcProgrammer::ActionVerify() { return RunAction("VERIFY", false, false); }
uint32_t CJbcProgrammer::ActionReserved() { return 1; }
uint32_t CJbcProgrammer::ActionReservedEx(uintptr_t /*first*/, uintptr_t /*second*/) { return 1; }

uint32_t CJbcProgrammer::SetJtagLine0(uint32_t /*level*/) { return 1; }
uint32_t CJbcProgrammer::SetJtagLine1(uint32_t /*level*/) { return 1; }
uint32_t CJbcProgrammer::SetJtagLine2(uint32_t /*level*/) { return 1; }
uint32_t CJbcProgrammer::ReadJtagLine(uint32_t* /*level*/) { return 1; }

uint32_t CJbcProgrammer::JtagIo(uint32_t tms, uint32_t tdi, uint32_t readTdo) {
  // Stays 0 when no read is asked for, and also with the base class's ReadJtagLine, which writes
  // nothing.
  uint32_t tdo = 0;
  for (uint32_t i = 0; i < kCallsPerStep; i++) SetJtagLine1(tms);
  for (uint32_t i = 0; i < kCallsPerStep; i++) SetJtagLine2(tdi);
  if (readTdo)
    for (uint32_t i = 0; i < kCallsPerStep; i++) ReadJtagLine(&tdo);
  for (uint32_t i = 0; i < kCallsPerStep; i++) SetJtagLine0(1);
  for (uint32_t i = 0; i < kCallsPerStep; i++) SetJtagLine0(0);
  return tdo;
}

void CJbcProgrammer::DelayMicroseconds(int32_t microseconds) {
  // Sleep counts whole milliseconds: values under 1000, zero and negatives included, become
  // Sleep(1), and 2500 becomes Sleep(2).
  if (microseconds < 1000) Sleep(1);
  else Sleep(static_cast<uint32_t>(microseconds / 1000));
}

// Only records the name; the file is opened and read when an action runs.
void CJbcProgrammer::LoadImageFromFile(CString name) {
  if (m_image) m_image->SetFileSource(name);
}

void CJbcProgrammer::LoadImageFromBuffer(uint8_t* data, uint32_t size) {
  // The bytes are not copied here but when an action opens the image, so data must stay valid
  // until then.
  if (m_image) m_image->SetMemorySource(data, size);
}

}  // namespace iosdk
