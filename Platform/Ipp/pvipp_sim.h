// Controls of the primitives for tests and benchmarks: which vector path the colour conversions
// run and how they store. The driver never calls these; the path is chosen once from what the
// processor offers and stores follow the rule in pvipp.h.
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

// Auto: the conversions' own rule (pvipp.h: destination larger than the last-level cache, or
// inside a CaptureDestinationScope).
enum class StorePolicy { Auto, Ordinary, NonTemporal };
void force_store_policy(StorePolicy policy);
// Whether the last colour conversion (of any thread) stored non-temporally.
bool last_conversion_streamed();

// Size of the last-level cache as the processor reports it; 0 when it reports none that holds.
size_t last_level_cache_bytes();
// The largest cache of AMD's legacy L2/L3 leaf (0x80000006) from its ECX and EDX; 0 when the leaf
// describes none or, with an L3 associativity of 9 (its fields are to be read from 0x8000001D),
// an L3 it gives no size for.
size_t legacy_leaf_cache_bytes(unsigned ecx, unsigned edx);

}  // namespace pvipp
