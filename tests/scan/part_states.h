// Inputs cut into parts at awkward places, and the comparison of part states
// field by field, for the tests of making, scanning and merging them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/part_state.h"
#include "scan/part_state.h"
#include "scan/reference.h"
#include "scan/test_counts_reference.h"

namespace rngscan {

// Long enough that cuts fall among the rank matrices, among the birthday
// blocks and past their end.
constexpr std::uint64_t LONG_INPUT = BIRTHDAY_BLOCKS * BIRTHDAY_BLOCK_BYTES + 5000;

// The bounds of `parts` parts of `size` bytes: 0, the cuts, `size`. No cut is
// on a multiple of 6 or 8; from 2 parts on one cuts a rank matrix (and a
// birthday block) near the start, and from 7 parts on there is a part of one
// byte, an empty part, a part shorter than a Monte Carlo group and a cut just
// before the birthday blocks end.
inline std::vector<std::uint64_t> part_bounds(std::uint64_t size, int parts) {
    std::vector<std::uint64_t> cuts;
    if (parts >= 2) {
        cuts.push_back(300001);
    }
    if (parts >= 7) {
        cuts.insert(cuts.end(),
                    {300002, 300002, 300005, BIRTHDAY_BLOCKS * BIRTHDAY_BLOCK_BYTES - 1});
    }
    const auto even = static_cast<std::uint64_t>(parts) - 1 - cuts.size();
    for (std::uint64_t k = 1; k <= even; ++k) {
        std::uint64_t cut = 300005 + (size - 300005) * k / (even + 1);
        while (cut % 6 == 0 || cut % 8 == 0) {
            ++cut;
        }
        cuts.push_back(cut);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.insert(cuts.begin(), 0);
    cuts.push_back(size);
    return cuts;
}

// The states of the parts between consecutive bounds, each made on its own.
inline std::vector<PartState> part_states(const std::vector<std::uint8_t>& data,
                                          const std::vector<std::uint64_t>& bounds, bool bit_mode,
                                          bool test_counts) {
    std::vector<PartState> states;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        states.push_back(state_of_bytes(bounds[i], data.data() + bounds[i],
                                        bounds[i + 1] - bounds[i], bit_mode, test_counts));
    }
    return states;
}

// The state of one pass over the whole input, by the plain reference rules.
inline PartState one_pass_state(const std::vector<std::uint8_t>& data, bool bit_mode,
                                bool test_counts) {
    PartState whole;
    whole.bit_mode = bit_mode;
    whole.length = data.size();
    whole.acc = reference::scan_input(data.data(), data.size(), bit_mode);
    whole.mc_bounded = !data.empty();
    if (test_counts) {
        whole.tests = std::make_unique<TestCounts>(
            reference::test_counts(data.data(), data.size(), bit_mode));
    }
    return whole;
}

// Field by field; the Monte Carlo lead's slots in use only.
inline ::testing::AssertionResult same_part_states(const PartState& e, const PartState& a) {
    const auto differs = [](const char* field, auto expected, auto actual) {
        return ::testing::AssertionFailure()
               << field << ": expected " << +expected << ", got " << +actual;
    };
    if (e.bit_mode != a.bit_mode) {
        return differs("bit_mode", e.bit_mode, a.bit_mode);
    }
    if (e.offset != a.offset) {
        return differs("offset", e.offset, a.offset);
    }
    if (e.length != a.length) {
        return differs("length", e.length, a.length);
    }
    if (e.input_name != a.input_name) {
        return ::testing::AssertionFailure() << "input_name differs";
    }
    if (e.mc_bounded != a.mc_bounded) {
        return differs("mc_bounded", e.mc_bounded, a.mc_bounded);
    }
    if (e.mc_lead_fill != a.mc_lead_fill) {
        return differs("mc_lead_fill", e.mc_lead_fill, a.mc_lead_fill);
    }
    for (int i = 0; i < e.mc_lead_fill; ++i) {
        if (e.mc_lead[i] != a.mc_lead[i]) {
            return differs("mc_lead", e.mc_lead[i], a.mc_lead[i]) << " at " << i;
        }
    }
    if (auto same = same_accumulators(e.acc, a.acc); !same) {
        return same;
    }
    if (static_cast<bool>(e.tests) != static_cast<bool>(a.tests)) {
        return differs("tests", static_cast<bool>(e.tests), static_cast<bool>(a.tests));
    }
    return e.tests ? same_test_counts(*e.tests, *a.tests) : ::testing::AssertionSuccess();
}

}  // namespace rngscan
