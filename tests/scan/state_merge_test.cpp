/*
 * Merges the states of the parts of one input and compares the result with the state of a single
 * pass over the whole. The tests cut an input at given bounds, give its parts a common input name
 * and distinct file names, then reorder or alter the set before handing it to merge_states. A set
 * that covers the input from byte 0 without gap or overlap, empty parts at the cuts included, must
 * equal the one-pass state. An altered set that breaks this, or mixes modes, inputs or test
 * counts, must give no state and an exact refusal text built from those file names.
 */
#include "scan/state_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scan/part_states.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

// Takes the states by value and moves each into its source, so a caller that needs them again must
// pass copies. All get one input name, since states of different inputs are refused.
std::vector<StateSource> named(std::vector<PartState> states) {
    std::vector<StateSource> sources;
    for (std::size_t i = 0; i < states.size(); ++i) {
        states[i].input_name = "whole.bin";
        sources.push_back({"part" + std::to_string(i) + ".json", std::move(states[i])});
    }
    return sources;
}

// In input order, reversed or shuffled, the states merge into one pass's.
TEST(StateMerge, AnyOrderGivesOnePass) {
    // A fixed seed gives the same bytes on every run.
    const std::vector<std::uint8_t> data = testing_support::random_bytes(LONG_INPUT, 44);
    for (const bool bit_mode : {false, true}) {
        PartState whole = one_pass_state(data, bit_mode, true);
        whole.input_name = "whole.bin";
        for (const int parts : {1, 7, 64}) {
            const std::vector<PartState> states =
                part_states(data, part_bounds(data.size(), parts), bit_mode, true);
            for (const int order : {0, 1, 2}) {
                SCOPED_TRACE(::testing::Message()
                             << parts << " parts, order " << order << ", bit mode " << bit_mode);
                // The states are cut once and serve all three orders, so each round merges copies
                // and leaves the originals whole for the next.
                std::vector<PartState> copies;
                for (const PartState& state : states) {
                    copies.push_back(copy_part_state(state));
                }
                std::vector<StateSource> sources = named(std::move(copies));
                if (order == 1) {
                    std::reverse(sources.begin(), sources.end());
                } else if (order == 2) {
                    // Seeded with the number of parts, so a failing shuffle can be repeated.
                    std::shuffle(sources.begin(), sources.end(), std::mt19937(parts));
                }
                std::string refusal;
                const std::optional<PartState> merged = merge_states(sources, refusal);
                // Stops here on a refusal, as the comparison below dereferences the result.
                ASSERT_TRUE(merged) << refusal;
                EXPECT_EQ(refusal, "");
                EXPECT_TRUE(same_part_states(whole, *merged));
            }
        }
    }
}

// The parts of a short input, changed as each case says.
struct Changed {
    const char* name;
    // One more entry than there are parts: {0, 100, 1200, 2000} gives three, and a repeated bound
    // gives an empty part.
    std::vector<std::uint64_t> bounds;  // of the parts, as part_bounds gives them
    // A plain function pointer, so the lambdas in the table can capture nothing; they reach the
    // input through short_input().
    void (*change)(std::vector<StateSource>& sources);
    const char* refusal;  // empty: merged into the whole
};

// One shared copy, so parts made by extra_part hold the same bytes as those cut by short_parts.
const std::vector<std::uint8_t>& short_input() {
    static const std::vector<std::uint8_t> data = testing_support::random_bytes(2000, 5);
    return data;
}

std::vector<StateSource> short_parts(const std::vector<std::uint64_t>& bounds, bool bit_mode) {
    std::vector<StateSource> sources;
    // Six names allow at most seven bounds, which the longest case below uses in full.
    const char* const names[] = {"a.json", "b.json", "c.json", "d.json", "e.json", "f.json"};
    std::vector<PartState> states = part_states(short_input(), bounds, bit_mode, true);
    for (std::size_t i = 0; i < states.size(); ++i) {
        states[i].input_name = "x.bin";
        sources.push_back({names[i], std::move(states[i])});
    }
    return sources;
}

// A byte-mode state for a range of the short input; offset and length together must stay within
// its 2000 bytes.
StateSource extra_part(const char* name, std::uint64_t offset, std::uint64_t length) {
    PartState state = state_of_bytes(offset, short_input().data() + offset, length, false, true);
    state.input_name = "x.bin";
    return {name, std::move(state)};
}

