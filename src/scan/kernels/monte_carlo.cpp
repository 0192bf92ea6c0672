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
constexpr std::uint64_t MC_BULK_ROUND = 16;  // points per round of the bulk loop

using McGroup = std::array<std::uint32_t, MC_GROUP_SIZE>;

struct McTally {
    std::int64_t points;
    std::int64_t inside;
};

// pshufb: a control byte with the top bit set gives a zero byte.
constexpr char Z = -128;

// Byte j of a 16-byte vector holds slot j of a group; bytes 6 to 15 are zero.
using GroupBytes = __m128i;

// The slots as group bytes.
inline GroupBytes slot_bytes(const McGroup& g) {
    __m128i low;   // slots 0 to 3
    __m128i high;  // slots 4 and 5
    std::memcpy(&low, g.data(), 4 * sizeof g[0]);
    high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(g.data() + 4));
    const __m128i words = _mm_packus_epi32(low, high);
    return _mm_packus_epi16(words, _mm_setzero_si128());
}

// The group bytes back into the slots.
inline void store_slots(GroupBytes b, McGroup& g) {
    const __m128i low = _mm_cvtepu8_epi32(b);
    const __m128i high = _mm_cvtepu8_epi32(_mm_srli_si128(b, 4));
    std::memcpy(g.data(), &low, 4 * sizeof g[0]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(g.data() + 4), high);
}

// Two group bytes as the two lanes of a double vector: bytes I and J become
// 2^52 + byte by one shuffle (bytes 14 and 15 of `biased` hold the top of
// 2^52), and subtracting 2^52 leaves the byte values exactly.
template <int I, int J>
inline __m128d byte_pair(__m128i biased) {
    const __m128i pick = _mm_setr_epi8(I, Z, Z, Z, Z, Z, 14, 15, J, Z, Z, Z, Z, Z, 14, 15);
    return _mm_sub_pd(_mm_castsi128_pd(_mm_shuffle_epi8(biased, pick)), _mm_set1_pd(0x1p52));
}

// Whether the point of an assembled group lies inside, in doubles: x and y
// side by side, each built with two fused multiply-adds. Every value is a
// whole number below 2^49, so the decision is the exact one. The bytes stay
// in one register from the buffer or the slots to the comparison.
inline bool mc_group_inside(GroupBytes b) {
    const __m128i two52_top = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x30, 0x43);
    const __m128i biased = _mm_or_si128(b, two52_top);
    const __m128d radix = _mm_set1_pd(256.0);
    // Lane 0 is x (bytes 0 to 2), lane 1 is y (bytes 3 to 5).
    const __m128d high = byte_pair<0, 3>(biased);
    const __m128d middle = byte_pair<1, 4>(biased);
    const __m128d low = byte_pair<2, 5>(biased);
    const __m128d t = _mm_fmadd_pd(high, radix, middle);
    const __m128d xy = _mm_fmadd_pd(t, radix, low);
    const __m128d squares = _mm_mul_pd(xy, xy);
    const double q = _mm_cvtsd_f64(_mm_unpackhi_pd(squares, squares)) + _mm_cvtsd_f64(squares);
    return !(q > static_cast<double>(MC_RADIUS_SQUARED));
}

