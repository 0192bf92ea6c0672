#include "report/fixed_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace rngscan {
namespace {

using u128 = unsigned __int128;

// The exact path covers precisions up to this one: 10^9 * m stays below 2^83
// for every mantissa m, and a fraction's digits fit in 32 bits.
constexpr int EXACT_MAX_PRECISION = 9;

constexpr std::array<std::uint32_t, EXACT_MAX_PRECISION + 1> POWERS_OF_TEN{
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// Below this magnitude the integer part fits in 64 bits; above it, where
// every double is an integer of up to 309 digits, to_chars writes it.
constexpr double EXACT_BOUND = 0x1p64;

constexpr int MANTISSA_BITS = 52;
constexpr std::uint64_t MANTISSA_MASK = (std::uint64_t{1} << MANTISSA_BITS) - 1;
constexpr int EXPONENT_BIAS = 1075;  // 1023, and the 52 bits of the mantissa as an integer

constexpr std::array<char, 200> TWO_DIGITS = [] {
    std::array<char, 200> table{};
    for (int i = 0; i < 100; ++i) {
        table[2 * i] = static_cast<char>('0' + i / 10);
        table[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return table;
}();

// Writes the last `count` decimal digits of `value`, leading zeros included,
// so that they end at `last`.
void digits_before(char* last, std::uint64_t value, int count) {
    for (; count >= 2; count -= 2) {
        last -= 2;
        std::memcpy(last, &TWO_DIGITS[2 * (value % 100)], 2);
        value /= 100;
    }
    if (count == 1) {
        *--last = static_cast<char>('0' + value % 10);
    }
}

int decimal_length(std::uint64_t value) {
    int length = 1;
    for (; value >= 10; value /= 10) {
        ++length;
    }
    return length;
}

// |value| < EXACT_BOUND and finite: the decimal digits of |value| * 10^precision
// rounded to the nearest integer, ties to even, as printf rounds them in the
// default rounding mode. |value| is m * 2^-shift; the integer part m >> shift and the
// rounded fraction are worked out apart, so that nothing divides 128 bits.
char* exact_fixed_text(char* first, double value, int precision) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (std::signbit(value)) {
        *first++ = '-';
    }
    const auto biased = static_cast<int>((bits >> MANTISSA_BITS) & 0x7ff);
    const std::uint64_t mantissa =
        biased == 0 ? bits & MANTISSA_MASK : (bits & MANTISSA_MASK) | (MANTISSA_MASK + 1);
    const int shift = EXPONENT_BIAS - (biased == 0 ? 1 : biased);  // value = m * 2^-shift
    const std::uint64_t scale = POWERS_OF_TEN[static_cast<std::size_t>(precision)];

    std::uint64_t whole;
    std::uint64_t fraction = 0;  // in units of 10^-precision
    if (shift <= 0) {
        whole = mantissa << -shift;
    } else {
        whole = shift < 64 ? mantissa >> shift : 0;
        const std::uint64_t rest =
            shift < 64 ? mantissa & ((std::uint64_t{1} << shift) - 1) : mantissa;
        // rest * scale < 2^83 is below half a unit (2^(shift - 1)) from a
        // shift of 84 on, so a longer shift, which 128 bits cannot take,
        // leaves the fraction at 0.
        if (shift < 128) {
            const u128 scaled = static_cast<u128>(rest) * scale;
            fraction = static_cast<std::uint64_t>(scaled >> shift);
            const u128 remainder = scaled & ((u128{1} << shift) - 1);
            const u128 half = u128{1} << (shift - 1);
            // With no decimals the parity is the integer part's; otherwise the
            // integer part adds an even multiple of 10^precision.
            const std::uint64_t odd = precision == 0 ? whole & 1 : fraction & 1;
            if (remainder > half || (remainder == half && odd != 0)) {
                ++fraction;
            }
            if (fraction == scale) {
                fraction = 0;
                ++whole;  // below 2^53 + 1 here: whole came from a shifted mantissa
            }
        }
    }

    const int length = decimal_length(whole);
    first += length;
    digits_before(first, whole, length);
    if (precision == 0) {
        return first;
    }
    *first++ = '.';
    first += precision;
    digits_before(first, fraction, precision);
    return first;
}

}  // namespace

// Values of the report's size go through exact integer arithmetic; to_chars
// with a precision, printf's conversion of a finite value, writes the rest.
// NaNs and infinities are left to printf itself, so that they read exactly as
// in the reports that print with it.
char* fixed_text(char* first, double value, int precision) {
    if (precision >= 0 && precision <= EXACT_MAX_PRECISION && std::fabs(value) < EXACT_BOUND) {
        return exact_fixed_text(first, value, precision);
    }
    char* const last = first + fixed_text_capacity(precision);
    if (!std::isfinite(value)) {
        const int length =
            std::snprintf(first, static_cast<std::size_t>(last - first), "%.*f", precision, value);
        return first + length;
    }
    return std::to_chars(first, last, value, std::chars_format::fixed, precision).ptr;
}

char* decimal_text(char* first, std::uint64_t value) {
    return std::to_chars(first, first + DECIMAL_TEXT_CAPACITY, value).ptr;
}

}  // namespace rngscan
