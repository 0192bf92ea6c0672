// compute_statistics for many inputs of one length, such as the segments of a
// segment map: the terms that depend only on a value's count are worked out
// once, so that each input costs no logarithm. The results are the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/accumulators.h"
#include "stats/statistics.h"
#include "stats/statistics_kernels.h"

namespace rngscan {

class SegmentStatistics {
  public:
    // Up to this many samples per input the logarithms are tabled; a longer
    // input takes far longer to scan than its 256 logarithms.
    static constexpr std::uint64_t MAX_TABLED_SAMPLES = std::uint64_t{1} << 16;

    // For inputs of `samples` samples each (bits in bit mode, else bytes),
    // with the tabled passes of one kernel set (the chosen set's
    // `statistics`); any runnable set gives the same results.
    SegmentStatistics(std::uint64_t samples, bool bit_mode, const StatisticsKernels& kernels);

    // compute_statistics(acc, bit_mode), completing acc as it does. An input of
    // another length (or beyond the table) is handed to compute_statistics.
    Results compute(Accumulators& acc) const;

    // out[k] = compute(*accs[k]) for k < n, to the bit. The entropy sums of up
    // to FOUR_ENTROPY_SUMS tabled byte inputs run together, their chains
    // overlapping; every other input is computed on its own.
    void compute_many(Accumulators* const* accs, std::size_t n, Results* out) const;

  private:
    bool is_tabled(const Accumulators& acc) const;
    void finish_bytes(Accumulators& acc, const ByteCounts& counts, double h, Results& res) const;
    void compute_group(Accumulators* const* accs, std::size_t n, Results* out) const;
    Results tabled_results(Accumulators& acc) const;
    void compute_tabled(Accumulators& acc, Results& res) const;
    void compute_bytes(Accumulators& acc, Results& res) const;
    void compute_bits(Accumulators& acc, Results& res) const;

    std::uint64_t samples_;
    bool bit_mode_;
    double n_;
    ByteCountScales scales_;
    StatisticsKernels kernels_;
    // log10(1 / p) of the share p of a value seen c times, for c = 0..samples
    // (0 for c = 0, which adds nothing); empty when nothing is tabled.
    std::vector<double> log10_of_inverse_share_;
};

}  // namespace rngscan
