/*
 * Joins the saved states of an input's parts into the state of the whole, or tells in text why
 * they do not fit together. merge_states first compares the states with each other, then sorts
 * them by offset and walks them once to find gaps and overlaps. Both checks write to one Refusal,
 * so a refused merge names the problems of both at once. Joining begins only when that text is
 * still empty, and goes in offset order.
 */
#include "scan/state_merge.h"

#include <algorithm>
#include <memory>

#include "scan/part_state.h"

namespace rngscan {

namespace {

std::string mode_name(const PartState& state) {
    return state.bit_mode ? "bit mode" : "byte mode";
}

std::string input_of(const PartState& state) {
    return state.input_name ? *state.input_name : "standard input";
}

// `to` is exclusive: a part at offset 0 of length 100 gives "bytes 0 to 100".
std::string bytes(std::uint64_t from, std::uint64_t to) {
    return "bytes " + std::to_string(from) + " to " + std::to_string(to);
}

// Writes straight into the caller's string, which must outlive it, one problem to a line. The text
// itself is the flag: any() is true once a non-empty line was added.
class Refusal {
  public:
    explicit Refusal(std::string& text) : text_(text) { text_.clear(); }
    void add(const std::string& line) {
        if (!text_.empty()) {
            text_ += '\n';
        }
        text_ += line;
    }
    bool any() const { return !text_.empty(); }

  private:
    std::string& text_;
};

// What the states must share: each one that differs from the first is named
// beside it.
void check_alike(const std::vector<StateSource>& states, Refusal& refusal) {
    const StateSource& first = states.front();
    // The first state is compared with itself too, which matters only for the last check, of its
    // own test counts' range.
    for (const StateSource& other : states) {
        if (other.state.bit_mode != first.state.bit_mode) {
            refusal.add(first.name + " is of " + mode_name(first.state) + ", " + other.name +
                        " of " + mode_name(other.state));
        }
        if (other.state.input_name != first.state.input_name) {
            refusal.add(first.name + " is a state of " + input_of(first.state) + ", " + other.name +
                        " of " + input_of(other.state));
        }
        if (static_cast<bool>(other.state.tests) != static_cast<bool>(first.state.tests)) {
            const StateSource& with = first.state.tests ? first : other;
            const StateSource& without = first.state.tests ? other : first;
            refusal.add(with.name + " holds test counts, " + without.name + " does not");
        }
        const TestCounts* tests = other.state.tests.get();
        if (tests != nullptr &&
            (tests->begin != other.state.offset || tests->length != other.state.length)) {
            refusal.add(other.name + " holds test counts of other bytes than its own");
        }
    }
}

// Sorted by offset, an empty part before the part that begins where it
// stands; each part must begin where the ones before it end.
void check_tiling(const std::vector<StateSource>& states, Refusal& refusal) {
    if (states.front().state.offset != 0) {
        refusal.add("the states do not start at byte 0: the first, " + states.front().name +
                    ", starts at byte " + std::to_string(states.front().state.offset));
    }
    // Starting at the first offset and not at 0 keeps a missing beginning from being reported
    // again as a gap.
    std::uint64_t end = states.front().state.offset;
    const StateSource* last = nullptr;  // the part that reaches furthest
    for (const StateSource& source : states) {
        const PartState& part = source.state;
        const std::uint64_t part_end = part.offset + part.length;
        if (part.offset > end) {
            refusal.add("a gap: " + bytes(end, part.offset) + " are in no state (before " +
                        source.name + ")");
        } else if (part.offset < end) {
            // `last` is set here: `end` passes the first offset only when a part with bytes moves
            // it, and that sets both.
            if (part.offset == last->state.offset && part.length == last->state.length) {
                refusal.add(last->name + " and " + source.name + " are the same part");
            } else if (part.length == 0) {
                refusal.add(source.name + ", empty at byte " + std::to_string(part.offset) +
                            ", stands inside " + last->name + " (" +
                            bytes(last->state.offset, end) + ")");
            } else {
                // With bytes 0 to 200 covered, a part from 150 to 180 overlaps in 150 to 180, one
                // from 150 to 250 in 150 to 200.
                refusal.add("states " + last->name + " and " + source.name +
                            " overlap: " + bytes(part.offset, std::min(end, part_end)));
            }
        }
        // A part lying inside earlier ones must not pull `end` back, or the next part would seem
        // to leave a gap.
        if (part.length > 0 && part_end > end) {
            end = part_end;
            last = &source;
        }
    }
}

}  // namespace

std::optional<PartState> merge_states(std::vector<StateSource>& states, std::string& refusal) {
    Refusal refused(refusal);
    if (states.empty()) {
        refused.add("no states to merge");
        return std::nullopt;
    }
    check_alike(states, refused);
    // Sorted only after check_alike, which names the caller's first state. The caller's list stays
    // in this order.
    std::stable_sort(states.begin(), states.end(), [](const StateSource& a, const StateSource& b) {
        return a.state.offset != b.state.offset ? a.state.offset < b.state.offset
                                                : a.state.length < b.state.length;
    });
    check_tiling(states, refused);
    if (refused.any()) {
        return std::nullopt;
    }
    PartState whole = std::move(states.front().state);
    // The move emptied the caller's first state, so it gets a copy back before `whole` grows.
    states.front().state = copy_part_state(whole);
    for (std::size_t i = 1; i < states.size(); ++i) {
        join_part_states(whole, states[i].state);
    }
    return whole;
}

}  // namespace rngscan
