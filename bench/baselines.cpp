#include <immintrin.h>

#include <array>

#include "bench_support.h"
#include "benchmark_sets.h"

namespace rngscan::bench {
namespace {

// One pass that does nothing but read: every byte summed into 64-bit lanes
// with 32-byte loads and a sum of absolute differences against zero, four
// independent sums so that the loads, not the additions, set the pace. No
// kernel that reads every byte can beat it.
std::uint64_t sum_bytes(const std::uint8_t* data, std::uint64_t length) {
    constexpr std::uint64_t BLOCK = 128;
    const __m256i zero = _mm256_setzero_si256();
    // Four named sums (not an array, which GCC keeps on the stack and turns
    // into a store-to-load chain per vector).
    __m256i sum0 = zero, sum1 = zero, sum2 = zero, sum3 = zero;
    std::uint64_t offset = 0;
    const auto load = [data](std::uint64_t at) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
    };
    for (; offset + BLOCK <= length; offset += BLOCK) {
        sum0 = _mm256_add_epi64(sum0, _mm256_sad_epu8(load(offset), zero));
        sum1 = _mm256_add_epi64(sum1, _mm256_sad_epu8(load(offset + 32), zero));
        sum2 = _mm256_add_epi64(sum2, _mm256_sad_epu8(load(offset + 64), zero));
        sum3 = _mm256_add_epi64(sum3, _mm256_sad_epu8(load(offset + 96), zero));
    }
    const __m256i total =
        _mm256_add_epi64(_mm256_add_epi64(sum0, sum1), _mm256_add_epi64(sum2, sum3));
    alignas(32) std::array<std::uint64_t, 4> lanes;
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.data()), total);
    std::uint64_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; offset < length; ++offset) {
        sum += data[offset];
    }
    return sum;
}

// The histogram without any of the kernel's tricks: one table, one increment
// per byte. On repeated bytes every increment waits for the one before it.
void count_plainly(const std::uint8_t* data, std::uint64_t length,
                   std::array<std::uint64_t, 256>& counts) {
    for (std::uint64_t i = 0; i < length; ++i) {
        counts[data[i]]++;
    }
}

}  // namespace

void register_baselines(const BufferCase& buffer_case) {
    benchmark::RegisterBenchmark(
        ("read_baseline/" + buffer_case.name).c_str(), [buffer_case](benchmark::State& state) {
            const BufferView& buffer = shared_buffer(buffer_case);
            time_passes(state, buffer.length, [&] {
                std::uint64_t sum = sum_bytes(buffer.mapped, buffer.length);
                benchmark::DoNotOptimize(sum);
            });
        });
    benchmark::RegisterBenchmark(("plain_histogram/" + buffer_case.name).c_str(),
                                 [buffer_case](benchmark::State& state) {
                                     const BufferView& buffer = shared_buffer(buffer_case);
                                     time_passes(state, buffer.length, [&] {
                                         std::array<std::uint64_t, 256> counts{};
                                         count_plainly(buffer.mapped, buffer.length, counts);
                                         benchmark::DoNotOptimize(counts);
                                     });
                                 });
}

}  // namespace rngscan::bench
