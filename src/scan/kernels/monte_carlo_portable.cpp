#include <array>
#include <cstdint>

#include "scan/kernels/monte_carlo.h"
#include "scan/kernels/monte_carlo_groups.h"

namespace rngscan::portable {

namespace {

// The square [0, 2^24)^2 cut into 256 x 256 cells by the top bytes of x and
// y (bytes 0 and 3 of a point). In row a (top byte of x), the cells with top
// y byte below unsure_from[a] lie wholly inside the circle, those above
// unsure_from[a] + unsure_span[a] wholly outside; only the cells between
// (511 of the 65536, at most 23 in a row) need the exact test.
struct CellRows {
    std::array<std::uint8_t, 256> unsure_from{};
    std::array<std::uint8_t, 256> unsure_span{};
};

constexpr std::uint64_t CELL_SHIFT = 16;
constexpr std::uint64_t CELL_LAST = (std::uint64_t{1} << CELL_SHIFT) - 1;

constexpr CellRows make_cell_rows() {
    CellRows rows;
    for (std::uint64_t a = 0; a < 256; ++a) {
        const std::uint64_t x_low = a << CELL_SHIFT;
        const std::uint64_t x_high = x_low + CELL_LAST;
        std::uint64_t first = 256;  // first cell with a corner outside
        std::uint64_t last = 0;     // last cell with a corner inside
        for (std::uint64_t b = 0; b < 256; ++b) {
            const std::uint64_t y_low = b << CELL_SHIFT;
            const std::uint64_t y_high = y_low + CELL_LAST;
            if (first == 256 && x_high * x_high + y_high * y_high > MC_RADIUS_SQUARED) {
                first = b;
            }
            if (x_low * x_low + y_low * y_low <= MC_RADIUS_SQUARED) {
                last = b;
            }
        }
        // Holds for every row, so the unsure cells of a row are one run.
        if (first > last) {
            throw "a row without unsure cells";
        }
        rows.unsure_from[a] = static_cast<std::uint8_t>(first);
        rows.unsure_span[a] = static_cast<std::uint8_t>(last - first);
    }
    return rows;
}

constexpr CellRows CELL_ROWS = make_cell_rows();

// 0 or 1: the point at p lies outside. A point in a wholly inside or wholly
// outside cell is decided by its two top bytes; an unsure one by its six.
inline std::uint64_t outside_point(const std::uint8_t* p) {
    const std::uint32_t a = p[0];
    const std::uint32_t past_from = std::uint32_t{p[3]} - CELL_ROWS.unsure_from[a];
    const std::uint32_t span = CELL_ROWS.unsure_span[a];
    if (past_from <= span) [[unlikely]] {
        return point_inside(p) ? 0 : 1;
    }
    // Not unsure: outside when at or past the run (past_from did not wrap).
    return past_from < 256 ? 1 : 0;
}

constexpr std::uint64_t ROUND_POINTS = 4;
constexpr std::uint64_t ROUND_BYTES = ROUND_POINTS * MC_GROUP_SIZE;

}  // namespace

// Point by point, four to a round: each point's two top bytes and a look-up
// in its cell row decide it outright in all but 0.8 % of random points, which
// take the exact integer test, so every point is decided exactly as in the
// slots.
std::uint64_t count_outside(const std::uint8_t* points, std::uint64_t length) {
    std::uint64_t outside0 = 0, outside1 = 0;
    std::uint64_t i = 0;
    for (; length - i >= ROUND_BYTES; i += ROUND_BYTES) {
        outside0 += outside_point(points + i);
        outside1 += outside_point(points + i + MC_GROUP_SIZE);
        outside0 += outside_point(points + i + 2 * MC_GROUP_SIZE);
        outside1 += outside_point(points + i + 3 * MC_GROUP_SIZE);
    }
    for (; length - i >= MC_GROUP_SIZE; i += MC_GROUP_SIZE) {
        outside0 += outside_point(points + i);
    }
    return outside0 + outside1;
}

void scan_monte_carlo(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    const std::uint64_t begin = monte_carlo_enter(acc, data, length);
    const std::uint64_t end = monte_carlo_bulk_end(length, begin);
    monte_carlo_leave(acc, data, length, begin, end, count_outside(data + begin, end - begin));
}

}  // namespace rngscan::portable
