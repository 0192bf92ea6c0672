/*
 * Tests the reader of saved part states from both sides. Valid states are built from seeded bytes
 * by part_state_of, turned into one JSON line by part_state_json, and must come back through
 * read_part_state unchanged. Damaged lines must be refused with a stated reason: some are cut
 * short, some have their text edited, and some are written from a state whose fields were made to
 * disagree first. The refusal cases start from three small fixed states, so the numbers in the
 * expected reasons follow from those states' offsets and lengths.
 */
#include "input/state_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "report/part_states.h"
#include "report/state_json.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::part_state_of;
using testing_support::random_bytes;
using testing_support::same_part_states;

// One input part for the round trip. The table fills it by position, so the order of the fields
// matters.
struct Part {
    const char* what;
    std::uint64_t offset;
    // Counted in bytes in bit mode too, since it sets how many random bytes are made.
    std::size_t length;
    bool bit_mode;
    bool tests;
    // nullopt stands for input without a name, which has to survive the round trip as distinct
    // from a named one.
    std::optional<std::string> name;
};

// Edges of every field that depends on the offset: Monte Carlo groups of six,
// pairs at even offsets, position residues, birthday blocks and rank bytes.
const std::vector<Part>& parts() {
    // With groups of six, bytes 1 to 5 stop just before the group that begins at 6. Offset 9 with
    // 13 bytes covers 9 to 21: a lead of 3 bytes up to 12, the whole group 12 to 17, then 4 bytes
    // of the next.
    static const std::vector<Part> table = {
        {"empty at the start", 0, 0, false, false, std::nullopt},
        {"empty inside a group", 7, 0, false, true, "f"},
        {"one byte", 5, 1, false, true, "f"},
        {"five bytes, no group begins", 1, 5, false, false, "f"},
        {"group cut at both ends", 9, 13, false, true, "f"},
        {"bits", 12345, 1000, true, true, std::nullopt},
        {"a name to escape", 3, 100, false, false, "a \"b\"\\\n\x01\xc3\xa9.bin"},
        {"birthday blocks", 16380, 40000, false, true, "f"},
        {"the rank matrices", 0, 600000, false, true, "f"},
        {"bits over the rank bytes", 524000, 1000, true, true, "f"},
        {"past the counted bytes", 1ULL << 40, 3000, false, true, "f"},
    };
    return table;
}

TEST(StateReader, ReadsBackWhatWasWritten) {
    for (const Part& part : parts()) {
        // Names the part in each failure message, as the assertions below are the same for all of
        // them.
        SCOPED_TRACE(part.what);
        // The seed is derived from the offset, so parts at different offsets get different bytes
        // while each run repeats the same ones.
        const PartState state =
            part_state_of(part.offset, random_bytes(part.length, part.offset + 1), part.bit_mode,
                          part.tests, part.name);
        const std::string line = part_state_json(state);
        // The first newline must also be the last character, so a state stays on a single line.
        // The name holding a newline puts this to the test, since it must be written escaped.
        ASSERT_EQ(line.find('\n'), line.size() - 1);
        std::string error;
        const std::optional<PartState> read = read_part_state(line, error);
        // Has to stop the test on failure, because the next line dereferences the result.
        ASSERT_TRUE(read) << error;
        EXPECT_TRUE(same_part_states(state, *read));
        // Read without its newline too, and written again to the same line.
        const std::optional<PartState> bare =
            read_part_state(line.substr(0, line.size() - 1), error);
        ASSERT_TRUE(bare) << error;
        // Comparing the text as well catches a field that is written but that same_part_states
        // might not compare.
        EXPECT_EQ(part_state_json(*bare), line);
    }
}

// A line cut anywhere is refused as cut, never read as a smaller state.
TEST(StateReader, RefusesALineCutAnywhere) {
    for (const bool tests : {false, true}) {
        // The same 300 bytes are used with and without tests, so the two lines differ in what the
        // tests object adds.
        const std::string line =
            part_state_json(part_state_of(10, random_bytes(300, 2), false, tests, "f"));
        // Without tests each cut is tried. The line with tests is longer and is sampled at cuts 1,
        // 8, 15 and so on.
        const std::size_t step = tests ? 7 : 1;
        // Starts at 1 because a cut at 0 leaves an empty line, which has a reason of its own. The
        // bound keeps the cut at size - 2 or less: at size - 1 only the newline would be gone, and
        // such a line is valid.
        for (std::size_t cut = 1; cut + 1 < line.size(); cut += step) {
            std::string error;
            ASSERT_FALSE(read_part_state(line.substr(0, cut), error)) << "cut at " << cut;
            ASSERT_EQ(error, "truncated") << "cut at " << cut;
        }
    }
}

