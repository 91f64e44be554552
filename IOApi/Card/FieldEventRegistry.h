// The bookkeeping of a MainFunc's field-event registry (the root's fields: the relay's exit event,
// the table of registered events the relay signals, the (name, event) list, the registry-open flag
// and the relay thread), shared by the engine families that keep one.
#pragma once

#include <cstdint>

#include "IOApi/Card/CardMainFunc.h"

namespace iosdk {

// Allocates the table (every entry null) when it is missing; false when the allocation fails.
bool EnsureEventTable(CardMainFunc& engine);
void FreeEventTable(CardMainFunc& engine);
// Creates an auto-reset event named `name` and registers it in the first free table entry and the
// list; 0 when the event cannot be created or no entry is free (no table counts as full).
uint32_t RegisterFieldEvent(CardMainFunc& engine, LPCWSTR name, HANDLE* event);
// CloseFieldEvent: 0 when the registry is closed. A non-null event leaves the table, then after
// `waitMs` (for a relay round that picked it up) it is closed and leaves the list; the relay ends
// when no table entry or no list entry is left. A null event closes every event and ends the relay.
uint32_t UnregisterFieldEvent(CardMainFunc& engine, HANDLE event, uint32_t waitMs);
// CloseNamedFieldEvent: as UnregisterFieldEvent by name, without a wait; an unknown name, or the
// last one, ends the relay.
uint32_t UnregisterNamedFieldEvent(CardMainFunc& engine, LPCWSTR name);
// GetFieldInterruptEvent: 0 when the registry is closed or the name has no (non-null) event.
uint32_t FindFieldEvent(const CardMainFunc& engine, LPCWSTR name, HANDLE* event);
// One round of the relay: 0 once the exit event is no longer unsignalled; when `source` is
// signalled every table event is set, else the round sleeps 1 ms.
uint32_t RelayFieldEvents(CardMainFunc& engine, HANDLE source);
// Signals and closes the exit event and marks the registry closed (the relay ends at its next round).
void EndFieldRelay(CardMainFunc& engine);

}  // namespace iosdk
