// Differential target for the scan paths that read a file or a pipe, on
// threads or not, and for the test counts gathered piece by piece: what the
// program runs around the kernels. A whole input, handed over the way a walk
// hands it over, must leave the accumulators and the test counts exactly as
// the per-sample references leave them. Threads, memory files, pipes and the
// test counts' tables make this target slow; scan_kernels_fuzz fuzzes the
// kernels and the one-thread piece scan at full speed.
//
// Input (scan_fuzz_input.h): a control byte, a crossing byte, five
// misalignment bytes, four cuts, then the data. Control:
//   bit 0     bit mode
//   bits 1-2  the walk: 0 the test counts of the pieces between the cuts of
//             the bytes after the first, each gathered from an allocation of
//             its own into a record of its own (the first byte opening the
//             first piece's), settled and appended in order; 1 the same with
//             no piece longer than a stream block; 2 one worker over the
//             data in one allocation as over a mapping, in ranges of 1 + the
//             first cut bytes; 3 the reader alone over the data in a file
//   bits 3-4  walks 0-1: one to four cuts
//   bits 5-6  unused: every walk takes fresh accumulators, each piece being
//             scanned from zero on its own (the kernels target enters the
//             serial sums near their boundaries)
//   bit 7     the threaded walks gather the test counts beside the
//             accumulators, as -e has them, in at most MAX_COUNTED_PIECES
//             ranges or blocks: they must equal the reference counts of the
//             input
// The walks over the data use no misalignment but the first; for them the
// second misalignment byte, when its bit 7 is set, runs the walk on threads:
//   mapped    ranges read with pread from the data in a file after bits 4-5 leading
//             bytes, on 1 + bits 0-3 threads, in ranges of
//             6 * (1 + first cut) - trim bytes
//   stream    a reader and workers over a pipe that a thread writes 1 + second
//             cut bytes at a time, on 2 + bits 0-3 threads, in blocks of
//             6 * (1 + first cut % 1024) - trim bytes, the reader alone for
//             the third cut's bytes
// where the trim is the third misalignment byte % 6, so that pieces start
// anywhere in a Monte Carlo group. Both cut the data into segments of the
// last cut's low 12 bits of bytes (0: no segment map): every segment must be
// finished exactly once, equal the reference scan of its bytes as an input
// of their own, and be written in input order.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "along_check.h"
#include "core/accumulators.h"
#include "entering_sums.h"
#include "placed_copy.h"
#include "scan/kernels/kernel_set.h"
#include "scan/plans.h"
#include "scan/reference.h"
#include "scan/test_counts.h"
#include "scan/test_counts_reference.h"
#include "scan_fuzz_input.h"