// Edits the first occurrence of `from` in the written text, for faults of form that a PartState
// could not hold, such as a signed number or a renamed member. An empty `to` removes the text.
std::string replaced(std::string line, const std::string& from, const std::string& to) {
    const std::size_t at = line.find(from);
    // Reports an edit that no longer matches the written format. Without it the case would go on
    // with an unaltered line and hide why it was not refused.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        line.replace(at, from.size(), to);
    }
    return line;
}

// A damaged line and the reason the reader must give for refusing it.
struct Refusal {
    const char* what;
    // A function rather than a string, so the line is made while its case runs and a failure in
    // replaced() is reported under that case's trace.
    std::function<std::string()> line;
    std::string reason;  // the whole reason, or its start when it ends in "..."
};

// Offset 10, 23 bytes: a Monte Carlo lead of 2 bytes, 3 whole groups, 3 bytes
// of a fourth.
PartState byte_state() {
    return part_state_of(10, random_bytes(23, 3), false, false, "f");
}
PartState bit_state() {
    // The same 23 bytes as byte_state() but read as bits, so 184 samples; a count of 185 ones is
    // the smallest that is too many.
    return part_state_of(10, random_bytes(23, 3), true, false, "f");
}
// Long enough to hold rank matrices and birthday blocks. It starts past byte 0 and so does not
// hold small matrix 0 but does hold matrix 1, which the rank cases below rely on.
PartState tested_state() {
    return part_state_of(3, random_bytes(70000, 4), false, true, "f");
}

// Changes a copy of the state and then writes it, so the line is well-formed JSON and only the
// agreement between its fields is broken.
std::string written(PartState state, const std::function<void(PartState&)>& change) {
    change(state);
    return part_state_json(state);
}

