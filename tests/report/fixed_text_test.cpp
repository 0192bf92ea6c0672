// fixed_text against printf's %.*f at every precision of the exact path and
// beyond it: the rounding edges written out, the values around each bound of
// the integer arithmetic, and random values by the million.
#include "report/fixed_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace rngscan {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double TWO_TO_64 = 0x1p64;

// The precisions the integer arithmetic takes, and two that to_chars writes.
constexpr int MAX_EXACT_PRECISION = 9;
const std::vector<int> PRECISIONS{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};

// fixed_text in a buffer of exactly its capacity, so that the sanitizer build
// catches a write past it.
std::string fixed(double value, int precision) {
    std::vector<char> text(fixed_text_capacity(precision));
    return std::string(text.data(), fixed_text(text.data(), value, precision));
}

std::string printf_fixed(double value, int precision) {
    char text[512];
    const int length = std::snprintf(text, sizeof text, "%.*f", precision, value);
    EXPECT_LT(length, static_cast<int>(sizeof text));
    return text;
}

TEST(FixedText, RoundingEdgesReadAsPrintfWritesThem) {
    struct Case {
        double value;
        int precision;
        const char* text;
    };
    const std::vector<Case> cases{
        // Exact ties go to the even digit, also when that carries into a new digit.
        {0.5, 0, "0"},
        {1.5, 0, "2"},
        {2.5, 0, "2"},
        {9.5, 0, "10"},
        {99.5, 0, "100"},
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {0.0625, 3, "0.062"},
        {1048576.0000000004656612873077392578125, 9, "1048576.000000000"},  // 2^20 + 2^-31
        // Decimal halfway points are not doubles: the double's side decides.
        {9.9999995, 6, "9.999999"},
        {std::nextafter(9.9999995, INF), 6, "10.000000"},
        {0.9999999995, 9, "0.999999999"},
        {0.9999999995, 6, "1.000000"},
        {99.995, 2, "100.00"},
        {127.99995, 4, "127.9999"},
        // The sign stays on what rounds to zero.
        {-0.0, 6, "-0.000000"},
        {-0.0, 0, "-0"},
        {-4e-7, 6, "-0.000000"},
        {-5e-7, 6, "-0.000000"},
        {-6e-7, 6, "-0.000001"},
        {std::numeric_limits<double>::denorm_min(), 9, "0.000000000"},
        {-std::numeric_limits<double>::denorm_min(), 2, "-0.00"},
        // Either side of the bound of the integer arithmetic.
        {std::nextafter(TWO_TO_64, 0.0), 2, "18446744073709549568.00"},
        {TWO_TO_64, 2, "18446744073709551616.00"},
        {-std::nextafter(TWO_TO_64, 0.0), 0, "-18446744073709549568"},
        {std::nextafter(TWO_TO_64, INF), 1, "18446744073709555712.0"},
        {0x1p63, 9, "9223372036854775808.000000000"},
        {9007199254740993.0, 4, "9007199254740992.0000"},
        {0x1p52 + 0.5, 0, "4503599627370496"},
        {0x1p52 + 1.5, 0, "4503599627370498"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.value << " at " << c.precision);
        EXPECT_EQ(printf_fixed(c.value, c.precision), c.text);
        EXPECT_EQ(fixed(c.value, c.precision), c.text);
    }
}

// Every binary exponent of the exact path, the carries at each power of ten,
// the ties of every precision and the special values, at every precision.
std::vector<double> structured_values() {
    std::vector<double> values{0.0, INF, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::max(), 1e300};
    for (int exponent = -1074; exponent <= 64; ++exponent) {
        const double power = std::ldexp(1.0, exponent);
        values.insert(values.end(),
                      {power, std::nextafter(power, 0.0), std::nextafter(power, INF),
                       std::ldexp(3.0, exponent), std::ldexp(0x1.fffffffffffffp0, exponent)});
    }
    for (int precision = 0; precision <= MAX_EXACT_PRECISION; ++precision) {
        const double unit = std::pow(10.0, -precision);
        for (double ten = 1.0; ten < 1e19; ten *= 10.0) {
            const double carry = ten - unit / 2;
            values.insert(values.end(),
                          {carry, std::nextafter(carry, 0.0), std::nextafter(carry, INF)});
        }
        for (int odd = 1; odd < 40; odd += 2) {
            const double tie = std::ldexp(odd, -(precision + 1));
            for (const double whole : {0.0, 1.0, 2.0, 255.0, 1048576.0, 0x1p40}) {
                values.push_back(whole + tie);
            }
        }
    }
    const std::size_t positive = values.size();
    for (std::size_t i = 0; i < positive; ++i) {
        values.push_back(-values[i]);
    }
    return values;
}

TEST(FixedText, MatchesPrintfOnEveryExponentTieAndCarry) {
    const std::vector<double> values = structured_values();
    for (const int precision : PRECISIONS) {
        for (const double v : values) {
            ASSERT_EQ(fixed(v, precision), printf_fixed(v, precision))
                << std::hexfloat << v << " at " << precision;
        }
    }
}

// Random doubles below 2^64 of three kinds: any bit pattern, subnormals
// included; decimal-looking values of the report's magnitudes; and integers
// with a few binary fraction digits, which are full of exact ties. to_chars,
// which the tests above and the segment map's hold to printf, is the
// reference here because printf would take seconds.
TEST(FixedText, MatchesToCharsOnMillionsOfRandomValues) {
    constexpr int COUNT = 1 << 21;
    std::mt19937_64 random(20240612);
    std::uniform_int_distribution<std::uint64_t> biased_exponent(0, 1023 + 63);
    std::uniform_real_distribution<double> decimal_exponent(-12.0, 19.0);
    std::uniform_int_distribution<int> fraction_bits(0, 12);
    char expected[64];
    char text[64];
    for (int i = 0; i < COUNT; ++i) {
        const std::uint64_t bits = random();
        double v;
        switch (i % 3) {
            case 0:
                v = std::bit_cast<double>((bits & 0x800fffffffffffff) |
                                          (biased_exponent(random) << 52));
                break;
            case 1:
                v = std::pow(10.0, decimal_exponent(random));
                break;
            default:
                v = std::ldexp(static_cast<double>(bits >> 20), -fraction_bits(random)) *
                    (bits & 1 ? -1.0 : 1.0);
                break;
        }
        const int precision = i % (MAX_EXACT_PRECISION + 1);
        const char* const expected_end = std::to_chars(expected, expected + sizeof expected, v,
                                                       std::chars_format::fixed, precision)
                                             .ptr;
        const char* const end = fixed_text(text, v, precision);
        if (std::string_view(text, end) != std::string_view(expected, expected_end)) {
            FAIL() << std::hexfloat << v << " at " << precision << ": "
                   << std::string_view(text, end);
        }
    }
}

}  // namespace
}  // namespace rngscan
