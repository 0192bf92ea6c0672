#include <cmath>

#include "stats/byte_entropy_sum.h"
#include "stats/statistics_steps.h"

namespace rngscan::avx2 {

// portable::byte_entropy_sum's step written out rather than through
// add_entropy_term: an inline function this unit compiled out of line could
// be kept by the linker for baseline callers too.
double byte_entropy_sum(const double* log10_of_inverse_share, const std::uint64_t* counts,
                        const double* shares) {
    double h = 0.0;
    for (int v = 0; v < 256; ++v) {
        h = std::fma(log10_of_inverse_share[counts[v]], shares[v] * statistics_steps::LOG2_OF_10,
                     h);
    }
    return h;
}

}  // namespace rngscan::avx2
