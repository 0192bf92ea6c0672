#include "scan/part_scan.h"

#include <cerrno>
#include <memory>

#include "input/block_read.h"
#include "scan/part_state.h"
#include "scan/pipeline.h"
#include "scan/scan_sink.h"
#include "scan/test_counts.h"

namespace rngscan {

namespace {

// The part's bytes before its first Monte Carlo group begins are taken
// apart, so that the rest is an input of its own that begins on a group.
std::uint64_t group_lead(std::uint64_t whole_offset) {
    return (MC_GROUP_SIZE - whole_offset % MC_GROUP_SIZE) % MC_GROUP_SIZE;
}

// A part's scan wants nothing but the test counts. They go on from those of
// the part's lead, so the rest's pieces append to them in place (a copy of
// the rank bytes and pair table would cost a tenth of a bit mode scan).
class PartSink final : public ScanSink {
  public:
    explicit PartSink(std::unique_ptr<TestCounts> lead_tests) : tests_(std::move(lead_tests)) {}

    TestCounts* whole_test_counts() override { return tests_.get(); }
    std::unique_ptr<TestCounts> take_tests() { return std::move(tests_); }

  private:
    std::unique_ptr<TestCounts> tests_;
};

// The rest of the part, from a group's first byte at `begin` of the whole,
// as `plan` reads it, into `state` (the lead's).
bool scan_rest(int fd, const ScanPlan& plan, std::uint64_t begin, ScanControl& control,
               PartState& state, int& error) {
    PartSink sink(std::move(state.tests));
    PartState rest;
    rest.bit_mode = state.bit_mode;
    rest.offset = begin;
    const bool complete = run_scan(fd, plan, sink, control, rest.acc, &error);
    rest.length = rest.acc.total_samples / (state.bit_mode ? 8 : 1);
    rest.mc_bounded = rest.length > 0;
    join_part_states(state, rest);
    state.tests = sink.take_tests();
    return complete;
}

bool fail(int* read_error, int error) {
    if (read_error != nullptr) {
        *read_error = error;
    }
    return false;
}

}  // namespace

bool scan_part(int fd, const PartRange& range, const ScanSettings& settings, ScanControl& control,
               PartState& state, int* read_error) {
    std::uint64_t lead = group_lead(range.whole_offset);
    if (range.length) {
        lead = std::min(lead, *range.length);
    }
    std::uint8_t lead_bytes[MC_GROUP_SIZE]{};
    const std::ptrdiff_t got = range.length
                                   ? read_full_block_at(fd, lead_bytes, lead, range.whole_offset)
                                   : read_full_block(fd, lead_bytes, lead);
    if (got < 0) {
        return fail(read_error, errno);
    }
    if (range.length && static_cast<std::uint64_t>(got) < lead) {
        return fail(read_error, 0);
    }
    state = state_of_bytes(range.whole_offset, lead_bytes, static_cast<std::uint64_t>(got),
                           settings.bit_mode, settings.test_counts);
    const std::uint64_t begin = range.whole_offset + lead;
    const bool more = range.length ? *range.length > lead : static_cast<std::uint64_t>(got) == lead;
    if (more) {
        ScanPlan plan;
        if (range.length) {
            plan = plan_range(settings, begin, *range.length - lead, begin);
        } else {
            plan = plan_scan(fd, settings);
            plan.whole_offset = begin;
            // A file given as standard input is read in ranges too, which
            // start on the whole's matrices and blocks.
            if (plan.feeder == Feeder::positional) {
                plan = plan_range(settings, plan.offset, plan.size, begin);
            }
        }
        int error = 0;
        if (!scan_rest(fd, plan, begin, control, state, error)) {
            return fail(read_error, error);
        }
    }
    if (read_error != nullptr) {
        *read_error = 0;
    }
    return true;
}

}  // namespace rngscan
