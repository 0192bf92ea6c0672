// Differential target for the scan: a whole input, handed to the kernels in
// pieces the way a walk hands them over, must leave the accumulators exactly
// as the per-sample reference leaves them, field for field.
//
// Input: a control byte, a crossing byte, five misalignment bytes (low five
// bits: where a piece starts past a 32-byte boundary), four little-endian
// 16-bit cut positions, then the data. Control:
//   bit 0     bit mode
//   bits 1-2  the walk: 0 scan_buffer over the pieces between the cuts, each
//             in an allocation of its own; 1 the same with no piece longer than
//             a stream block; 2 scan_mapped_input over the data in one
//             allocation, in chunks of 1 + the first cut bytes; 3 scan_stream
//             over the data opened as a stream
//   bits 3-4  one to four cuts
//   bits 5-6  the boundary the three serial sums enter just below: none, 2^32,
//             2^53 or 2^64. They cross it once the scan has added
//             (crossing byte)/256 of what this input adds to them. Not for
//             the threaded walks: they take fresh accumulators, every piece
//             being scanned from zero on its own.
//   bit 7     the pieces walks use the second kernel set this processor runs
//             (the portable one beside AVX2) instead of the first
// The mapped and stream walks use no misalignment but the first; for them the
// second misalignment byte, when its bit 7 is set, runs the walk on threads:
//   mapped    scan_ranges over the data in a file after bits 4-5 leading
//             bytes, on 1 + bits 0-3 threads, in ranges of
//             6 * (1 + first cut) - trim bytes
//   stream    scan_stream_parallel over a pipe that a thread writes 1 + second
//             cut bytes at a time, on 2 + bits 0-3 threads, in blocks of
//             6 * (1 + first cut % 1024) - trim bytes, the reader alone for
//             the third cut's bytes
// where the trim is the third misalignment byte % 6, so that pieces start
// anywhere in a Monte Carlo group. Both cut the data into segments of the
// fourth cut's low 12 bits of bytes (0: no segment map), so that segments end
// before, on and past the seams between pieces: every segment must be
// finished exactly once, equal the reference scan of its bytes as an input
// of their own, and be written in input order.
// The pieces walks also gather the test counts of each piece from the same
// copies (the first byte opening the first piece's), and append them in
// order: the whole must equal the reference counts of the input.
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <thread>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "input/input_source.h"
#include "core/accumulators.h"
#include "scan/mapped_scan.h"
#include "scan/parallel_scan.h"
#include "scan/pipe_scan.h"
#include "scan/reference.h"
#include "scan/scan_buffer.h"
#include "scan/stream_scan.h"
#include "scan/test_counts.h"
#include "scan/test_counts_reference.h"

