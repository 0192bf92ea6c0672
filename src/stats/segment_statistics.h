// compute_statistics for many inputs of one length, such as the segments of a
// segment map: the terms that depend only on a value's count are worked out
// once, so that each input costs no logarithm. The results are the same bits.
#pragma once

#include <cstdint>
#include <vector>

#include "scan/accumulators.h"
#include "stats/byte_entropy_sum.h"
#include "stats/statistics.h"

namespace rngscan {

class SegmentStatistics {
  public:
    // Up to this many samples per input the logarithms are tabled; a longer
    // input takes far longer to scan than its 256 logarithms.
    static constexpr std::uint64_t MAX_TABLED_SAMPLES = std::uint64_t{1} << 16;

    // For inputs of `samples` samples each (bits in bit mode, else bytes);
    // any runnable entropy sum gives the same results.
    SegmentStatistics(std::uint64_t samples, bool bit_mode,
                      ByteEntropySum entropy_sum = chosen_byte_entropy_sum());

    // compute_statistics(acc, bit_mode), completing acc as it does. An input of
    // another length (or beyond the table) is handed to compute_statistics.
    Results compute(Accumulators& acc) const;

  private:
    Results compute_bytes(Accumulators& acc) const;
    Results compute_bits(Accumulators& acc) const;

    std::uint64_t samples_;
    bool bit_mode_;
    double n_;
    double share_of_one_;  // 1 / n: a value seen c times has the share share_of_one_ * c
    double expected_;      // byte mode: the count of each value that chance expects
    double inv_expected_;
    bool exact_scaling_;  // inv_expected_ is a power of two
    ByteEntropySum entropy_sum_;
    // log10(1 / p) of the share p of a value seen c times, for c = 0..samples
    // (0 for c = 0, which adds nothing); empty when nothing is tabled.
    std::vector<double> log10_of_inverse_share_;
};

}  // namespace rngscan
