// Differential target for the kernels and the one-thread piece scan, at full
// speed: no thread is started and no file or pipe opened (scan_pipeline_fuzz
// runs the walks that do). Every kernel set this processor runs must leave the
// accumulators exactly as the per-sample reference leaves them, field for
// field, however the input is cut.
//
// Input (scan_fuzz_input.h): a control byte, a crossing byte, five
// misalignment bytes, four cuts, then the data. Control:
//   bit 0     bit mode
//   bits 1-2  the walk: 0 scan_buffer, and each kernel of the mode alone, over
//             the pieces between the cuts of the bytes after the first, each
//             in an allocation of its own at its own misalignment; 1 the same
//             with no piece longer than a stream block; 2 PieceScanner over
//             the pieces between the first cuts (at most three) of the data,
//             each in an allocation of its own with the bytes before it that
//             a piece may read, put back in input order by a PieceSequencer,
//             with a segment map of the last cut's low 12 bits of bytes a
//             segment (0: none); 3 the same, each piece handed over in
//             stretches of 1 + crossing byte bytes. Segments and stretches
//             are made longer where the input would have more than
//             MAX_SPANS of them.
//   bits 3-4  one to four cuts
//   bits 5-6  walks 0-1: the boundary the three serial sums enter just below:
//             none, 2^32, 2^53 or 2^64. They cross it once the scan has added
//             (crossing byte)/256 of what this input adds to them. The piece
//             scanner takes fresh accumulators, every piece from zero.
//   bit 7     walks 2-3: every piece is taken before any is put back, and they
//             are put back last first; the sequencer restores the order
//             (walks 0-1 do not read it).
// Every walk runs once with each kernel set.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "along_check.h"
#include "core/accumulators.h"
#include "core/scan_control.h"
#include "entering_sums.h"
#include "placed_copy.h"
#include "scan/kernels/kernel_set.h"
#include "scan/piece_scan.h"
#include "scan/piece_sequencer.h"
#include "scan/reference.h"
#include "scan/scan_buffer.h"
#include "scan_fuzz_input.h"

namespace {

using rngscan::Accumulators;
using rngscan::KernelSet;
using scan_fuzz::Piece;
using scan_fuzz::PlacedCopy;

enum class Walk { buffer_pieces, stream_block_pieces, piece_scanner, piece_scanner_stretches };
constexpr const char* WALK_NAMES[] = {"pieces", "stream-block pieces", "piece scanner",
                                      "piece scanner in stretches"};
constexpr std::uint8_t PUT_BACK_LAST_FIRST = 0x80;
constexpr int MAX_SCANNER_CUTS = scan_fuzz::SEGMENT_CUT;

struct PlacedPiece {
    Piece piece;
    std::unique_ptr<PlacedCopy> copy;
    std::uint64_t lead;  // readable input bytes in front of the piece in its copy

