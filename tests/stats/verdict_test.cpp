// The verdict on inputs that must fail, must pass or are too small, the
// levels it splits over the judged tests, and its names and exit statuses.
#include "stats/verdict.h"

#include "cli/exit_status.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/accumulators.h"
#include "scan/scan_buffer.h"
#include "scan/test_counts.h"
#include "stats/statistics.h"
#include "support/test_data.h"
#include "support/verdict_inputs.h"

namespace rngscan {
namespace {

using namespace testing_support;

constexpr std::size_t MIB = std::size_t{1} << 20;

// The evaluation of -e: the totals' tests and those of the test counts.
Evaluation evaluated(const std::vector<std::uint8_t>& bytes, bool bit_mode) {
    // An empty input leaves the accumulators at zero: there is no bytes[0] to read, and size() - 1
    // would wrap to a huge length.
    Accumulators acc{};
    if (!bytes.empty()) {
        // The first byte goes in by itself, so the scan below starts at data() + 1 and takes one
        // byte less. The sample total for those remaining bytes is added here by hand, eight per
        // byte in bit mode: 1000 bytes add 999 * 8 = 7992.
        add_first_sample(acc, bytes[0], bit_mode);
        acc.total_samples += (bytes.size() - 1) * (bit_mode ? 8 : 1);
        scan_buffer(acc, bytes.data() + 1, bytes.size() - 1, bit_mode);
    }
    const auto counts = std::make_unique<TestCounts>();
    // The counts are reset, gathered and settled in that order before evaluate gets them. Unlike
    // scan_buffer, the gathering takes the whole input from byte 0.
    reset_test_counts(*counts, 0, bit_mode);
    gather_test_counts(*counts, bytes.data(), bytes.size(), bit_mode);
    settle_test_counts(*counts);
    // Has to come before evaluate and run just once per accumulator: it also completes acc in
    // place, adding the zero-bit count and the product of the last sample with the first.
    const Results results = compute_statistics(acc, bit_mode);
    return evaluate(acc, results, bit_mode, counts.get());
}

// Joins the names with single spaces in the order of `flagged`, whose entries are indices into
// tests.items; gives an empty string when nothing is flagged.
std::string flagged_names(const Evaluation& evaluation) {
    std::string names;
    for (int k = 0; k < evaluation.flagged_count; ++k) {
        names += std::string(k > 0 ? " " : "") + evaluation.tests.items[evaluation.flagged[k]].name;
    }
    return names;
}

// Faults that only the tests of the order of the bytes see, each failed by
// the test meant for it at that test's smallest size (the lag-2 repeat, which
// the chi-square sees too, by every test of clumped values).
TEST(Verdict, OrderTestsFailWhatTheTotalsPass) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool bit_mode;
        const char* flagged;  // the tests that fail or are suspect
    };
    // The sizes follow from the tests: a 128 by 128 bit matrix takes 128 * 128 / 8 = 2048 bytes, a
    // 1024 by 1024 one 131072 bytes (128 << 10), and 16 birthday blocks in 256 KiB are 16 KiB
    // each.
    const std::vector<Case> cases{
        {"xorshift32 (1, 3, 10), one 128-bit matrix", xorshift32_bytes(2048), false, "rank-128"},
        {"xorshift32 as bits", xorshift32_bytes(2048), true, "rank-128"},
        {"xorshift32, one 1024-bit matrix", xorshift32_bytes(128 << 10), false,
         "rank-128 rank-1024"},
        {"LCG top byte, 16 birthday blocks", lcg_top_bytes(256 << 10), false, "birthday"},
        {"RANDU top byte, 16 birthday blocks", randu_top_bytes(256 << 10), false, "birthday"},
        {"RANDU top byte as bits", randu_top_bytes(256 << 10), true, "birthday"},
        {"lag-2 repeat, 1 MiB", lag_two_repeat_bytes(MIB), false,
         "chi-square positions-2 positions-4 pairs gap birthday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Evaluation evaluation = evaluated(c.bytes, c.bit_mode);
        // One side is made a std::string so that the text is compared; two char pointers would be
        // compared by address.
        EXPECT_EQ(verdict_name(evaluation.verdict), std::string("FAIL"));
        // The whole list has to match, so an additional flagged test or a changed order fails the
        // case too.
        EXPECT_EQ(flagged_names(evaluation), c.flagged);
    }
}

TEST(Verdict, OnInputsThatMustFailPassOrAreTooSmall) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool bit_mode;
        Verdict verdict;
    };
    // The small cases sit around the minimum: 1000 bytes are judged and 999 are not, while 124
    // bytes as bits give only 992 samples. The suspect case relies on 4.3 sigma having a p-value
    // near 1.7e-5, which lies between the levels for 20 judged tests, 5e-8 and 5e-5.
    const std::vector<Case> cases{
        {"counter 0..255 repeated", counter_bytes(MIB), false, Verdict::fail},
        {"counter 0..255 repeated, as bits", counter_bytes(MIB), true, Verdict::fail},
        {"low byte of a power-of-two LCG", lcg_low_bytes(MIB), false, Verdict::fail},
        {"one bit set 51% of the time, 16 MiB", leaning_bit_bytes(16 * MIB), false, Verdict::fail},
        {"text", text_bytes(64 << 10), false, Verdict::fail},
        {"text, as bits", text_bytes(64 << 10), true, Verdict::fail},
        {"1000 zero bytes: only the counts of samples judged", std::vector<std::uint8_t>(1000, 0),
         false, Verdict::fail},
        {"random, seed 1", random_bytes(MIB, 1), false, Verdict::pass},
        {"random, seed 2", random_bytes(MIB, 2), false, Verdict::pass},
        {"random, seed 3, as bits", random_bytes(MIB, 3), true, Verdict::pass},
        {"random, seed 4, as bits", random_bytes(MIB, 4), true, Verdict::pass},
        {"random 1000 bytes", random_bytes(1000, 6), false, Verdict::pass},
        {"random, one bit 4.3 sigma high", suspect_bytes(MIB), false, Verdict::suspect},
        {"empty", {}, false, Verdict::too_little_data},
        {"empty, as bits", {}, true, Verdict::too_little_data},
        {"999 random bytes", random_bytes(999, 6), false, Verdict::too_little_data},
        {"124 random bytes as bits", random_bytes(124, 6), true, Verdict::too_little_data},
    };
    for (const Case& c : cases) {
        const Evaluation evaluation = evaluated(c.bytes, c.bit_mode);
        EXPECT_EQ(verdict_name(evaluation.verdict), std::string(verdict_name(c.verdict))) << c.name;
    }
}

