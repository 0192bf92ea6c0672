// The exact state of one part of an input: everything the report of the
// whole input needs from those bytes, so that parts scanned anywhere, in any
// order, join into the totals of one pass over the whole.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/accumulators.h"
#include "core/test_counts.h"

namespace rngscan {

// The version of the state's written form; states of another version are
// refused, never guessed at.
constexpr int PART_STATE_VERSION = 1;

struct PartState {
    bool bit_mode = false;
    std::uint64_t offset = 0;  // of the part's first byte in the whole input
    std::uint64_t length = 0;  // the part's bytes
    // The input's name as the scan was given it; none for standard input.
    std::optional<std::string> input_name;
    // The part's samples as an input of their own: counts and sums, the
    // products of neighbouring samples within the part, its first sample
    // (-1 when the part is empty) and last. Its Monte Carlo fields count the
    // groups that begin in the part (groups begin at the whole input's
    // multiples of MC_GROUP_SIZE): mc_points and mc_inside the whole ones,
    // mc_group and mc_fill the bytes of the last one when the part ends
    // inside it.
    Accumulators acc{};
    // The part's bytes before its first group begins, which finish a group
    // begun before the part: all of them when no group begins in it.
    bool mc_bounded = false;  // a group begins in [offset, offset + length)
    std::array<std::uint8_t, MC_GROUP_SIZE - 1> mc_lead{};
    std::uint8_t mc_lead_fill = 0;
    // With -e: the test counts of the part's bytes (begin == offset,
    // length == length); none without.
    std::unique_ptr<TestCounts> tests;
};

}  // namespace rngscan