    const std::uint8_t* bytes() const { return copy->bytes() + lead; }
};

// Each piece of `data` copied once, for every kernel set to read in turn,
// with `lead(offset)` bytes before it.
template <typename Lead>
std::vector<PlacedPiece> place(const std::uint8_t* data, const std::vector<Piece>& pieces,
                               Lead lead) {
    std::vector<PlacedPiece> placed;
    for (const Piece& p : pieces) {
        const std::uint64_t before = lead(p.offset);
        placed.push_back(
            PlacedPiece{p,
                        std::make_unique<PlacedCopy>(data + p.offset - before, before + p.length,
                                                     p.misalignment),
                        before});
    }
    return placed;
}

// The calls into the scan under test, all here.

// A kernel of the mode alone, beside the reference rule for its fields.
struct KernelRule {
    const char* name;
    rngscan::KernelFn KernelSet::*kernel;
    void (*reference)(Accumulators&, const std::uint8_t*, std::uint64_t);
};

// scan_buffer runs scan_byte_samples over each piece, and the bit kernels in
// turn.
constexpr KernelRule BYTE_RULES[] = {
    {"scan_monte_carlo", &KernelSet::scan_monte_carlo, rngscan::reference::monte_carlo},
    {"count_byte_histogram", &KernelSet::count_byte_histogram, rngscan::reference::byte_histogram},
    {"scan_serial_bytes", &KernelSet::scan_serial_bytes, rngscan::reference::serial_bytes}};
constexpr KernelRule BIT_RULES[] = {
    {"scan_monte_carlo", &KernelSet::scan_monte_carlo, rngscan::reference::monte_carlo},
    {"scan_bits", &KernelSet::scan_bits, rngscan::reference::bits}};

std::span<const KernelRule> rules_of_mode(bool bit_mode) {
    if (bit_mode) {
        return BIT_RULES;
    }
    return BYTE_RULES;
}

// The first byte to add_first_sample, every sample booked up front as the
// mapped walk does: the accumulators a buffer walk goes on from.
Accumulators after_first_byte(Accumulators acc, const std::uint8_t* data, std::uint64_t length,
                              bool bit_mode) {
    rngscan::add_first_sample(acc, data[0], bit_mode);
    acc.total_samples += (length - 1) * (bit_mode ? 8 : 1);
    return acc;
}

void scan_buffer_pieces(Accumulators& acc, const std::vector<PlacedPiece>& pieces, bool bit_mode,
                        const KernelSet& kernels) {
    for (const PlacedPiece& p : pieces) {
        rngscan::scan_buffer(acc, p.bytes(), p.piece.length, bit_mode, rngscan::SCAN_PIECE_SIZE,
                             kernels);
    }
}

void kernel_pieces(Accumulators& acc, const std::vector<PlacedPiece>& pieces,
                   rngscan::KernelFn kernel) {
    for (const PlacedPiece& p : pieces) {
        kernel(acc, p.bytes(), p.piece.length);
    }
}

std::span<const KernelSet* const> kernel_sets() {
    return rngscan::runnable_kernel_sets();
}

// What a piece may read before its first byte.
std::uint64_t lead_before(std::uint64_t begin) {
    return rngscan::piece_lead(begin);
}

// The pieces of the whole input scanned one after another on this thread,
// each handed over in stretches of at most `stretch` bytes, and put back in
// input order, or all taken first and put back last first.
Accumulators scan_with_piece_scanner(const std::vector<PlacedPiece>& pieces, bool bit_mode,
                                     std::uint64_t stretch, bool last_first,
                                     const KernelSet& kernels, rngscan::ScanSink& along) {
    rngscan::ScanControl control;
    rngscan::PieceSequencer sequencer(static_cast<unsigned>(pieces.size()), along, control);
    std::vector<std::uint64_t> taken;
    for (const PlacedPiece& p : pieces) {
        const std::optional<rngscan::PieceSequencer::Ticket> ticket =
            sequencer.take(p.piece.length);
        if (!ticket || ticket->result->begin != p.piece.offset) {
            scan_fuzz::fail("the sequencer placed a piece elsewhere");
        }
        rngscan::PieceScanner scanner(*ticket->result, bit_mode, along, kernels);
        for (std::uint64_t done = 0; done < p.piece.length;) {
            const std::uint64_t n = std::min(stretch, p.piece.length - done);
            if (done == 0) {
                scanner.start(p.bytes(), n);
            } else {
                scanner.next(p.bytes() + done, n);
            }
            done += n;
        }
        scanner.finish();
        if (last_first) {
            taken.push_back(ticket->index);
        } else {
            sequencer.done(ticket->index);
        }
    }
    for (auto index = taken.rbegin(); index != taken.rend(); ++index) {
        sequencer.done(*index);
    }
    Accumulators whole{};
    sequencer.finish(whole);
    return whole;
}

// The end of the scan under test.

void report_difference(const ::testing::AssertionResult& same, bool bit_mode, Walk walk,
                       const char* kernels, const char* kernel, std::uint64_t length,
                       const Accumulators& entered, std::uint64_t segment_size) {
    std::fprintf(
        stderr,
        "accumulators differ (%s mode, %s, %s kernels%s%s, %llu bytes, segments of "
        "%llu; entering sum %s, sum_squares %s, sum_products %s): %s\n",
        bit_mode ? "bit" : "byte", WALK_NAMES[static_cast<int>(walk)], kernels,
        kernel != nullptr ? ", " : "", kernel != nullptr ? kernel : "",
        static_cast<unsigned long long>(length), static_cast<unsigned long long>(segment_size),
        rngscan::decimal(entered.sum).c_str(), rngscan::decimal(entered.sum_squares).c_str(),
        rngscan::decimal(entered.sum_products).c_str(), same.message());
    __builtin_trap();
}

void check_buffer_walk(const std::uint8_t* input, const std::uint8_t* data, std::uint64_t length,
                       bool bit_mode, Walk walk) {
    const std::uint8_t control = input[0];
    const int cuts = 1 + ((control >> 3) & 3);
    const int boundary_bits = scan_fuzz::BOUNDARY_BITS[(control >> 5) & 3];
    const unsigned crossing = input[scan_fuzz::CROSSING_AT];
    const std::uint64_t limit =
        walk == Walk::buffer_pieces ? length : scan_fuzz::STREAM_BLOCK_LIMIT;
    const std::vector<PlacedPiece> pieces =
        place(data + 1, scan_fuzz::cut_pieces(input, cuts, length - 1, limit),
              [](std::uint64_t) { return std::uint64_t{0}; });

    Accumulators entered{};
    if (boundary_bits != 0) {
        const scan_fuzz::Growth growth =
            scan_fuzz::growth_of(rngscan::reference::scan_input(data, length, bit_mode));
        scan_fuzz::enter_sums(entered, boundary_bits, growth, crossing);
    }
    Accumulators expected_entry = entered;
    rngscan::reference::add_first_sample(expected_entry, data[0], bit_mode);
    expected_entry.total_samples += (length - 1) * (bit_mode ? 8 : 1);
    Accumulators expected = expected_entry;
    rngscan::reference::scan_buffer(expected, data + 1, length - 1, bit_mode);
    const std::span<const KernelRule> rules = rules_of_mode(bit_mode);
    std::vector<Accumulators> expected_alone(rules.size(), expected_entry);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        rules[i].reference(expected_alone[i], data + 1, length - 1);
    }

