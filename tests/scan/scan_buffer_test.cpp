#include "scan/scan_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"
#include "support/guarded_buffer.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::content_kinds;
using testing_support::GuardedBuffer;

// The input as a scan path feeds it: the first byte, then the rest through
// scan_buffer cut into pieces of `piece_size` (0: the built-in length), flush
// against an unreadable page.
::testing::AssertionResult scans_like_one_buffer(const std::vector<std::uint8_t>& bytes,
                                                 std::uint64_t piece_size, bool bit_mode,
                                                 const KernelSet& kernels) {
    GuardedBuffer guarded(bytes.size());
    const std::uint8_t* data = guarded.place_at_end(bytes.data(), bytes.size());
    Accumulators acc{};
    add_first_sample(acc, data[0], bit_mode);
    acc.total_samples += (bytes.size() - 1) * (bit_mode ? 8 : 1);
    scan_buffer(acc, data + 1, bytes.size() - 1, bit_mode,
                piece_size == 0 ? SCAN_PIECE_SIZE : piece_size, kernels);
    return same_accumulators(reference::scan_input(bytes.data(), bytes.size(), bit_mode), acc);
}

class ScanBuffer : public testing_support::EveryKernelSet {};
INSTANTIATE_TEST_SUITE_P(Kernels, ScanBuffer, testing_support::every_runnable_set(),
                         testing_support::kernel_set_name);

// Piece lengths that cut Monte Carlo groups and serial pairs at every phase,
// with buffers of one piece, exact multiples and a last piece of one byte.
TEST_P(ScanBuffer, AnyPieceLengthGivesTheAccumulatorsOfOneBuffer) {
    for (const bool bit_mode : {false, true}) {
        for (const std::uint64_t piece : {1, 5, 6, 7, 64, 1000}) {
            for (const std::uint64_t length : {std::uint64_t{2}, piece + 1, piece + 2,
                                               3 * piece + 1, 3 * piece + 2, std::uint64_t{4099}}) {
                for (const auto& content : content_kinds(length)) {
                    SCOPED_TRACE(::testing::Message()
                                 << (bit_mode ? "bit" : "byte") << " mode, piece " << piece
                                 << ", length " << length << ", " << content.name);
                    EXPECT_TRUE(scans_like_one_buffer(content.bytes, piece, bit_mode, kernels()));
                }
            }
        }
    }
}

// The built-in pieces, around their edges (lengths count the first byte too).
TEST_P(ScanBuffer, BuiltInPiecesGiveTheAccumulatorsOfOneBuffer) {
    for (const bool bit_mode : {false, true}) {
        for (const std::uint64_t length :
             {SCAN_PIECE_SIZE, SCAN_PIECE_SIZE + 1, SCAN_PIECE_SIZE + 2, 3 * SCAN_PIECE_SIZE + 7}) {
            for (const auto& content : content_kinds(length)) {
                SCOPED_TRACE(::testing::Message() << (bit_mode ? "bit" : "byte") << " mode, length "
                                                  << length << ", " << content.name);
                EXPECT_TRUE(scans_like_one_buffer(content.bytes, 0, bit_mode, kernels()));
            }
        }
    }
}

}  // namespace
}  // namespace rngscan
