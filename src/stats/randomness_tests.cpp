#include "stats/randomness_tests.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "stats/birthday_test.h"
#include "stats/gap_test.h"
#include "stats/outcome_parts.h"
#include "stats/p_values.h"
#include "stats/pair_test.h"
#include "stats/position_test.h"
#include "stats/random_expectation.h"
#include "stats/rank_test.h"

namespace rngscan {

namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// Below these sizes the normal or chi-square approximation behind a p-value
// is not trusted. The chi-square of the byte counts needs every value
// expected five times. A count of ones (bit mode, each bit position) and the
// serial coefficient of bits are within 20% of their exact tails at the
// verdict's levels from some hundreds of samples on; 1000 leaves margin, and
// serves the byte mean (whose normal tail errs on the safe side: a sum of
// uniform bytes has lighter tails) and the serial coefficient of bytes too.
// The Monte Carlo count is skewed (its success probability is near 0.785),
// and its normal tail is within 12% of the binomial one from 5000 points on.
constexpr std::uint64_t MIN_BYTES_FOR_COUNTS = 5 * 256;
constexpr std::uint64_t MIN_SAMPLES = 1000;
constexpr std::int64_t MIN_MONTE_CARLO_POINTS = 5000;

// Upper confidence bound of the most common value's share: z of a one-sided 99.5% bound.
constexpr double MIN_ENTROPY_Z = 2.576;

using SignedTotal = __int128;

struct Mode {
    int values;       // V
    double degrees;   // V - 1: of the chi-square, and twice the expected mean
    double max_bits;  // log2(V)
};

Mode mode_of(bool bit_mode) {
    return bit_mode ? Mode{2, 1.0, 1.0} : Mode{256, 255.0, 8.0};
}

// A test of two tails, unjudged until judge() finds the approximation behind
// its p-value holds (a NaN p-value, a degenerate distribution, leaves it so).
TestOutcome outcome(const char* name, double statistic, double expected, double score,
                    ScoreKind kind) {
    return outcome_parts::unjudged(name, statistic, expected, score, kind, false);
}

using outcome_parts::judge;
using outcome_parts::NOT_ENOUGH_DATA;

void z_test(TestOutcome& test, bool enough_data) {
    judge(test, enough_data, normal_two_sided(test.score));
}

// The counts against equal expectations, both tails. In bit mode the one
// degree of freedom is one count of ones, whose difference D = |ones - zeros|
// moves in steps of 2: the chance of a difference at most D is the normal
// mass out to D + 1, half way to the next step (otherwise equal counts would
// read as p = 0, which a random input of even length reaches once in about
// 1.25 sqrt(n) runs).
TestOutcome chi_square_test(const Accumulators& acc, const Results& results, bool bit_mode) {
    const Mode mode = mode_of(bit_mode);
    TestOutcome test = outcome("chi-square", results.chi_square, mode.degrees, results.chi_square,
                               ScoreKind::chi_square);
    const std::uint64_t n = acc.total_samples;
    double p = NOT_A_NUMBER;
    if (bit_mode) {
        const std::uint64_t ones = acc.counts[1];
        const std::uint64_t zeros = acc.counts[0];
        const double difference = static_cast<double>(ones > zeros ? ones - zeros : zeros - ones);
        const double next_step = difference + 1.0;
        const double lower = regularized_gamma(0.5, next_step * next_step / (2.0 * n)).lower;
        const double upper = regularized_gamma(0.5, results.chi_square * 0.5).upper;
        p = two_sided(lower, upper);
    } else {
        p = chi_square_two_sided(results.chi_square, mode.degrees);
    }
    judge(test, n >= (bit_mode ? MIN_SAMPLES : MIN_BYTES_FOR_COUNTS), p);
    return test;
}

// (2 sum - (V - 1) n) / sqrt(n (V^2 - 1) / 3): the sum's distance from its
// expectation over its standard deviation, with the exact variance
// (V^2 - 1) / 12 of one uniform sample. The distance is exact in integers.
TestOutcome mean_test(const Accumulators& acc, const Results& results, bool bit_mode) {
    const Mode mode = mode_of(bit_mode);
    const std::uint64_t n = acc.total_samples;
    const SignedTotal distance =
        2 * static_cast<SignedTotal>(acc.sum) - static_cast<SignedTotal>(mode.values - 1) * n;
    const double variance_factor = (static_cast<double>(mode.values) * mode.values - 1.0) / 3.0;
    const double z =
        static_cast<double>(distance) / std::sqrt(static_cast<double>(n) * variance_factor);
    TestOutcome test = outcome("mean", results.mean, mode.degrees * 0.5, z, ScoreKind::z);
    z_test(test, n >= MIN_SAMPLES);
    return test;
}

// The inside count against Binomial(points, MC_INSIDE_PROBABILITY). With the
// probability L / 2^48, the distance inside - points * L / 2^48 is exact
// as (inside * 2^48 - points * L) / 2^48 in 128 bits.
TestOutcome monte_carlo_test(const Accumulators& acc, const Results& results) {
    const std::int64_t points = acc.mc_points;
    const SignedTotal scaled = (static_cast<SignedTotal>(acc.mc_inside) << MC_GRID_BITS) -
                               static_cast<SignedTotal>(points) * MC_LATTICE_INSIDE;
    const double distance = static_cast<double>(scaled) / MC_GRID_POINTS;
    const double variance =
        static_cast<double>(points) * MC_INSIDE_PROBABILITY * (1.0 - MC_INSIDE_PROBABILITY);
    TestOutcome test = outcome("monte-carlo", results.monte_carlo_pi, 4.0 * MC_INSIDE_PROBABILITY,
                               distance / std::sqrt(variance), ScoreKind::z);
    z_test(test, points >= MIN_MONTE_CARLO_POINTS);
    return test;
}

// Under independence every order of the observed samples is equally likely,
// and over those orders the circular coefficient r = sum y_i y_(i+1) / S2
// (y the samples less their mean, S2 = sum y^2, S4 = sum y^4) has the exact
// mean -1 / (n - 1) and, with b = S4 / S2^2, the variance
// (1 - b) / (n - 1) + (1 - 2b) / ((n - 1)(n - 2)) - 1 / (n - 1)^2.
// S2 and S4 come from the value counts.
TestOutcome serial_test(const Accumulators& acc, const Results& results, bool bit_mode) {
    const Mode mode = mode_of(bit_mode);
    const std::uint64_t n = acc.total_samples;
    const double samples = static_cast<double>(n);
    const double expected = n >= 2 ? -1.0 / (samples - 1.0) : NOT_A_NUMBER;
    if (results.serial_correlation < SERIAL_UNDEFINED + 1.0) {
        TestOutcome test =
            outcome("serial-correlation", NOT_A_NUMBER, expected, NOT_A_NUMBER, ScoreKind::z);
        test.reason = n >= MIN_SAMPLES ? "all values equal" : NOT_ENOUGH_DATA;
        return test;
    }
    const double mean = static_cast<double>(acc.sum) / samples;
    double s2 = 0.0;
    double s4 = 0.0;
    for (int value = 0; value < mode.values; ++value) {
        const double count = static_cast<double>(acc.counts[value]);
        const double y = value - mean;
        const double y2 = y * y;
        s2 += count * y2;
        s4 += count * (y2 * y2);
    }
    const double b = s4 / (s2 * s2);
    const double n1 = samples - 1.0;
    const double n2 = samples - 2.0;
    const double variance = (1.0 - b) / n1 + (1.0 - 2.0 * b) / (n1 * n2) - 1.0 / (n1 * n1);
    const double z = variance > 0.0 ? (results.serial_correlation - expected) / std::sqrt(variance)
                                    : NOT_A_NUMBER;
    TestOutcome test =
        outcome("serial-correlation", results.serial_correlation, expected, z, ScoreKind::z);
    z_test(test, n >= MIN_SAMPLES);
    return test;
}

// The share of bytes with bit `bit` set, against Binomial(n, 1/2), from the
// byte counts.
TestOutcome bit_position_test(const Accumulators& acc, int bit) {
    static constexpr const char* NAMES[8] = {"bit-0", "bit-1", "bit-2", "bit-3",
                                             "bit-4", "bit-5", "bit-6", "bit-7"};
    std::uint64_t ones = 0;
    for (int value = 0; value < 256; ++value) {
        if ((value >> bit) & 1) {
            ones += acc.counts[value];
        }
    }
    const std::uint64_t n = acc.total_samples;
    const SignedTotal distance = 2 * static_cast<SignedTotal>(ones) - n;
    const double samples = static_cast<double>(n);
    TestOutcome test = outcome(NAMES[bit], static_cast<double>(ones) / samples, 0.5,
                               static_cast<double>(distance) / std::sqrt(samples), ScoreKind::z);
    z_test(test, n >= MIN_SAMPLES);
    return test;
}

}  // namespace

