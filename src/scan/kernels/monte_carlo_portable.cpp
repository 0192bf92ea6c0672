#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/kernels/monte_carlo.h"
#include "scan/kernels/monte_carlo_groups.h"

namespace rngscan::portable {

namespace {

// The square of points cut into 256 x 256 cells by the top bytes of x and y
// (bytes 0 and 3 of a point). In the row of cells of top x byte a, those of
// top y byte below unsure_from[a] lie wholly inside the circle and those past
// unsure_from[a] + unsure_span[a] wholly outside; only the 511 cells of these
// runs (at most 23 in a row) hold points on both sides.
struct CellRows {
    std::array<std::uint8_t, 256> unsure_from{};
    std::array<std::uint8_t, 256> unsure_span{};
};

constexpr std::uint64_t CELL_SHIFT = 16;  // a cell spans 2^16 values of x and of y
constexpr std::uint64_t CELL_LAST = (std::uint64_t{1} << CELL_SHIFT) - 1;

constexpr bool corner_inside(std::uint64_t x, std::uint64_t y) {
    return x * x + y * y <= MC_RADIUS_SQUARED;
}
// Every point of the cell lies inside when its far corner does, outside when
// its near corner does.
constexpr bool cell_inside(std::uint64_t a, std::uint64_t b) {
    return corner_inside((a << CELL_SHIFT) + CELL_LAST, (b << CELL_SHIFT) + CELL_LAST);
}
constexpr bool cell_outside(std::uint64_t a, std::uint64_t b) {
    return !corner_inside(a << CELL_SHIFT, b << CELL_SHIFT);
}

constexpr CellRows make_cell_rows() {
    CellRows rows;
    for (std::uint64_t a = 0; a < 256; ++a) {
        std::uint64_t from = 0;
        while (cell_inside(a, from)) {
            ++from;
        }
        std::uint64_t last = from;
        while (last < 255 && !cell_outside(a, last + 1)) {
            ++last;
        }
        rows.unsure_from[a] = static_cast<std::uint8_t>(from);
        rows.unsure_span[a] = static_cast<std::uint8_t>(last - from);
    }
    return rows;
}

constexpr CellRows CELL_ROWS = make_cell_rows();

// Every cell is sorted as the rows say; the kernel relies on it.
constexpr bool cells_sorted(const CellRows& rows) {
    for (std::uint64_t a = 0; a < 256; ++a) {
        const std::uint64_t from = rows.unsure_from[a];
        const std::uint64_t last = from + rows.unsure_span[a];
        for (std::uint64_t b = 0; b < 256; ++b) {
            if ((b < from && !cell_inside(a, b)) || (b > last && !cell_outside(a, b)) ||
                last > 255) {
                return false;
            }
        }
    }
    return true;
}
static_assert(cells_sorted(CELL_ROWS));

// The top bytes of x and y of a point (its bytes 0 and 3), read either as two
// bytes or from one 32-bit word: the kernel alternates, which spreads the
// work between the load ports and the arithmetic units.
struct TopBytes {
    std::uint8_t x;
    std::uint8_t y;
};

inline TopBytes top_bytes_read(const std::uint8_t* p) {
    return {p[0], p[3]};
}

inline TopBytes top_bytes_of_word(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::little) {
        return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 24)};
    } else {
        return {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w)};
    }
}

// Counts the point at p in `sure` when its cell lies wholly inside, and in
// `tested` when its cell is unsure and all six bytes put it inside. The
// borrow of y - unsure_from[x] is the first count; the second is rare (0.8 %
// of random points), so its branch costs little.
inline void count_inside(std::uint64_t& sure, std::uint64_t& tested, const std::uint8_t* p,
                         TopBytes top) {
    const auto past_from = static_cast<std::uint8_t>(top.y - CELL_ROWS.unsure_from[top.x]);
    sure += past_from > top.y ? 1 : 0;
    if (past_from <= CELL_ROWS.unsure_span[top.x]) [[unlikely]] {
        tested += point_inside(p) ? 1 : 0;
    }
}

// Two neighbouring points, the first read as bytes, the second as a word.
inline void count_two(std::uint64_t& sure_read, std::uint64_t& sure_word, std::uint64_t& tested,
                      const std::uint8_t* p) {
    count_inside(sure_read, tested, p, top_bytes_read(p));
    const std::uint8_t* next = p + MC_GROUP_SIZE;
    count_inside(sure_word, tested, next, top_bytes_of_word(next));
}

constexpr std::uint64_t ROUND_POINTS = 8;
constexpr std::uint64_t ROUND_BYTES = ROUND_POINTS * MC_GROUP_SIZE;

}  // namespace

// Point by point, eight to a round: a look-up in the cell row of the point's
// top x byte decides it from its top y byte alone in all but 0.8 % of random
// points, which take the exact integer test, so every point is decided
// exactly as in the slots. Counting the inside points keeps each to a few
// instructions; the outside ones are what is left.
std::uint64_t count_outside(const std::uint8_t* points, std::uint64_t length) {
    std::uint64_t sure0 = 0, sure1 = 0, tested = 0;
    const std::uint8_t* p = points;
    for (std::uint64_t rounds = length / ROUND_BYTES; rounds != 0; --rounds) {
        count_two(sure0, sure1, tested, p);
        count_two(sure0, sure1, tested, p + 2 * MC_GROUP_SIZE);
        count_two(sure0, sure1, tested, p + 4 * MC_GROUP_SIZE);
        count_two(sure0, sure1, tested, p + 6 * MC_GROUP_SIZE);
        p += ROUND_BYTES;
    }
    for (std::uint64_t left = length % ROUND_BYTES; left >= MC_GROUP_SIZE; left -= MC_GROUP_SIZE) {
        count_inside(sure0, tested, p, top_bytes_read(p));
        p += MC_GROUP_SIZE;
    }
    return length / MC_GROUP_SIZE - (sure0 + sure1 + tested);
}

void scan_monte_carlo(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    const std::uint64_t begin = monte_carlo_enter(acc, data, length);
    const std::uint64_t end = monte_carlo_bulk_end(length, begin);
    monte_carlo_leave(acc, data, length, begin, end, count_outside(data + begin, end - begin));
}

}  // namespace rngscan::portable
