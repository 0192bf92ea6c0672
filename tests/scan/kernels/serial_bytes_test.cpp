// Both layouts of the byte serial-correlation sums against the per-sample
// reference, and hence against each other.
#include "scan/kernels/serial_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scan/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::KernelUnderTest;

const KernelUnderTest KERNELS[] = {
    {"scan_serial_bytes", scan_serial_bytes, reference::serial_bytes, false},
    {"scan_serial_bytes_stream", scan_serial_bytes_stream, reference::serial_bytes, false},
};

TEST(SerialBytes, MatchesReferenceOverLengths) {
    for (const KernelUnderTest& k : KERNELS) {
        EXPECT_TRUE(testing_support::matches_reference_over_lengths(k));
    }
}

TEST(SerialBytes, MatchesReferenceWhenSplit) {
    for (const KernelUnderTest& k : KERNELS) {
        EXPECT_TRUE(testing_support::matches_reference_when_split(k));
    }
}

TEST(SerialBytes, StaysInsideGuardedBuffers) {
    for (const KernelUnderTest& k : KERNELS) {
        EXPECT_TRUE(testing_support::stays_inside_guarded_buffers(k));
    }
}

// A high byte is 255, not -1, and the entering last_sample is the left factor.
TEST(SerialBytes, HighByteAfterHighByte) {
    const std::uint8_t byte = 255;
    for (const KernelUnderTest& k : KERNELS) {
        accumulators = Accumulators{};
        accumulators.sum = 255.0;
        accumulators.sum_squares = 65025.0;
        accumulators.sum_products = 0.0;
        accumulators.last_sample = 255.0;
        k.kernel(&byte, 1);
        EXPECT_EQ(accumulators.sum, 510.0) << k.name;
        EXPECT_EQ(accumulators.sum_squares, 130050.0) << k.name;
        EXPECT_EQ(accumulators.sum_products, 65025.0) << k.name;
        EXPECT_EQ(accumulators.last_sample, 255.0) << k.name;
    }
    accumulators = Accumulators{};
}

// Entering totals chosen so that the buffer ends exactly on a large whole
// number, up to 2^53 itself, where every partial sum is still exact: a total
// kept in a narrower type, seeded into more than one lane, or a lane split
// that loses exactness before the limit shows up here.
TEST(SerialBytes, LargeTotalsStayExactUpTo2To53) {
    const std::vector<std::uint8_t> bytes = testing_support::random_bytes(4096 + 39, 3);
    for (const KernelUnderTest& k : KERNELS) {
        for (const std::uint64_t length : {1, 8, 31, 32, 33, 64, 100, 1024, 4096 + 39}) {
            Accumulators own{};
            own.last_sample = 200.0;
            reference::serial_bytes(own, bytes.data(), length);
            for (const double target : {0x1p40 + 3.0, 0x1p53}) {
                Accumulators start{};
                start.sum = target - own.sum;
                start.sum_squares = target - own.sum_squares;
                start.sum_products = target - own.sum_products;
                start.last_sample = 200.0;
                Accumulators expected = start;
                reference::serial_bytes(expected, bytes.data(), length);
                accumulators = start;
                k.kernel(bytes.data(), length);
                EXPECT_TRUE(same_accumulators(expected, accumulators))
                    << k.name << ", ending on " << target << ", length " << length;
            }
        }
    }
    accumulators = Accumulators{};
}

// The bytes after the last whole step, one at a time, then the store.
void finish_single_bytes(Accumulators& a, const std::uint8_t* d, std::uint64_t n, double sum,
                         double squares, double products, double p) {
    for (std::uint64_t i = 0; i < n; ++i) {
        const double x = d[i];
        sum += x;
        squares = std::fma(x, x, squares);
        products = std::fma(p, x, products);
        p = x;
    }
    a.sum = sum;
    a.sum_squares = squares;
    a.sum_products = products;
    a.last_sample = p;
}

