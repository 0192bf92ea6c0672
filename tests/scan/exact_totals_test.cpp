// Totals entering just below 2^53, where a double would start to round, and
// carried past it by one buffer: every way of cutting the buffer must give the
// exact totals of the per-sample rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"
#include "scan/scan_buffer.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

constexpr Total TWO_TO_53 = Total{1} << 53;

// The buffer scanned in consecutive pieces of `piece` bytes (0: one call).
Accumulators scanned_in_pieces(Accumulators acc, const std::vector<std::uint8_t>& bytes,
                               std::uint64_t piece, bool bit_mode, const KernelSet& kernels) {
    const std::uint64_t length = bytes.size();
    const std::uint64_t step = piece == 0 ? length : piece;
    for (std::uint64_t at = 0; at < length; at += step) {
        scan_buffer(acc, bytes.data() + at, std::min(step, length - at), bit_mode, SCAN_PIECE_SIZE,
                    kernels);
    }
    return acc;
}

class ExactTotals : public testing_support::EveryKernelSet {};
INSTANTIATE_TEST_SUITE_P(Kernels, ExactTotals, testing_support::every_runnable_set(),
                         testing_support::kernel_set_name);

TEST_P(ExactTotals, CarriedPastTwoTo53AlikeForEveryCut) {
    const std::vector<std::uint8_t> highs(200003, 0xFF);
    const std::vector<std::uint8_t> random = testing_support::random_bytes(300007, 12);
    for (const bool bit_mode : {false, true}) {
        for (const auto* bytes : {&highs, &random}) {
            Accumulators start{};
            reference::add_first_sample(start, 0xFD, bit_mode);
            // A few units below 2^53: the first products and squares carry the
            // totals across it.
            start.sum = TWO_TO_53 - 3;
            start.sum_squares = TWO_TO_53 - 5;
            start.sum_products = TWO_TO_53 - 7;
            Accumulators expected = start;
            reference::scan_buffer(expected, bytes->data(), bytes->size(), bit_mode);
            ASSERT_TRUE(expected.sum_products > TWO_TO_53);
            for (const std::uint64_t piece : {0, 1000, 4096, 65536, 65537}) {
                SCOPED_TRACE(::testing::Message()
                             << (bit_mode ? "bit" : "byte") << " mode, "
                             << (bytes == &highs ? "0xFF bytes" : "random bytes") << ", pieces of "
                             << piece);
                EXPECT_TRUE(same_accumulators(
                    expected, scanned_in_pieces(start, *bytes, piece, bit_mode, kernels())));
            }
        }
    }
}

}  // namespace
}  // namespace rngscan
