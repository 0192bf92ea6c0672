#include "scan/piece_scan.h"

#include "scan/scan_buffer.h"

namespace rngscan {

namespace {

std::uint32_t samples_per_byte(bool bit_mode) {
    return bit_mode ? 8 : 1;
}

// The sample that ends a byte (bit 7 in bit mode), and the one that starts it.
std::uint32_t last_sample_of(std::uint8_t byte, bool bit_mode) {
    // Bits run from bit 0 up: byte 0x80 ends in sample 1 but starts with sample 0.
    return bit_mode ? std::uint32_t{byte} >> 7 : std::uint32_t{byte};
}
std::uint32_t first_sample_of(std::uint8_t byte, bool bit_mode) {
    return bit_mode ? std::uint32_t{byte} & 1 : std::uint32_t{byte};
}

// Makes fresh accumulators go on from the input's bytes before `data`: the
// last sample before it, and the `phase` bytes of the Monte Carlo group begun
// before it.
void go_on_from(Accumulators& acc, const std::uint8_t* data, std::uint64_t phase, bool bit_mode) {
    acc.last_sample = last_sample_of(data[-1], bit_mode);
    for (std::uint64_t i = 0; i < phase; ++i) {
        // The index is negative, hence the signed casts: with phase 4, i = 0 reads data[-4], which
        // the caller must have loaded.
        acc.mc_group[i] = data[static_cast<std::int64_t>(i) - static_cast<std::int64_t>(phase)];
    }
    acc.mc_fill = static_cast<std::int32_t>(phase);
}

// What a span of a segment adds to the whole input's share. The serial
// product into the span's first byte is the span's own when it goes on from
// the byte before; at a segment's start the caller adds it.
void add_span(Accumulators& whole, const Accumulators& span, bool with_points, bool bit_mode) {
    whole.total_samples += span.total_samples;
    if (bit_mode) {
        whole.counts[1] += span.counts[1];
    } else {
        for (std::size_t v = 0; v < whole.counts.size(); ++v) {
            whole.counts[v] += span.counts[v];
        }
    }
    whole.sum += span.sum;
    whole.sum_squares += span.sum_squares;
    whole.sum_products += span.sum_products;
    whole.last_sample = span.last_sample;
    // Otherwise `whole` has formed its own groups in next, and adding the span's would count
    // points twice.
    if (with_points) {
        whole.mc_points += span.mc_points;
        whole.mc_inside += span.mc_inside;
        whole.mc_group = span.mc_group;
        whole.mc_fill = span.mc_fill;
    }
}

}  // namespace

void PieceResult::reset(std::uint64_t piece_begin, std::uint64_t piece_length) {
    begin = piece_begin;
    length = piece_length;
    segments_held = 0;
    whole = Accumulators{};
    head = Accumulators{};
    tail = Accumulators{};
    if (records) {
        records->clear();
    }
}

PieceScanner::PieceScanner(PieceResult& out, bool bit_mode, ScanSink& sink,
                           const KernelSet& kernels, std::uint64_t whole_offset)
    : out_(out),
      bit_mode_(bit_mode),
      sink_(sink),
      kernels_(kernels),
      segment_size_(sink.segment_size()),
      own_points_(segment_size_ % MC_GROUP_SIZE != 0),
      position_(out.begin),
      tests_count_bytes_(out.tests && !bit_mode && segment_size_ == 0) {
    if (out_.tests) {
        reset_test_counts(*out_.tests, whole_offset + out_.begin, bit_mode_);
    }
}

void PieceScanner::start(const std::uint8_t* data, std::uint64_t length) {
    if (out_.tests) {
        gather_test_counts(*out_.tests, data, length, bit_mode_, kernels_);
    }
    Accumulators& whole = out_.whole;
    const std::uint64_t begin = out_.begin;
    if (segment_size_ == 0) {
        // The piece is one span of the whole input.
        span_ = &whole;
        span_start_ = 0;
        span_end_ = begin + out_.length;
        if (begin == 0) {
            add_first_sample(whole, data[0], bit_mode_);
            whole.total_samples += (length - 1) * samples_per_byte(bit_mode_);
            scan_bytes(whole, data + 1, length - 1);
            position_ = length;
            return;
        }
        go_on_from(whole, data, begin % MC_GROUP_SIZE, bit_mode_);
        take(data, length);
        return;
    }
    if (begin > 0) {
        whole.last_sample = last_sample_of(data[-1], bit_mode_);
        if (own_points_) {
            go_on_from(whole, data, begin % MC_GROUP_SIZE, bit_mode_);
        }
    }
    const std::uint64_t segment_start = begin / segment_size_ * segment_size_;
    if (segment_start < begin) {
        span_ = &out_.head;
        span_start_ = segment_start;
        span_end_ = std::min(segment_start + segment_size_, begin + out_.length);
        go_on_from(out_.head, data, (begin - segment_start) % MC_GROUP_SIZE, bit_mode_);
    }
    take_spans(data, length);
}

void PieceScanner::next(const std::uint8_t* data, std::uint64_t length) {
    if (out_.tests) {
        gather_test_counts(*out_.tests, data, length, bit_mode_, kernels_);
    }
    take_spans(data, length);
}

void PieceScanner::take_spans(const std::uint8_t* data, std::uint64_t length) {
    if (segment_size_ == 0) {
        take(data, length);
        return;
    }
    if (own_points_) {
        kernels_.scan_monte_carlo(out_.whole, data, length);
    }
    while (length > 0) {
        if (span_ == nullptr) {
            open_segment(data);
            ++data;
            --length;
            ++position_;
        }
        const std::uint64_t n = std::min(length, span_end_ - position_);
        take(data, n);
        data += n;
        length -= n;
        if (position_ == span_end_) {
            close_span();
        }
    }
}

void PieceScanner::finish() {
    if (segment_size_ != 0 && span_ != nullptr) {
        close_span();
    }
    finish_held_segments();
    if (out_.tests) {
        settle_test_counts(*out_.tests);
    }
    if (tests_count_bytes_) {
        add_counted_bytes();
    }
}

// The byte counts come from the test counts' positions, which count every
// byte of the piece; the input's first byte is booked already.
void PieceScanner::add_counted_bytes() {
    Accumulators& whole = out_.whole;
    const TestCounts& tests = *out_.tests;
    for (std::uint32_t v = 0; v < 256; ++v) {
        std::uint64_t count = 0;
        for (const auto& row : tests.positions) {
            count += row[v];
        }
        if (out_.begin == 0 && v == tests.first_byte) {
            --count;
        }
        whole.counts[v] += count;
        whole.sum += Total{count} * v;
        whole.sum_squares += Total{count} * (v * v);
    }
}

// The kernels of the mode, or with the byte counts taken from the test
// counts, the Monte Carlo and serial kernels alone.
void PieceScanner::scan_bytes(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    if (!tests_count_bytes_) {
        scan_buffer(acc, data, length, bit_mode_, SCAN_PIECE_SIZE, kernels_);
        return;
    }
    while (length > 0) {
        const std::uint64_t piece = std::min(length, SCAN_PIECE_SIZE);
        kernels_.scan_monte_carlo(acc, data, piece);
        kernels_.scan_serial_bytes(acc, data, piece);
        data += piece;
        length -= piece;
    }
}

void PieceScanner::take(const std::uint8_t* data, std::uint64_t length) {
    span_->total_samples += length * samples_per_byte(bit_mode_);
    scan_bytes(*span_, data, length);
    position_ += length;
}

// A segment starts at data[0], the byte at position_: it is scanned as an
// input of its own, and the serial product into it is the whole input's.
void PieceScanner::open_segment(const std::uint8_t* data) {
    Accumulators& whole = out_.whole;
    // The fresh span lacks the product across its start. whole.last_sample still holds the sample
    // before it: bytes 3 then 5 add 15.
    if (position_ > 0) {
        whole.sum_products += whole.last_sample * first_sample_of(data[0], bit_mode_);
    }
    span_start_ = position_;
    const std::uint64_t piece_end = out_.begin + out_.length;
    span_end_ = std::min(position_ + segment_size_, piece_end);
    // A segment ending exactly at the piece's end is complete and is held, not put in tail.
    if (position_ + segment_size_ > piece_end) {
        span_ = &out_.tail;
    } else {
        // Held segments follow one another without gaps, so the first one's offset places the
        // rest.
        if (out_.segments_held == 0) {
            out_.held_offset = position_;
        }
        span_ = &out_.segments[out_.segments_held];
    }
    *span_ = Accumulators{};
    add_first_sample(*span_, data[0], bit_mode_);
    if (position_ == 0) {
        whole.first_sample = span_->first_sample;
    }
}

void PieceScanner::close_span() {
    add_span(out_.whole, *span_, !own_points_, bit_mode_);
    // Closing head or tail leaves the count alone. A full set is handed over at once, so the next
    // segment finds a free slot.
    if (span_ == &out_.segments[out_.segments_held] && ++out_.segments_held == SEGMENTS_AT_ONCE) {
        finish_held_segments();
    }
    span_ = nullptr;
}

void PieceScanner::finish_held_segments() {
    if (out_.segments_held > 0) {
        sink_.on_segments(*out_.records, out_.held_offset,
                          std::span(out_.segments.data(), out_.segments_held));
        out_.segments_held = 0;
    }
}

// A part that went on from the bytes before it already holds the product across the join and the
// earlier bytes of the begun group, so sums are simply added and the group is replaced.
void append_part(Accumulators& prefix, const Accumulators& part) {
    prefix.total_samples += part.total_samples;
    for (std::size_t v = 0; v < prefix.counts.size(); ++v) {
        prefix.counts[v] += part.counts[v];
    }
    prefix.sum += part.sum;
    prefix.sum_squares += part.sum_squares;
    prefix.sum_products += part.sum_products;
    prefix.mc_points += part.mc_points;
    prefix.mc_inside += part.mc_inside;
    // Negative means no sample yet, since 0 is a valid sample.
    if (prefix.first_sample < 0) {
        prefix.first_sample = part.first_sample;
    }
    prefix.last_sample = part.last_sample;
    prefix.mc_group = part.mc_group;
    prefix.mc_fill = part.mc_fill;
}

}  // namespace rngscan