namespace {

using rngscan::Accumulators;
using rngscan::Total;

constexpr int MAX_CUTS = 4;
constexpr int SEGMENTS = MAX_CUTS + 1;
constexpr std::size_t CUT_BYTES = 2;
constexpr std::size_t CROSSING_AT = 1;
constexpr std::size_t MISALIGNMENT_AT = 2;
constexpr std::size_t CUTS_AT = MISALIGNMENT_AT + SEGMENTS;
constexpr std::size_t HEADER_BYTES = CUTS_AT + MAX_CUTS * CUT_BYTES;
constexpr std::size_t PIECE_ALIGNMENT = 32;
constexpr std::uint64_t STREAM_BLOCK_LIMIT = 1024;  // pieces of a short stream-block shape

enum class Walk { pieces, stream_pieces, mapped, stream };
constexpr const char* WALK_NAMES[] = {"pieces", "stream-block pieces", "mapped walk",
                                      "stream walk"};

// Boundaries for the entering serial sums: a 32-bit lane, the last integer
// that a double holds exactly, a 64-bit lane.
constexpr int BOUNDARY_BITS[] = {0, 32, 53, 64};

struct Piece {
    std::uint64_t offset;  // within the bytes after the first
    std::uint64_t length;
    std::size_t misalignment;
};

std::uint64_t cut_position(const std::uint8_t* header, int i) {
    const std::uint8_t* cut = header + CUTS_AT + i * CUT_BYTES;
    return cut[0] | (std::uint64_t{cut[1]} << 8);
}

// The bytes after the first, cut at the header's positions, each segment at
// its own misalignment; with a block limit, no piece is longer. Empty pieces
// are dropped: no walk passes one.
std::vector<Piece> cut_pieces(const std::uint8_t* header, int cuts, std::uint64_t length,
                              std::uint64_t limit) {
    std::array<std::uint64_t, MAX_CUTS + 2> bounds{};
    for (int i = 0; i < cuts; ++i) {
        bounds[i + 1] = cut_position(header, i) % (length + 1);
    }
    std::sort(bounds.begin() + 1, bounds.begin() + cuts + 1);
    bounds[cuts + 1] = length;
    std::vector<Piece> pieces;
    for (int i = 0; i <= cuts; ++i) {
        const std::size_t misalignment = header[MISALIGNMENT_AT + i] % PIECE_ALIGNMENT;
        for (std::uint64_t at = bounds[i]; at < bounds[i + 1]; at += limit) {
            pieces.push_back(Piece{at, std::min(limit, bounds[i + 1] - at), misalignment});
        }
    }
    return pieces;
}

// A copy of some bytes in an allocation that ends exactly where they end, so
// that AddressSanitizer reports any read past them. The bytes in front of them
// (the misalignment) are poisoned as far as the shadow's 8-byte granules allow,
// so reads before them are caught too when they leave the granule.
class PlacedCopy {
  public:
    PlacedCopy(const std::uint8_t* data, std::uint64_t length, std::size_t misalignment)
        : misalignment_(misalignment) {
        if (posix_memalign(&block_, PIECE_ALIGNMENT, misalignment + length) != 0) {
            std::abort();
        }
        std::memcpy(bytes(), data, length);
        ASAN_POISON_MEMORY_REGION(block_, misalignment_);
    }
    PlacedCopy(const PlacedCopy&) = delete;
    PlacedCopy& operator=(const PlacedCopy&) = delete;
    ~PlacedCopy() {
        ASAN_UNPOISON_MEMORY_REGION(block_, misalignment_);
        std::free(block_);
    }

    std::uint8_t* bytes() { return static_cast<std::uint8_t*>(block_) + misalignment_; }

  private:
    void* block_ = nullptr;
    std::size_t misalignment_;
};

// What the scan of this input adds to each serial sum, from zero.
struct Growth {
    Total sum;
    Total sum_squares;
    Total sum_products;
};

// Just below 2^bits, less the given share of the growth: the scan reaches the
// boundary part way through (or, for a sum the input does not grow, stays one
// below it).
Total entering_total(int bits, Total growth, unsigned crossing) {
    const Total boundary = Total{1} << bits;
    const Total offset = std::min<Total>(growth * crossing / 256, boundary - 1);
    return boundary - 1 - offset;
}

void enter_sums(Accumulators& acc, int bits, const Growth& growth, unsigned crossing) {
    if (bits == 0) {
        return;
    }
    acc.sum = entering_total(bits, growth.sum, crossing);
    acc.sum_squares = entering_total(bits, growth.sum_squares, crossing);
    acc.sum_products = entering_total(bits, growth.sum_products, crossing);
}

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    __builtin_trap();
}

// The first byte to add_first_sample, the rest to scan_buffer piece by piece,
// every sample booked up front as the mapped walk does. Each piece's test
// counts go to a record of its own, settled and appended to `tests` (reset
// at 0); the first piece's record starts with the first byte.
void scan_pieces(Accumulators& acc, rngscan::TestCounts& tests, const std::uint8_t* data,
                 std::uint64_t length, bool bit_mode, const std::vector<Piece>& pieces,
                 const rngscan::KernelSet& kernels) {
    rngscan::add_first_sample(acc, data[0], bit_mode);
    acc.total_samples += (length - 1) * (bit_mode ? 8 : 1);
    rngscan::TestCounts piece_tests;
    rngscan::reset_test_counts(piece_tests, 0, bit_mode);
    rngscan::gather_test_counts(piece_tests, data, 1, bit_mode);
    for (const Piece& p : pieces) {
        PlacedCopy copy(data + 1 + p.offset, p.length, p.misalignment);
        rngscan::scan_buffer(acc, copy.bytes(), p.length, bit_mode, rngscan::SCAN_PIECE_SIZE,
                             kernels);
        if (p.offset != 0) {
            rngscan::reset_test_counts(piece_tests, 1 + p.offset, bit_mode);
        }
        rngscan::gather_test_counts(piece_tests, copy.bytes(), p.length, bit_mode);
        rngscan::settle_test_counts(piece_tests);
        rngscan::append_test_counts(tests, piece_tests);
    }
    if (pieces.empty()) {
        rngscan::settle_test_counts(piece_tests);
        rngscan::append_test_counts(tests, piece_tests);
    }
}