    for (const KernelSet* set : kernel_sets()) {
        const Accumulators entry = after_first_byte(entered, data, length, bit_mode);
        Accumulators actual = entry;
        scan_buffer_pieces(actual, pieces, bit_mode, *set);
        const ::testing::AssertionResult same = rngscan::same_accumulators(expected, actual);
        if (!same) {
            report_difference(same, bit_mode, walk, set->name, nullptr, length, entered, 0);
        }
        for (std::size_t i = 0; i < rules.size(); ++i) {
            Accumulators alone = entry;
            kernel_pieces(alone, pieces, set->*rules[i].kernel);
            const ::testing::AssertionResult same_alone =
                rngscan::same_accumulators(expected_alone[i], alone);
            if (!same_alone) {
                report_difference(same_alone, bit_mode, walk, set->name, rules[i].name, length,
                                  entered, 0);
            }
        }
    }
}

// Each segment and each stretch costs the piece scanner a kernel call, with
// the histogram's tables cleared and merged, whatever its length: the input
// is cut into at most this many of each. Short ones are fuzzed on short
// inputs.
constexpr std::uint64_t MAX_SPANS = 16;

// `size` (0 for none), or the least size that cuts `length` bytes into at
// most MAX_SPANS.
std::uint64_t at_most_spans(std::uint64_t size, std::uint64_t length) {
    return size == 0 ? 0 : std::max(size, (length + MAX_SPANS - 1) / MAX_SPANS);
}

void check_piece_scanner(const std::uint8_t* input, const std::uint8_t* data, std::uint64_t length,
                         bool bit_mode, Walk walk) {
    const std::uint8_t control = input[0];
    const int cuts = std::min(1 + ((control >> 3) & 3), MAX_SCANNER_CUTS);
    const std::uint64_t segment_size = at_most_spans(scan_fuzz::segment_size(input), length);
    const std::uint64_t stretch =
        walk == Walk::piece_scanner
            ? length
            : at_most_spans(1 + std::uint64_t{input[scan_fuzz::CROSSING_AT]}, length);
    const std::vector<PlacedPiece> pieces =
        place(data, scan_fuzz::cut_pieces(input, cuts, length, length), lead_before);
    const Accumulators expected = rngscan::reference::scan_input(data, length, bit_mode);
    std::vector<Accumulators> expected_segments;
    for (std::uint64_t at = 0; segment_size != 0 && at < length; at += segment_size) {
        expected_segments.push_back(rngscan::reference::scan_input(
            data + at, std::min(segment_size, length - at), bit_mode));
    }
    for (const KernelSet* set : kernel_sets()) {
        rngscan::ScanSink none;
        std::optional<scan_fuzz::AlongCheck> along;
        if (segment_size != 0) {
            along.emplace(data, length, bit_mode, segment_size, false, &expected_segments);
        }
        const Accumulators actual =
            scan_with_piece_scanner(pieces, bit_mode, stretch, (control & PUT_BACK_LAST_FIRST) != 0,
                                    *set, along ? static_cast<rngscan::ScanSink&>(*along) : none);
        const ::testing::AssertionResult same = rngscan::same_accumulators(expected, actual);
        if (!same) {
            report_difference(same, bit_mode, walk, set->name, nullptr, length, Accumulators{},
                              segment_size);
        }
        if (along) {
            along->check();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size <= scan_fuzz::HEADER_BYTES) {
        return 0;  // no data: no scan runs, nothing to compare
    }
    const std::uint8_t control = input[0];
    const bool bit_mode = (control & 1) != 0;
    const auto walk = static_cast<Walk>((control >> 1) & 3);
    const std::uint8_t* data = input + scan_fuzz::HEADER_BYTES;
    const std::uint64_t length = size - scan_fuzz::HEADER_BYTES;
    if (walk == Walk::buffer_pieces || walk == Walk::stream_block_pieces) {
        check_buffer_walk(input, data, length, bit_mode, walk);
    } else {
        check_piece_scanner(input, data, length, bit_mode, walk);
    }
    return 0;
}