namespace {

using rngscan::Accumulators;
using scan_fuzz::fail;
using scan_fuzz::Piece;
using scan_fuzz::PlacedCopy;

enum class Walk { test_count_pieces, test_count_stream_pieces, mapped, stream };
constexpr const char* WALK_NAMES[] = {"test counts over pieces",
                                      "test counts over stream-block pieces", "mapped walk",
                                      "stream walk"};

constexpr std::size_t THREADED_AT = scan_fuzz::MISALIGNMENT_AT + 1;
constexpr std::uint8_t THREADED = 0x80;
constexpr std::size_t TRIM_AT = scan_fuzz::MISALIGNMENT_AT + 2;
constexpr std::uint8_t GATHER_TEST_COUNTS = 0x80;
// A piece whose test counts are gathered settles the whole pair table, 65536
// cells, whatever its length: with the test counts, the ranges and blocks
// are made longer where the input would have more than this many.
constexpr std::uint64_t MAX_COUNTED_PIECES = 16;

// A file holding `lead` bytes and then the data.
int memory_file(const std::uint8_t* data, std::uint64_t length, std::size_t lead) {
    const int fd = memfd_create("scan_pipeline_fuzz", 0);
    const std::vector<std::uint8_t> leading(lead, 0xA5);
    if (fd < 0 || write(fd, leading.data(), lead) != static_cast<ssize_t>(lead) ||
        write(fd, data, length) != static_cast<ssize_t>(length)) {
        std::abort();
    }
    return fd;
}

// The calls into the scan under test, all here.

// Each piece's test counts go to a record of its own, settled and appended
// to `tests` (reset at 0); the first piece's record starts with the first
// byte.
void gather_in_pieces(rngscan::TestCounts& tests, const std::uint8_t* data, bool bit_mode,
                      const std::vector<Piece>& pieces) {
    rngscan::reset_test_counts(tests, 0, bit_mode);
    rngscan::TestCounts piece_tests;
    rngscan::reset_test_counts(piece_tests, 0, bit_mode);
    rngscan::gather_test_counts(piece_tests, data, 1, bit_mode);
    for (const Piece& p : pieces) {
        PlacedCopy copy(data + 1 + p.offset, p.length, p.misalignment);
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
    rngscan::ScanPlan plan = rngscan::ranges_plan(0, length, bit_mode, 1, chunk_size);
    plan.mapping = copy.bytes();
    rngscan::ScanSink sink;
    if (!rngscan::run_plan(-1, plan, sink, acc)) {
        fail("the mapped walk reported a read failure");
    }
}

void scan_as_stream(Accumulators& acc, const std::uint8_t* data, std::uint64_t length,
                    bool bit_mode) {
    // The reader alone reads the descriptor itself, so the bytes sit in a
    // real file of their own.
    const int fd = memory_file(data, length, 0);
    if (lseek(fd, 0, SEEK_SET) != 0) {
        std::abort();
    }
    if (!rngscan::scan_stream_blocks(fd, acc, bit_mode, 1)) {
        fail("the stream walk reported a read failure");
    }
    close(fd);
}

void scan_threaded_ranges(Accumulators& acc, const std::uint8_t* data, std::uint64_t length,
                          bool bit_mode, std::uint8_t threading, std::uint64_t range_size,
                          rngscan::ScanSink& along) {
    const std::size_t lead = (threading >> 4) & 3;
    const int fd = memory_file(data, length, lead);
    if (!rngscan::scan_file_ranges(fd, lead, length, acc, bit_mode, 1 + (threading & 15u),
                                   range_size, along)) {
        fail("the range walk reported a read failure");
    }
    close(fd);
}

void scan_threaded_stream(Accumulators& acc, const std::uint8_t* data, std::uint64_t length,
                          bool bit_mode, std::uint8_t threading, std::size_t block_size,
                          std::size_t write_size, std::uint64_t alone_bytes,
                          rngscan::ScanSink& along) {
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
    const bool complete = rngscan::scan_stream_blocks(ends[0], acc, bit_mode, 2 + (threading & 15u),
                                                      block_size, alone_bytes, along);
    writer.join();
    close(ends[0]);
    if (!complete) {
        fail("the threaded stream walk reported a read failure");
    }
}

// The end of the scan under test.

void check_test_count_pieces(const std::uint8_t* input, const std::uint8_t* data,
                             std::uint64_t length, bool bit_mode, Walk walk) {
    const int cuts = 1 + ((input[0] >> 3) & 3);
    const std::uint64_t limit =
        walk == Walk::test_count_pieces ? length : scan_fuzz::STREAM_BLOCK_LIMIT;
    rngscan::TestCounts tests;
    gather_in_pieces(tests, data, bit_mode, scan_fuzz::cut_pieces(input, cuts, length - 1, limit));
    const ::testing::AssertionResult same =
        rngscan::same_test_counts(rngscan::reference::test_counts(data, length, bit_mode), tests);
    if (!same) {
        std::fprintf(stderr, "test counts differ (%s mode, %s, %llu bytes): %s\n",
                     bit_mode ? "bit" : "byte", WALK_NAMES[static_cast<int>(walk)],
                     static_cast<unsigned long long>(length), same.message());
        __builtin_trap();
    }
}

void check_walk(const std::uint8_t* input, const std::uint8_t* data, std::uint64_t length,
                bool bit_mode, Walk walk) {
    const std::uint8_t control = input[0];
    const std::uint8_t threading = input[THREADED_AT];
    const bool threaded = (threading & THREADED) != 0;
    // Every walk of the pipeline starts from fresh totals; sums entering near
    // a boundary are the kernels target's.
    const int boundary_bits = 0;
    const unsigned crossing = input[scan_fuzz::CROSSING_AT];
    const scan_fuzz::Growth growth =
        scan_fuzz::growth_of(rngscan::reference::scan_input(data, length, bit_mode));

    Accumulators expected{};
    scan_fuzz::enter_sums(expected, boundary_bits, growth, crossing);
    rngscan::reference::add_first_sample(expected, data[0], bit_mode);
    expected.total_samples += (length - 1) * (bit_mode ? 8 : 1);
    rngscan::reference::scan_buffer(expected, data + 1, length - 1, bit_mode);

    const std::uint64_t trim = input[TRIM_AT] % rngscan::MC_GROUP_SIZE;
    const std::uint64_t segment_size = scan_fuzz::segment_size(input);
    const bool with_test_counts = threaded && (control & GATHER_TEST_COUNTS) != 0;
    std::optional<scan_fuzz::AlongCheck> along;
    if (threaded && (segment_size != 0 || with_test_counts)) {
        along.emplace(data, length, bit_mode, segment_size, with_test_counts);
    }
    rngscan::ScanSink none;
    rngscan::ScanSink& found = along ? static_cast<rngscan::ScanSink&>(*along) : none;

    Accumulators actual{};
    scan_fuzz::enter_sums(actual, boundary_bits, growth, crossing);
    const Accumulators entered = actual;
    const std::uint64_t first_cut = scan_fuzz::cut_position(input, 0);
    const std::uint64_t least_piece =
        with_test_counts ? (length + MAX_COUNTED_PIECES - 1) / MAX_COUNTED_PIECES : 1;
    if (walk == Walk::mapped && threaded) {
        scan_threaded_ranges(actual, data, length, bit_mode, threading,
                             std::max(least_piece, rngscan::MC_GROUP_SIZE * (1 + first_cut) - trim),
                             found);
    } else if (walk == Walk::mapped) {
        scan_mapped(actual, data, length, bit_mode,
                    input[scan_fuzz::MISALIGNMENT_AT] % scan_fuzz::PIECE_ALIGNMENT, 1 + first_cut);
    } else if (threaded) {
        scan_threaded_stream(
            actual, data, length, bit_mode, threading,
            std::max(least_piece, rngscan::MC_GROUP_SIZE * (1 + first_cut % 1024) - trim),
            1 + scan_fuzz::cut_position(input, 1), scan_fuzz::cut_position(input, 2), found);
    } else {
        scan_as_stream(actual, data, length, bit_mode);
    }

    const ::testing::AssertionResult same = rngscan::same_accumulators(expected, actual);
    if (!same) {
        std::fprintf(stderr,
                     "accumulators differ (%s mode, %s%s, %s kernels, %llu bytes, segments of "
                     "%llu; entering sum %s, sum_squares %s, sum_products %s): %s\n",
                     bit_mode ? "bit" : "byte", WALK_NAMES[static_cast<int>(walk)],
                     threaded ? " on threads" : "", rngscan::chosen_kernels().name,
                     static_cast<unsigned long long>(length),
                     static_cast<unsigned long long>(along ? segment_size : 0),
                     rngscan::decimal(entered.sum).c_str(),
                     rngscan::decimal(entered.sum_squares).c_str(),
                     rngscan::decimal(entered.sum_products).c_str(), same.message());
        __builtin_trap();
    }
    if (along) {
        along->check();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size <= scan_fuzz::HEADER_BYTES) {
        return 0;  // no data: no scan runs, nothing to compare
    }
    const bool bit_mode = (input[0] & 1) != 0;
    const auto walk = static_cast<Walk>((input[0] >> 1) & 3);
    const std::uint8_t* data = input + scan_fuzz::HEADER_BYTES;
    const std::uint64_t length = size - scan_fuzz::HEADER_BYTES;
    if (walk == Walk::test_count_pieces || walk == Walk::test_count_stream_pieces) {
        check_test_count_pieces(input, data, length, bit_mode, walk);
    } else {
        check_walk(input, data, length, bit_mode, walk);
    }
    return 0;
}
