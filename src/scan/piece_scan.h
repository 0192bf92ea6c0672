// One piece of an input (a range of a file, a block of a stream) scanned on
// its own, so that pieces scanned on different threads can be put back
// together in input order, with the segments of a segment map cut out of
// them on the way.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/accumulators.h"
#include "scan/kernels/kernel_set.h"
#include "scan/scan_sink.h"
#include "scan/test_counts.h"

namespace rngscan {

// A piece needs the bytes of a Monte Carlo group begun before it (at most 5),
// and the sample before it; its first bytes are handed over with this many
// bytes before them readable.
inline std::uint64_t piece_lead(std::uint64_t begin) {
    return std::min<std::uint64_t>(begin, MC_GROUP_SIZE - 1);
}

struct PieceResult {
    std::uint64_t begin = 0;   // offset of the piece's first byte in the input
    std::uint64_t length = 0;  // its bytes
    // The piece's share of the whole input. It counts the Monte Carlo group
    // and the serial product that cross its start; append_part takes it.
    Accumulators whole{};
    // With a segment map: the piece's bytes of a segment begun before it
    // (total_samples 0 when there are none), counted as append_part takes
    // them after the segment's earlier bytes...
    Accumulators head{};
    // ...and the first bytes of a segment that goes on past the piece.
    Accumulators tail{};
    // The segments begun and ended in the piece, as the sink recorded them...
    std::unique_ptr<SegmentRecords> records;
    // ...scanned here in their turn, and finished a few at a time.
    std::array<Accumulators, SEGMENTS_AT_ONCE> segments{};
    std::size_t segments_held = 0;
    std::uint64_t held_offset = 0;  // where the first one held starts
    // The piece's test counts, when they are gathered.
    std::unique_ptr<TestCounts> tests;

    void reset(std::uint64_t piece_begin, std::uint64_t piece_length);
};

// Scans a piece, handed over in one or more stretches of consecutive bytes,
// into its result: its share of the whole input and, when `sink` has a
// segment map, the segments it holds (handed to sink.on_segments on this
// thread).
class PieceScanner {
  public:
    // The input's first byte stands at `whole_offset` of the whole that the
    // test counts' offsets are in.
    PieceScanner(PieceResult& out, bool bit_mode, ScanSink& sink, const KernelSet& kernels,
                 std::uint64_t whole_offset = 0);

    // The piece's first `length` bytes (at least 1); the piece_lead bytes
    // before `data` are the input's bytes before the piece.
    void start(const std::uint8_t* data, std::uint64_t length);
    // The next bytes.
    void next(const std::uint8_t* data, std::uint64_t length);
    // After the piece's last byte.
    void finish();

  private:
    void take_spans(const std::uint8_t* data, std::uint64_t length);
    void scan_bytes(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
    void add_counted_bytes();
    void take(const std::uint8_t* data, std::uint64_t length);
    void open_segment(const std::uint8_t* data);
    void close_span();
    void finish_held_segments();

    PieceResult& out_;
    bool bit_mode_;
    ScanSink& sink_;
    const KernelSet& kernels_;
    std::uint64_t segment_size_;
    // Segments of a multiple of the Monte Carlo group start on the whole
    // input's groups, so their points are the input's; others are not, and
    // the input's points are counted on their own.
    bool own_points_ = false;
    std::uint64_t position_ = 0;  // offset of the next byte
    Accumulators* span_ = nullptr;
    std::uint64_t span_start_ = 0;  // the span's segment starts here
    std::uint64_t span_end_ = 0;    // and the span ends here
    // In byte mode without segments the test counts count the bytes, and the
    // histogram kernel is left out.
    bool tests_count_bytes_;
};

// Appends `part` to `prefix`, the accumulators of the input's bytes before
// it: `part` is a PieceResult's whole (or head) of the bytes right after them.
void append_part(Accumulators& prefix, const Accumulators& part);

}  // namespace rngscan