TEST(StateMerge, RefusalsNameTheStates) {
    // Ranges are half-open, which gives the numbers in the texts: a part of 50 bytes from 300 on
    // overlaps b.json in bytes 300 to 350. The duplicate runs from 100 for 1100 bytes, so it ends
    // at 1200 exactly as b.json does. An empty part is refused at byte 500, within b.json, but
    // accepted at a cut such as 100, even twice.
    const Changed cases[] = {
        {"a gap",
         {0, 100, 1200, 2000},
         [](auto& s) { s.erase(s.begin() + 1); },
         "a gap: bytes 100 to 1200 are in no state (before c.json)"},
        {"an overlap",
         {0, 100, 1200, 2000},
         [](auto& s) { s[0] = extra_part("a.json", 0, 150); },
         "states a.json and b.json overlap: bytes 100 to 150"},
        {"a part inside another",
         {0, 100, 1200, 2000},
         [](auto& s) { s.push_back(extra_part("d.json", 300, 50)); },
         "states b.json and d.json overlap: bytes 300 to 350"},
        {"a duplicate",
         {0, 100, 1200, 2000},
         [](auto& s) { s.push_back(extra_part("d.json", 100, 1100)); },
         "b.json and d.json are the same part"},
        {"an empty part inside another",
         {0, 100, 1200, 2000},
         [](auto& s) { s.push_back(extra_part("d.json", 500, 0)); },
         "d.json, empty at byte 500, stands inside b.json (bytes 100 to 1200)"},
        {"not from byte 0",
         {0, 100, 1200, 2000},
         [](auto& s) { s.erase(s.begin()); },
         "the states do not start at byte 0: the first, b.json, starts at byte 100"},
        {"mixed modes",
         {0, 100, 1200, 2000},
         [](auto& s) {
             // The whole state is replaced, so the input name has to be set again; without it the
             // set would also mix inputs, not just modes.
             s[2].state = state_of_bytes(1200, short_input().data() + 1200, 800, true, true);
             s[2].state.input_name = "x.bin";
         },
         "a.json is of byte mode, c.json of bit mode"},
        {"mixed inputs",
         {0, 100, 1200, 2000},
         [](auto& s) { s[1].state.input_name.reset(); },
         "a.json is a state of x.bin, b.json of standard input"},
        {"test counts in some",
         {0, 100, 1200, 2000},
         [](auto& s) { s[2].state.tests.reset(); },
         "a.json holds test counts, c.json does not"},
        {"several faults, each on its line",
         {0, 100, 1200, 2000},
         [](auto& s) {
             // With a.json gone, the set starts at byte 100. The added part covers 1300 to 2000,
             // inside c.json, so two unrelated faults must both be reported, in this order.
             s.erase(s.begin());
             s.push_back(extra_part("d.json", 1300, 800 - 100));
         },
         "the states do not start at byte 0: the first, b.json, starts at byte 100\n"
         "states c.json and d.json overlap: bytes 1300 to 2000"},
        {"no states", {0, 2000}, [](auto& s) { s.clear(); }, "no states to merge"},
        {"empty parts at the start, at cuts, twice at one cut and at the end",
         {0, 0, 100, 100, 100, 2000, 2000},
         [](auto&) {},
         ""},
        {"one part, empty parts around it given in any order",
         {0, 0, 2000, 2000},
         [](auto& s) { std::reverse(s.begin(), s.end()); },
         ""},
    };
    for (const Changed& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StateSource> sources = short_parts(c.bounds, false);
        c.change(sources);
        // Starts with stale text, so the cases that merge also show that merge_states empties the
        // refusal on success.
        std::string refusal = "left over";
        const std::optional<PartState> merged = merge_states(sources, refusal);
        // The full text is compared, so a change that causes a second fault by accident fails its
        // case.
        EXPECT_EQ(refusal, c.refusal);
        if (std::string(c.refusal).empty()) {
            ASSERT_TRUE(merged);
            // The merged state must carry the common input name of its parts, so the one-pass
            // state gets it too.
            PartState whole = one_pass_state(short_input(), false, true);
            whole.input_name = "x.bin";
            EXPECT_TRUE(same_part_states(whole, *merged));
        } else {
            EXPECT_FALSE(merged);
        }
    }
}

}  // namespace
}  // namespace rngscan
