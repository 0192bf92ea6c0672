// The portable target's Monte Carlo step: a point decided from a table of
// cells in all but a few cases, where vector lanes would gain nothing on the
// baseline.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/kernels/monte_carlo_groups.h"

namespace rngscan::portable {

namespace mc_cells {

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

inline constexpr CellRows CELL_ROWS = make_cell_rows();

// Every cell is sorted as the rows say; the step relies on it.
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
// bytes or from one 32-bit word: a round alternates, which spreads the work
// between the load ports and the arithmetic units.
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

}  // namespace mc_cells

// A step is one point, decided from its top bytes alone where its cell is
// sure; a round is eight, into two parts, every other one read as a word. No
// step reads outside its own point. The parts count inside points, the
// outside ones are what is left.
struct McPart {
    std::uint64_t sure = 0;
    std::uint64_t tested = 0;
};
constexpr McStepShape MC_SHAPE{MC_GROUP_SIZE, 8, 2, 0, 0, true};

template <unsigned K>
inline void mc_step(McPart& part, const std::uint8_t* p) {
    const mc_cells::TopBytes top =
        K % 2 == 0 ? mc_cells::top_bytes_read(p) : mc_cells::top_bytes_of_word(p);
    mc_cells::count_inside(part.sure, part.tested, p, top);
}
inline void mc_exact(McPart& part, const std::uint8_t* p) {
    mc_step<0>(part, p);
}
inline std::uint64_t mc_counted(const McPart& part) {
    return part.sure + part.tested;
}

}  // namespace rngscan::portable
