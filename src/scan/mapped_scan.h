// Scans a mapped named file in chunks of a quarter of physical memory.
#pragma once

#include <cstdint>

#include "input/input_source.h"
#include "scan/accumulators.h"

namespace rngscan {

// Feeds every byte of the mapping (at least one) to the accumulators once.
// Returns false when the mapped file could not be read to its end (it shrank
// while being scanned); the driver reports the failure.
bool scan_mapped_input(InputSource& region, Accumulators& acc, bool bit_mode);

// The same plan with a given chunk length (at least 1) instead of the one
// derived from physical memory.
bool scan_mapped_input(InputSource& region, Accumulators& acc, bool bit_mode,
                       std::uint64_t chunk_size);

}  // namespace rngscan
