// Scores and p-values of every test against an independent computation
// (tests/stats/p_value_tables.py: exact rational statistics from the same
// totals, tails from mpmath), on scanned inputs and on totals far beyond what
// a test can scan; and where each test starts to be judged.
#include "stats/randomness_tests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/accumulators.h"
#include "scan/scan_buffer.h"
#include "stats/statistics.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::random_bytes;

// The order matters as well as the names: expect_outcomes pairs entry i with tests.items[i] and
// with the scores and p-values at i, and the lattice test below takes item 2 to be the Monte Carlo
// test.
const std::vector<std::string> BYTE_TESTS{
    "chi-square", "mean",  "monte-carlo", "serial-correlation",
    "bit-0",      "bit-1", "bit-2",       "bit-3",
    "bit-4",      "bit-5", "bit-6",       "bit-7"};
// Bit mode has the first four tests in the same order and no test per bit position, as each sample
// is itself one bit.
const std::vector<std::string> BIT_TESTS{"chi-square", "mean", "monte-carlo", "serial-correlation"};

// The first byte goes through add_first_sample, so only the rest is added to the total here: 125
// bytes as bits add 124 * 8 = 992 samples to the 8 of the first byte. Empty input has no bytes[0]
// to read and returns zeroed totals.
Accumulators scanned(const std::vector<std::uint8_t>& bytes, bool bit_mode) {
    Accumulators acc{};
    if (!bytes.empty()) {
        add_first_sample(acc, bytes[0], bit_mode);
        acc.total_samples += (bytes.size() - 1) * (bit_mode ? 8 : 1);
        scan_buffer(acc, bytes.data() + 1, bytes.size() - 1, bit_mode);
    }
    return acc;
}

struct Expected {
    // Both lists run parallel to BYTE_TESTS or BIT_TESTS, one entry per test, including a test
    // that is not judged: its score is still compared, its p-value here is not.
    std::vector<double> scores;    // z, or the chi-square value
    std::vector<double> p_values;  // two-sided
    // This is -log2 of upper_bound: a bound of 0.20543 gives 2.2833 bits.
    double min_entropy_bits;
    double upper_bound;
};

// The target: within 1e-9, or 1e-6 of the value, whichever is larger.
void expect_p_value(double actual, double expected) {
    // The two limits meet at p = 0.001: an expected 0.5 allows 5e-7, while anything below 0.001 is
    // held to 1e-9. A p-value is never negative, so the relative limit needs no fabs, unlike the
    // one for scores.
    EXPECT_NEAR(actual, expected, std::fmax(1e-9, 1e-6 * expected));
}

// Takes the accumulators by value because compute_statistics completes them in place, which leaves
// the caller's totals as they were. Names in not_judged are the tests that must report no p-value.
void expect_outcomes(Accumulators acc, bool bit_mode, const Expected& expected,
                     const std::vector<std::string>& not_judged = {}) {
    // This has to come first: in bit mode the totals arrive with only counts[1] set, and this call
    // fills in counts[0] before the tests and the min-entropy estimate read the same accumulators.
    const Results results = compute_statistics(acc, bit_mode);
    const TestOutcomes tests = run_randomness_tests(acc, results, bit_mode);
    const std::vector<std::string>& names = bit_mode ? BIT_TESTS : BYTE_TESTS;
    // Fatal, unlike the checks in the loop, because a longer result would index past the ends of
    // names and of the expected lists.
    ASSERT_EQ(tests.count, static_cast<int>(names.size()));
    for (int i = 0; i < tests.count; ++i) {
        const TestOutcome& test = tests.items[i];
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.name, names[i]);
        const double score = expected.scores[i];
        // Checked whether or not the test is judged. The limit is absolute up to a score of 1 and
        // relative above it, so a chi-square of 605706.67 may differ by about 6e-4.
        EXPECT_NEAR(test.score, score, std::fmax(1e-9, 1e-9 * std::fabs(score)));
        const bool judged =
            std::find(not_judged.begin(), not_judged.end(), test.name) == not_judged.end();
        EXPECT_EQ(test.judged, judged);
        if (judged) {
            expect_p_value(test.p_value, expected.p_values[i]);
        } else {
            // A test that is not judged must give NaN, so that its p-value cannot be taken for a
            // pass or a failure.
            EXPECT_TRUE(std::isnan(test.p_value));
        }
    }
    const MinEntropy figure = estimate_min_entropy(acc, bit_mode);
    EXPECT_NEAR(figure.bits_per_sample, expected.min_entropy_bits, 1e-12);
    EXPECT_NEAR(figure.upper_bound, expected.upper_bound, 1e-14);
}