// The levels are the whole-run rates split over the tests that are judged.
TEST(Verdict, LevelsSplitOverTheJudgedTests) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool bit_mode;
        int judged;
    };
    // Each shorter input drops tests: 255 KiB is just under the 256 KiB of 16 birthday blocks, and
    // 2000 bytes cannot fill the 2048-byte matrix of rank-128, hence 11 judged instead of 12.
    const std::vector<Case> cases{
        {"1 MiB", random_bytes(MIB, 1), false, 20},
        {"1 MiB as bits", random_bytes(MIB, 1), true, 7},
        {"255 KiB: no pairs, no birthday", random_bytes(255 << 10, 1), false, 18},
        {"2048 bytes: no Monte Carlo, rank-128 alone of the order tests", random_bytes(2048, 1),
         false, 12},
        {"2000 bytes: no Monte Carlo", random_bytes(2000, 1), false, 11},
        {"1000 bytes: no Monte Carlo, no chi-square", random_bytes(1000, 1), false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Evaluation evaluation = evaluated(c.bytes, c.bit_mode);
        EXPECT_EQ(evaluation.judged_count, c.judged);
        // Compared exactly, so the level must come from this same single division; multiplying by
        // a rounded 1 / judged could differ in the last bit.
        EXPECT_EQ(evaluation.fail_level, 1e-6 / c.judged);
        EXPECT_EQ(evaluation.suspect_level, 1e-3 / c.judged);
    }
    const Evaluation none = evaluated({}, false);
    EXPECT_EQ(none.judged_count, 0);
    // With nothing judged there is no level to split. NaN is unequal even to itself, so isnan is
    // needed here.
    EXPECT_TRUE(std::isnan(none.fail_level));
}

TEST(Verdict, OneTestAgainstTheLevels) {
    struct Case {
        double p_value;
        bool judged;
        Verdict verdict;
    };
    // A p-value equal to a level still gets the milder verdict: 1e-4 passes and 1e-7 is only
    // suspect. The last case shows that an unjudged test never fails, even at p = 0.
    const std::vector<Case> cases{
        {0.5, true, Verdict::pass},
        {1e-4, true, Verdict::pass},
        {0.99e-4, true, Verdict::suspect},
        {1e-7, true, Verdict::suspect},
        {0.99e-7, true, Verdict::fail},
        {0.0, true, Verdict::fail},
        {0.0, false, Verdict::too_little_data},
    };
    for (const Case& c : cases) {
        // Only the p-value and the judged flag vary; the levels are fixed at 1e-7 to fail and 1e-4
        // to suspect, so no splitting is involved.
        TestOutcome test{"mean", 0.0, 0.0, 0.0, ScoreKind::z, c.p_value, c.judged, nullptr};
        EXPECT_EQ(judge_test(test, 1e-7, 1e-4), c.verdict) << c.p_value;
    }
}

TEST(Verdict, NamesAndExitStatuses) {
    struct Case {
        Verdict verdict;
        const char* name;
        int status;
    };
    // The four statuses are distinct, and only a pass gives 0.
    const std::vector<Case> cases{
        {Verdict::pass, "PASS", 0},
        {Verdict::fail, "FAIL", 1},
        {Verdict::suspect, "SUSPECT", 3},
        {Verdict::too_little_data, "TOO LITTLE DATA", 4},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(verdict_name(c.verdict), c.name);
        EXPECT_EQ(verdict_exit_status(c.verdict), c.status) << c.name;
    }
}

}  // namespace
}  // namespace rngscan
