// Scanning one part of an input into its exact state, at the speed of the
// normal scan: the same pipeline and kernels, on every thread.
#pragma once

#include <cstdint>
#include <optional>

#include "core/part_state.h"
#include "core/scan_control.h"
#include "scan/scan_plan.h"

namespace rngscan {

// Where the part stands. With `length`, the input on the descriptor is a
// regular file (the whole input) and the part is its bytes
// [whole_offset, whole_offset + length), read with pread. Without, the part
// is the input from where its descriptor stands to its end (standard input,
// a pipe), its first byte at `whole_offset` of the whole.
struct PartRange {
    std::uint64_t whole_offset = 0;
    std::optional<std::uint64_t> length;
};

// Scans the part into `state` (its offset, length, samples and test counts;
// the input's name is left to the caller). A stop request in `control` ends
// the part early: the state then holds the bytes scanned. Returns false when
// the bytes could not be read; `read_error`, when given, then holds the errno
// of the read that failed (0 when none did: the file ended early).
bool scan_part(int fd, const PartRange& range, const ScanSettings& settings, ScanControl& control,
               PartState& state, int* read_error = nullptr);

}  // namespace rngscan
