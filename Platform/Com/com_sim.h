// Controls of the COM stand-in for tests and the host program.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Platform/Com/com.h"

namespace comsim {

// Paths of the modules the loader holds, in load order.
std::vector<std::string> loaded_modules();
// Task-memory blocks allocated and not yet freed.
size_t live_task_memory();
// "{05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90B}"
std::string guid_string(REFGUID guid);

}  // namespace comsim
