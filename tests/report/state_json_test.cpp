#include "report/state_json.h"

#include <gtest/gtest.h>

#include <string>

#include "report/part_states.h"

namespace rngscan {
namespace {

using testing_support::part_state_of;

// The whole line of a small state: the layout other programs read.
TEST(StateJson, WritesTheStateAsOneLine) {
    // Offset 4, bits: a group begins at offset 6, 2 bytes of lead, one whole
    // group and 1 byte of the next.
    const std::vector<std::uint8_t> bytes = {0x00, 0xFF, 0x01, 0x80, 0xAA, 0x55, 0x0F, 0xF0, 0x7E};
    const PartState state = part_state_of(4, bytes, true, false, "in \"put\"");
    EXPECT_EQ(
        part_state_json(state),
        "{\"schema\":\"rngscan-state\",\"version\":1,\"mode\":\"bit\","
        "\"input\":{\"name\":\"in \\\"put\\\"\"},\"offset\":\"4\",\"length\":\"9\","
        "\"totals\":{\"samples\":\"72\",\"ones\":\"32\",\"sum\":\"32\",\"sum_squares\":\"32\","
        "\"sum_products\":\"20\",\"first_sample\":0,\"last_sample\":0},"
        "\"monte_carlo\":{\"bounded\":true,\"lead\":\"00ff\",\"points\":\"1\","
        "\"inside\":\"1\",\"group\":\"7e\"},\"tests\":null}\n");
}

// Only the pair cells that hold a count are written, as [cell, count], and a
// table never made (bit mode makes none) is null: the 65536 cells would be
// most of a state.
TEST(StateJson, WritesOnlyTheCountedPairCells) {
    const std::vector<std::uint8_t> bytes = {1, 2, 1, 2, 3, 4, 9};
    const std::string line = part_state_json(part_state_of(0, bytes, false, true));
    EXPECT_NE(line.find("\"pairs\":[[513,\"2\"],[1027,\"1\"]]"), std::string::npos) << line;
    const std::string one = part_state_json(part_state_of(0, {7}, true, true));
    EXPECT_NE(one.find("\"pairs\":null"), std::string::npos) << one;
    EXPECT_NE(one.find("\"rank_bytes\":\"Bw==\""), std::string::npos) << one;
}

}  // namespace
}  // namespace rngscan
