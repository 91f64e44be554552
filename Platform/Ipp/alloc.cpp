// The primitives' allocator table.
#include <atomic>

#include "Platform/Ipp/pvipp.h"

namespace pvipp {
namespace {
// Borrowed, not copied: the table must outlive its use here.
std::atomic<const AllocatorTable*> g_table{nullptr};
}

// The release pairs with the acquire in allocator(), so readers see fields written before this
// call.
void set_allocator(const AllocatorTable* table) { g_table.store(table, std::memory_order_release); }

const AllocatorTable* allocator() { return g_table.load(std::memory_order_acquire); }

void* malloc(size_t size) {
  const AllocatorTable* t = allocator();
  return t != nullptr && t->alloc != nullptr ? t->alloc(size) : nullptr;
}

// Uses the table set now, even if another one supplied the block.
void free(void* block) {
  const AllocatorTable* t = allocator();
  if (block != nullptr && t != nullptr && t->free != nullptr) t->free(block);
}

}  // namespace pvipp
