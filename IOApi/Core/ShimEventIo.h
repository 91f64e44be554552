// Tests and tools only: a user-mode tool's events behind CreateEventW, SetEvent, ResetEvent,
// WaitForSingleObject and CloseHandle, as outside the driver, where a driver can reference and
// signal them. `create` answers an unnamed or named event with a handle of the tool's (null: the
// substitute makes it); the other hooks answer for those handles (false: not one of them, the
// substitute answers). Without a binding, as inside the driver, events stay the substitutes'.
#pragma once

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

struct ShimEventIo {
  HANDLE (*create)(void* context, BOOL manualReset, BOOL initialState);
  // SetEvent (signaled) or ResetEvent.
  bool (*set)(void* context, HANDLE event, bool signaled, BOOL* result);
  // WAIT_OBJECT_0 or WAIT_TIMEOUT in *result.
  bool (*wait)(void* context, HANDLE event, DWORD milliseconds, DWORD* result);
  bool (*close)(void* context, HANDLE event);
};
void SetShimEventIo(const ShimEventIo* io, void* context);

}  // namespace iosdk