// The sentence has 45 characters, so 36000 bytes hold it exactly 800 times. Nine of the 45 are
// spaces, a share of 0.2, which the upper bound raises to 0.2054. ASCII never sets bit 7, so that
// test scores -sqrt(36000) = -189.74.
std::vector<std::uint8_t> text_bytes(std::size_t length) {
    const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(sentence[i % sentence.size()]);
    }
    return bytes;
}

// Here the totals come from a real scan, so a fault in the scan would show as well as one in the
// statistics.
TEST(RandomnessTests, ScannedInputsAgainstIndependentValues) {
    std::vector<std::uint8_t> leaning = random_bytes(100000, 11);
    // This touches 2223 bytes, of which about half had the bit already. Ones minus zeros therefore
    // grows by about 2223, or 2223 / sqrt(100000) = 7.0 standard deviations. Only the bit-0 test
    // sees it: the chi-square p-value stays at 0.24 and the other bits score within 2.
    for (std::size_t i = 0; i < leaning.size(); i += 45) {
        leaning[i] |= 1;
    }
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool bit_mode;
        std::vector<std::string> not_judged;
        Expected expected;
    };
    // The first two cases scan the same bytes. Their Monte Carlo scores are equal because points
    // are built from bytes in both modes. With one degree of freedom the chi-square is the square
    // of the mean's score, 1.54403^2 = 2.38404, and its p-value doubles the smaller tail, so it is
    // twice the mean's: 0.24516 against 0.12258.
    const std::vector<Case> cases{
        {"random 1 MiB",
         random_bytes(1 << 20, 7),
         false,
         {},
         {{219.572265625, 1.559653138903849, 0.38019764771642318, 1.1021913884237473, 0.365234375,
           -0.001953125, -0.6171875, 1.63671875, 0.142578125, 0.65234375, 1.310546875, 0.87890625},
          {0.10565006598797155, 0.1188418717063769, 0.70379870522871205, 0.27037847503646483,
           0.71493646052476205, 0.99844163270796521, 0.53711105962761523, 0.10168924936888184,
           0.88662337467345355, 0.51417944266597092, 0.19001089758324373, 0.37945210961283231},
          7.8866325084069126,
          0.0042255870236533891}},
        {"random 1 MiB as bits",
         random_bytes(1 << 20, 7),
         true,
         {},
         {{2.3840408325195313, 1.5440339479815628, 0.38019764771642318, 1.9854983868420153},
          {0.24516021745396548, 0.12258010872698274, 0.70379870522871205, 0.047089049418621319},
          0.99794920783578608,
          0.50071125580885518}},
        {"bit 0 set in every 45th byte",
         leaning,
         false,
         {},
         {{281.55904, -1.3008509988181259, -0.74424693188511614, -1.4236396051543754,
           7.5262208312007428, -1.0435516278555652, 0.42374520646256283, -1.4230249470757707,
           0.56920997883030828, 0.25298221281347035, -1.8024982662959762, -0.70202564055738021},
          {0.2432845689423927, 0.19330946154477303, 0.45672709989777877, 0.15455082486875722,
           5.2229976697877267e-14, 0.29669288276392255, 0.67175164253394303, 0.1547289234853785,
           0.56921364947371098, 0.80028195832936162, 0.071467047225524786, 0.48266317329586293},
          7.5979052705703597,
          0.0051618170683020531}},
        {"text",
         text_bytes(36000),
         false,
         {},
         {{605706.66666666667, -91.430426561668718, 40.489969122539274, -23.82149692991674,
           -29.514591494904874, -37.947331922020552, -21.081851067789196, -54.812812776251908,
           -71.678293630483265, 181.30391918298708, 105.40925533894598, -189.73665961010276},
          {0.0, 0.0, 0.0, 1.9999943288552235e-125, 1.8708191863209862e-191, 0.0,
           1.1672791469222782e-98, 0.0, 0.0, 0.0, 0.0, 0.0},
          2.2832758744971045,
          0.20543076026281218}},
        {"2000 random bytes as bits: too few Monte Carlo points",
         random_bytes(2000, 5),
         true,
         {"monte-carlo"},
         {{0.87025, 0.9328719097496719, -1.2730757948131182, -0.78958654012878128},
          {0.70177221475711956, 0.35088610737855978, 0.20299114725101507, 0.4297692714498866},
          0.96052445401812605,
          0.51387007535523266}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_outcomes(scanned(c.bytes, c.bit_mode), c.bit_mode, c.expected, c.not_judged);
    }
}

