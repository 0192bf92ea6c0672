#include <cstdint>

#include "core/accumulators.h"
#include "scan/kernels/byte_histogram.h"
#include "scan/kernels/byte_histogram_portable_sections.h"

namespace rngscan::portable {

namespace histogram_detail {

// A section's counts total at most SECTION_BYTES, so v * count and
// v * v * count fit 64 bits; both reach the 128-bit totals once per section.
static_assert(SECTION_BYTES * (VALUES - 1) * (VALUES - 1) <= ~std::uint64_t{0});
void merge_section(Accumulators& acc, const SubCounterBank& bank) {
    constexpr std::uint32_t LOW_HALF = 0xFFFF;
    std::uint64_t sum = 0;
    std::uint64_t sum_squares = 0;
    for (std::uint32_t v = 0; v < VALUES; ++v) {
        std::uint32_t count = 0;
        for (unsigned t = 0; t < SLOT_TABLES; ++t) {
            count +=
                (bank.slots[t][v] & LOW_HALF) + (bank.slots[t][v ^ HIGH_INDEX_FLIP] >> HIGH_SHIFT);
        }
        acc.counts[v] += count;
        sum += std::uint64_t{count} * v;
        sum_squares += std::uint64_t{count} * (v * v);
    }
    acc.sum += sum;
    acc.sum_squares += sum_squares;
}

}  // namespace histogram_detail

namespace {

struct NoCompanion {
    void block(const std::uint8_t*) {}
    void end_section() {}
};

}  // namespace

// Counts the buffer into the packed 16-bit sub-counters section by section,
// merging each section into the 64-bit counts (and the sums) before any
// sub-counter could wrap. Random bytes cost one add to memory each, which
// sets the speed: the word shifts that find the indices cost less.
void count_byte_histogram(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    NoCompanion none;
    histogram_detail::count_sections(acc, data, length, none);
}

}  // namespace rngscan::portable
