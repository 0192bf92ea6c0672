// Puts pieces scanned on several threads back together in input order: their
// shares of the whole input, the segments that cross them, and the reports
// due at points along the way.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/accumulators.h"
#include "core/scan_control.h"
#include "scan/piece_scan.h"
#include "scan/scan_sink.h"

namespace rngscan {

class PieceSequencer {
  public:
    // At most `window` pieces are taken and not yet put back at any time.
    // Everything found goes to `sink`; `control` brings stop and report
    // requests. With `reader_takes_requests` only check_requests takes a
    // report request: a reader holding bytes read but not yet handed out
    // calls it once they are, and the report covers them.
    PieceSequencer(unsigned window, ScanSink& sink, ScanControl& control,
                   bool reader_takes_requests = false);
    PieceSequencer(const PieceSequencer&) = delete;
    PieceSequencer& operator=(const PieceSequencer&) = delete;

    struct Ticket {
        std::uint64_t index;
        PieceResult* result;  // reset to the piece's place; valid until done(index)
    };

    // The next piece, of `length` bytes already read right after the pieces
    // taken before: waits until it is within the window. Nothing once the
    // scan has failed, or when `length` is 0.
    std::optional<Ticket> take(std::uint64_t length);
    // The next piece of a file, its length worked out under the lock from
    // where the input stands: `length_at(begin)`, 0 at the end of the input.
    // Nothing once the scan has failed or was asked to stop.
    template <typename LengthAt>
    std::optional<Ticket> take_next(LengthAt length_at);

    // The piece is scanned into its result; it is put back as soon as every
    // piece before it is.
    void done(std::uint64_t index);
    // The scan cannot go on: no more pieces are handed out. `error`: the
    // errno of the read that failed, 0 when none did; the first one is kept.
    void fail(int error = 0);
    bool failed() const;
    // The error of the first fail that gave one; 0 when none did.
    int failure_error() const;

    // Serves a request for a report (control.snapshot) once every piece
    // taken so far is put back: at once when they already are.
    void check_requests();

    // After every taken piece is done: the last segment, then the whole
    // input's accumulators into `whole`, and the bytes they hold.
    std::uint64_t finish(Accumulators& whole);

  private:
    void wait_for_room(std::unique_lock<std::mutex>& held);
    std::optional<Ticket> hand_out(std::uint64_t length, bool before_reading);
    void put_back(PieceResult& piece);
    void take_requests();
    void serve_requests();
    void reach_prefix();
    void finish_open_segment();

    const unsigned window_;
    ScanSink& sink_;
    ScanControl& control_;
    const std::uint64_t segment_size_;
    const bool doublings_;
    const bool reader_takes_requests_;

    mutable std::mutex lock_;
    std::condition_variable moved_;  // a piece was put back, or the scan failed
    std::vector<std::unique_ptr<PieceResult>> slots_;
    std::vector<bool> ready_;
    std::uint64_t taken_ = 0;         // pieces handed out
    std::uint64_t taken_bytes_ = 0;   // their bytes
    std::uint64_t merged_ = 0;        // pieces put back
    std::uint64_t merged_bytes_ = 0;  // their bytes
    bool failed_ = false;
    int failure_error_ = 0;
    std::optional<std::uint64_t> report_after_;  // a report is due once this many pieces are back
    std::uint64_t next_doubling_ = DOUBLING_START;

    Accumulators whole_{};
    TestCounts* whole_tests_;      // the sink's, when test counts are gathered
    Accumulators open_segment_{};  // the segment being put together from pieces
    std::uint64_t open_offset_ = 0;
    bool segment_open_ = false;
    std::unique_ptr<SegmentRecords> finished_;  // the record of a segment put together here
};

template <typename LengthAt>
std::optional<PieceSequencer::Ticket> PieceSequencer::take_next(LengthAt length_at) {
    std::unique_lock<std::mutex> held(lock_);
    wait_for_room(held);
    return hand_out(length_at(taken_bytes_), true);
}

}  // namespace rngscan
