// The tests of the bytes' order against an independent computation
// (tests/stats/order_test_tables.py: exact rational chi-squares, the GF(2)
// rank law from a row-by-row chain in exact integers, tails from mpmath), on
// counted inputs and on totals far beyond what a test can count; where each
// test starts to be judged; and inputs no random source gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "scan/binary_rank.h"
#include "scan/test_counts.h"
#include "stats/birthday_test.h"
#include "stats/gap_test.h"
#include "stats/pair_test.h"
#include "stats/position_test.h"
#include "stats/randomness_tests.h"
#include "stats/rank_test.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::random_bytes;

// Within 1e-6 of the value, or exactly 0 where it is below the range of a double.
void expect_p_value(double actual, double expected) {
    if (expected < 1e-300) {
        EXPECT_EQ(actual, 0.0);
    } else {
        // The tolerance scales with the expected value, so a tail of 1e-87 is held to the same six
        // digits as one near 1.
        EXPECT_NEAR(actual, expected, 1e-6 * expected);
    }
}

// The statistic is compared within a relative 1e-9, which means exactly when the expected value is
// 0. The score must equal the statistic bit for bit or at least as a number, so no tolerance is
// given there.
void expect_judged(const TestOutcome& test, double statistic, double p_value) {
    EXPECT_TRUE(test.judged);
    EXPECT_EQ(test.reason, nullptr);
    EXPECT_NEAR(test.statistic, statistic, 1e-9 * std::fabs(statistic));
    EXPECT_EQ(test.score, test.statistic);
    expect_p_value(test.p_value, p_value);
}

// The statistic is left unchecked here, because a test with too little data may still report one.
// Callers that expect NaN there check it themselves.
void expect_not_judged(const TestOutcome& test) {
    EXPECT_FALSE(test.judged);
    EXPECT_TRUE(std::isnan(test.p_value));
    // A null reason must end the helper here, since building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(test.reason, nullptr);
    EXPECT_EQ(std::string(test.reason), "not enough data");
}

// The input's first bytes for the rank tests, with the rank of every whole
// matrix among them as the scan works it out.
void with_rank_bytes(TestCounts& counts, std::vector<std::uint8_t> bytes) {
    // The bytes have to be stored before any ranking, because the lambda below reads them from the
    // counts and not from the parameter.
    counts.rank_bytes = std::move(bytes);
    const auto rank_all = [&](auto& ranks, int size) {
        // One bit per matrix element: 128 * 128 / 8 is 2048 bytes, and 1024 * 1024 / 8 is 131072.
        const std::size_t matrix_bytes = std::size_t(size) * size / 8;
        // Stops at the end of the table or at the last whole matrix, whichever comes first. With
        // 20580 bytes and 2048 a matrix, m = 9 still fits, while m = 10 would need 22528; the
        // entries from there on are left untouched.
        for (std::size_t m = 0;
             m < ranks.size() && (m + 1) * matrix_bytes <= counts.rank_bytes.size(); ++m) {
            ranks[m] = static_cast<std::int16_t>(
                binary_rank(counts.rank_bytes.data() + m * matrix_bytes, size));
        }
    };
    rank_all(counts.small_ranks, RANK_SMALL_SIZE);
    rank_all(counts.large_ranks, RANK_LARGE_SIZE);
}

// The counts of `bytes` as the input's first bytes, counted plainly.
TestCounts counted(const std::vector<std::uint8_t>& bytes) {
    TestCounts counts;
    const std::size_t n = bytes.size();
    counts.length = n;
    counts.pairs.assign(PAIR_CELLS, 0);
    std::size_t last_low = 0;
    bool low_seen = false;
    for (std::size_t i = 0; i < n; ++i) {
        ++counts.positions[i % POSITION_PERIOD][bytes[i]];
        // Pairs do not overlap: they start at even offsets only, and the last byte of an
        // odd-length input belongs to none.
        if (i % 2 == 0 && i + 1 < n) {
            // The first byte of the pair is the low half of the cell index, so the bytes 0x12,
            // 0x34 count in cell 0x3412.
            ++counts.pairs[bytes[i] | bytes[i + 1] << 8];
        }
        if (bytes[i] < GAP_LIMIT) {
            if (low_seen) {
                // A gap is the number of bytes strictly between two neighbouring low bytes:
                // offsets 3 and 4 give 0, offsets 3 and 10 give 6. Gaps of GAP_CELLS - 1 or longer
                // share the last cell.
                ++counts.gaps[std::min<std::size_t>(i - last_low - 1, GAP_CELLS - 1)];
            }
            // The first low byte only sets the starting point, so n low bytes give n - 1 gaps.
            low_seen = true;
            last_low = i;
        }
    }
    with_rank_bytes(
        counts, std::vector<std::uint8_t>(bytes.begin(),
                                          bytes.begin() + std::min<std::size_t>(n, RANK_BYTES)));
    return counts;
}

