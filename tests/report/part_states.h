// States of real bytes for the tests of the written form, worked out from
// what each field means: the part's samples as an input of their own by the
// plain per-sample rules, Monte Carlo groups from the whole input's multiples
// of six, test counts gathered from the part's offset.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/part_state.h"
#include "scan/reference.h"
#include "scan/test_counts.h"

namespace rngscan::testing_support {

// The Monte Carlo fields and the test counts depend on where the part lies in the whole input, so
// they are worked out apart from the plain scan. Without a name the state's input name stays
// empty.
inline PartState part_state_of(std::uint64_t offset, const std::vector<std::uint8_t>& bytes,
                               bool bit_mode, bool with_tests,
                               std::optional<std::string> name = std::nullopt) {
    PartState state;
    state.bit_mode = bit_mode;
    state.offset = offset;
    state.length = bytes.size();
    state.input_name = std::move(name);
    // This scan knows nothing of the offset and groups Monte Carlo samples from the part's own
    // first byte. That is wrong for an offset inside a group, so the four mc fields are replaced
    // below.
    state.acc = reference::scan_input(bytes.data(), bytes.size(), bit_mode);
    // Bytes up to the next group start. The outer modulo turns a full group into zero: offset 8
    // gives 6 - 2 = 4, offset 12 gives 6 - 0 = 6 and then 0.
    const std::uint64_t to_group = (MC_GROUP_SIZE - offset % MC_GROUP_SIZE) % MC_GROUP_SIZE;
    // A short part can end before the group start, and then all of it is lead: three bytes at
    // offset 8 give a lead of 3, not 4.
    const std::uint64_t lead = std::min<std::uint64_t>(to_group, bytes.size());
    // The comparison is strict: at offset 8, four bytes end right on the group start and leave
    // this false, while a fifth byte makes it true. An empty part gives false.
    state.mc_bounded = to_group < bytes.size();
    state.mc_lead_fill = static_cast<std::uint8_t>(lead);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(lead),
              state.mc_lead.begin());
    // A fresh accumulator keeps this second pass from adding to what the plain scan already
    // counted.
    Accumulators groups{};
    reference::monte_carlo(groups, bytes.data() + lead, bytes.size() - lead);
    state.acc.mc_points = groups.mc_points;
    state.acc.mc_inside = groups.mc_inside;
    state.acc.mc_group = groups.mc_group;
    state.acc.mc_fill = groups.mc_fill;
    if (with_tests) {
        state.tests = std::make_unique<TestCounts>();
        // The order matters: offset and mode are set before the bytes go in, and the counts are
        // settled after the last byte.
        reset_test_counts(*state.tests, offset, bit_mode);
        gather_test_counts(*state.tests, bytes.data(), bytes.size(), bit_mode);
        settle_test_counts(*state.tests);
    }
    return state;
}

// Field-by-field equality of two states; names the first field that differs.
inline ::testing::AssertionResult same_part_states(const PartState& expected,
                                                   const PartState& actual) {
    if (expected.bit_mode != actual.bit_mode || expected.offset != actual.offset ||
        expected.length != actual.length || expected.input_name != actual.input_name) {
        return ::testing::AssertionFailure() << "mode, offset, length or input name differ";
    }
    if (::testing::AssertionResult same = same_accumulators(expected.acc, actual.acc); !same) {
        return same;
    }
    // The fill counts are compared first, so the range compared next has the same length on both
    // sides. Entries past the fill are not compared.
    if (expected.mc_bounded != actual.mc_bounded || expected.mc_lead_fill != actual.mc_lead_fill ||
        !std::equal(expected.mc_lead.begin(), expected.mc_lead.begin() + expected.mc_lead_fill,
                    actual.mc_lead.begin())) {
        return ::testing::AssertionFailure() << "the Monte Carlo lead differs";
    }
    // Past this check both pointers are null or neither is, so testing one of them is enough
    // before both are dereferenced.
    if ((expected.tests == nullptr) != (actual.tests == nullptr)) {
        return ::testing::AssertionFailure() << "test counts on one side only";
    }
    if (expected.tests == nullptr) {
        return ::testing::AssertionSuccess();
    }
    const TestCounts& e = *expected.tests;
    const TestCounts& a = *actual.tests;
    const auto differs = [](const char* field) {
        return ::testing::AssertionFailure() << "tests." << field << " differs";
    };
    if (e.begin != a.begin || e.length != a.length || e.bit_mode != a.bit_mode) {
        return differs("begin, length or mode");
    }
    if (e.positions != a.positions) {
        return differs("positions");
    }
    if (e.pairs != a.pairs) {
        return differs("pairs");
    }
    if (e.gaps != a.gaps || e.gap_closed != a.gap_closed || e.gap_lead != a.gap_lead ||
        e.gap_trail != a.gap_trail) {
        return differs("gap counts");
    }
    if (e.first_byte != a.first_byte || e.last_byte != a.last_byte) {
        return differs("first or last byte");
    }
    if (e.rank_bytes != a.rank_bytes || e.small_ranks != a.small_ranks ||
        e.large_ranks != a.large_ranks) {
        return differs("rank bytes or ranks");
    }
    if (e.birthday_blocks != a.birthday_blocks || e.birthday_duplicates != a.birthday_duplicates ||
        e.birthday_bounded != a.birthday_bounded || e.birthday_lead != a.birthday_lead ||
        e.birthday_trail != a.birthday_trail) {
        return differs("birthday counts");
    }
    return ::testing::AssertionSuccess();
}

}  // namespace rngscan::testing_support