// Totals of 2^40 bytes or 2^43 bits, set directly: counts base + spread *
// pattern(v), the product sum and the inside count as the table script chose
// them. Tails down to 1e-81 on either side of the chi-square.
TEST(RandomnessTests, LargeTotalsAgainstIndependentValues) {
    struct Case {
        const char* name;
        bool bit_mode;
        std::uint64_t base;
        // Sets the chi-square of the byte cases, about 2565 * spread^2 / 2^32, where 2565 is the
        // sum of the squared pattern: 17378 gives 180.35. With 255 degrees of freedom that is on
        // the even side, while 40000 gives 955.5, far on the uneven side.
        std::int64_t spread;
        // Given rather than computed, since it depends on the order of the samples, which counts
        // alone do not fix.
        std::uint64_t sum_products;
        std::int64_t mc_points;
        std::int64_t mc_inside;
        Expected expected;
    };
    // In the bit cases the mean's score is 2 * spread / sqrt(2^43): 13000000 gives 8.7665. With
    // equal counts the normal tail would be no guide to the chi-square's lower side, so the
    // expected value is twice the chance of an exact tie, 2 * 2.69e-7 = 5.38e-7.
    const std::vector<Case> cases{
        {"counts too even",
         false,
         std::uint64_t{1} << 32,
         17378,
         17873977889835670,
         std::int64_t{1} << 37,
         107944753559,
         {{180.35208275094145, 0.14363920577875286, 2.999997663455121, 6.9850277023452626,
           -0.082864763317080188, 0.016572952663416038, -0.14915657397074434, 0.24859428995124056,
           -0.049718857990248113, 0.082864763317080188, -0.016572952663416038, 0.14915657397074434},
          {0.00024517829905515441, 0.88578537993094139, 0.0026998167737581981,
           2.8479977963171056e-12, 0.93395907244629094, 0.98677730224282436, 0.88143008554673515,
           0.80367462582912276, 0.96034642854054195, 0.93395907244629094, 0.98677730224282436,
           0.88143008554673515},
          7.999914150278393,
          0.0039064824541524616}},
        {"counts far too even",
         false,
         std::uint64_t{1} << 32,
         12000,
         17873847273738653,
         std::int64_t{1} << 37,
         107943307653,
         {{85.997150650562092, 0.099186929261056894, -6.4999990968408773, -15.716308634957029,
           -0.0572204599211257, 0.01144409198422514, -0.10299682785802626, 0.1716613797633771,
           -0.03433227595267542, 0.0572204599211257, -0.01144409198422514, 0.10299682785802626},
          {3.4383231006635557e-25, 0.92098985261963101, 8.0320493885479812e-11,
           1.1694141588815905e-55, 0.95436958020037892, 0.99086913500118063, 0.9179654885677703,
           0.86370374951710061, 0.97261218754516725, 0.95436958020037892, 0.99086913500118063,
           0.9179654885677703},
          7.999923203564091,
          0.0039064579400384165}},
        {"counts far too uneven",
         false,
         std::uint64_t{1} << 32,
         40000,
         17873943481384196,
         std::int64_t{1} << 37,
         107944357838,
         {{955.52396911705391, 0.33062311016625558, 0.40000276891765265, 0.52387804323385325,
           -0.19073487368959171, 0.038146974737918342, -0.34332277264126507, 0.57220462106877512,
           -0.11444092421375502, 0.19073487368959171, -0.038146974737918342, 0.34332277264126507},
          {2.7442304425414883e-81, 0.74092918766790552, 0.6891544773610962, 0.60036336731411708,
           0.84873331498329132, 0.96957049812053677, 0.731355650711561, 0.56718335720831993,
           0.90888827424584307, 0.84873331498329132, 0.96957049812053677, 0.731355650711561},
          7.9998760691889321,
          0.0039065855702421242}},
        // Exactly as many ones as zeros: chance 5.4e-7 at this length, not 0.
        {"bits, equal counts",
         true,
         std::uint64_t{1} << 42,
         0,
         2199025455552,
         std::int64_t{1} << 37,
         107944449158,
         {{0.0, 0.0, 1.0000000745172079, 2.9671384723417279},
          {5.3805311541342315e-7, 1.0, 0.31731047180094986, 0.0030058555012564479},
          0.99999874693008747,
          0.50000043428112706}},
        {"bits, too many ones",
         true,
         std::uint64_t{1} << 42,
         13000000,
         2199035255571,
         std::int64_t{1} << 37,
         107943992556,
         {{76.852302299812436, 8.7665444902659586, -1.9999995940260262, -1.348699102560452},
          {3.684666563930816e-18, 1.842333281965408e-18, 0.045500307734230665, 0.17743363391126519},
          0.99999448253873195,
          0.50000191221001744}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Accumulators acc{};
        if (c.bit_mode) {
            // Only the ones are set, as a bit scan leaves them. The zeros follow as total minus
            // ones, base - spread, when compute_statistics completes the totals.
            acc.counts[1] = c.base + c.spread;
            acc.total_samples = 2 * c.base;
        } else {
            for (int v = 0; v < 256; ++v) {
                // The pattern runs from -5 to 5. A negative offset wraps when converted to
                // unsigned, and adding base wraps it back, so the count is right as long as base
                // exceeds 5 * spread.
                acc.counts[v] = c.base + c.spread * ((v * 37) % 11 - 5);
                // Summed rather than set to 2^40, because the pattern adds up to -3 over the 256
                // values: the total is 2^40 - 3 * spread.
                acc.total_samples += acc.counts[v];
            }
        }
        // Serves both modes: in bit mode only v = 1 contributes, and the zeros not yet filled in
        // would add nothing anyway. Counts are widened to Total before the multiplication.
        for (int v = 0; v < 256; ++v) {
            acc.sum += Total{acc.counts[v]} * v;
            acc.sum_squares += Total{acc.counts[v]} * v * v;
        }
        acc.sum_products = c.sum_products;
        acc.first_sample = 0;  // no wrap-around product: sum_products is the whole sum
        acc.mc_points = c.mc_points;
        acc.mc_inside = c.mc_inside;
        expect_outcomes(acc, c.bit_mode, c.expected);
    }
}

// Each test is judged from its stated minimum on: the chi-square of the byte
// counts from 1280 bytes, every count of samples from 1000, the Monte Carlo
// count from 5000 points (30000 bytes).
TEST(RandomnessTests, JudgedFromTheirMinimumSizes) {
    const std::vector<std::string> bits{"bit-0", "bit-1", "bit-2", "bit-3",
                                        "bit-4", "bit-5", "bit-6", "bit-7"};
    // Takes its first list by value and returns the extended copy, so bits and counts_of_samples
    // can be reused.
    auto with = [](std::vector<std::string> names, const std::vector<std::string>& more) {
        names.insert(names.end(), more.begin(), more.end());
        return names;
    };
    const std::vector<std::string> counts_of_samples = with({"mean", "serial-correlation"}, bits);
    struct Case {
        bool bit_mode;
        std::size_t bytes;
        std::vector<std::string> judged;
    };
    // Sizes come in pairs around each threshold. 124 bytes are 992 bits and 125 are 1000; 29999
    // bytes complete only 4999 groups of six. In bit mode the chi-square needs no more than the
    // 1000 samples, but the Monte Carlo test still counts bytes.
    const std::vector<Case> cases{
        {false, 999, {}},
        {false, 1000, counts_of_samples},
        {false, 1279, counts_of_samples},
        {false, 1280, with({"chi-square"}, counts_of_samples)},
        {false, 29999, with({"chi-square"}, counts_of_samples)},
        {false, 30000, BYTE_TESTS},
        {true, 124, {}},
        {true, 125, {"chi-square", "mean", "serial-correlation"}},
        {true, 30000, BIT_TESTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << (c.bit_mode ? " bytes as bits" : " bytes"));
        Accumulators acc = scanned(random_bytes(c.bytes, 3), c.bit_mode);
        const Results results = compute_statistics(acc, c.bit_mode);
        const TestOutcomes tests = run_randomness_tests(acc, results, c.bit_mode);
        std::vector<std::string> judged;
        for (int i = 0; i < tests.count; ++i) {
            const TestOutcome& test = tests.items[i];
            if (test.judged) {
                judged.push_back(test.name);
                EXPECT_EQ(test.reason, nullptr);
            } else {
                // Random bytes of these lengths are not all equal, so a shortage of data is the
                // one reason that can appear here.
                EXPECT_STREQ(test.reason, "not enough data");
            }
        }
        // Both lists are sorted because the tests report in run order while the cases list names
        // by group; only which tests are judged is compared.
        std::sort(judged.begin(), judged.end());
        std::vector<std::string> expected = c.judged;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(judged, expected);
        const MinEntropy figure = estimate_min_entropy(acc, c.bit_mode);
        // The min-entropy shares the chi-square's threshold in each mode, so at 1000 bytes it is
        // still not judged although the mean is.
        EXPECT_EQ(figure.judged, c.bytes * (c.bit_mode ? 8 : 1) >= (c.bit_mode ? 1000u : 1280u));
    }
}

// One value throughout: every count test fails outright, the serial
// coefficient is undefined, and the min-entropy is 0 (not -0).
TEST(RandomnessTests, OneValueThroughout) {
    // The length matters for the 1e-300 limit below. All 6666 points coincide inside the circle,
    // about 42.7 standard deviations out; the 5000 points of 30000 bytes would reach only about
    // 37, a p-value near 1e-298.
    Accumulators acc = scanned(std::vector<std::uint8_t>(40000, 0x41), false);
    const Results results = compute_statistics(acc, false);
    const TestOutcomes tests = run_randomness_tests(acc, results, false);
    for (int i = 0; i < tests.count; ++i) {
        const TestOutcome& test = tests.items[i];
        SCOPED_TRACE(test.name);
        // There is plenty of data here, but with no variance the coefficient has no value, so the
        // reason must differ from the one for short input.
        if (std::string(test.name) == "serial-correlation") {
            EXPECT_FALSE(test.judged);
            EXPECT_STREQ(test.reason, "all values equal");
        } else {
            EXPECT_TRUE(test.judged);
            EXPECT_LT(test.p_value, 1e-300);
        }
    }
    const MinEntropy figure = estimate_min_entropy(acc, false);
    EXPECT_EQ(figure.most_common_value, 0x41);
    EXPECT_EQ(figure.upper_bound, 1.0);
    EXPECT_EQ(figure.bits_per_sample, 0.0);
    // The comparison above treats -0 and 0 as equal, and negating log2(1) gives -0, so the sign
    // needs its own check.
    EXPECT_FALSE(std::signbit(figure.bits_per_sample));
}

// The Monte Carlo expectation is the exact share of grid points inside,
// counted here column by column: floor(sqrt(r^2 - x^2)) + 1 points at each x.
TEST(RandomnessTests, MonteCarloExpectationIsTheLatticeShare) {
    // The largest coordinate three bytes can hold. R * R stays below 2^48, so the squares fit 64
    // bits and convert to double exactly.
    constexpr std::uint64_t R = (std::uint64_t{1} << 24) - 1;
    std::uint64_t inside = 0;
    for (std::uint64_t x = 0; x <= R; ++x) {
        const std::uint64_t rest = R * R - x * x;
        auto y = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(rest)));
        // The two loops settle y in integers, so the count does not depend on how sqrt rounds. y
        // cannot fall below zero, because 0 * 0 never exceeds rest.
        while (y * y > rest) {
            --y;
        }
        while ((y + 1) * (y + 1) <= rest) {
            ++y;
        }
        // The extra one is the point at y = 0; at x = R it is the only point of the column.
        inside += y + 1;
    }
    // 600 bytes are too few for any test to be judged, but the expectation does not depend on the
    // data and is filled in regardless.
    Accumulators acc = scanned(random_bytes(600, 1), false);
    const Results results = compute_statistics(acc, false);
    const TestOutcomes tests = run_randomness_tests(acc, results, false);
    EXPECT_STREQ(tests.items[2].name, "monte-carlo");
    // The divisor is 2^48, the number of grid points with 2^24 values on each axis. The count is
    // below 2^53, and scaling by powers of two is exact, so strict equality can be asked.
    EXPECT_EQ(tests.items[2].expected, 4.0 * static_cast<double>(inside) / 281474976710656.0);
}

}  // namespace
}  // namespace rngscan