const char* score_kind_name(ScoreKind kind) {
    switch (kind) {
        case ScoreKind::chi_square:
            return "chi-square";
        case ScoreKind::deficiency:
            return "deficiency";
        case ScoreKind::count:
            return "count";
        case ScoreKind::z:
            break;
    }
    return "z";
}

TestOutcomes run_randomness_tests(const Accumulators& acc, const Results& results, bool bit_mode,
                                  const TestCounts* counts) {
    TestOutcomes tests;
    auto add = [&tests](const TestOutcome& test) { tests.items[tests.count++] = test; };
    add(chi_square_test(acc, results, bit_mode));
    add(mean_test(acc, results, bit_mode));
    add(monte_carlo_test(acc, results));
    add(serial_test(acc, results, bit_mode));
    if (!bit_mode) {
        for (int bit = 0; bit < 8; ++bit) {
            add(bit_position_test(acc, bit));
        }
    }
    if (counts == nullptr) {
        return tests;
    }
    if (!bit_mode) {
        for (const int period : {2, 4, 8}) {
            add(position_test(*counts, period));
        }
        add(pair_test(*counts));
        add(gap_test(*counts));
    }
    add(rank_test(*counts, RANK_SMALL_SIZE));
    add(rank_test(*counts, RANK_LARGE_SIZE));
    add(birthday_test(*counts));
    return tests;
}