void scan_mapped(Accumulators& acc, const std::uint8_t* data, std::uint64_t length, bool bit_mode,
                 std::size_t misalignment, std::uint64_t chunk_size) {
    PlacedCopy copy(data, length, misalignment);
    rngscan::InputSource region{nullptr, copy.bytes(), length};
    if (!rngscan::scan_mapped_input(region, acc, bit_mode, chunk_size)) {
        fail("the mapped walk reported a read failure");
    }
}

void scan_as_stream(Accumulators& acc, const std::uint8_t* data, std::uint64_t length,
                    bool bit_mode) {
    // The stream scan reads the descriptor itself, so the bytes sit in a real
    // file of their own.
    const int fd = memfd_create("scan_buffer_fuzz", 0);
    if (fd < 0 || write(fd, data, length) != static_cast<ssize_t>(length) ||
        lseek(fd, 0, SEEK_SET) != 0) {
        std::abort();
    }
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        std::abort();
    }
    if (!rngscan::scan_stream(stream, acc, bit_mode)) {
        fail("the stream walk reported a read failure");
    }
}

constexpr std::size_t THREADED_AT = MISALIGNMENT_AT + 1;
constexpr std::uint8_t THREADED = 0x80;
constexpr std::size_t TRIM_AT = MISALIGNMENT_AT + 2;
constexpr int SEGMENT_CUT = 3;
constexpr std::uint64_t SEGMENT_SIZE_MASK = 0x0FFF;

// What a threaded walk finds along the input with a segment map: each
// segment is checked against the reference as it is finished, on whichever
// thread finishes it, and the order of the written records is kept.
class SegmentCheck final : public rngscan::AlongInput {
  public:
    SegmentCheck(const std::uint8_t* data, std::uint64_t length, bool bit_mode,
                 std::uint64_t segment_size)
        : data_(data),
          length_(length),
          bit_mode_(bit_mode),
          segment_size_(segment_size),
          finished_((length + segment_size - 1) / segment_size, false) {}

    std::uint64_t segment_size() const override { return segment_size_; }
    bool doublings() const override { return false; }

    void finish_segments(rngscan::SegmentBatch& batch, std::uint64_t offset,
                         std::span<rngscan::Accumulators> segments) override {
        for (rngscan::Accumulators& segment : segments) {
            finish_segment(batch, offset, segment);
            offset += segment_size_;
        }
    }

    void write_batch(const rngscan::SegmentBatch& batch) override {
        for (const rngscan::SegmentFigure& figure : batch.figures) {
            written_.push_back(figure.offset);
        }
    }

    bool reach_prefix(const rngscan::Accumulators& /*prefix*/, const rngscan::TestCounts* /*tests*/,
                      std::uint64_t bytes) override {
        report(bytes, "a prefix report, though none was due");
        return true;
    }

    // After the walk: every segment written once, in input order.
    void check_written() const {
        for (std::uint64_t i = 0; i < finished_.size(); ++i) {
            if (i >= written_.size() || written_[i] != i * segment_size_) {
                report(i * segment_size_, "not the next segment written");
            }
        }
        if (written_.size() != finished_.size()) {
            report(written_.back(), "written past the last segment");
        }
    }

