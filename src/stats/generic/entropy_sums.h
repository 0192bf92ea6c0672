// The entropy sums (byte_entropy_sum.h), written once and compiled per
// target: where the target has an FMA instruction each fused step is one,
// elsewhere a call; both round alike, a fused step being exact but for its
// one rounding. The step is written out here rather than taken from
// statistics_steps::add_entropy_term: an inline function that a vector unit
// compiled out of line could be kept by the linker for baseline callers too.

namespace rngscan::RNGSCAN_TARGET {
namespace {

double byte_entropy_sum(const double* log10_of_inverse_share, const std::uint64_t* counts,
                        const double* shares) {
    constexpr double LOG2_OF_10 = statistics_steps::LOG2_OF_10;
    double h = 0.0;
    for (int v = 0; v < 256; ++v) {
        h = std::fma(log10_of_inverse_share[counts[v]], shares[v] * LOG2_OF_10, h);
    }
    return h;
}

// Four chains of byte_entropy_sum's steps, one per input, interleaved so that
// each step of one waits on the others' loads rather than on its own
// previous step. Plain scalar steps: with one input per vector lane, the
// gathers and transposes cost more than the latency they hide.
void four_byte_entropy_sums(const double* log10_of_inverse_share,
                            const std::uint64_t* const* counts, const double* const* shares,
                            double* sums) {
    static_assert(FOUR_ENTROPY_SUMS == 4, "one chain per input, written out");
    const std::uint64_t *c0 = counts[0], *c1 = counts[1], *c2 = counts[2], *c3 = counts[3];
    const double *p0 = shares[0], *p1 = shares[1], *p2 = shares[2], *p3 = shares[3];
    constexpr double LOG2_OF_10 = statistics_steps::LOG2_OF_10;
    double h0 = 0.0, h1 = 0.0, h2 = 0.0, h3 = 0.0;
    for (int v = 0; v < 256; ++v) {
        h0 = std::fma(log10_of_inverse_share[c0[v]], p0[v] * LOG2_OF_10, h0);
        h1 = std::fma(log10_of_inverse_share[c1[v]], p1[v] * LOG2_OF_10, h1);
        h2 = std::fma(log10_of_inverse_share[c2[v]], p2[v] * LOG2_OF_10, h2);
        h3 = std::fma(log10_of_inverse_share[c3[v]], p3[v] * LOG2_OF_10, h3);
    }
    sums[0] = h0;
    sums[1] = h1;
    sums[2] = h2;
    sums[3] = h3;
}

}  // namespace
}  // namespace rngscan::RNGSCAN_TARGET
