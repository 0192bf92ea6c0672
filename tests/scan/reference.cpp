/*
 * Computes the accumulators one sample at a time, as the expected values for the tests, and
 * compares two sets of them. scan_input gives the first byte to add_first_sample, because its
 * first sample has no predecessor, and the rest to scan_buffer. The passes share state through
 * Accumulators: last_sample links neighbouring samples and mc_group holds an unfinished group, so
 * bytes must come in input order.
 */
#include "reference.h"

#include <sstream>
#include <string>
#include <type_traits>

namespace rngscan::reference {

namespace {

// The largest coordinate is 2^24 - 1, so a point at that distance along an axis lies on the circle
// and counts as inside.
constexpr std::uint64_t RADIUS_SQUARED = 281474943156225ULL;  // (2^24 - 1)^2

// Expects mc_fill below MC_GROUP_SIZE on entry. An unfinished group waits in acc for the next
// byte, even across calls.
void push_mc(Accumulators& acc, std::uint8_t b) {
    acc.mc_group[acc.mc_fill] = b;
    acc.mc_fill += 1;
    if (acc.mc_fill < MC_GROUP_SIZE) {
        return;
    }
    const auto& g = acc.mc_group;
    // Three bytes form a coordinate, highest first: 0x00, 0x01, 0x02 give 258. The ULL factors
    // keep the sums and squares in 64 bits.
    const std::uint64_t x = g[0] * 65536ULL + g[1] * 256ULL + g[2];
    const std::uint64_t y = g[3] * 65536ULL + g[4] * 256ULL + g[5];
    acc.mc_points += 1;
    if (x * x + y * y <= RADIUS_SQUARED) {
        acc.mc_inside += 1;
    }
    // The old bytes stay in mc_group; mc_fill alone tells which are valid.
    acc.mc_fill = 0;
}

}  // namespace

// Expects empty accumulators. Byte mode adds no product, as one sample makes no pair.
void add_first_sample(Accumulators& acc, std::uint8_t value, bool bit_mode) {
    acc.mc_group[acc.mc_fill] = value;
    acc.mc_fill += 1;
    if (!bit_mode) {
        acc.total_samples += 1;
        const std::uint32_t s = value;
        acc.counts[value] += 1;
        acc.sum += s;
        acc.sum_squares += s * s;
        acc.first_sample = static_cast<std::int32_t>(s);
        acc.last_sample = s;
        return;
    }
    acc.total_samples += 8;
    // Bits go lowest first. For 0x06 the samples are 0, 1, 1 and five zeros: sum 2, sum_products
    // 1, first and last sample 0.
    for (int k = 0; k < 8; ++k) {
        const std::uint32_t s = (value >> k) & 1;
        acc.counts[1] += (value >> k) & 1;
        acc.sum += s;
        acc.sum_squares += s * s;
        if (k == 0) {
            acc.first_sample = static_cast<std::int32_t>(s);
        } else {
            acc.sum_products += acc.last_sample * s;
        }
        acc.last_sample = s;
    }
}

// Takes whole bytes in both modes.
void monte_carlo(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    for (std::uint64_t i = 0; i < length; ++i) {
        push_mc(acc, data[i]);
    }
}

void byte_histogram(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    for (std::uint64_t i = 0; i < length; ++i) {
        const std::uint32_t s = data[i];
        acc.counts[s] += 1;
        acc.sum += s;
        acc.sum_squares += s * s;
    }
}

// With last_sample 3, bytes 5 and 2 add 15 and 10, and leave 2 for the next call.
void serial_bytes(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    for (std::uint64_t i = 0; i < length; ++i) {
        const std::uint32_t s = data[i];
        acc.sum_products += acc.last_sample * s;
        acc.last_sample = s;
    }
}

// last_sample also pairs bit 7 of one byte with bit 0 of the next. Ones are counted in counts[1];
// counts[0] is left alone.
void bits(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    for (std::uint64_t i = 0; i < length; ++i) {
        for (int k = 0; k < 8; ++k) {
            const std::uint32_t s = (data[i] >> k) & 1;
            acc.counts[1] += s;
            acc.sum += s;
            acc.sum_squares += s * s;
            acc.sum_products += acc.last_sample * s;
            acc.last_sample = s;
        }
    }
}

// Leaves total_samples to the caller. Byte mode can use separate passes because they update
// different fields.
void scan_buffer(Accumulators& acc, const std::uint8_t* data, std::uint64_t length, bool bit_mode) {
    monte_carlo(acc, data, length);
    if (bit_mode) {
        bits(acc, data, length);
    } else {
        byte_histogram(acc, data, length);
        serial_bytes(acc, data, length);
    }
}

Accumulators scan_input(const std::uint8_t* data, std::uint64_t length, bool bit_mode) {
    Accumulators acc{};
    // Returns before data[0] is read, which an empty input does not have.
    if (length == 0) {
        return acc;
    }
    reference::add_first_sample(acc, data[0], bit_mode);
    // Ten bytes in bit mode give 8 samples above and 72 here.
    acc.total_samples += (length - 1) * (bit_mode ? 8 : 1);
    scan_buffer(acc, data + 1, length - 1, bit_mode);
    return acc;
}

}  // namespace rngscan::reference

namespace rngscan {

std::string decimal(Total value) {
    std::string digits;
    // Takes digits from the low end, so 307 yields 7, 0, 3, each put in front. Testing after the
    // first digit makes zero print as "0".
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return digits;
}

namespace {

template <typename T>
bool differs(std::ostringstream& out, const char* name, const T& expected, const T& actual) {
    if (expected == actual) {
        return false;
    }
    // Total goes through decimal; other types are streamed directly.
    if constexpr (std::is_same_v<T, Total>) {
        out << name << ": expected " << decimal(expected) << ", got " << decimal(actual);
    } else {
        out << name << ": expected " << expected << ", got " << actual;
    }
    return true;
}

}  // namespace

::testing::AssertionResult same_accumulators(const Accumulators& e, const Accumulators& a) {
    std::ostringstream out;
    // Stops at the first difference, so the message names one field.
    if (differs(out, "total_samples", e.total_samples, a.total_samples) ||
        differs(out, "sum", e.sum, a.sum) ||
        differs(out, "sum_squares", e.sum_squares, a.sum_squares) ||
        differs(out, "sum_products", e.sum_products, a.sum_products) ||
        differs(out, "first_sample", e.first_sample, a.first_sample) ||
        differs(out, "last_sample", e.last_sample, a.last_sample) ||
        differs(out, "mc_fill", e.mc_fill, a.mc_fill) ||
        differs(out, "mc_points", e.mc_points, a.mc_points) ||
        differs(out, "mc_inside", e.mc_inside, a.mc_inside)) {
        return ::testing::AssertionFailure() << out.str();
    }
    for (int v = 0; v < 256; ++v) {
        if (e.counts[v] != a.counts[v]) {
            return ::testing::AssertionFailure()
                   << "counts[" << v << "]: expected " << e.counts[v] << ", got " << a.counts[v];
        }
    }
    // Compares just the bytes of the unfinished group; those beyond mc_fill are leftovers and may
    // differ between equal scans.
    for (int j = 0; j < e.mc_fill && j < MC_GROUP_SIZE; ++j) {
        if (e.mc_group[j] != a.mc_group[j]) {
            return ::testing::AssertionFailure() << "mc_group[" << j << "]: expected "
                                                 << e.mc_group[j] << ", got " << a.mc_group[j];
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace rngscan
