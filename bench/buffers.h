// The buffers the benchmarks scan. Each size and content kind is built once,
// on first use, and shared by every benchmark for the rest of the run, so the
// 256 MiB buffers are allocated and filled only once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rngscan::bench {

enum class Contents : std::uint8_t { random, zero };

// One buffer size with one content kind.
struct BufferCase {
    std::string name;  // "<size>/<contents>" as used in benchmark names, e.g. "l3/zero"
    std::uint64_t length;
    Contents contents;
};

// A size that stays in L2, one that stays in L3 and one that streams from
// memory, each with seeded random and with all-zero contents; size-major.
std::vector<BufferCase> buffer_cases();

// Two starts into the same contents, each followed by `length` readable bytes.
// The byte just before either start belongs to the contents too, so it can
// play the first input byte that the scan takes before the kernels run.
struct BufferView {
    const std::uint8_t*
        mapped;  // one byte past a 64-byte boundary, like a mapped chunk after byte 0
    const std::uint8_t* aligned;  // on a 64-byte boundary, like the stream block buffer
    std::uint64_t length;
};

// Builds the case's buffer on first use, writing every page so that no page
// fault lands inside a timed loop, and returns the same view from then on.
const BufferView& shared_buffer(const BufferCase& buffer_case);

}  // namespace rngscan::bench
