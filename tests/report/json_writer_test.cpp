// The JSON pieces on their own: strings of arbitrary bytes, numbers that read
// back to the same double in the fewest digits, and exact 128-bit decimals.
#include "report/json_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace rngscan {
namespace {

std::string as_json_string(const std::string& bytes) {
    std::string out;
    append_json_string(out, bytes);
    return out;
}

std::string as_json_number(double value) {
    std::string out;
    append_json_number(out, value);
    return out;
}

// U+FFFD as it appears in the output.
const std::string R = "\xEF\xBF\xBD";

TEST(JsonWriter, StringsEscapeWhatJsonRequiresAndReplaceIllFormedUtf8) {
    struct Case {
        std::string bytes;
        std::string json;
    };
    const std::vector<Case> cases{
        {"", "\"\""},
        {"/tmp/random.bin", "\"/tmp/random.bin\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x00\x01\x1f\x20\x7e\x7f", 6), "\"\\u0000\\u0001\\u001f ~\\u007f\""},
        // Well-formed sequences of two, three and four bytes, at the edges of
        // their ranges, are copied.
        {"\xC2\x80\xC3\xA9\xDF\xBF", "\"\xC2\x80\xC3\xA9\xDF\xBF\""},
        {"\xE0\xA0\x80\xE2\x82\xAC\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
         "\"\xE0\xA0\x80\xE2\x82\xAC\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\""},
        {"\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         "\"\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\""},
        // One U+FFFD per maximal ill-formed subsequence: a lone continuation
        // byte, bytes that never start a sequence (C0, C1, F5..FF) ...
        {"\x80", "\"" + R + "\""},
        {"a\xBF"
         "b",
         "\"a" + R + "b\""},
        {"\xC0\xAF", "\"" + R + R + "\""},
        {"\xC1\xBF\xF5\xFF", "\"" + R + R + R + R + "\""},
        // ... a sequence cut short, at the end or by another byte, as one ...
        {"\xE2\x82", "\"" + R + "\""},
        {"\xE2\x82"
         "A",
         "\"" + R + "A\""},
        {"\xF0\x9F\x98", "\"" + R + "\""},
        {"\xF0\x9F\x98\xC3\xA9", "\"" + R + "\xC3\xA9\""},
        {"\xC3", "\"" + R + "\""},
        {"\xC3\"", "\"" + R + "\\\"\""},
        // ... and overlong forms, surrogates and code points above U+10FFFF,
        // whose second byte is already out of range, byte by byte.
        {"\xE0\x80\x80", "\"" + R + R + R + "\""},
        {"\xED\xA0\x80", "\"" + R + R + R + "\""},
        {"\xF0\x80\x80\x80", "\"" + R + R + R + R + "\""},
        {"\xF4\x90\x80\x80", "\"" + R + R + R + R + "\""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char ch : c.bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned char>(ch));
            shown += hex;
        }
        SCOPED_TRACE(shown);
        EXPECT_EQ(as_json_string(c.bytes), c.json);
    }
}

TEST(JsonWriter, NamesAreSeparatedByCommasInsideTheirObject) {
    std::string out = "{";
    append_json_name(out, "a");
    out += "1";
    append_json_name(out, "b");
    out += "{";
    append_json_name(out, "c");
    out += "null}";
    append_json_name(out, "d\"");
    out += "2}";
    EXPECT_EQ(out, "{\"a\":1,\"b\":{\"c\":null},\"d\\\"\":2}");
}

TEST(JsonWriter, NumbersInTheirShortestForm) {
    struct Case {
        double value;
        const char* json;
    };
    const std::vector<Case> cases{
        {0.0, "0"},
        {-0.0, "-0"},
        {4.0, "4"},
        {127.5, "127.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {2.857142857142857, "2.857142857142857"},
        {1.1447571805123631e-08, "1.1447571805123631e-08"},
        {10000.0, "10000"},  // as short as 1e+04: the plain form wins the tie
        {100000.0, "1e+05"},
        {9007199254740992.0, "9007199254740992"},
        {1512274105433059491840.0, "1512274105433059491840"},  // shorter than 1.5...e+21
        {1e21, "1e+21"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {-std::numeric_limits<double>::min(), "-2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(as_json_number(c.value), c.json);
    }
}

// Over doubles of every exponent: the text is a JSON number, reads back to
// the very same double, and one significant digit fewer never would.
TEST(JsonWriter, NumbersReadBackExactlyAndHaveNoDigitToSpare) {
    const std::regex json_number("-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?");
    std::uint64_t state = 20261224;
    int checked = 0;
    while (checked < 20000) {
        state += 0x9E3779B97F4A7C15ULL;  // splitmix64
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        // Every fourth value is a small integer or a short decimal, which the
        // bit patterns alone almost never give.
        const double value =
            checked % 4 == 0 ? static_cast<double>(z % 100000) / 8.0 : std::bit_cast<double>(z);
        if (!std::isfinite(value)) {
            continue;
        }
        ++checked;
        const std::string text = as_json_number(value);
        SCOPED_TRACE(text);
        ASSERT_TRUE(std::regex_match(text, json_number));
        const double back = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value));
        // A plain integer is the exact value (the form to_chars takes for a
        // large integral double when it is fewer characters than the
        // exponent form); any other form has no significant digit to spare.
        if (text.find_first_of(".eE") == std::string::npos) {
            char exact[400];
            std::snprintf(exact, sizeof exact, "%.0f", value);
            ASSERT_EQ(text, exact);
            continue;
        }
        std::string digits;
        for (const char c : text.substr(0, text.find_first_of("eE"))) {
            if (c >= '0' && c <= '9') {
                digits += c;
            }
        }
        digits.erase(0, digits.find_first_not_of('0'));
        digits.erase(digits.find_last_not_of('0') + 1);
        const int significant = static_cast<int>(digits.size());
        if (significant >= 2) {
            char shorter[40];
            std::snprintf(shorter, sizeof shorter, "%.*e", significant - 2, value);
            ASSERT_NE(std::strtod(shorter, nullptr), value) << shorter << " reads back too";
        }
    }
}

TEST(JsonWriter, TotalsAsExactDecimalStrings) {
    struct Case {
        Total value;
        const char* json;
    };
    const Total two_64 = Total{1} << 64;
    const std::vector<Case> cases{
        {0, "\"0\""},
        {7, "\"7\""},
        {10, "\"10\""},
        {(Total{1} << 53) + 1, "\"9007199254740993\""},  // the first integer a double misses
        {two_64 - 1, "\"18446744073709551615\""},
        {two_64, "\"18446744073709551616\""},
        {two_64 * 65025, "\"1199499533392963593830400\""},
        {~Total{0}, "\"340282366920938463463374607431768211455\""},
    };
    for (const Case& c : cases) {
        std::string out;
        append_json_decimal_string(out, c.value);
        EXPECT_EQ(out, c.json);
    }
}

}  // namespace
}  // namespace rngscan
