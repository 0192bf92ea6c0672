/*
 * Hands out consecutive pieces of an input and merges their results in input order, whatever order
 * the threads finish in. A ticket lends a slot that its thread fills without the lock; done then
 * merges each piece that has become next in line. One mutex guards the counters, ready flags and
 * merged totals. The sink receives records and prefixes while it is held, so it must not call back
 * in here. finish comes last, after every ticket is done.
 */
#include "scan/piece_sequencer.h"

namespace rngscan {

// window_ is declared before slots_ and ready_, so both get the clamped size; a window of 0 would
// make index % window_ divide by zero.
PieceSequencer::PieceSequencer(unsigned window, ScanSink& sink, ScanControl& control,
                               bool reader_takes_requests)
    : window_(window < 1 ? 1 : window),
      sink_(sink),
      control_(control),
      segment_size_(sink.segment_size()),
      doublings_(sink.doublings()),
      reader_takes_requests_(reader_takes_requests),
      slots_(window_),
      ready_(window_, false),
      whole_tests_(sink.whole_test_counts()) {
    for (auto& slot : slots_) {
        slot = std::make_unique<PieceResult>();
        if (whole_tests_ != nullptr) {
            slot->tests = std::make_unique<TestCounts>();
        }
        if (segment_size_ != 0) {
            slot->records = sink.new_records();
        }
    }
    if (segment_size_ != 0) {
        finished_ = sink.new_records();
    }
}

std::optional<PieceSequencer::Ticket> PieceSequencer::take(std::uint64_t length) {
    if (length == 0) {
        return std::nullopt;
    }
    std::unique_lock<std::mutex> held(lock_);
    wait_for_room(held);
    return hand_out(length, false);
}

void PieceSequencer::wait_for_room(std::unique_lock<std::mutex>& held) {
    // This bound keeps a slot from being reused too early. With a window of 4 and 3 pieces merged,
    // piece 6 may take slot 2, since piece 2 is back; piece 7 waits for piece 3.
    moved_.wait(held, [&] { return failed_ || taken_ < merged_ + window_; });
}

// Bytes not read yet are not read once a stop is asked for; bytes read are
// always scanned.
std::optional<PieceSequencer::Ticket> PieceSequencer::hand_out(std::uint64_t length,
                                                               bool before_reading) {
    if (failed_ || length == 0 ||
        (before_reading && control_.stop.load(std::memory_order_relaxed))) {
        return std::nullopt;
    }
    // A doubling ends a piece, so that the prefix up to it is put together.
    if (doublings_ && before_reading) {
        length = std::min(length, next_doubling(taken_bytes_) - taken_bytes_);
    }
    const std::uint64_t index = taken_++;
    PieceResult& result = *slots_[index % window_];
    result.reset(taken_bytes_, length);
    taken_bytes_ += length;
    return Ticket{index, &result};
}

void PieceSequencer::done(std::uint64_t index) {
    const std::lock_guard<std::mutex> held(lock_);
    ready_[index % window_] = true;
    bool moved = false;
    // If pieces 1 and 2 finish before piece 0, their calls merge nothing and done(0) puts back all
    // three.
    while (merged_ < taken_ && ready_[merged_ % window_]) {
        ready_[merged_ % window_] = false;
        put_back(*slots_[merged_ % window_]);
        ++merged_;
        moved = true;
        if (!reader_takes_requests_) {
            take_requests();
        }
        // Checked after each piece rather than after the loop, so a report covers no piece past
        // its point.
        serve_requests();
    }
    if (moved) {
        moved_.notify_all();
    }
}

void PieceSequencer::fail(int error) {
    const std::lock_guard<std::mutex> held(lock_);
    failed_ = true;
    if (failure_error_ == 0) {
        failure_error_ = error;
    }
    // A failed piece is never put back, so threads waiting for room would otherwise sleep on.
    moved_.notify_all();
}

bool PieceSequencer::failed() const {
    const std::lock_guard<std::mutex> held(lock_);
    return failed_;
}

int PieceSequencer::failure_error() const {
    const std::lock_guard<std::mutex> held(lock_);
    return failure_error_;
}

void PieceSequencer::check_requests() {
    const std::lock_guard<std::mutex> held(lock_);
    take_requests();
    serve_requests();
}

// A request covers the pieces taken when it is seen.
void PieceSequencer::take_requests() {
    // The exchange clears the flag, so a request is taken once. With 5 pieces taken and 3 merged,
    // the report waits until merged_ is 5.
    if (control_.snapshot.exchange(false, std::memory_order_relaxed)) {
        report_after_ = taken_;
    }
}

void PieceSequencer::serve_requests() {
    if (report_after_ && merged_ >= *report_after_) {
        report_after_.reset();
        reach_prefix();
    }
}

// A prefix the receiver ends the input at stops the scan as a stop request
// does: no more bytes are read.
void PieceSequencer::reach_prefix() {
    if (!sink_.on_prefix(whole_, whole_tests_, merged_bytes_)) {
        control_.stop.store(true, std::memory_order_relaxed);
    }
}

void PieceSequencer::put_back(PieceResult& piece) {
    if (segment_size_ != 0) {
        if (piece.head.total_samples > 0) {
            append_part(open_segment_, piece.head);
            // With segments of 100 and one open at 200, a piece ending at 280 leaves it open; one
            // ending at 330 completes it.
            if (piece.begin + piece.length >= open_offset_ + segment_size_) {
                finish_open_segment();
            }
        }
        if (!piece.records->empty()) {
            sink_.on_records(*piece.records);
        }
        if (piece.tail.total_samples > 0) {
            open_segment_ = piece.tail;
            // The last byte names the segment: a piece ending at 330 gives 329 / 100 * 100 = 300.
            open_offset_ = (piece.begin + piece.length - 1) / segment_size_ * segment_size_;
            segment_open_ = true;
        }
    }
    append_part(whole_, piece.whole);
    if (whole_tests_ != nullptr) {
        append_test_counts(*whole_tests_, *piece.tests);
    }
    merged_bytes_ += piece.length;
    sink_.on_bytes(merged_bytes_);
    // Only an exact hit counts, which is why hand_out cuts unread pieces at doublings; lengths
    // given to take are not cut.
    if (doublings_ && merged_bytes_ == next_doubling_) {
        next_doubling_ *= 2;
        reach_prefix();
    }
}

void PieceSequencer::finish_open_segment() {
    finished_->clear();
    sink_.on_segments(*finished_, open_offset_, std::span(&open_segment_, 1));
    sink_.on_records(*finished_);
    segment_open_ = false;
}

std::uint64_t PieceSequencer::finish(Accumulators& whole) {
    const std::lock_guard<std::mutex> held(lock_);
    // An input that ends inside a segment leaves it open, so its short remainder is recorded here.
    if (segment_open_) {
        finish_open_segment();
    }
    whole = whole_;
    return merged_bytes_;
}

}  // namespace rngscan