  private:
    void finish_segment(rngscan::SegmentBatch& batch, std::uint64_t offset,
                        const rngscan::Accumulators& segment) {
        if (offset % segment_size_ != 0 || offset >= length_) {
            report(offset, "finished at an offset that starts no segment");
        }
        {
            const std::lock_guard<std::mutex> held(lock_);
            if (finished_[offset / segment_size_]) {
                report(offset, "finished twice");
            }
            finished_[offset / segment_size_] = true;
        }
        const std::uint64_t length = std::min(segment_size_, length_ - offset);
        const ::testing::AssertionResult same = rngscan::same_accumulators(
            rngscan::reference::scan_input(data_ + offset, length, bit_mode_), segment);
        if (!same) {
            report(offset, same.message());
        }
        batch.figures.push_back(rngscan::SegmentFigure{offset, length, 0.0, 0.0});
    }

    [[noreturn]] void report(std::uint64_t offset, const char* what) const {
        std::fprintf(stderr, "segment map (%s mode, %llu bytes, segments of %llu), at %llu: %s\n",
                     bit_mode_ ? "bit" : "byte", static_cast<unsigned long long>(length_),
                     static_cast<unsigned long long>(segment_size_),
                     static_cast<unsigned long long>(offset), what);
        __builtin_trap();
    }

    const std::uint8_t* data_;
    std::uint64_t length_;
    bool bit_mode_;
    std::uint64_t segment_size_;
    std::mutex lock_;
    std::vector<bool> finished_;
    std::vector<std::uint64_t> written_;
};

// A file holding `lead` bytes and then the data.
int memory_file(const std::uint8_t* data, std::uint64_t length, std::size_t lead) {
    const int fd = memfd_create("scan_buffer_fuzz", 0);
    const std::vector<std::uint8_t> leading(lead, 0xA5);
    if (fd < 0 || write(fd, leading.data(), lead) != static_cast<ssize_t>(lead) ||
        write(fd, data, length) != static_cast<ssize_t>(length)) {
        std::abort();
    }
    return fd;
}

void scan_threaded_ranges(Accumulators& acc, const std::uint8_t* data, std::uint64_t length,
                          bool bit_mode, std::uint8_t threading, std::uint64_t range_size,
                          rngscan::AlongInput* along) {
    const std::size_t lead = (threading >> 4) & 3;
    const int fd = memory_file(data, length, lead);
    const rngscan::RangePlan plan{1 + (threading & 15u), range_size};
    if (!rngscan::scan_ranges(rngscan::RangeSource{fd, lead, length}, acc, bit_mode, plan, along)) {
        fail("the range walk reported a read failure");
    }
    close(fd);
}