// The order is a contract with the counted-input test, which matches names, expectations and tail
// flags to these outcomes by index. The birthday test is not in the list, as counted() fills none
// of its counts.
std::vector<TestOutcome> order_tests(const TestCounts& counts) {
    return {position_test(counts, 2),
            position_test(counts, 4),
            position_test(counts, 8),
            pair_test(counts),
            gap_test(counts),
            rank_test(counts, RANK_SMALL_SIZE),
            rank_test(counts, RANK_LARGE_SIZE)};
}

struct Row {
    const char* name;
    double statistic;
    double p_value;
};

// The expected rows belong to these exact bytes: another seed, length or order of edits gives
// other statistics, and the table then has to be computed anew.
TEST(OrderTests, CountedInputsAgainstIndependentValues) {
    std::vector<std::uint8_t> leaning = random_bytes(1 << 20, 22);
    // A step of 4096 plants 256 copies in 1 MiB. Offsets 5 mod 8 are also 1 mod 4 and 1 mod 2, so
    // the excess reaches the shorter periods, but diluted by the other bytes pooled there: the
    // p-values go from 2.6e-7 for period 8 to 0.013 for 4 and 0.24 for 2.
    for (std::size_t i = 5; i < leaning.size(); i += 8 * 512) {
        leaning[i] = 0x42;  // one value too many at offsets 5 mod 8
    }
    for (std::size_t m = 0; m < 64; ++m) {  // row 127 of each 128-bit matrix repeats row 126
        std::uint8_t* matrix = leaning.data() + m * 2048;
        std::memcpy(matrix + 127 * 16, matrix + 126 * 16, 16);
    }
    // This loop must stay after the one above to match the expected values. The row it writes in
    // the first large matrix covers bytes 130944 to 131071, which are also rows 120 to 127 of the
    // last 128-bit matrix.
    for (std::size_t m = 0; m < 4; ++m) {  // row 1023 of each 1024-bit matrix: rows 0 + 1
        std::uint8_t* matrix = leaning.data() + m * 131072;
        for (int j = 0; j < 128; ++j) {
            matrix[1023 * 128 + j] = matrix[j] ^ matrix[128 + j];
        }
    }
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases{
        {"random 1 MiB",
         random_bytes(1 << 20, 21),
         {{"positions-2", 2.337607421875e+2, 5.7507230206864427e-1},
          {"positions-4", 2.9249609375e+2, 3.6242360138460833e-1},
          {"positions-8", 3.0818359375e+2, 1.849359549129499e-1},
          {"pairs", 6.58715e+4, 3.5251587991178673e-1},
          {"gap", 4.4309159623987712e+1, 9.7123838591193344e-1},
          {"rank-128", 46, 9.5917647251510072e-1},
          {"rank-1024", 3, 7.5810941085892368e-1}}},
        {"leaning 1 MiB",
         leaning,
         {{"positions-2", 2.901279296875e+2, 2.4116132958054264e-1},
          {"positions-4", 3.2666796875e+2, 1.2815533935085403e-2},
          {"positions-8", 4.0012109375e+2, 2.5962774782157229e-7},
          {"pairs", 6.575625e+4, 5.403513543521584e-1},
          {"gap", 7.969385639061622e+1, 8.9230969121411705e-2},
          {"rank-128", 87, 7.4516431646404844e-10},
          {"rank-1024", 8, 1.043864377511494e-3}}},
    };
    // Chi-squares against their degrees of freedom, deficiencies against 64
    // and 4 matrices' mean.
    const std::array<double, 7> expected{
        255, 255, 255, 65535, 64, 5.4411509175934677e+1, 3.4007193234959173};
    // Where the flag is false, a statistic that is too low counts as well as one that is too high.
    // The gap and rank tests look at high values only, so a gap chi-square of 44.3 on 64 degrees
    // of freedom gives 0.97.
    const std::array<bool, 7> upper_tail{false, false, false, false, true, true, true};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TestOutcome> tests = order_tests(counted(c.bytes));
        // The loop indexes the rows by the outcome's position, so a difference in length must end
        // the test before it starts.
        ASSERT_EQ(tests.size(), c.rows.size());
        for (std::size_t i = 0; i < tests.size(); ++i) {
            SCOPED_TRACE(c.rows[i].name);
            EXPECT_EQ(std::string(tests[i].name), c.rows[i].name);
            EXPECT_NEAR(tests[i].expected, expected[i], 1e-12 * expected[i]);
            EXPECT_EQ(tests[i].upper_tail, upper_tail[i]);
            expect_judged(tests[i], c.rows[i].statistic, c.rows[i].p_value);
        }
    }
}

