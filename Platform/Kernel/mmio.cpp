// Memory-mapped register windows of simulated devices.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Kernel/ntddk.h"

namespace {

struct Window {
  uintptr_t base;
  size_t bytes;
  kernelsim::MmioTarget* target;
};

std::mutex g_lock;
std::vector<Window> g_windows;

bool find(volatile ULONG* reg, Window* found, uint64_t* offset) {
  uintptr_t at = reinterpret_cast<uintptr_t>(reg);
  std::lock_guard<std::mutex> g(g_lock);
  for (const Window& w : g_windows) {
    if (at >= w.base && at - w.base + sizeof(ULONG) <= w.bytes) {
      *found = w;
      *offset = at - w.base;
      return true;
    }
  }
  return false;
}

}  // namespace

namespace kernelsim {

void* map_mmio_window(MmioTarget* target, size_t bytes) {
  // Backed by real memory, so a stray plain access does no harm.
  void* block = calloc(1, bytes ? bytes : 1);
  if (!block) return nullptr;
  std::lock_guard<std::mutex> g(g_lock);
  g_windows.push_back(Window{reinterpret_cast<uintptr_t>(block), bytes, target});
  return block;
}

void unmap_mmio_window(void* window) {
  if (!window) return;
  {
    std::lock_guard<std::mutex> g(g_lock);
    for (size_t i = 0; i < g_windows.size(); i++) {
      if (g_windows[i].base == reinterpret_cast<uintptr_t>(window)) {
        g_windows.erase(g_windows.begin() + static_cast<long>(i));
        break;
      }
    }
  }
  free(window);
}

}  // namespace kernelsim

ULONG READ_REGISTER_ULONG(volatile ULONG* reg) {
  Window w;
  uint64_t offset;
  if (find(reg, &w, &offset)) return w.target->mmio_read(offset);
  return *reg;
}

VOID WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value) {
  Window w;
  uint64_t offset;
  if (find(reg, &w, &offset)) {
    w.target->mmio_write(offset, value);
    return;
  }
  *reg = value;
}