// The most common value's share p (the lowest such value on a tie) and the
// bound p + z sqrt(p (1 - p) / (n - 1)), a normal approximation of its
// binomial count that needs as many samples as the chi-square of the counts.
MinEntropy estimate_min_entropy(const Accumulators& acc, bool bit_mode) {
    const Mode mode = mode_of(bit_mode);
    const std::uint64_t n = acc.total_samples;
    MinEntropy figure{-1,    NOT_A_NUMBER,   NOT_A_NUMBER, NOT_A_NUMBER, mode.max_bits,
                      false, NOT_ENOUGH_DATA};
    if (n == 0) {
        return figure;
    }
    int most_common = 0;
    for (int value = 1; value < mode.values; ++value) {
        if (acc.counts[value] > acc.counts[most_common]) {
            most_common = value;
        }
    }
    const double samples = static_cast<double>(n);
    const double share = static_cast<double>(acc.counts[most_common]) / samples;
    figure.most_common_value = most_common;
    figure.most_common_share = share;
    if (n < (bit_mode ? MIN_SAMPLES : MIN_BYTES_FOR_COUNTS)) {
        return figure;
    }
    const double spread = std::sqrt(share * (1.0 - share) / (samples - 1.0));
    figure.upper_bound = std::fmin(1.0, share + MIN_ENTROPY_Z * spread);
    figure.bits_per_sample = 0.0 - std::log2(figure.upper_bound);  // 0, not -0, for a bound of 1
    figure.judged = true;
    figure.reason = nullptr;
    return figure;
}

}  // namespace rngscan
