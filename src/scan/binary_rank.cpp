#include "scan/binary_rank.h"

#include <cstring>
#include <utility>
#include <vector>

namespace rngscan {

// Gaussian elimination on rows of 64-bit words. The words take a row's bytes
// in memory order, which permutes its columns and so keeps the rank. Rows
// below the current pivot are zero in every column already passed, so a
// swap or an elimination touches only the words from the pivot's on.
int binary_rank(const std::uint8_t* bytes, int size) {
    const int words = size / 64;
    // On the heap: a 1024-bit matrix is 128 KiB, and the stack may be 16 KiB.
    std::vector<std::uint64_t> matrix(static_cast<std::size_t>(size) * words);
    std::memcpy(matrix.data(), bytes, matrix.size() * sizeof(std::uint64_t));
    std::uint64_t* const rows = matrix.data();
    int rank = 0;
    for (int column = 0; column < size && rank < size; ++column) {
        const int word = column / 64;
        const std::uint64_t bit = std::uint64_t{1} << (column % 64);
        int pivot = rank;
        while (pivot < size && !(rows[pivot * words + word] & bit)) {
            ++pivot;
        }
        if (pivot == size) {
            continue;
        }
        std::uint64_t* const top = rows + rank * words;
        if (pivot != rank) {
            std::uint64_t* const found = rows + pivot * words;
            for (int w = word; w < words; ++w) {
                std::swap(top[w], found[w]);
            }
        }
        // Every row below takes the pivot row under a mask: whether a row
        // has the bit is a coin toss, and a branch on it would mispredict
        // half the time, costing more than the words it saves.
        for (int row = pivot + 1; row < size; ++row) {
            std::uint64_t* const other = rows + row * words;
            const std::uint64_t mask = 0 - ((other[word] >> (column % 64)) & 1);
            for (int w = word; w < words; ++w) {
                other[w] ^= top[w] & mask;
            }
        }
        ++rank;
    }
    return rank;
}

}  // namespace rngscan