inline void evaluate_mc_group(const McGroup& g, McTally& tally) {
    tally.points += 1;
    tally.inside += mc_group_inside(slot_bytes(g));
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

// Eight buffer bytes, p[0] to p[7], in the low half.
inline __m128i eight_bytes(const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Group bytes 0 to 5 taken from bytes `first` to `first` + 5 of v, where v
// holds eight bytes (-8 < first < 8); a byte that falls outside them comes
// out zero, and so do bytes 6 to 15.
inline GroupBytes group_from(__m128i v, int first) {
    const __m128i from_zero = _mm_setr_epi8(0, 1, 2, 3, 4, 5, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z);
    return _mm_shuffle_epi8(v, _mm_add_epi8(from_zero, _mm_set1_epi8(static_cast<char>(first))));
}

}  // namespace

// Cuts the bytes into 6-byte points and counts those inside the circle.
// Points that start more than MC_BULK_MARGIN bytes before the end are tested
// straight from the buffer in integers: one 8-byte load and a byte swap per
// point and a branch-free count, so that the loop is bound by the two
// multiplies of each point; their number is known up front.
// The at most three others (the group completed from an earlier call and one
// or two in the last 7 to 12 bytes), and every point of a short buffer, are
// assembled and tested in doubles. Both tests are exact, so the totals do not
// depend on where the input was cut. A stream block pays the assembled groups
// on every call, so those are put together with byte shuffles in a register,
// without a loop over the bytes or a branch on how many there are.
void scan_monte_carlo(const std::uint8_t* data, std::uint64_t length) {
    Accumulators& acc = accumulators;
    // Local copies, stored back once; the fill is kept apart from the slots
    // so that it can live in a register.
    McGroup group = acc.mc_group;
    std::int32_t fill = acc.mc_fill;
    McTally tally{acc.mc_points, acc.mc_inside};
    if (length < SMALL_BUFFER_LIMIT) {
        for (std::uint64_t i = 0; i < length; ++i) {
            push_mc_byte(group, fill, tally, data[i]);
        }
    } else {
        std::uint64_t i = 0;
        if (fill > 0) {
            // The held slots, then the first 6 - fill buffer bytes.
            const __m128i held_lanes =
                _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(fill)),
                               _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
            const GroupBytes held = _mm_and_si128(slot_bytes(group), held_lanes);
            const GroupBytes fresh = group_from(eight_bytes(data), -fill);
            tally.points += 1;
            tally.inside += mc_group_inside(_mm_or_si128(held, fresh));
            i = static_cast<std::uint64_t>(MC_GROUP_SIZE - fill);
        }
        // The offsets i + 6k with i + 6k + MC_BULK_MARGIN < length; at least
        // one, as i <= 5 and length >= 37.
        const std::uint64_t bulk_points =
            (length - MC_BULK_MARGIN - i + MC_GROUP_SIZE - 1) / MC_GROUP_SIZE;
        const std::uint8_t* g = data + i;
        // Sixteen points per round, which keeps the loop's own work out of the
        // way of the multiplies, and four counts, so that no one chain of
        // additions paces it.
        std::int64_t inside0 = 0, inside1 = 0, inside2 = 0, inside3 = 0;
        for (std::uint64_t round = bulk_points / MC_BULK_ROUND; round > 0; --round) {
#pragma GCC unroll 4
            for (std::uint64_t k = 0; k < MC_BULK_ROUND; k += 4) {
                inside0 += test_mc_point(g + k * MC_GROUP_SIZE);
                inside1 += test_mc_point(g + (k + 1) * MC_GROUP_SIZE);
                inside2 += test_mc_point(g + (k + 2) * MC_GROUP_SIZE);
                inside3 += test_mc_point(g + (k + 3) * MC_GROUP_SIZE);
            }
            g += MC_BULK_ROUND * MC_GROUP_SIZE;
        }
        for (std::uint64_t left = bulk_points % MC_BULK_ROUND; left > 0; --left) {
            inside0 += test_mc_point(g);
            g += MC_GROUP_SIZE;
        }
        tally.points += static_cast<std::int64_t>(bulk_points);
        tally.inside += (inside0 + inside1) + (inside2 + inside3);
        i += bulk_points * MC_GROUP_SIZE;

        // The last 7 to 12 bytes, with the fill at 0: the first six are one
        // group; the rest are a second group when there are 12, and are left
        // pending otherwise. Both are cut from eight-byte loads that stay in
        // the buffer: the tail starts at least 25 bytes in.
        const int tail = static_cast<int>(length - i);
        tally.points += 1;
        tally.inside += mc_group_inside(group_from(eight_bytes(data + i - 2), 2));
        const GroupBytes rest = group_from(eight_bytes(data + length - 8), 14 - tail);
        const bool whole = tail == 2 * MC_GROUP_SIZE;
        tally.points += whole;
        tally.inside += whole & mc_group_inside(rest);
        store_slots(rest, group);
        fill = whole ? 0 : tail - MC_GROUP_SIZE;
    }
    acc.mc_group = group;
    acc.mc_fill = fill;
    acc.mc_points = tally.points;
    acc.mc_inside = tally.inside;
}

}  // namespace rngscan
