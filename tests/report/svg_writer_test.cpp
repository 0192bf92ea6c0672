// The SVG text pieces: escaping, numbers whatever the locale, and shapes
// that leave non-finite points out.
#include "report/svg_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace rngscan::svg {
namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITY_ = std::numeric_limits<double>::infinity();

TEST(SvgWriter, EscapesTheXmlSpecialCharacters) {
    std::string out;
    // All five special characters occur here. The ampersand has to be handled no later than the
    // others: replacing it in a second pass would turn an already written &lt; into &amp;lt;.
    append_escaped(out, "a<b & \"c\" > 'd'");
    EXPECT_EQ(out, "a&lt;b &amp; &quot;c&quot; &gt; &apos;d&apos;");
}

TEST(SvgWriter, NumbersWithFixedDecimals) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // -0.25 lies exactly between two one-decimal values and goes to the even digit, -0.2. A value
    // that rounds to zero loses its sign, so -0.001 gives 0.00, and non-finite values give a bare
    // 0 whatever the decimals.
    const Case cases[] = {
        {1.5, 2, "1.50"},    {-0.25, 1, "-0.2"},   {1234567.891, 0, "1234568"},
        {-0.001, 2, "0.00"}, {-0.0, 0, "0"},       {NOT_A_NUMBER, 2, "0"},
        {INFINITY_, 2, "0"}, {-INFINITY_, 0, "0"}, {0.1, 17, "0.10000000000000001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(number(c.value, c.decimals), c.text) << c.value;
    }
    // The largest doubles have room for all their digits.
    const std::string huge = number(-std::numeric_limits<double>::max(), 17);
    // A sign, 309 integer digits, the point and 17 decimals make 328 characters.
    EXPECT_EQ(huge.size(), 1 + 309 + 1 + 17u);
    EXPECT_EQ(huge.substr(0, 4), "-179");
}

TEST(SvgWriter, PolylineBreaksAtNonFinitePointsAndDropsLoneOnes) {
    std::string out;
    // The NaN ends the run 0, 1. The point at 3 then stands alone between two non-finite ones and
    // is dropped, and 5 to 7 form a second element that repeats the attributes.
    polyline(out,
             {{0, 0}, {1, 1}, {NOT_A_NUMBER, 2}, {3, 3}, {4, INFINITY_}, {5, 5}, {6, 6}, {7, 7}},
             R"(stroke="red")");
    EXPECT_EQ(out,
              "<polyline fill=\"none\" points=\"0.00,0.00 1.00,1.00\" stroke=\"red\"/>\n"
              "<polyline fill=\"none\" points=\"5.00,5.00 6.00,6.00 7.00,7.00\" "
              "stroke=\"red\"/>\n");
    std::string dots;
    // Unlike in a polyline, a lone finite point is still drawn.
    markers(dots, {{NOT_A_NUMBER, 0}, {3, 3}}, 2, "");
    EXPECT_EQ(dots, "<circle cx=\"3.00\" cy=\"3.00\" r=\"2.00\"/>\n");
}

TEST(SvgWriter, BoxesAsOnePathWithoutNonFiniteOnes) {
    std::string out;
    // Each box is x, y, width, height. The height 1e9 comes out as 100000.00, so huge sizes are
    // capped while the box stays.
    boxes(out, {{1, 2, 3, 4}, {NOT_A_NUMBER, 0, 1, 1}, {0, 0, INFINITY_, 1}, {-1, 0, 0.5, 1e9}},
          "fill=\"blue\"");
    EXPECT_EQ(out,
              "<path d=\"M1.00,2.00h3.00v4.00h-3.00z M-1.00,0.00h0.50v100000.00h-0.50z\" "
              "fill=\"blue\"/>\n");
    std::string none;
    // With no box left there is no path element at all, not one with empty data.
    boxes(none, {{NOT_A_NUMBER, 0, 1, 1}}, "");
    EXPECT_EQ(none, "");
}

TEST(SvgWriter, TextIsEscapedAndLinesWithoutFiniteEndsLeftOut) {
    std::string out;
    text(out, {1, 2}, "x < y", R"(text-anchor="end")");
    line(out, {0, 0}, {NOT_A_NUMBER, 1}, "");
    EXPECT_EQ(out, "<text x=\"1.00\" y=\"2.00\" text-anchor=\"end\">x &lt; y</text>\n");
}

// File names may be any bytes: what is not UTF-8, and control characters,
// which XML refuses, become U+FFFD; valid sequences stay.
TEST(SvgWriter, ReadableTextIsValidUtf8ForXml) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    const Case cases[] = {
        {"plain name.bin", "plain name.bin"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"a\x01"
         "b\x7F",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"cut \xC3", "cut \xEF\xBF\xBD"},
        {"\xFF", "\xEF\xBF\xBD"},
        // An overlong form, a surrogate and a code point past U+10FFFF: a
        // replacement for each byte.
        {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readable_text(c.bytes), c.text) << c.bytes;
    }
}

// A long name keeps its end, and a cut never splits a character.
TEST(SvgWriter, ShortenedFromTheFront) {
    struct Case {
        const char* text;
        std::size_t limit;
        const char* shortened;
    };
    const Case cases[] = {
        {"/data/run/output.bin", 20, "/data/run/output.bin"},
        {"/data/run/output.bin", 11, "\xE2\x80\xA6output.bin"},
        {"\xC3\xA9/\xC3\xA9/\xC3\xA9", 3, "\xE2\x80\xA6/\xC3\xA9"},
        {"abc", 1, "\xE2\x80\xA6"},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortened_front(c.text, c.limit), c.shortened) << c.text << " " << c.limit;
    }
}

}  // namespace
}  // namespace rngscan::svg