TEST(OrderTests, RankUsesTheWholeMatricesThereAre) {
    // 20580 bytes hold ten whole 128-bit matrices and 100 bytes over, which must not count. They
    // fall short of one 1024-bit matrix, so the large test has no statistic at all. The small
    // one's expectation is ten times the mean deficiency of a single matrix, about 8.5.
    const TestCounts counts = counted(random_bytes(10 * 2048 + 100, 23));
    const TestOutcome small = rank_test(counts, RANK_SMALL_SIZE);
    expect_judged(small, 12, 7.1050791827180814e-2);
    EXPECT_NEAR(small.expected, 10 * 8.5017983087397933e-1, 1e-12);
    const TestOutcome large = rank_test(counts, RANK_LARGE_SIZE);
    expect_not_judged(large);
    EXPECT_TRUE(std::isnan(large.statistic));
}

// 2^40 gaps, each cell its expectation rounded down.
constexpr std::array<std::uint64_t, GAP_CELLS> GAP_FLOORS{
    68719476736, 64424509440, 60397977600, 56623104000, 53084160000, 49766400000, 46656000000,
    43740000000, 41006250000, 38443359375, 36040649414, 33788108825, 31676352024, 29696580022,
    27840543771, 26100509785, 24469227923, 22939901178, 21506157354, 20162022520, 18901896112,
    17720527605, 16612994630, 15574682465, 14601264811, 13688685761, 12833142901, 12031071469,
    11279129502, 10574183908, 9913297414,  9293716326,  8712859055,  8168305364,  7657786279,
    7179174637,  6730476222,  6309821458,  5915457617,  5545741516,  5199132671,  4874186879,
    4569550199,  4283953311,  4016206229,  3765193340,  3529868756,  3309251959,  3102423712,
    2908522230,  2726739590,  2556318366,  2396548468,  2246764189,  2106341427,  1974695088,
    1851276645,  1735571854,  1627098613,  1525404950,  1430067141,  1340687944,  1256894948,
    1178339013,  17675085208};

// The floating-point root is only a first guess, which rounding can leave off by a little. The two
// loops move it down and then up until root^2 <= x < (root + 1)^2, so the result is the same on
// every platform. The squares stay far inside 64 bits for the counts below 2^37 passed here.
std::uint64_t integer_sqrt(std::uint64_t x) {
    auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(x)));
    while (root * root > x) {
        --root;
    }
    while ((root + 1) * (root + 1) <= x) {
        ++root;
    }
    return root;
}

