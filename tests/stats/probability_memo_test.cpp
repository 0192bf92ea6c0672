/*
 * Checks that a memo built for one segment length returns exactly what
 * compute_chi_square_probability gives in byte mode, on first and repeated calls and from several
 * threads at once. One helper builds the chi-squares to ask for, and results are compared as bit
 * patterns.
 */
#include "stats/probability_memo.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "stats/chi_square_probability.h"

namespace rngscan {
namespace {

// Unlike ==, this tells -0.0 from 0.0 and lets a NaN match itself.
std::uint64_t bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

// The chi-squares a segment of `bytes` bytes can have near its degrees of
// freedom, on the grid K / e, and values off the grid, beyond the span and
// odd ones.
std::vector<double> chi_squares(std::uint64_t bytes) {
    const double expected = static_cast<double>(bytes) / 256.0;
    std::vector<double> values;
    // With 1024 bytes, expected is 4, so k = 7 gives 1.75. The next double up follows each grid
    // value, so a memo that took it for its neighbour could return the wrong bits.
    for (std::uint64_t k = 0; k < 2000; k += 7) {
        values.push_back(static_cast<double>(k) / expected);
        values.push_back(std::nextafter(static_cast<double>(k) / expected, 1e300));
    }
    for (const double x :
         {0.0, 255.0, 254.75, 1019.75, 1020.0, 1e6, 3.0e-7, -1.0,
          std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        values.push_back(x);
    }
    return values;
}

TEST(ProbabilityMemo, GivesTheBitsOfTheProbabilityFirstAndLater) {
    for (const std::uint64_t bytes : {64, 1000, 1024, 4096, 16384, 65536}) {
        const ProbabilityMemo memo(bytes);
        const std::vector<double> values = chi_squares(bytes);
        for (int round = 0; round < 2; ++round) {  // worked out, then remembered
            for (const double chi : values) {
                SCOPED_TRACE(::testing::Message() << bytes << " bytes, chi-square " << chi);
                EXPECT_EQ(bits(memo.probability(chi)),
                          bits(compute_chi_square_probability(chi, false)));
            }
        }
    }
}

TEST(ProbabilityMemo, ThreadsFillingItAgree) {
    const ProbabilityMemo memo(1024);
    const std::vector<double> values = chi_squares(1024);
    // One result vector per thread, all created beforehand, so the threads share only the memo and
    // the read-only values.
    std::vector<std::vector<double>> seen(4);
    std::vector<std::thread> threads;
    for (auto& out : seen) {
        threads.emplace_back([&] {
            for (const double chi : values) {
                out.push_back(memo.probability(chi));
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& out : seen) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(bits(out[i]), bits(compute_chi_square_probability(values[i], false)));
        }
    }
}

}  // namespace
}  // namespace rngscan