// Where one change breaks several rules, the expected reason is that of the check that comes
// first. One more in counts[7] also raises the sum the counts give by 7, yet the total of the
// counts is what gets reported.
const std::vector<Refusal>& refusals() {
    const std::string line = part_state_json(byte_state());
    // Without the newline the line ends in its closing brace, so cases can add text after the
    // object or drop the brace to add a member.
    const std::string bare = line.substr(0, line.size() - 1);
    // The table is static and outlives `line` and `bare`, so its functions capture them by copy;
    // captured references would dangle once this call returns.
    static const std::vector<Refusal> table = {
        {"empty", [] { return std::string("\n"); }, "empty line"},
        {"not JSON", [] { return std::string("hello"); }, "not a JSON value at byte 1"},
        {"an array", [] { return std::string("[1]"); }, "not a rngscan state"},
        {"an empty object", [] { return std::string("{}"); }, "not a rngscan state"},
        {"the -j report", [=] { return replaced(line, "rngscan-state", "rngscan-report"); },
         "not a rngscan state"},
        {"another version", [=] { return replaced(line, "\"version\":1", "\"version\":2"); },
         "version 2, this program reads 1"},
        {"version as a string",
         [=] { return replaced(line, "\"version\":1", "\"version\":\"1\""); },
         "version is not an integer"},
        {"garbage after the object", [=] { return bare + " x"; },
         "garbage after the value at byte..."},
        {"two objects", [=] { return bare + bare; }, "garbage after the value at byte..."},
        {"a duplicate member",
         [=] { return replaced(line, "\"mode\":\"byte\"", "\"mode\":\"byte\",\"mode\":\"byte\""); },
         "duplicate member \"mode\" at byte..."},
        {"an extra member", [=] { return bare.substr(0, bare.size() - 1) + ",\"extra\":1}"; },
         "unknown member extra"},
        {"a member renamed", [=] { return replaced(line, "\"inside\"", "\"outside\""); },
         "unknown member monte_carlo.outside"},
        {"a member missing", [=] { return replaced(line, "\"input\":{\"name\":\"f\"},", ""); },
         "missing input"},
        {"an unknown mode", [=] { return replaced(line, "\"byte\"", "\"word\""); },
         "mode is not \"byte\" or \"bit\""},
        {"a name of the wrong type", [=] { return replaced(line, "\"name\":\"f\"", "\"name\":5"); },
         "input.name is not a string or null"},
        {"an offset as a number",
         [=] { return replaced(line, "\"offset\":\"10\"", "\"offset\":10"); },
         "offset is not a string of decimal digits"},
        {"a signed offset",
         [=] { return replaced(line, "\"offset\":\"10\"", "\"offset\":\"+10\""); },
         "offset is not a string of decimal digits"},
        {"a leading zero",
         [=] { return replaced(line, "\"offset\":\"10\"", "\"offset\":\"010\""); },
         "offset is not a string of decimal digits"},
        {"an offset past 64 bits",
         [=] { return replaced(line, "\"offset\":\"10\"", "\"offset\":\"18446744073709551616\""); },
         "offset is out of range"},
        {"a part that ends past 64 bits",
         [=] { return replaced(line, "\"offset\":\"10\"", "\"offset\":\"18446744073709551615\""); },
         "offset + length is out of range"},
        {"a count not in digits",
         [=] { return replaced(line, "\"counts\":[\"", "\"counts\":[\"x"); },
         "totals.counts[0] is not a string of decimal digits"},
        {"a position count with a sign",
         [] {
             return replaced(part_state_json(tested_state()), "\"positions\":[[\"",
                             "\"positions\":[[\"-");
         },
         "tests.positions[0] is not a string of decimal digits"},
        {"products past 128 bits",
         [=] {
             // The inserted digits are 2 to the power of 128, one more than 128 bits can hold. The
             // old digits still follow them, which makes the value larger yet.
             return replaced(line, "\"sum_products\":\"",
                             "\"sum_products\":\"340282366920938463463374607431768211456");
         },
         "totals.sum_products is out of range"},
        {"a length the samples do not fit",
         [=] { return replaced(line, "\"length\":\"23\"", "\"length\":\"24\""); },
         "samples are 23, a length of 24 bytes holds 24"},
        {"counts that do not add up",
         [] { return written(byte_state(), [](PartState& s) { ++s.acc.counts[7]; }); },
         "counts add up to 24, samples say 23"},
        {"a sum the counts do not give",
         [] { return written(byte_state(), [](PartState& s) { ++s.acc.sum; }); }, "sum is..."},
        {"sum_squares the counts do not give",
         [] { return written(byte_state(), [](PartState& s) { s.acc.sum_squares += 2; }); },
         "sum_squares is..."},
        {"products beyond the squares",
         [] {
             // A product ab is at most half of a squared plus b squared, and a sample is in at
             // most two neighbouring pairs, so the products can never exceed the sum of squares.
             // One more is the smallest breach.
             return written(byte_state(),
                            [](PartState& s) { s.acc.sum_products = s.acc.sum_squares + 1; });
         },
         "sum_products..."},
        {"no first sample in a part with bytes",
         [] { return written(byte_state(), [](PartState& s) { s.acc.first_sample = -1; }); },
         "totals.first_sample is out of range"},
        {"a last sample beyond a byte",
         [] { return written(byte_state(), [](PartState& s) { s.acc.last_sample = 256; }); },
         "totals.last_sample is out of range"},
        {"a bit beyond 1",
         [] { return written(bit_state(), [](PartState& s) { s.acc.last_sample = 2; }); },
         "totals.last_sample is out of range"},
        {"more ones than bits",
         [] { return written(bit_state(), [](PartState& s) { s.acc.counts[1] = 185; }); },
         "ones are 185, samples only 184"},
        {"byte counts in bit mode",
         [] { return replaced(part_state_json(bit_state()), "\"ones\"", "\"counts\""); },
         "unknown member totals.counts"},
        {"no group said to begin",
         [] { return written(byte_state(), [](PartState& s) { s.mc_bounded = false; }); },
         "monte_carlo.bounded is false, the offset and length say true"},
        {"a lead too short",
         [] { return written(byte_state(), [](PartState& s) { s.mc_lead_fill = 1; }); },
         "monte_carlo.lead holds 1 bytes, the offset and length say 2"},
        {"a lead not in hex", [=] { return replaced(line, "\"lead\":\"", "\"lead\":\"G"); },
         "monte_carlo.lead is not a string of hex digit pairs"},
        {"a point too many",
         [] { return written(byte_state(), [](PartState& s) { ++s.acc.mc_points; }); },
         "monte_carlo.points are 4, the offset and length say 3"},
        {"more inside than points",
         [] { return written(byte_state(), [](PartState& s) { s.acc.mc_inside = 4; }); },
         "monte_carlo.inside 4 exceeds the points"},
        {"a group cut at the wrong byte",
         [] { return written(byte_state(), [](PartState& s) { s.acc.mc_fill = 2; }); },
         "monte_carlo.group holds 2 bytes, the offset and length say 3"},
        {"a flag as a number", [=] { return replaced(line, "\"bounded\":true", "\"bounded\":1"); },
         "monte_carlo.bounded is not true or false"},
        {"tests of the wrong type", [=] { return replaced(line, "\"tests\":null", "\"tests\":5"); },
         "tests is not an object"},
        {"a pair cell out of range",
         [] {
             return replaced(part_state_json(tested_state()), "\"pairs\":[[",
                             "\"pairs\":[[70000,\"1\"],[");
         },
         "tests.pairs cell is out of range"},
        {"pair cells out of order",
         [] {
             // 65535 passes the range check that 70000 fails above, so what is refused here is the
             // order: the cell that was first now follows a higher one.
             return replaced(part_state_json(tested_state()), "\"pairs\":[[",
                             "\"pairs\":[[65535,\"1\"],[");
         },
         "tests.pairs cells are not ascending at..."},
        {"a gap cell too many",
         [] { return replaced(part_state_json(tested_state()), "\"gaps\":[", "\"gaps\":[\"0\","); },
         "tests.gaps holds 66 values, not 65"},
        {"a gap longer than the part",
         [] { return written(tested_state(), [](PartState& s) { s.tests->gap_lead = 70001; }); },
         "tests.gap_lead and gap_trail do not fit a length of 70000"},
        {"rank bytes missing one",
         [] {
             return written(tested_state(), [](PartState& s) { s.tests->rank_bytes.pop_back(); });
         },
         "tests.rank_bytes holds 69999 bytes, the offset and length say 70000"},
        {"a rank beyond the matrix",
         [] {
             // Matrix 0 is not held by this part either, so the expected reason shows that the
             // range is checked before that.
             return written(tested_state(), [](PartState& s) { s.tests->small_ranks[0] = 129; });
         },
         "tests.small_ranks[0] is out of range"},
        {"a rank of a matrix the part does not hold",
         [] {
             // 100 is within range, so the check reached is the one that a rank may be known only
             // for a matrix lying in the part.
             return written(tested_state(), [](PartState& s) { s.tests->small_ranks[0] = 100; });
         },
         "tests.small_ranks[0] is known for a matrix the part does not hold"},
        {"no rank for a matrix the part holds",
         [] { return written(tested_state(), [](PartState& s) { s.tests->small_ranks[1] = -1; }); },
         "tests.small_ranks[1] is unknown for a matrix the part holds"},
        {"duplicates beyond the blocks",
         [] {
             return written(tested_state(), [](PartState& s) {
                 // One more than all the points of the counted blocks, so the limit follows the
                 // constants if they change.
                 s.tests->birthday_duplicates = s.tests->birthday_blocks * BIRTHDAY_POINTS + 1;
             });
         },
         "tests.birthday_duplicates exceed what the blocks hold"},
        {"a birthday lead of a whole block",
         [] {
             return written(tested_state(), [](PartState& s) {
                 // A lead is the piece before the first whole block, so it has to be shorter than
                 // a block.
                 s.tests->birthday_lead.resize(BIRTHDAY_BLOCK_BYTES);
             });
         },
         "tests.birthday_lead and birthday_trail do not fit a block or the part"},
        {"bytes not in base64",
         [] {
             // An asterisk is not in the base64 alphabet, and it is put first so that it is met
             // whatever the bytes after it are.
             return replaced(part_state_json(tested_state()), "\"birthday_trail\":\"",
                             "\"birthday_trail\":\"*");
         },
         "tests.birthday_trail is not base64"},
    };
    return table;
}

TEST(StateReader, RefusesMalformedAndInconsistentStatesWithTheirReason) {
    for (const Refusal& refusal : refusals()) {
        SCOPED_TRACE(refusal.what);
        std::string error;
        // Does not stop the test, so one wrongly accepted line leaves the remaining cases to run.
        EXPECT_FALSE(read_part_state(refusal.line(), error));
        const std::string& reason = refusal.reason;
        // A reason ending in three dots is compared as a prefix: "sum is..." asks only that the
        // error starts with "sum is". The length check keeps a bare "..." from becoming an empty
        // prefix, which would match any error.
        if (reason.size() > 3 && reason.ends_with("...")) {
            EXPECT_TRUE(error.starts_with(reason.substr(0, reason.size() - 3))) << error;
        } else {
            EXPECT_EQ(error, reason);
        }
    }
}

}  // namespace
}  // namespace rngscan
