// The chi-square probability of many segments of one length, remembered by
// value: a segment of n bytes whose expected count e = n / 256 is small
// mostly has a chi-square of the form K / e with a small whole K (exactly so
// when e is a power of two), and the probability of the same chi-square is
// the same number every time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace rngscan {

class ProbabilityMemo {
  public:
    // For byte-mode inputs of `bytes` bytes each; with a larger expected
    // count than MAX_EXPECTED (segments over 16 KiB, which take far longer
    // to scan than their probability) nothing is remembered.
    static constexpr double MAX_EXPECTED = 64.0;
    // Remembered chi-squares run up to this many times the degrees of freedom.
    static constexpr double CHI_SQUARE_SPAN = 4.0;

    explicit ProbabilityMemo(std::uint64_t bytes);

    // compute_chi_square_probability(chi_square, false), the same bits.
    // Safe to call from several threads at once.
    double probability(double chi_square) const;

  private:
    double expected_ = 0.0;
    std::uint64_t size_ = 0;
    // NaN where not yet worked out; any thread may fill an entry, always with
    // the same value.
    std::unique_ptr<std::atomic<double>[]> known_;
};

}  // namespace rngscan