// Counts near 2^50 a cell (positions), 2^40 (pairs) or 2^40 in all (gaps),
// set from a pattern: sums of squares far beyond 64 bits, tails down to 1e-109.
TEST(OrderTests, LargeTotalsAgainstIndependentValues) {
    const std::vector<std::uint8_t> pattern = random_bytes(POSITION_PERIOD * 256, 31);
    struct PositionCase {
        std::int64_t spread;
        std::array<Row, 3> rows;
    };
    const std::vector<PositionCase> position_cases{
        {6000000,  // too even
         {{{"positions-2", 8.2733320192983351e+1, 2.4861473348033077e-26},
           {"positions-4", 7.881670316236787e+1, 7.1130302393340981e-28},
           {"positions-8", 7.7326020662286727e+1, 2.6055006997161187e-28}}}},
        {20000000,
         {{{"positions-2", 9.6411212179689488e+2, 2.3160616587071781e-82},
           {"positions-4", 9.589377898527113e+2, 3.1228842119892155e-81},
           {"positions-8", 1.0000764103651313e+3, 1.4582989031177217e-87}}}},
    };
    for (const PositionCase& c : position_cases) {
        TestCounts counts;
        for (int k = 0; k < POSITION_PERIOD; ++k) {
            for (int v = 0; v < 256; ++v) {
                // The remainder gives a shift of -5 to 5 spreads: a pattern byte of 200 leaves 2,
                // hence -3, or 18000000 below 2^50 at the smaller spread. A negative product wraps
                // when converted to unsigned, and the addition then subtracts it correctly. The
                // largest shift, 10^8, is far too small to take a count below zero.
                counts.positions[k][v] =
                    (std::uint64_t{1} << 50) + c.spread * (pattern[k * 256 + v] % 11 - 5);
            }
        }
        const int periods[3] = {2, 4, 8};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(::testing::Message() << c.rows[i].name << ", spread " << c.spread);
            expect_judged(position_test(counts, periods[i]), c.rows[i].statistic,
                          c.rows[i].p_value);
        }
    }

    struct PairCase {
        std::int64_t spread;
        double chi_square;
        double p_value;
    };
    // The standard deviation of a cell is about 2^20, and the shifts have a root mean square of
    // about 3.16 spreads. That puts 334000 just above the 65535 expected and 320000 below it, so
    // both sides of the two-sided tail are tried.
    for (const PairCase& c : {PairCase{334000, 6.6493775040726177e+4, 8.3563799309907883e-3},
                              PairCase{320000, 6.1036273837089539e+4, 4.5417517946924327e-37}}) {
        SCOPED_TRACE(::testing::Message() << "pairs, spread " << c.spread);
        TestCounts counts;
        counts.pairs.resize(PAIR_CELLS);
        for (int cell = 0; cell < PAIR_CELLS; ++cell) {
            counts.pairs[cell] = (std::uint64_t{1} << 40) + c.spread * ((cell * 37) % 11 - 5);
        }
        expect_judged(pair_test(counts), c.chi_square, c.p_value);
    }

    struct GapCase {
        std::int64_t scale;  // the counts about scale / 2 standard deviations off
        double chi_square;
        double p_value;
    };
    for (const GapCase& c : {GapCase{1, 3.2495099440876307e+1, 9.9964280601339547e-1},
                             GapCase{3, 2.9245605688892274e+2, 6.2716659526021288e-31}}) {
        SCOPED_TRACE(::testing::Message() << "gap, scale " << c.scale);
        TestCounts counts;
        for (int k = 0; k < GAP_CELLS; ++k) {
            const std::int64_t half_sd = integer_sqrt(GAP_FLOORS[k]) / 2;
            // The multiplier runs through -2, 0, 2, -1, 1 as k grows. Its mean square is 2, in
            // units of half a standard deviation, so each of the 65 cells adds about 0.5 to the
            // chi-square: roughly 32.5 at scale 1, and nine times that at scale 3.
            counts.gaps[k] = GAP_FLOORS[k] + c.scale * ((k * 7) % 5 - 2) * half_sd;
        }
        expect_judged(gap_test(counts), c.chi_square, c.p_value);
    }
}

// The expectation is four duplicates a block. The tail includes the observed count itself: no
// duplicates give exactly 1, and 64 duplicates against a mean of 64 give 0.517, slightly more than
// a half.
TEST(OrderTests, BirthdayTailAgainstIndependentValues) {
    struct Case {
        std::uint64_t blocks;
        std::uint64_t duplicates;
        double p_value;
    };
    const std::vector<Case> cases{
        {16, 0, 1.0},
        {16, 64, 5.166239875038265e-1},
        {16, 90, 1.2454595450059985e-3},
        {1024, 4000, 9.346283681082926e-1},
        {1024, 4300, 7.9845122914290432e-4},
        {1024, 5400, 3.0775414348261828e-84},
        {100000, 402000, 7.9122628941590117e-4},
        {1024, 1024 * 4095, 0.0},  // every block one value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.blocks << " blocks, " << c.duplicates);
        TestCounts counts;
        counts.birthday_blocks = c.blocks;
        counts.birthday_duplicates = c.duplicates;
        const TestOutcome test = birthday_test(counts);
        EXPECT_EQ(std::string(test.name), "birthday");
        EXPECT_EQ(test.expected, 4.0 * c.blocks);
        EXPECT_TRUE(test.upper_tail);
        expect_judged(test, static_cast<double>(c.duplicates), c.p_value);
    }
}

