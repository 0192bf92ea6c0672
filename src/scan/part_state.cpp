#include "scan/part_state.h"

#include <bit>
#include <memory>

#include "scan/kernels/monte_carlo_groups.h"
#include "scan/test_counts.h"

namespace rngscan {

namespace {

// The bytes before the first group that begins at or after `offset`.
std::uint64_t bytes_before_group(std::uint64_t offset) {
    return (MC_GROUP_SIZE - offset % MC_GROUP_SIZE) % MC_GROUP_SIZE;
}

// One byte into the group being collected, booking it once it is whole.
void push_group_byte(Accumulators& acc, std::uint8_t value) {
    acc.mc_group[static_cast<std::size_t>(acc.mc_fill)] = value;
    acc.mc_fill += 1;
    if (acc.mc_fill == MC_GROUP_SIZE) {
        acc.mc_points += 1;
        acc.mc_inside += point_inside(acc.mc_group.data()) ? 1 : 0;
        acc.mc_fill = 0;
    }
}

// One sample, its product with the sample before it included: 0 before the
// part's first, whose product is then 0, as the first has none.
void add_sample(Accumulators& acc, std::uint32_t sample, bool bit_mode) {
    acc.total_samples += 1;
    acc.counts[bit_mode ? 1 : sample] += bit_mode ? sample : 1;
    acc.sum += sample;
    acc.sum_squares += sample * sample;
    acc.sum_products += acc.last_sample * sample;
    acc.last_sample = sample;
}

// The samples of one byte: itself, or its bits from bit 0 on.
void add_byte_samples(Accumulators& acc, std::uint8_t value, bool bit_mode) {
    if (!bit_mode) {
        add_sample(acc, value, false);
        return;
    }
    for (int k = 0; k < 8; ++k) {
        add_sample(acc, (value >> k) & 1U, true);
    }
}

void add_samples(Accumulators& prefix, const Accumulators& next) {
    prefix.total_samples += next.total_samples;
    for (std::size_t v = 0; v < prefix.counts.size(); ++v) {
        prefix.counts[v] += next.counts[v];
    }
    prefix.sum += next.sum;
    prefix.sum_squares += next.sum_squares;
    prefix.sum_products += next.sum_products + Total{prefix.last_sample} *
                                                   static_cast<std::uint32_t>(next.first_sample);
    prefix.last_sample = next.last_sample;
}

// The groups: `next`'s lead finishes the prefix's last group (or, with no
// group begun in the prefix, lengthens its lead), then `next`'s own groups
// follow.
void add_groups(PartState& prefix, const PartState& next) {
    Accumulators& acc = prefix.acc;
    for (std::uint8_t i = 0; i < next.mc_lead_fill; ++i) {
        if (prefix.mc_bounded) {
            push_group_byte(acc, next.mc_lead[i]);
        } else {
            prefix.mc_lead[prefix.mc_lead_fill++] = next.mc_lead[i];
        }
    }
    if (next.mc_bounded) {
        prefix.mc_bounded = true;
        acc.mc_points += next.acc.mc_points;
        acc.mc_inside += next.acc.mc_inside;
        acc.mc_group = next.acc.mc_group;
        acc.mc_fill = next.acc.mc_fill;
    }
}

}  // namespace

PartState copy_part_state(const PartState& state) {
    PartState copy;
    copy.bit_mode = state.bit_mode;
    copy.offset = state.offset;
    copy.length = state.length;
    copy.input_name = state.input_name;
    copy.acc = state.acc;
    copy.mc_bounded = state.mc_bounded;
    copy.mc_lead = state.mc_lead;
    copy.mc_lead_fill = state.mc_lead_fill;
    if (state.tests) {
        copy.tests = std::make_unique<TestCounts>(*state.tests);
    }
    return copy;
}

void join_part_states(PartState& prefix, const PartState& next) {
    if (next.length == 0) {
        return;
    }
    if (prefix.length == 0) {
        PartState joined = copy_part_state(next);
        joined.input_name = prefix.input_name;
        prefix = std::move(joined);
        return;
    }
    add_samples(prefix.acc, next.acc);
    add_groups(prefix, next);
    if (prefix.tests && next.tests) {
        append_test_counts(*prefix.tests, *next.tests);
    }
    prefix.length += next.length;
}

PartState state_of_bytes(std::uint64_t offset, const std::uint8_t* data, std::uint64_t length,
                         bool bit_mode, bool test_counts) {
    PartState state;
    state.bit_mode = bit_mode;
    state.offset = offset;
    state.length = length;
    if (test_counts) {
        state.tests = std::make_unique<TestCounts>();
        reset_test_counts(*state.tests, offset, bit_mode);
        gather_test_counts(*state.tests, data, length, bit_mode);
        settle_test_counts(*state.tests);
    }
    if (length == 0) {
        return state;
    }
    Accumulators& acc = state.acc;
    acc.first_sample = bit_mode ? data[0] & 1 : data[0];
    for (std::uint64_t i = 0; i < length; ++i) {
        add_byte_samples(acc, data[i], bit_mode);
    }
    const std::uint64_t lead = std::min(length, bytes_before_group(offset));
    for (std::uint64_t i = 0; i < lead; ++i) {
        state.mc_lead[i] = data[i];
    }
    state.mc_lead_fill = static_cast<std::uint8_t>(lead);
    state.mc_bounded = lead < length;
    for (std::uint64_t i = lead; i < length; ++i) {
        push_group_byte(acc, data[i]);
    }
    return state;
}

}  // namespace rngscan
