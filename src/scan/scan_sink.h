// Where a scan's findings go while it runs: the receiver of finished
// segments, of prefixes (at doublings, and where a report was asked for) and
// of the bytes read so far. The scan holds what a sink makes of segments but
// never looks into it: what to write, and how, is the sink's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/accumulators.h"
#include "scan/test_counts.h"

namespace rngscan {

// What a sink made of segments finished together, kept by the scan until
// every segment before them has gone to the sink.
class SegmentRecords {
  public:
    virtual ~SegmentRecords() = default;
    virtual void clear() = 0;
    virtual bool empty() const = 0;
};

// The receiver of what a scan finds. on_segments is called on any thread,
// concurrently; every other event comes in input order, one at a time.
class ScanSink {
  public:
    virtual ~ScanSink() = default;

    // Bytes per segment; 0 for no segment map.
    virtual std::uint64_t segment_size() const { return 0; }
    // Whether the scan stops at every doubling from DOUBLING_START on.
    virtual bool doublings() const { return false; }
    // Where the ordered scan puts the whole input's test counts, gathered
    // beside the accumulators; null when they are not wanted.
    virtual TestCounts* whole_test_counts() { return nullptr; }

    // A holder of records for on_segments (asked for only with a segment map).
    virtual std::unique_ptr<SegmentRecords> new_records() { return nullptr; }
    // Consecutive segments, the first at byte `offset`, each whole in its
    // accumulators, scanned as an input of its own (not yet completed by the
    // statistics): what the sink makes of them goes to `records`, in order.
    // Up to SEGMENTS_AT_ONCE come together, so that their statistics can be
    // worked out side by side.
    virtual void on_segments(SegmentRecords& /*records*/, std::uint64_t /*offset*/,
                             std::span<Accumulators> /*segments*/) {}
    // The next records in input order.
    virtual void on_records(const SegmentRecords& /*records*/) {}
    // The first `bytes` bytes of the input are all in `prefix`, and in
    // `tests` when test counts are gathered (null otherwise): at every
    // doubling, and where a report was asked for. False when the input is to
    // end here.
    virtual bool on_prefix(const Accumulators& /*prefix*/, const TestCounts* /*tests*/,
                           std::uint64_t /*bytes*/) {
        return true;
    }
    // The first `bytes` bytes of the input are scanned and in order.
    virtual void on_bytes(std::uint64_t /*bytes*/) {}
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
