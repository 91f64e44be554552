/*
 * Opens or creates a named section and maps it, reporting the view's reach in 32-bit words.
 * MapCgSection takes the handle that OpenCgSection produced, and both return 0 through Fail, which
 * logs the step.
 */
#include "IOApi/Card/CgSection.h"

#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

namespace {

uint32_t Fail(const char* owner, const char* step) {
  g_SdkLogger.WriteFormat("%s Open Failed: %s Failed ", owner, step);
  return 0;
}

}  // namespace

uint32_t OpenCgSection(LPCWSTR name, uint32_t create, uint32_t bytes, const char* owner, HANDLE* mapping) {
  *mapping = nullptr;
  if (!create) {
    *mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
    return *mapping != nullptr ? 1 : Fail(owner, "OPenFileMap");
  }
  HANDLE created = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, name);
  if (created == nullptr) return Fail(owner, "CreateFileMap");
  // Creation also succeeds for an existing name, so only the last error tells the two cases apart;
  // read it before another call changes it.
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    *mapping = created;
    return 1;
  }
  if (!CloseHandle(created)) return Fail(owner, "CloseFileMap");
  *mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
  return *mapping != nullptr ? 1 : Fail(owner, "OPenFileMap");
}

uint32_t MapCgSection(HANDLE mapping, uint32_t bytes, const char* owner, uint32_t** buffer, uint64_t* words) {
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (view == nullptr) return Fail(owner, "Mapview FileMap");
  uint64_t reachable = bytes;
  // With a 8192-byte section and a 4096-byte shared block, words becomes 1024 instead of 2048.
  if (view == SharedMappingBlock() && SharedMappingBlockSize() < reachable) reachable = SharedMappingBlockSize();
  *buffer = static_cast<uint32_t*>(view);
  *words = reachable / 4;
  return 1;
}

}  // namespace iosdk
