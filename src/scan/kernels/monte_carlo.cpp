#include "scan/kernels/monte_carlo.h"

#include <immintrin.h>

#include <array>
#include <cstring>

#include "scan/accumulators.h"

namespace rngscan {

namespace {

constexpr std::uint64_t SMALL_BUFFER_LIMIT = 37;
constexpr std::uint64_t MC_BULK_MARGIN = 12;
constexpr std::uint64_t MC_RADIUS_SQUARED = 0xFFFFFE000001;  // 281474943156225
static_assert(MC_RADIUS_SQUARED == ((1ULL << 24) - 1) * ((1ULL << 24) - 1));

using McGroup = std::array<std::uint32_t, MC_GROUP_SIZE>;

struct McTally {
    std::int64_t points;
    std::int64_t inside;
};

// The group held in the slots, in doubles: x and y side by side, each built
// with two fused multiply-adds. Every value is a whole number below 2^49, so
// the decision is the exact one.
inline void evaluate_mc_group(const McGroup& g, McTally& tally) {
    tally.points += 1;
    const __m128d radix = _mm_set1_pd(256.0);
    // Lane 0 is x (slots 0 to 2), lane 1 is y (slots 3 to 5).
    const __m128d high = _mm_set_pd(static_cast<double>(g[3]), static_cast<double>(g[0]));
    const __m128d middle = _mm_set_pd(static_cast<double>(g[4]), static_cast<double>(g[1]));
    const __m128d low = _mm_set_pd(static_cast<double>(g[5]), static_cast<double>(g[2]));
    const __m128d t = _mm_fmadd_pd(high, radix, middle);
    const __m128d xy = _mm_fmadd_pd(t, radix, low);
    const __m128d squares = _mm_mul_pd(xy, xy);
    const double q = _mm_cvtsd_f64(_mm_unpackhi_pd(squares, squares)) + _mm_cvtsd_f64(squares);
    tally.inside += !(q > static_cast<double>(MC_RADIUS_SQUARED));
}

inline void push_mc_byte(McGroup& group, std::int32_t& fill, McTally& tally, std::uint8_t b) {
    group[fill] = b;
    if (fill < MC_GROUP_SIZE - 1) {
        fill += 1;
    } else {
        evaluate_mc_group(group, tally);
        fill = 0;
    }
}

// Whether the point of the six bytes at g lies inside, in integers. Loads
// g[0..7] in one go: a point read straight from the buffer has at least
// MC_BULK_MARGIN + 1 bytes from g, so the two extra bytes are inside it.
inline bool test_mc_point(const std::uint8_t* g) {
    std::uint64_t word;
    std::memcpy(&word, g, sizeof word);
    word = __builtin_bswap64(word);  // g0 now the most significant byte
    const std::uint64_t x = _bextr_u64(word, 40, 24);
    const std::uint64_t y = _bextr_u64(word, 16, 24);
    return x * x + y * y <= MC_RADIUS_SQUARED;
}

}  // namespace

// Cuts the bytes into 6-byte points and counts those inside the circle.
// Points that start more than MC_BULK_MARGIN bytes before the end are tested
// straight from the buffer in integers: one 8-byte load and a byte swap per
// point, four points per round and a branch-free count, so that the loop is
// bound by the two multiplies of each point; their number is known up front.
// The at most three others (the group completed from an earlier call and one
// or two in the last 7 to 12 bytes), and every point of a short buffer, are
// gathered in the slots and tested in doubles. Both tests are exact, so the
// totals do not depend on where the input was cut.
void scan_monte_carlo(const std::uint8_t* data, std::uint64_t length) {
    Accumulators& acc = accumulators;
    // Local copies, stored back once; the fill is kept apart from the slots
    // so that it can live in a register.
    McGroup group = acc.mc_group;
    std::int32_t fill = acc.mc_fill;
    McTally tally{acc.mc_points, acc.mc_inside};
    std::uint64_t i = 0;
    if (length >= SMALL_BUFFER_LIMIT) {
        if (fill > 0) {
            for (; fill < MC_GROUP_SIZE; ++fill) {
                group[fill] = data[i++];
            }
            evaluate_mc_group(group, tally);
            fill = 0;
        }
        // The offsets i + 6k with i + 6k + MC_BULK_MARGIN < length; at least
        // one, as i <= 5 and length >= 37.
        const std::uint64_t bulk_points =
            (length - MC_BULK_MARGIN - i + MC_GROUP_SIZE - 1) / MC_GROUP_SIZE;
        const std::uint8_t* g = data + i;
        std::int64_t inside = 0;
        for (std::uint64_t round = bulk_points / 4; round > 0; --round) {
            inside += test_mc_point(g);
            inside += test_mc_point(g + MC_GROUP_SIZE);
            inside += test_mc_point(g + 2 * MC_GROUP_SIZE);
            inside += test_mc_point(g + 3 * MC_GROUP_SIZE);
            g += 4 * MC_GROUP_SIZE;
        }
        for (std::uint64_t left = bulk_points % 4; left > 0; --left) {
            inside += test_mc_point(g);
            g += MC_GROUP_SIZE;
        }
        tally.points += static_cast<std::int64_t>(bulk_points);
        tally.inside += inside;
        i += bulk_points * MC_GROUP_SIZE;
    }
    for (; i < length; ++i) {
        push_mc_byte(group, fill, tally, data[i]);
    }
    acc.mc_group = group;
    acc.mc_fill = fill;
    acc.mc_points = tally.points;
    acc.mc_inside = tally.inside;
}

}  // namespace rngscan
