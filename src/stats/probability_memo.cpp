#include "stats/probability_memo.h"

#include <cmath>
#include <limits>

#include "stats/chi_square_probability.h"

namespace rngscan {

namespace {

constexpr double BYTE_DEGREES_OF_FREEDOM = 255.0;

}  // namespace

ProbabilityMemo::ProbabilityMemo(std::uint64_t bytes) {
    const double expected = static_cast<double>(bytes) * 0.00390625;  // n / 256
    if (bytes == 0 || expected > MAX_EXPECTED) {
        return;
    }
    expected_ = expected;
    size_ =
        static_cast<std::uint64_t>(std::ceil(BYTE_DEGREES_OF_FREEDOM * CHI_SQUARE_SPAN * expected));
    known_ = std::make_unique<std::atomic<double>[]>(size_);
    for (std::uint64_t k = 0; k < size_; ++k) {
        known_[k].store(std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
    }
}

// An entry K holds the probability of K / e; it serves a chi-square only
// when K / e gives that chi-square back exactly, so that no two chi-squares
// share an entry.
double ProbabilityMemo::probability(double chi_square) const {
    if (size_ != 0 && chi_square >= 0.0 && !std::signbit(chi_square)) {
        const double scaled = std::nearbyint(chi_square * expected_);
        if (scaled < static_cast<double>(size_) && scaled / expected_ == chi_square) {
            std::atomic<double>& entry = known_[static_cast<std::uint64_t>(scaled)];
            double q = entry.load(std::memory_order_relaxed);
            if (std::isnan(q)) {
                q = compute_chi_square_probability(chi_square, false);
                entry.store(q, std::memory_order_relaxed);
            }
            return q;
        }
    }
    return compute_chi_square_probability(chi_square, false);
}

}  // namespace rngscan
