/*
 * Builds a device name from a format and an index, opens it for shared reading and writing, and
 * logs the outcome whether or not the open succeeded.
 */
#include "IOApi/Families/A7/CA7ModelCardDevice.h"

namespace iosdk {

HANDLE OpenA7DeviceHandle(const WCHAR* format, uint32_t index, uint32_t identity) {
  WCHAR name[50] = {};
  swprintf(name, 50, format, 1, 0, 0, index);
  HANDLE device = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Read before any other call can replace the error code.
  const DWORD error = GetLastError();
  WCHAR line[256] = {};
  swprintf(line, 256, u"%x Index=%d,hDevice = 0x%x wszDeviceName=%s GetLastError=%d", identity, index,
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(device)), name, error);
  OutputDebugStringW(line);
  return device;
}

}  // namespace iosdk
