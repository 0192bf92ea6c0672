// Scans a mapped named file in windows, within chunks of a quarter of physical
// memory.
#pragma once

#include <cstdint>

#include "input/input_source.h"
#include "scan/accumulators.h"
#include "scan/along_input.h"

namespace rngscan {

// Feeds every byte of the mapping (at least one) to the accumulators once.
// Walks it window by window and gives each scanned window's pages back: every
// whole page of the region it has scanned (a file's pages stay in the page
// cache and are mapped again if touched; anonymous memory would read as
// zeros). Returns false when the mapped file could not be read to its end (it
// shrank while being scanned); the driver reports the failure.
// A stop request (scan_control) ends the input after the window being
// scanned; a report request goes to `along` (when not null) at the end of it.
bool scan_mapped_input(InputSource& region, Accumulators& acc, bool bit_mode,
                       AlongInput* along = nullptr);

// The same plan with a given chunk length (at least 1) instead of the one
// derived from physical memory.
bool scan_mapped_input(InputSource& region, Accumulators& acc, bool bit_mode,
                       std::uint64_t chunk_size);

// The same with a given window length (at least 1) as well. Windows are
// counted from the start of the region, so with a page-aligned region and a
// window of whole pages every window is given back whole.
bool scan_mapped_input(InputSource& region, Accumulators& acc, bool bit_mode,
                       std::uint64_t chunk_size, std::uint64_t window_size,
                       AlongInput* along = nullptr);

}  // namespace rngscan
