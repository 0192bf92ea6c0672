// What a scan reports along the input, beside the whole input's totals: the
// segments of a segment map and the prefixes at given points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scan/accumulators.h"
#include "scan/test_counts.h"

namespace rngscan {

// What a finished segment shows in a picture.
struct SegmentFigure {
    std::uint64_t offset;
    std::uint64_t length;
    double entropy;
    double chi_square_probability;
};

// The records of segments finished together, kept until every segment before
// them is written.
struct SegmentBatch {
    std::string text;
    std::vector<SegmentFigure> figures;
};

// The receiver of what a scan finds along the input. Segments are finished on
// any thread, concurrently; batches and prefixes are handed over in input
// order, one at a time.
class AlongInput {
  public:
    virtual ~AlongInput() = default;

    // Bytes per segment; 0 for no segment map.
    virtual std::uint64_t segment_size() const = 0;
    // Whether the scan stops at every doubling from DOUBLING_START on.
    virtual bool doublings() const = 0;

    // Consecutive segments, the first at byte `offset`, each whole in its
    // accumulators, scanned as an input of its own (not yet completed by the
    // statistics): their records go to `batch`, in order. Up to
    // SEGMENTS_AT_ONCE come together, so that their statistics can be worked
    // out side by side.
    virtual void finish_segments(SegmentBatch& batch, std::uint64_t offset,
                                 std::span<Accumulators> segments) = 0;
    // The next records in input order.
    virtual void write_batch(const SegmentBatch& batch) = 0;
    // The first `bytes` bytes of the input are all in `prefix`, and in
    // `tests` when test counts are gathered (null otherwise): at every
    // doubling, and where a report was asked for (scan_control.snapshot).
    // False when the input is to end here.
    virtual bool reach_prefix(const Accumulators& prefix, const TestCounts* tests,
                              std::uint64_t bytes) = 0;

    // Where the ordered scan puts the whole input's test counts, gathered
    // beside the accumulators; null when they are not wanted.
    virtual TestCounts* whole_test_counts() { return nullptr; }
};

constexpr std::size_t SEGMENTS_AT_ONCE = 4;

// Doublings are at DOUBLING_START bytes and every power of two above it.
constexpr std::uint64_t DOUBLING_START = std::uint64_t{1} << 20;

// The first doubling above `bytes`.
inline std::uint64_t next_doubling(std::uint64_t bytes) {
    std::uint64_t mark = DOUBLING_START;
    while (mark <= bytes) {
        mark *= 2;
    }
    return mark;
}

}  // namespace rngscan
