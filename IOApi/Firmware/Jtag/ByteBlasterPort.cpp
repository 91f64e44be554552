/*
 * Reaches a parallel port through driver requests, with one shared state for handle, pending list
 * and exit request. Writes to port 0 pass through the list, while other writes and reads are
 * direct requests that flush the list first, so the device sees transfers in call order. A failed
 * transfer prints a message, closes the handle and records an exit request, but control still
 * returns to the caller, who has to ask ExitRequested. A seam can take over the requests, the
 * closing and the messages.
 */
#include "IOApi/Firmware/Jtag/ByteBlasterPort.h"

#include <cstdarg>
#include <cstdio>

namespace iosdk {

namespace {

struct ListEntry {
  uint16_t command;
  uint16_t data;
};

constexpr int32_t kListCapacity = 16;

struct PortState {
  HANDLE handle = INVALID_HANDLE_VALUE;
  uint32_t port = 1;
  ListEntry list[kListCapacity] = {};
  int32_t count = 0;
  bool exitRequested = false;
  int exitCode = 0;
  const ByteBlasterSeam* seam = nullptr;
};

PortState g_port;

const char kCannotOpen[] = "I/O error:  cannot open device %s\nCheck port number and device driver installation";
const char kNotCompatible[] = "I/O error:  device driver %s is not compatible.\n";
const char kWrongVersion[] =
    "I/O error:  device driver %s is not compatible\n(Driver version is %lu, expected version %lu.\n";
const char kCannotAccess[] = "I/O error:  Cannot access ByteBlaster hardware\n";

// The text is cut to 255 characters plus the terminator. Each seam hook is tested separately, so a
// seam may leave one null and get the default for it.
void Print(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (g_port.seam && g_port.seam->print) g_port.seam->print(g_port.seam->context, text);
  else fprintf(__iob_func(), "%s", text);
}

BOOL Request(DWORD code, void* input, DWORD inputSize, void* output, DWORD outputSize, DWORD* returned) {
  if (g_port.seam && g_port.seam->deviceIoControl)
    return g_port.seam->deviceIoControl(g_port.seam->context, g_port.handle, code, input, inputSize, output,
                                        outputSize, returned);
  return DeviceIoControl(g_port.handle, code, input, inputSize, output, outputSize, returned, nullptr);
}

// Closes the handle; the variable no longer names it.
void CloseDevice() {
  if (g_port.seam && g_port.seam->closeHandle) g_port.seam->closeHandle(g_port.seam->context, g_port.handle);
  else CloseHandle(g_port.handle);
  g_port.handle = INVALID_HANDLE_VALUE;
}

void TransferFailed() {
  Print(kCannotAccess);
  CloseDevice();
  g_port.exitRequested = true;
  g_port.exitCode = 1;
}

}  // namespace

uint32_t ByteBlasterPort::OpenDevice() {
  // The prefix has 10 characters, so the digit lands at index 10 and the terminator at 11, within
  // the 16 bytes. A single digit covers ports 0 to 9; port 1 gives ALTLPT1.
  char name[16] = "\\\\.\\ALTLPT";
  size_t length = 0;
  while (name[length]) length++;
  name[length] = static_cast<char>('0' + g_port.port);
  name[length + 1] = 0;
  // The name serves only the messages. The handle must already be in place, as Reset takes it from
  // the seam.
  if (g_port.handle == INVALID_HANDLE_VALUE) {
    Print(kCannotOpen, name);
    return 0;
  }
  uint32_t result = 0;
  DWORD version = 0;
  DWORD returned = 0;
  if (Request(kGetVersion, nullptr, 0, &version, sizeof version, &returned)) {
    // The reply's size is checked before its value, because a short reply would leave version
    // without a full answer.
    if (returned != sizeof version) Print(kNotCompatible, name);
    else if (version != kDriverVersion) Print(kWrongVersion, name, static_cast<unsigned long>(version), 2ul);
    else result = 1;
  }
  if (!result) CloseDevice();
  return result;
}

void ByteBlasterPort::FlushPorts() {
  DWORD bytes = static_cast<DWORD>(g_port.count) * sizeof(ListEntry);
  DWORD returned = 0;
  // The same list is input and output, and success also needs the full byte count back: one entry
  // of two 16-bit fields is 4 bytes.
  if (!Request(kWriteList, g_port.list, bytes, g_port.list, bytes, &returned) || returned != bytes) TransferFailed();
  // Cleared after a failure too, so that the next call does not send the same entries again.
  g_port.count = 0;
}

void ByteBlasterPort::WritePort(uint32_t port, uint32_t value) {
  if (port == 0) {
    g_port.list[g_port.count++] = ListEntry{kPort0Command, static_cast<uint16_t>(value)};
    // Flushing after each entry brings the count back to 0, which keeps the index above within the
    // list.
    if (g_port.count > 0) FlushPorts();
    return;
  }
  if (g_port.count > 0) FlushPorts();
  DWORD request[2] = {port, value};
  DWORD returned = 0;
  // This request has no output buffer, so a returned count other than 0 is treated as a failure.
  if (!Request(kWritePort, request, sizeof request, nullptr, 0, &returned) || returned != 0) TransferFailed();
}

uint8_t ByteBlasterPort::ReadPort(uint32_t port) {
  if (g_port.count > 0) FlushPorts();
  DWORD request = port;
  DWORD value = 0;
  DWORD returned = 0;
  if (!Request(kReadPort, &request, sizeof request, &value, sizeof value, &returned) || returned != sizeof value)
    TransferFailed();
  return static_cast<uint8_t>(value & 0xFF);
}

void ByteBlasterPort::Initialize() {
  OpenDevice();
  WritePort(2, 12);
}

void ByteBlasterPort::Close() {
  WritePort(2, 14);
  if (g_port.handle != INVALID_HANDLE_VALUE) {
    if (g_port.count > 0) FlushPorts();
    // The handle is tested again because a failed flush has already closed it.
    if (g_port.handle != INVALID_HANDLE_VALUE) CloseDevice();
  }
}

void ByteBlasterPort::Reset() {
  // The assignment below wipes the whole state, seam included, so the pointer is saved first and
  // put back.
  const ByteBlasterSeam* seam = g_port.seam;
  g_port = PortState();
  g_port.seam = seam;
  if (seam) g_port.handle = seam->device;
}

bool ByteBlasterPort::ExitRequested() { return g_port.exitRequested; }
int ByteBlasterPort::ExitCode() { return g_port.exitCode; }
bool ByteBlasterPort::HandleValid() { return g_port.handle != INVALID_HANDLE_VALUE; }
int32_t ByteBlasterPort::PendingCount() { return g_port.count; }

void ByteBlasterPort::SetSeam(const ByteBlasterSeam* seam) {
  // Must come before Reset, which takes the new handle from this seam; a null seam leaves the
  // handle invalid.
  g_port.seam = seam;
  Reset();
}

}  // namespace iosdk