void scan_threaded_stream(Accumulators& acc, const std::uint8_t* data, std::uint64_t length,
                          bool bit_mode, std::uint8_t threading, std::size_t block_size,
                          std::size_t write_size, std::uint64_t alone_bytes,
                          rngscan::AlongInput* along) {
    int ends[2];
    if (pipe(ends) != 0) {
        std::abort();
    }
    std::thread writer([&] {
        for (std::uint64_t at = 0; at < length;) {
            const ssize_t n =
                write(ends[1], data + at, std::min<std::uint64_t>(write_size, length - at));
            if (n <= 0) {
                std::abort();
            }
            at += static_cast<std::uint64_t>(n);
        }
        close(ends[1]);
    });
    const bool complete = rngscan::scan_stream_parallel(
        ends[0], acc, bit_mode, 2 + (threading & 15u), block_size, alone_bytes, along);
    writer.join();
    close(ends[0]);
    if (!complete) {
        fail("the threaded stream walk reported a read failure");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size <= HEADER_BYTES) {
        return 0;  // no data: no scan runs, nothing to compare
    }
    const std::uint8_t control = input[0];
    const bool bit_mode = (control & 1) != 0;
    const auto walk = static_cast<Walk>((control >> 1) & 3);
    const int cuts = 1 + ((control >> 3) & 3);
    const unsigned crossing = input[CROSSING_AT];
    const std::uint8_t threading = input[THREADED_AT];
    const bool threaded = (walk == Walk::mapped || walk == Walk::stream) && (threading & THREADED);
    const int boundary_bits = threaded ? 0 : BOUNDARY_BITS[(control >> 5) & 3];
    const auto sets = rngscan::runnable_kernel_sets();
    const rngscan::KernelSet& kernels = *sets[(control >> 7) % sets.size()];
    const std::uint8_t* data = input + HEADER_BYTES;
    const std::uint64_t length = size - HEADER_BYTES;

    const Accumulators from_zero = rngscan::reference::scan_input(data, length, bit_mode);
    const Growth growth{from_zero.sum, from_zero.sum_squares, from_zero.sum_products};

    Accumulators expected{};
    enter_sums(expected, boundary_bits, growth, crossing);
    rngscan::reference::add_first_sample(expected, data[0], bit_mode);
    expected.total_samples += (length - 1) * (bit_mode ? 8 : 1);
    rngscan::reference::scan_buffer(expected, data + 1, length - 1, bit_mode);

    const std::uint64_t trim = input[TRIM_AT] % rngscan::MC_GROUP_SIZE;
    const std::uint64_t segment_size = cut_position(input, SEGMENT_CUT) & SEGMENT_SIZE_MASK;
    std::unique_ptr<SegmentCheck> segments;
    if (threaded && segment_size != 0) {
        segments = std::make_unique<SegmentCheck>(data, length, bit_mode, segment_size);
    }

    Accumulators actual{};
    enter_sums(actual, boundary_bits, growth, crossing);
    const Accumulators entered = actual;
    rngscan::TestCounts tests;
    rngscan::reset_test_counts(tests, 0, bit_mode);
    switch (walk) {
        case Walk::pieces:
            scan_pieces(actual, tests, data, length, bit_mode,
                        cut_pieces(input, cuts, length - 1, length), kernels);
            break;
        case Walk::stream_pieces:
            scan_pieces(actual, tests, data, length, bit_mode,
                        cut_pieces(input, cuts, length - 1, STREAM_BLOCK_LIMIT), kernels);
            break;
        case Walk::mapped:
            if (threaded) {
                scan_threaded_ranges(actual, data, length, bit_mode, threading,
                                     rngscan::MC_GROUP_SIZE * (1 + cut_position(input, 0)) - trim,
                                     segments.get());
            } else {
                scan_mapped(actual, data, length, bit_mode,
                            input[MISALIGNMENT_AT] % PIECE_ALIGNMENT, 1 + cut_position(input, 0));
            }
            break;
        case Walk::stream:
            if (threaded) {
                scan_threaded_stream(
                    actual, data, length, bit_mode, threading,
                    rngscan::MC_GROUP_SIZE * (1 + cut_position(input, 0) % 1024) - trim,
                    1 + cut_position(input, 1), cut_position(input, 2), segments.get());
            } else {
                scan_as_stream(actual, data, length, bit_mode);
            }
            break;
    }

    const ::testing::AssertionResult same = rngscan::same_accumulators(expected, actual);
    if (!same) {
        std::fprintf(
            stderr,
            "accumulators differ (%s mode, %s, %s kernels, %llu bytes, segments of %llu; "
            "entering sum %s, sum_squares %s, sum_products %s): %s\n",
            bit_mode ? "bit" : "byte", WALK_NAMES[static_cast<int>(walk)],
            walk == Walk::pieces || walk == Walk::stream_pieces ? kernels.name
                                                                : rngscan::chosen_kernels().name,
            static_cast<unsigned long long>(length),
            static_cast<unsigned long long>(segments ? segment_size : 0),
            rngscan::decimal(entered.sum).c_str(), rngscan::decimal(entered.sum_squares).c_str(),
            rngscan::decimal(entered.sum_products).c_str(), same.message());
        __builtin_trap();
    }
    if (segments) {
        segments->check_written();
    }
    if (walk == Walk::pieces || walk == Walk::stream_pieces) {
        const ::testing::AssertionResult same_tests = rngscan::same_test_counts(
            rngscan::reference::test_counts(data, length, bit_mode), tests);
        if (!same_tests) {
            std::fprintf(stderr, "test counts differ (%s mode, %s, %llu bytes): %s\n",
                         bit_mode ? "bit" : "byte", WALK_NAMES[static_cast<int>(walk)],
                         static_cast<unsigned long long>(length), same_tests.message());
            __builtin_trap();
        }
    }
    return 0;
}