// Residue 1 of `period` with `bytes` bytes, the others with 4000.
TestOutcome short_residue(int period, std::uint64_t bytes) {
    TestCounts counts;
    for (int residue = 0; residue < period; ++residue) {
        for (std::uint64_t i = 0; i < (residue == 1 ? bytes : 4000); ++i) {
            ++counts.positions[residue][i % 256];
        }
    }
    return position_test(counts, period);
}

// Each test one unit short of its minimum and at it.
TEST(OrderTests, JudgedFromTheirMinimumOn) {
    struct Case {
        const char* name;
        std::uint64_t minimum;
        TestOutcome (*run)(std::uint64_t units);
    };
    const std::vector<Case> cases{
        // Bytes of the emptiest residue; the others have plenty.
        {"positions-8", 5 * 256, [](std::uint64_t bytes) { return short_residue(8, bytes); }},
        {"positions-2", 5 * 256, [](std::uint64_t bytes) { return short_residue(2, bytes); }},
        {"pairs", 5 * 65536,
         [](std::uint64_t pairs) {
             TestCounts counts;
             counts.pairs.assign(PAIR_CELLS, pairs / PAIR_CELLS);
             // Spreads the remainder one pair to a cell. The step 7 is odd and so shares no factor
             // with 65536, which means no cell is hit twice: 327679 pairs give 5 in all cells but
             // one, which keeps 4.
             for (std::uint64_t i = 0; i < pairs % PAIR_CELLS; ++i) {
                 ++counts.pairs[i * 7 % PAIR_CELLS];
             }
             return pair_test(counts);
         }},
        {"gap", 4666,
         [](std::uint64_t gaps) {
             TestCounts counts;
             counts.gaps[0] = gaps;
             return gap_test(counts);
         }},
        {"rank-128", 2048,
         [](std::uint64_t bytes) {
             TestCounts counts;
             with_rank_bytes(counts, random_bytes(bytes, 4));
             return rank_test(counts, RANK_SMALL_SIZE);
         }},
        {"rank-1024", 131072,
         [](std::uint64_t bytes) {
             TestCounts counts;
             with_rank_bytes(counts, random_bytes(bytes, 4));
             return rank_test(counts, RANK_LARGE_SIZE);
         }},
        {"birthday", 16,
         [](std::uint64_t blocks) {
             TestCounts counts;
             counts.birthday_blocks = blocks;
             // Four duplicates a block is exactly the expectation, so only the number of blocks
             // decides whether the test is judged.
             counts.birthday_duplicates = 4 * blocks;
             return birthday_test(counts);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestOutcome below = c.run(c.minimum - 1);
        EXPECT_EQ(std::string(below.name), c.name);
        expect_not_judged(below);
        const TestOutcome at = c.run(c.minimum);
        EXPECT_TRUE(at.judged);
        // Only the presence of a p-value matters here. Some of these inputs are far from random,
        // such as the gap case with every gap in cell 0.
        EXPECT_FALSE(std::isnan(at.p_value));
    }
}

// No pair cells are assigned here, unlike in the other tests, so the pair test must also cope with
// counts nobody has set up.
TEST(OrderTests, NoCountsGiveNoStatistic) {
    const TestCounts empty;
    for (const TestOutcome& test : order_tests(empty)) {
        SCOPED_TRACE(test.name);
        expect_not_judged(test);
        EXPECT_TRUE(std::isnan(test.statistic));
    }
}

// One byte value throughout, and pair counts exactly equal: no random source
// gives either, and every test that sees them must say so.
TEST(OrderTests, DegenerateCountsGiveZeroPValues) {
    // With all bytes 0, every gap has length 0, every pair falls in cell 0 and every matrix has
    // rank 0. The 64 small matrices alone are then deficient by 64 * 128 = 8192, against a mean of
    // about 54.
    for (const TestOutcome& test : order_tests(counted(std::vector<std::uint8_t>(1 << 20, 0)))) {
        SCOPED_TRACE(test.name);
        EXPECT_TRUE(test.judged);
        EXPECT_EQ(test.p_value, 0.0);
    }
    TestCounts even;
    // Eight a cell makes 524288 pairs, above the minimum of 327680, so the perfect fit is judged
    // rather than turned away as too little data.
    even.pairs.assign(PAIR_CELLS, 8);
    const TestOutcome too_even = pair_test(even);
    EXPECT_EQ(too_even.statistic, 0.0);
    EXPECT_TRUE(too_even.judged);
    EXPECT_EQ(too_even.p_value, 0.0);
}

}  // namespace
}  // namespace rngscan
