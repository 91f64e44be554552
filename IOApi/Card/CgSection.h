// The CG buffer's SDK shared-memory section, as the CG engines open and map it. Failures are
// logged as "<owner> Open Failed: <step> Failed ".
#pragma once

#include <cstdint>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

// Creates the section `name` of `bytes` (create set) or opens it by name. When a created section
// already exists the new handle is closed and the existing section is opened by name. 0 on failure.
uint32_t OpenCgSection(LPCWSTR name, uint32_t create, uint32_t bytes, const char* owner, HANDLE* mapping);

// Maps a view of the whole section into `buffer`; `words` is what may be reached of it: inside the
// driver every view is the one shared block, sized by the first mapping request, which may be
// smaller than the section. 0 on failure.
uint32_t MapCgSection(HANDLE mapping, uint32_t bytes, const char* owner, uint32_t** buffer, uint64_t* words);

}  // namespace iosdk
