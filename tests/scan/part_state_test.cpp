/*
 * Checks that part states made apart and joined in input order equal the state of a single pass.
 * state_of_bytes makes the parts, join_part_states folds each into the state of what precedes it,
 * and one_pass_state supplies the expected result from the reference rules. A long input is cut at
 * chosen places and a 14-byte one at every pair of places. The last test checks by a table how a
 * single part divides its bytes between the lead and its own Monte Carlo groups.
 */
#include "scan/part_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "scan/part_states.h"
#include "stats/randomness_tests.h"
#include "stats/statistics.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

const std::vector<std::uint8_t>& long_input() {
    // Made on the first call and then kept, so a run that skips the long test does not generate
    // it.
    static const std::vector<std::uint8_t> data = testing_support::random_bytes(LONG_INPUT, 26);
    return data;
}

// Bit for bit: NaN for NaN.
bool same_double(double a, double b) {
    // With == a NaN would not match itself, and -0.0 would pass for 0.0.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The statistics and the test outcomes worked out from both states agree.
void expect_same_figures(const PartState& expected, const PartState& actual) {
    // Working copies, since the states are const here. Each goes through compute_statistics first,
    // because run_randomness_tests needs those results as well.
    Accumulators e = expected.acc;
    Accumulators a = actual.acc;
    const Results re = compute_statistics(e, expected.bit_mode);
    const Results ra = compute_statistics(a, actual.bit_mode);
    const std::pair<const char*, std::pair<double, double>> figures[] = {
        {"entropy", {re.entropy, ra.entropy}},
        {"chi_square", {re.chi_square, ra.chi_square}},
        {"mean", {re.mean, ra.mean}},
        {"monte_carlo_pi", {re.monte_carlo_pi, ra.monte_carlo_pi}},
        {"serial_correlation", {re.serial_correlation, ra.serial_correlation}},
    };
    for (const auto& [name, values] : figures) {
        EXPECT_TRUE(same_double(values.first, values.second)) << name;
    }
    const TestOutcomes oe = run_randomness_tests(e, re, expected.bit_mode, expected.tests.get());
    const TestOutcomes oa = run_randomness_tests(a, ra, actual.bit_mode, actual.tests.get());
    // The loop indexes both lists by the expected count, so unequal counts must stop here. The
    // assertion leaves this helper only, not the calling test.
    ASSERT_EQ(oe.count, oa.count);
    for (int i = 0; i < oe.count; ++i) {
        EXPECT_TRUE(same_double(oe.items[i].statistic, oa.items[i].statistic)) << oe.items[i].name;
        EXPECT_TRUE(same_double(oe.items[i].p_value, oa.items[i].p_value)) << oe.items[i].name;
        EXPECT_EQ(oe.items[i].judged, oa.items[i].judged) << oe.items[i].name;
    }
}

struct Mode {
    bool bit_mode;
    bool test_counts;
};
const Mode MODES[] = {{false, false}, {false, true}, {true, false}, {true, true}};

// Parts made apart and joined in input order give one pass's state, and so
// one pass's figures, wherever the cuts fall.
TEST(PartState, PartsJoinedInOrderAreOnePass) {
    const std::vector<std::uint8_t>& data = long_input();
    for (const Mode mode : MODES) {
        const PartState whole = one_pass_state(data, mode.bit_mode, mode.test_counts);
        for (const int parts : {1, 2, 3, 7, 64}) {
            SCOPED_TRACE(::testing::Message() << parts << " parts, bit mode " << mode.bit_mode
                                              << ", test counts " << mode.test_counts);
            const std::vector<PartState> states =
                part_states(data, part_bounds(data.size(), parts), mode.bit_mode, mode.test_counts);
            // An empty part at offset 0 is the starting value, so even the one-part case goes
            // through a join.
            PartState joined = state_of_bytes(0, data.data(), 0, mode.bit_mode, mode.test_counts);
            for (const PartState& state : states) {
                join_part_states(joined, state);
            }
            // Unequal states would make the figures differ too, so the test stops at the cause.
            ASSERT_TRUE(same_part_states(whole, joined));
            expect_same_figures(whole, joined);
        }
    }
}

// Short inputs cut at every place: the Monte Carlo group and the serial
// product across each cut, parts too short to hold a group's start, empty
// parts on either side.
TEST(PartState, EveryCutOfShortInputs) {
    // Two groups of 6 bytes and 2 bytes over, enough for the two cuts to fall in different groups.
    const std::vector<std::uint8_t> data = testing_support::random_bytes(14, 7);
    for (const bool bit_mode : {false, true}) {
        for (std::uint64_t length = 0; length <= data.size(); ++length) {
            const std::vector<std::uint8_t> input(data.begin(), data.begin() + length);
            const PartState whole = one_pass_state(input, bit_mode, true);
            // The cuts keep 0 <= a <= b <= length. Equal cuts make the middle part empty, a = 0
            // the first and b = length the last; at length 14 there are 120 pairs.
            for (std::uint64_t a = 0; a <= length; ++a) {
                for (std::uint64_t b = a; b <= length; ++b) {
                    SCOPED_TRACE(::testing::Message() << "length " << length << ", cuts " << a
                                                      << " and " << b << ", bit mode " << bit_mode);
                    const std::vector<PartState> states =
                        part_states(input, {0, a, b, length}, bit_mode, true);
                    // A join changes its first argument, and `states` is const, so the first part
                    // is copied. The parts must then follow in input order.
                    PartState joined = copy_part_state(states[0]);
                    join_part_states(joined, states[1]);
                    join_part_states(joined, states[2]);
                    ASSERT_TRUE(same_part_states(whole, joined));
                }
            }
        }
    }
}

// A part that holds no group's start keeps all its bytes as the lead of the
// group begun before it; one that does keeps those before it.
TEST(PartState, MonteCarloLeadOfAPart) {
    const std::vector<std::uint8_t> data = testing_support::random_bytes(16, 9);
    struct Case {
        std::uint64_t offset;
        std::uint64_t length;
        std::uint8_t lead;
        bool bounded;
        std::int64_t points;
        std::int32_t fill;
    };
    // Groups start at multiples of 6. Bytes 7 to 19 give a lead of 5 (7 to 11), one point (12 to
    // 17) and a fill of 2 (18 and 19). Bytes 1 to 5 and 1 to 6 both have a lead of 5, but only the
    // second reaches a group's start at byte 6, which is what mc_bounded tells apart.
    const Case cases[] = {
        {0, 0, 0, false, 0, 0}, {0, 5, 0, true, 0, 5},   {1, 4, 4, false, 0, 0},
        {1, 5, 5, false, 0, 0}, {1, 6, 5, true, 0, 1},   {7, 13, 5, true, 1, 2},
        {6, 12, 0, true, 2, 0}, {11, 1, 1, false, 0, 0}, {12, 1, 0, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "bytes " << c.offset << " + " << c.length);
        std::vector<std::uint8_t> bytes(c.offset + c.length);
        // The furthest case ends at byte 20 but there are 16 random bytes, so the copy is limited
        // and the rest stay zero. The expected counts do not depend on the values.
        std::copy(data.begin(), data.begin() + std::min<std::uint64_t>(bytes.size(), 16),
                  bytes.begin());
        const PartState state =
            state_of_bytes(c.offset, bytes.data() + c.offset, c.length, false, false);
        EXPECT_EQ(state.mc_lead_fill, c.lead);
        EXPECT_EQ(state.mc_bounded, c.bounded);
        EXPECT_EQ(state.acc.mc_points, c.points);
        EXPECT_EQ(state.acc.mc_fill, c.fill);
        EXPECT_TRUE(std::equal(bytes.begin() + c.offset, bytes.begin() + c.offset + c.lead,
                               state.mc_lead.begin()));
    }
}

}  // namespace
}  // namespace rngscan
