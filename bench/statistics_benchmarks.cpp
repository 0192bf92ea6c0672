/*
 * Times what follows a segment's scan: turning its accumulated totals into statistics, into a
 * chi-square probability, or into both. Each run scans a pool of segments beforehand, so the timed
 * loops read only finished totals and chi-squares, not the input bytes. A table pairs each
 * measured computation with its name, and its entries go round the pool through one of two loops,
 * one segment at a time or a group at a time. Registration crosses that table with the segment
 * sizes and the byte and bit modes.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "bench_support.h"
#include "benchmark_sets.h"
#include "core/accumulators.h"
#include "scan/kernels/kernel_set.h"
#include "scan/scan_buffer.h"
#include "stats/chi_square_probability.h"
#include "stats/chi_square_reference.h"
#include "stats/segment_statistics.h"
#include "stats/statistics.h"

namespace rngscan::bench {
namespace {

// Consecutive segments of the 8 MiB random buffer, few enough that their
// totals stay in cache, as a segment's do when its statistics follow its scan.
constexpr std::size_t POOL_SEGMENTS = 64;

// totals[i] and chi_squares[i] belong to the same segment. The totals are stored as the scan left
// them, before any statistics are computed, because the timed computations do that completing
// themselves.
struct SegmentPool {
    std::uint64_t segment_bytes;
    bool bit_mode;
    std::vector<Accumulators> totals;
    std::vector<double> chi_squares;
};

SegmentPool make_pool(std::uint64_t segment_bytes, bool bit_mode) {
    BufferCase random_l3{};
    for (const BufferCase& c : buffer_cases()) {
        if (c.name == "l3/random") {
            random_l3 = c;
        }
    }
    const BufferView& buffer = shared_buffer(random_l3);
    SegmentPool pool{segment_bytes, bit_mode, {}, {}};
    for (std::size_t i = 0; i < POOL_SEGMENTS; ++i) {
        // The buffer must hold POOL_SEGMENTS whole segments: at 64 KiB the last one ends at 4 MiB,
        // within the 8 MiB.
        const std::uint8_t* segment = buffer.mapped + i * segment_bytes;
        Accumulators acc{};
        add_first_sample(acc, segment[0], bit_mode);
        // The first byte goes in by itself, so this adds the samples of the others: for 1 KiB that
        // is 1023 in byte mode and 8184 in bit mode.
        acc.total_samples += (segment_bytes - 1) * (bit_mode ? 8 : 1);
        scan_buffer(acc, segment + 1, segment_bytes - 1, bit_mode);
        // compute_statistics works on a copy, so that the totals put in the pool stay uncompleted.
        Accumulators completed = acc;
        pool.chi_squares.push_back(compute_statistics(completed, bit_mode).chi_square);
        pool.totals.push_back(acc);
    }
    return pool;
}

// One segment per iteration, round the pool, so that the time is the time per
// segment. The totals are completed again on every pass, which only moves the
// wrap-around product: the work stays the same.
template <typename PerSegment>
void time_segments(benchmark::State& state, SegmentPool& pool, PerSegment per_segment) {
    std::size_t i = 0;
    for (auto _ : state) {
        per_segment(pool, i);
        i = (i + 1) % POOL_SEGMENTS;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pool.segment_bytes));
}

// FOUR_ENTROPY_SUMS consecutive segments per iteration, as the segment map
// hands them over. The time per iteration is theirs together; the counter
// `per_segment` is it divided among them.
template <typename PerGroup>
void time_groups(benchmark::State& state, SegmentPool& pool, PerGroup per_group) {
    // compute_group reads FOUR_ENTROPY_SUMS entries from the index on without wrapping. Only
    // because the group divides the pool does the index return exactly to 0 instead of running
    // past the end of totals.
    static_assert(POOL_SEGMENTS % FOUR_ENTROPY_SUMS == 0);
    std::size_t i = 0;
    for (auto _ : state) {
        per_group(pool, i);
        i = (i + FOUR_ENTROPY_SUMS) % POOL_SEGMENTS;
    }
    const auto group = static_cast<std::int64_t>(FOUR_ENTROPY_SUMS);
    state.SetBytesProcessed(state.iterations() * group *
                            static_cast<std::int64_t>(pool.segment_bytes));
    // The rate is group times iterations over the time, and kInvert turns it into time per
    // segment. Were a group four segments, an iteration of 200 ns would show as 50 ns.
    state.counters["per_segment"] = benchmark::Counter(
        static_cast<double>(group),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void compute_group(const SegmentStatistics& segments, SegmentPool& pool, std::size_t first,
                   Results* out) {
    // Pointers into the pool, not copies, so the group costs no copying of totals and is completed
    // in place. `first` may be at most POOL_SEGMENTS - FOUR_ENTROPY_SUMS.
    Accumulators* accs[FOUR_ENTROPY_SUMS];
    for (std::size_t k = 0; k < FOUR_ENTROPY_SUMS; ++k) {
        accs[k] = &pool.totals[first + k];
    }
    segments.compute_many(accs, FOUR_ENTROPY_SUMS, out);
}

// The lambdas in the table capture nothing and so convert to this plain pointer. All take the
// SegmentStatistics, even those that leave it unused, to share one signature.
struct Way {
    const char* what;  // the benchmark's first name part
    const char* name;  // its last
    void (*run)(benchmark::State&, SegmentPool&, const SegmentStatistics&);
};

const Way WAYS[] = {
    {"segment_statistics", "compute_statistics",
     [](benchmark::State& state, SegmentPool& pool, const SegmentStatistics&) {
         time_segments(state, pool, [](SegmentPool& p, std::size_t i) {
             benchmark::DoNotOptimize(compute_statistics(p.totals[i], p.bit_mode));
         });
     }},
    {"segment_statistics", "segment_statistics",
     [](benchmark::State& state, SegmentPool& pool, const SegmentStatistics& segments) {
         time_segments(state, pool, [&segments](SegmentPool& p, std::size_t i) {
             benchmark::DoNotOptimize(segments.compute(p.totals[i]));
         });
     }},
    {"segment_statistics", "compute_many",
     [](benchmark::State& state, SegmentPool& pool, const SegmentStatistics& segments) {
         time_groups(state, pool, [&segments](SegmentPool& p, std::size_t first) {
             Results res[FOUR_ENTROPY_SUMS];
             compute_group(segments, p, first, res);
             benchmark::DoNotOptimize(res);
         });
     }},
    {"segment_probability", "series_reference",
     [](benchmark::State& state, SegmentPool& pool, const SegmentStatistics&) {
         time_segments(state, pool, [](SegmentPool& p, std::size_t i) {
             // Takes the chi-square worked out in make_pool, so the probability is timed without
             // the statistics before it.
             benchmark::DoNotOptimize(
                 reference::chi_square_probability(p.chi_squares[i], p.bit_mode));
         });
     }},
    {"segment_probability", "tabled",
     [](benchmark::State& state, SegmentPool& pool, const SegmentStatistics&) {
         time_segments(state, pool, [](SegmentPool& p, std::size_t i) {
             benchmark::DoNotOptimize(compute_chi_square_probability(p.chi_squares[i], p.bit_mode));
         });
     }},
    // A segment's whole record, the way compute_statistics and the loop-built
    // series did it and the way the segment map does.
    {"segment_results", "compute_statistics",
     [](benchmark::State& state, SegmentPool& pool, const SegmentStatistics&) {
         time_segments(state, pool, [](SegmentPool& p, std::size_t i) {
             Results res = compute_statistics(p.totals[i], p.bit_mode);
             // Uses the chi-square just computed, not the pool's, so the probability has to wait
             // for the statistics as it does in a real record.
             res.chi_square_probability =
                 reference::chi_square_probability(res.chi_square, p.bit_mode);
             benchmark::DoNotOptimize(res);
         });
     }},
    {"segment_results", "segment_statistics",
     [](benchmark::State& state, SegmentPool& pool, const SegmentStatistics& segments) {
         time_segments(state, pool, [&segments](SegmentPool& p, std::size_t i) {
             Results res = segments.compute(p.totals[i]);
             res.chi_square_probability =
                 compute_chi_square_probability(res.chi_square, p.bit_mode);
             benchmark::DoNotOptimize(res);
         });
     }},
    {"segment_results", "compute_many",
     [](benchmark::State& state, SegmentPool& pool, const SegmentStatistics& segments) {
         time_groups(state, pool, [&segments](SegmentPool& p, std::size_t first) {
             Results res[FOUR_ENTROPY_SUMS];
             compute_group(segments, p, first, res);
             // Only the statistics are computed as a group; the probabilities still come one
             // segment at a time.
             for (Results& r : res) {
                 r.chi_square_probability =
                     compute_chi_square_probability(r.chi_square, p.bit_mode);
             }
             benchmark::DoNotOptimize(res);
         });
     }},
};

}  // namespace

// Two sizes, two modes and eight ways make 32 benchmarks, with names such as
// "segment_statistics/1KiB/byte/compute_many". The ways to compare share all but the last part of
// the name.
void register_statistics_benchmarks() {
    struct Size {
        const char* name;
        std::uint64_t bytes;
    };
    constexpr Size SIZES[] = {{"1KiB", 1024}, {"64KiB", 64 * 1024}};
    for (const Size& size : SIZES) {
        for (const bool bit_mode : {false, true}) {
            const std::string middle = std::string(size.name) + (bit_mode ? "/bit" : "/byte");
            for (const Way& way : WAYS) {
                // The lambda runs after this function has returned, so it captures the size, the
                // mode and the table entry by value.
                const std::uint64_t bytes = size.bytes;
                benchmark::RegisterBenchmark(
                    (std::string(way.what) + "/" + middle + "/" + way.name).c_str(),
                    [bytes, bit_mode, way](benchmark::State& state) {
                        // Built outside the timed loop, once per run as the segment map does.
                        SegmentPool pool = make_pool(bytes, bit_mode);
                        // Prepared for one sample count, 1024 for 1 KiB in byte mode and 8192 in
                        // bit mode, which fits the whole pool because its segments are all equally
                        // long.
                        const SegmentStatistics segments(bytes * (bit_mode ? 8 : 1), bit_mode,
                                                         chosen_kernels().statistics);
                        way.run(state, pool, segments);
                    });
            }
        }
    }
}

}  // namespace rngscan::bench
