#include "scan/birthday_spacings.h"

#include <cstring>
#include <memory>
#include <utility>

namespace rngscan {

namespace {

constexpr int POINTS = BIRTHDAY_POINTS;

// Both steps spread the 4096 keys over as many buckets, about one key a
// bucket: the points by their leading bits, so that little is left to
// finish sorting them; the spacings, which crowd near zero, by a
// multiplicative hash, as equal spacings need only meet, not be sorted. A
// bucket above MAX_BUCKET keys (clustered points, repeated or structured
// spacings; random points give one in thousands of blocks) sends the keys to
// a radix sort instead, whose time does not depend on them.
constexpr int BUCKET_BITS = 12;
constexpr int BUCKETS = 1 << BUCKET_BITS;
constexpr std::uint32_t MAX_BUCKET = 9;
constexpr int REACH = MAX_BUCKET - 1;  // written out below
static_assert(REACH == 8);

struct Scratch {
    std::uint32_t keys[POINTS];
    std::uint32_t grouped[POINTS];
    std::uint32_t buckets[BUCKETS];
    std::uint32_t digits[4][256];
};

// Not on the stack, which may be 16 KiB, nor in thread-local storage itself,
// which glibc carves out of each thread's stack.
Scratch& thread_scratch() {
    thread_local const std::unique_ptr<Scratch> scratch = std::make_unique<Scratch>();
    return *scratch;
}

std::uint32_t point_bucket(std::uint32_t point) {
    return point >> (32 - BUCKET_BITS);
}

std::uint32_t spacing_bucket(std::uint32_t spacing) {
    return (spacing * std::uint32_t{0x9E3779B1}) >> (32 - BUCKET_BITS);
}

// Four passes of 8-bit digits, least significant first; a digit that every
// key shares needs no pass. Returns the array that holds the sorted keys.
std::uint32_t* radix_sort(Scratch& s, std::uint32_t* keys, std::uint32_t* spare) {
    std::memset(s.digits, 0, sizeof s.digits);
    for (int i = 0; i < POINTS; ++i) {
        const std::uint32_t key = keys[i];
        ++s.digits[0][key & 0xFF];
        ++s.digits[1][(key >> 8) & 0xFF];
        ++s.digits[2][(key >> 16) & 0xFF];
        ++s.digits[3][key >> 24];
    }
    for (int digit = 0; digit < 4; ++digit) {
        const int shift = 8 * digit;
        std::uint32_t* const starts = s.digits[digit];
        if (starts[(keys[0] >> shift) & 0xFF] == POINTS) {
            continue;
        }
        std::uint32_t start = 0;
        for (int value = 0; value < 256; ++value) {
            const std::uint32_t count = starts[value];
            starts[value] = start;
            start += count;
        }
        for (int i = 0; i < POINTS; ++i) {
            const std::uint32_t key = keys[i];
            spare[starts[(key >> shift) & 0xFF]++] = key;
        }
        std::swap(keys, spare);
    }
    return keys;
}

// The bucket counts left in s.buckets turned into the buckets' starts;
// returns the fullest bucket's count.
std::uint32_t bucket_starts(Scratch& s) {
    std::uint32_t start = 0;
    std::uint32_t fullest = 0;
    for (int b = 0; b < BUCKETS; ++b) {
        const std::uint32_t count = s.buckets[b];
        fullest = count > fullest ? count : fullest;
        s.buckets[b] = start;
        start += count;
    }
    return fullest;
}

template <typename Bucket>
void scatter(Scratch& s, const std::uint32_t* keys, std::uint32_t* out, Bucket bucket) {
    for (int i = 0; i < POINTS; ++i) {
        const std::uint32_t key = keys[i];
        out[s.buckets[bucket(key)]++] = key;
    }
}

// The points read into s.keys, their buckets counted; returns the array that
// holds them sorted, s.keys or s.grouped.
std::uint32_t* sort_points(Scratch& s) {
    if (bucket_starts(s) > MAX_BUCKET) {
        return radix_sort(s, s.keys, s.grouped);
    }
    std::uint32_t* const points = s.grouped;
    scatter(s, s.keys, points, point_bucket);
    // Two passes that carry the larger key along without branches sort every
    // bucket of up to three keys (a key never passes one of a higher bucket);
    // the insertion sort, whose branches would mispredict on those, is left
    // with the rare fuller buckets.
    for (int pass = 0; pass < 2; ++pass) {
        std::uint32_t carried = points[0];
        for (int i = 1; i < POINTS; ++i) {
            const std::uint32_t next = points[i];
            points[i - 1] = next < carried ? next : carried;
            carried = next < carried ? carried : next;
        }
        points[POINTS - 1] = carried;
    }
    for (int i = 1; i < POINTS; ++i) {
        const std::uint32_t point = points[i];
        int j = i;
        while (j > 0 && points[j - 1] > point) {
            points[j] = points[j - 1];
            --j;
        }
        points[j] = point;
    }
    return points;
}

// How many of `spacings` (their buckets counted) equal one before them, with
// `spare` to work in. Grouped by bucket, equal spacings lie within
// MAX_BUCKET - 1 of each other, so one is a repeat when one of the
// MAX_BUCKET - 1 before it equals it, whatever their buckets (an equal one is
// in its own). One pass per distance, over a fixed range, vectorizes.
std::uint64_t count_repeats(Scratch& s, std::uint32_t* spacings, std::uint32_t* spare) {
    std::uint64_t repeats = 0;
    if (bucket_starts(s) > MAX_BUCKET) {
        const std::uint32_t* sorted = radix_sort(s, spacings, spare);
        for (int i = 1; i < POINTS; ++i) {
            repeats += sorted[i] == sorted[i - 1];
        }
        return repeats;
    }
    const std::uint32_t* const grouped = spare;
    scatter(s, spacings, spare, spacing_bucket);
    std::uint32_t count = 0;  // at most POINTS, and a narrow sum vectorizes
    for (int i = 1; i < REACH; ++i) {
        bool repeated = false;
        for (int j = 0; j < i; ++j) {
            repeated |= grouped[j] == grouped[i];
        }
        count += repeated;
    }
    for (int i = REACH; i < POINTS; ++i) {
        const std::uint32_t* const g = grouped + i;
        const std::uint32_t key = *g;
        count += (g[-1] == key) | (g[-2] == key) | (g[-3] == key) | (g[-4] == key) |
                 (g[-5] == key) | (g[-6] == key) | (g[-7] == key) | (g[-8] == key);
    }
    repeats = count;
    return repeats;
}

}  // namespace

std::uint64_t birthday_duplicates(const std::uint8_t* block) {
    Scratch& s = thread_scratch();
    std::memset(s.buckets, 0, sizeof s.buckets);
    for (int i = 0; i < POINTS; ++i) {
        const std::uint8_t* b = block + 4 * i;
        const std::uint32_t point = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                                    std::uint32_t{b[2]} << 8 | std::uint32_t{b[3]};
        s.keys[i] = point;
        ++s.buckets[point_bucket(point)];
    }
    const std::uint32_t* const points = sort_points(s);
    // The spacings go to the other array of the two.
    std::uint32_t* const spacings = points == s.keys ? s.grouped : s.keys;
    std::memset(s.buckets, 0, sizeof s.buckets);
    std::uint32_t previous = 0;
    for (int i = 0; i < POINTS; ++i) {
        const std::uint32_t spacing = points[i] - previous;
        previous = points[i];
        spacings[i] = spacing;
        ++s.buckets[spacing_bucket(spacing)];
    }
    return count_repeats(s, spacings, points == s.keys ? s.keys : s.grouped);
}

}  // namespace rngscan