// The two layouts' own orders of addition, written out plainly. Below 2^53
// every order gives the same sums; beyond it these orders decide the rounding.
void block_layout_order(Accumulators& a, const std::uint8_t* d, std::uint64_t n) {
    if (n == 0) {
        return;
    }
    double p = a.last_sample;
    double sum = a.sum, squares = a.sum_squares, products = a.sum_products;
    std::uint64_t i = 0;
    if (n >= 32) {
        double s[4] = {sum, 0, 0, 0}, q[4] = {squares, 0, 0, 0}, r[4] = {products, 0, 0, 0};
        for (; i + 32 <= n; i += 32) {
            for (int lane = 0; lane < 4; ++lane) {
                const std::uint8_t* x = d + i + 8 * lane;
                double block_sum = x[0];
                for (int k = 1; k < 8; ++k) {
                    block_sum += x[k];
                }
                s[lane] += block_sum;
                for (int k = 0; k < 8; ++k) {
                    q[lane] = std::fma(x[k], x[k], q[lane]);
                }
                const double before = lane == 0 ? p : x[-1];
                r[lane] = std::fma(x[0], before + x[1], r[lane]);
                r[lane] = std::fma(x[2], x[1] + x[3], r[lane]);
                r[lane] = std::fma(x[4], x[3] + x[5], r[lane]);
                r[lane] = std::fma(x[6], x[5] + x[7], r[lane]);
            }
            p = d[i + 31];
        }
        sum = (s[0] + s[2]) + (s[1] + s[3]);
        squares = (q[0] + q[2]) + (q[1] + q[3]);
        products = (r[0] + r[2]) + (r[1] + r[3]);
    }
    for (; i + 8 <= n; i += 8) {
        const std::uint8_t* y = d + i;
        double step_sum = y[0];
        for (int k = 1; k < 8; ++k) {
            step_sum += y[k];
        }
        sum += step_sum;
        for (int k = 0; k < 8; ++k) {
            squares = std::fma(y[k], y[k], squares);
        }
        products = std::fma(y[0], p + y[1], products);
        products = std::fma(y[2], y[1] + y[3], products);
        products = std::fma(y[4], y[3] + y[5], products);
        products = std::fma(y[6], y[5] + y[7], products);
        p = y[7];
    }
    finish_single_bytes(a, d + i, n - i, sum, squares, products, p);
}

void stream_layout_order(Accumulators& a, const std::uint8_t* d, std::uint64_t n) {
    if (n == 0) {
        return;
    }
    double p = a.last_sample;
    double sum = a.sum, squares = a.sum_squares, products = a.sum_products;
    std::uint64_t i = 0;
    if (n >= 8) {
        double sa[4] = {sum, 0, 0, 0}, qa[4] = {squares, 0, 0, 0}, ra[4] = {products, 0, 0, 0};
        double sb[4] = {}, qb[4] = {}, rb[4] = {};
        for (; i + 8 <= n; i += 8) {
            for (int lane = 0; lane < 4; ++lane) {
                const double xa = d[i + lane];
                const double pa = i + lane == 0 ? p : d[i + lane - 1];
                const double xb = d[i + 4 + lane];
                const double pb = d[i + 3 + lane];
                sa[lane] += xa;
                sb[lane] += xb;
                qa[lane] = std::fma(xa, xa, qa[lane]);
                qb[lane] = std::fma(xb, xb, qb[lane]);
                ra[lane] = std::fma(pa, xa, ra[lane]);
                rb[lane] = std::fma(pb, xb, rb[lane]);
            }
        }
        double s[4], q[4], r[4];
        for (int lane = 0; lane < 4; ++lane) {
            s[lane] = sa[lane] + sb[lane];
            q[lane] = qa[lane] + qb[lane];
            r[lane] = ra[lane] + rb[lane];
        }
        sum = (s[0] + s[2]) + (s[1] + s[3]);
        squares = (q[0] + q[2]) + (q[1] + q[3]);
        products = (r[0] + r[2]) + (r[1] + r[3]);
        p = d[i - 1];
    }
    finish_single_bytes(a, d + i, n - i, sum, squares, products, p);
}

// Past 2^53 the sums round, and each layout must round exactly as its own
// order does: this is where a faster order (paired accumulators, say) may
// not be used, including right at the edge of the exact range.
TEST(SerialBytes, BeyondExactRangeEachLayoutKeepsItsOrder) {
    struct Layout {
        const char* name;
        void (*kernel)(const std::uint8_t*, std::uint64_t);
        void (*order)(Accumulators&, const std::uint8_t*, std::uint64_t);
    };
    const Layout layouts[] = {{"block", scan_serial_bytes, block_layout_order},
                              {"stream", scan_serial_bytes_stream, stream_layout_order}};
    const std::vector<std::uint8_t> bytes = testing_support::random_bytes(1 << 16, 9);
    for (const Layout& layout : layouts) {
        for (const std::uint64_t length : {1, 7, 8, 31, 32, 33, 64, 65, 100, 1024, 4097, 65536}) {
            const double edge = 0x1p53 - 65025.0 * static_cast<double>(length);
            for (const double base :
                 {0x1p53, 0x1p53 + 2, 0x1p54 + 4, 0x1p60 + 0x1p10, edge - 1, edge, edge + 1}) {
                Accumulators start{};
                start.sum = base;
                start.sum_squares = base;
                start.sum_products = base;
                start.last_sample = 201.0;
                Accumulators expected = start;
                layout.order(expected, bytes.data(), length);
                accumulators = start;
                layout.kernel(bytes.data(), length);
                EXPECT_TRUE(same_accumulators(expected, accumulators))
                    << layout.name << ", entering " << base << ", length " << length;
            }
        }
    }
    accumulators = Accumulators{};
}

}  // namespace
}  // namespace rngscan
