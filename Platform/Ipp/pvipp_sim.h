// Controls of the primitives for tests and benchmarks: which vector path the colour conversions
// run and how they store. The driver never calls these; the path is chosen once from what the
// processor offers and stores follow the destination's size.
#pragma once

#include <cstddef>

namespace pvipp {

enum class VectorPath { Scalar, Avx2, Avx512 };

// Whether this processor (and its operating system) can run the path.
bool vector_path_available(VectorPath path);
// The path the conversions run now.
VectorPath vector_path();
const char* vector_path_name(VectorPath path);
// Runs the conversions on `path` from now on; false (and nothing changes) when it cannot run here.
bool force_vector_path(VectorPath path);
// Back to the best path of the processor.
void reset_vector_path();

// Auto: non-temporal stores when the destination is larger than the last-level cache.
enum class StorePolicy { Auto, Ordinary, NonTemporal };
void force_store_policy(StorePolicy policy);
// Size of the last-level cache as the processor reports it (a default when it does not).
size_t last_level_cache_bytes();

}  // namespace pvipp
