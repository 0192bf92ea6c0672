// GF(2) ranks against matrices of known rank and against a plain elimination
// bit by bit.
#include "scan/binary_rank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::random_bytes;

using Matrix = std::vector<std::uint8_t>;  // size rows of size / 8 bytes

// Column 0 is the lowest bit of a row's first byte, so column 10 is bit 2 of byte 1. The offset
// row * size / 8 is exact because size is a multiple of 8.
bool bit(const Matrix& m, int size, int row, int column) {
    return (m[row * size / 8 + column / 8] >> (column % 8)) & 1;
}

void set_bit(Matrix& m, int size, int row, int column) {
    m[row * size / 8 + column / 8] |= static_cast<std::uint8_t>(1 << (column % 8));
}

// Addition in GF(2) is XOR. With to == from the row cancels itself, which the random test uses to
// get a zero row.
void add_row(Matrix& m, int size, int to, int from) {
    for (int j = 0; j < size / 8; ++j) {
        m[to * size / 8 + j] ^= m[from * size / 8 + j];
    }
}

// Elimination one bit at a time, on rows of bools.
int naive_rank(const Matrix& m, int size) {
    std::vector<std::vector<bool>> rows(size, std::vector<bool>(size));
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            rows[r][c] = bit(m, size, r, c);
        }
    }
    int rank = 0;
    for (int c = 0; c < size; ++c) {
        // Rows before `rank` already hold the pivots of earlier columns, so the search starts at
        // `rank`. A column with no one left there adds nothing to the rank.
        int pivot = rank;
        while (pivot < size && !rows[pivot][c]) {
            ++pivot;
        }
        if (pivot == size) {
            continue;
        }
        std::swap(rows[pivot], rows[rank]);
        // Clears the column above the pivot row as well. The count does not depend on that, since
        // later pivots come from the rows after it.
        for (int r = 0; r < size; ++r) {
            if (r != rank && rows[r][c]) {
                for (int k = 0; k < size; ++k) {
                    rows[r][k] = rows[r][k] != rows[rank][k];
                }
            }
        }
        ++rank;
    }
    return rank;
}

// Rank exactly `rank`: that many independent rows (unit upper triangular
// from a random fill, each starting at its own column), the others sums of
// some of them, and the rows in a shuffled order.
Matrix of_rank(int size, int rank, std::uint64_t seed) {
    Matrix m = random_bytes(static_cast<std::size_t>(size) * size / 8, seed);
    for (int r = 0; r < rank; ++r) {
        // Columns 0 to r are cleared and then r is set, so the first one of row r is in column r.
        // That staircase keeps the first `rank` rows independent.
        for (int c = 0; c <= r; ++c) {
            m[r * size / 8 + c / 8] &= static_cast<std::uint8_t>(~(1 << (c % 8)));
        }
        set_bit(m, size, r, r);
    }
    // The low bit of one byte decides whether row k goes into row r. The shuffle reads bytes up to
    // size - 1 as well, so `rank` must be at least 1.
    const std::vector<std::uint8_t> choice = random_bytes(size * rank, seed + 1);
    for (int r = rank; r < size; ++r) {
        std::fill(m.begin() + r * size / 8, m.begin() + (r + 1) * size / 8, 0);
        for (int k = 0; k < rank; ++k) {
            if (choice[r * rank + k] & 1) {
                add_row(m, size, r, k);
            }
        }
    }
    // Swaps each row, from the last down, with one at or before it. Row order does not change the
    // rank, so the shuffle need not be uniform.
    for (int r = size - 1; r > 0; --r) {
        const int other = choice[r] % (r + 1);
        std::swap_ranges(m.begin() + r * size / 8, m.begin() + (r + 1) * size / 8,
                         m.begin() + other * size / 8);
    }
    return m;
}

TEST(BinaryRank, MatricesOfKnownRank) {
    for (const int size : {64, 128, 1024}) {
        SCOPED_TRACE(size);
        Matrix identity(size * size / 8, 0);
        for (int i = 0; i < size; ++i) {
            set_bit(identity, size, i, i);
        }
        EXPECT_EQ(binary_rank(identity.data(), size), size);
        const Matrix zero(size * size / 8, 0);
        EXPECT_EQ(binary_rank(zero.data(), size), 0);
        const Matrix ones(size * size / 8, 0xFF);
        EXPECT_EQ(binary_rank(ones.data(), size), 1);
        for (const int rank : {1, size / 2, size - 3, size - 1, size}) {
            SCOPED_TRACE(rank);
            const Matrix m = of_rank(size, rank, 10 + rank);
            EXPECT_EQ(binary_rank(m.data(), size), rank);
        }
    }
}

TEST(BinaryRank, RandomMatricesAgainstPlainElimination) {
    for (const int size : {64, 128, 192}) {
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(::testing::Message() << size << " bits, seed " << seed);
            Matrix m = random_bytes(size * size / 8, seed);
            EXPECT_EQ(binary_rank(m.data(), size), naive_rank(m, size));
            // Repeated and summed rows, and a zero one, lower it.
            add_row(m, size, size - 1, 0);
            add_row(m, size, size - 1, size - 1);
            std::copy(m.begin(), m.begin() + size / 8, m.begin() + (size / 2) * size / 8);
            // Adding one row to a different one keeps the rank. The zero last row and row size /
            // 2, now a copy of row 0, are what hold it to size - 2 or less.
            add_row(m, size, 3, 1);
            add_row(m, size, 3, 2);
            add_row(m, size, 1, 2);
            EXPECT_EQ(binary_rank(m.data(), size), naive_rank(m, size));
        }
    }
}

}  // namespace
}  // namespace rngscan
