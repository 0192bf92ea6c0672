// Making and joining the exact states of parts of an input, so that parts
// scanned apart (on other threads, processes or machines) join into the
// totals of one pass over the whole.
#pragma once

#include <cstdint>

#include "core/part_state.h"

namespace rngscan {

// Makes `prefix` the state of its bytes and of `next`'s, the bytes right
// after them (next.offset == prefix.offset + prefix.length). Either may be
// empty; both are of one mode, with test counts in both or neither.
void join_part_states(PartState& prefix, const PartState& next);

// The state of the `length` bytes at `data`, the whole input's bytes from
// `offset` on, by the plain per-sample rules: for short pieces, such as the
// bytes before a part's first Monte Carlo group.
PartState state_of_bytes(std::uint64_t offset, const std::uint8_t* data, std::uint64_t length,
                         bool bit_mode, bool test_counts);

// A copy of `state`, its test counts copied too.
PartState copy_part_state(const PartState& state);

}  // namespace rngscan
