// Each picture, on the inputs at its edges, written to a file that xmllint
// accepts and rsvg-convert renders; and the paths that cannot be written.
#include "report/svg_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "report/doubling_svg.h"
#include "report/histogram_svg.h"
#include "report/segment_svg.h"
#include "stats/chi_square_probability.h"
#include "stats/random_expectation.h"
#include "support/run_program.h"
#include "support/svg_check.h"
#include "support/svg_layout.h"

namespace rngscan {
namespace {

using testing_support::svg_file_faults;
using testing_support::svg_text_faults;
using testing_support::TempDir;

// Draws segment maps, doubling charts and histograms from made-up figures and checks the SVG that
// results. Small factory functions turn figures into a PictureCase, which can both return the
// picture's text and write it to a path; expect_sound_pictures then checks that the two agree and
// that neither the file nor the text layout has faults. Other tests search the SVG text for
// circles, rectangles and labels to check where a value is drawn. The last test gives the three
// writers paths that cannot be written and expects false.
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITY_ = std::numeric_limits<double>::infinity();

void skip_without_tools() {
    for (const char* tool : {"xmllint", "rsvg-convert"}) {
        if (!testing_support::tool_installed(tool)) {
            GTEST_SKIP() << tool << " is not installed (packages libxml2-utils, librsvg2-bin)";
        }
    }
}

// A case: its name, the picture's text, and how to write it to a path.
struct PictureCase {
    std::string name;
    // The text is produced without touching a file, so it can serve as the expected content of
    // what the write function leaves on disk.
    std::function<std::string()> text;
    std::function<bool(const char*)> write;
};

void expect_sound_pictures(const std::vector<PictureCase>& cases) {
    skip_without_tools();
    const TempDir dir;
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so a write must replace the previous picture completely;
        // leftovers from a longer one would show up in the comparison below.
        const std::string path = dir.file("picture.svg");
        // A failed write ends this helper at once, because the checks below would otherwise read a
        // missing file or the previous case's picture.
        ASSERT_TRUE(c.write(path.c_str()));
        // Once file and text are known to be equal, the layout check on the text holds for the
        // file as well.
        EXPECT_EQ(testing_support::read_file(path), c.text());
        EXPECT_EQ(svg_file_faults(dir, path), "");
        EXPECT_EQ(testing_support::text_layout_faults(c.text()), "");
    }
}

SegmentPicture segments(std::uint64_t size, bool bit_mode, const std::vector<SegmentFigure>& add) {
    SegmentPicture picture(size, bit_mode);
    // Figures are added in the order given; the callers here list them by rising offset.
    for (const SegmentFigure& f : add) {
        picture.add(f);
    }
    return picture;
}

// `count` segments of `size` bytes, the last `last` bytes long, with
// entropies near random data's and probabilities spread over (0, 1), every
// 97th an exact 0, every 89th an exact 1, every 83rd a NaN entropy.
std::vector<SegmentFigure> spread_segments(std::uint64_t count, std::uint64_t size,
                                           std::uint64_t last) {
    std::vector<SegmentFigure> figures;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Multiples of the golden ratio's fraction, taken modulo 1, spread evenly without a random
        // generator: 0, 0.618, 0.236, 0.854 and so on. The pictures are therefore the same on each
        // run.
        const double u = std::fmod(static_cast<double>(i) * 0.618033988749895, 1.0);
        // The test for 97 comes first, so index 0, which is a multiple of both numbers, gets
        // probability 0 and not 1.
        double p = i % 97 == 0 ? 0.0 : (i % 89 == 0 ? 1.0 : u);
        // The entropy stays within 0.02 of 7.8. Index 0 is a NaN here as well, so a spread begins
        // with a segment that has no entropy and a probability of 0.
        double h = i % 83 == 0 ? NOT_A_NUMBER : 7.8 + 0.04 * (u - 0.5);
        // The shorter length changes only the last segment's size, not its offset: with 1000
        // segments of 1024 bytes the last begins at 1022976.
        figures.push_back({i * size, i + 1 == count ? last : size, h, p});
    }
    return figures;
}

PictureCase segment_case(const std::string& name, const SegmentPicture& picture) {
    // The picture is captured by value because the case outlives the argument, which is a
    // temporary in the calls below. The writer gets a null name while the text is made for
    // "standard input", so the comparison of the two also checks what a null name is shown as.
    return {name, [picture] { return segment_svg(picture, "standard input"); },
            [picture](const char* path) { return write_segment_picture(path, picture, nullptr); }};
}

// The cases go from no segment to 20000. The list of 1000 holds 11 zero probabilities, 11 ones and
// 13 NaN entropies, so gaps and both extremes fall into one picture.
TEST(SvgPictures, SegmentMaps) {
    expect_sound_pictures({
        segment_case("no segments", segments(1024, false, {})),
        segment_case("one segment", segments(1024, false, {{0, 1024, 7.8, 0.5}})),
        segment_case("one short segment", segments(1024, false, {{0, 10, 3.1, 0.0}})),
        segment_case("a short last one, zeros, ones and NaNs",
                     segments(1024, false, spread_segments(1000, 1024, 100))),
        segment_case("bins merged", segments(4096, false, spread_segments(20000, 4096, 4096))),
        segment_case("bit mode", segments(64, true, spread_segments(300, 64, 1))),
        segment_case("all figures NaN", segments(1, false, {{0, 1, NOT_A_NUMBER, NOT_A_NUMBER}})),
    });
}

// The line for random data is at the entropy of the segment's size, not
// at the maximum, and a shorter last segment has its own.
TEST(SvgPictures, SegmentMapShowsRandomDataOfTheSegmentSize) {
    // Ten full segments leave no shorter last one with a level of its own. The expected 7.8088 is
    // below 8 because 1024 bytes give each of the 256 values only four occurrences on average, too
    // few for random data to look perfectly even.
    const std::string text =
        segment_svg(segments(1024, false, spread_segments(10, 1024, 1024)), "x");
    EXPECT_NE(text.find("random data of this segment size: 7.8088"), std::string::npos);
    EXPECT_EQ(svg_text_faults(text), "");
}

// The chi-square probability keeps its default; a test that depends on it must set it afterwards.
Results results_of(double entropy, double chi_square, double mean, double pi, double serial) {
    Results r;
    r.entropy = entropy;
    r.chi_square = chi_square;
    r.mean = mean;
    r.monte_carlo_pi = pi;
    r.serial_correlation = serial;
    return r;
}

PictureCase doubling_case(const std::string& name, const std::vector<DoublingFigure>& figures,
                          bool bit_mode) {
    // Both functions copy the figures and the mode, since the lists passed in are often
    // temporaries that are gone when the case is run.
    return {
        name, [=] { return doubling_svg(figures, bit_mode, "standard input"); },
        [=](const char* path) { return write_doubling_picture(path, figures, bit_mode, nullptr); }};
}

TEST(SvgPictures, Doublings) {
    const Results near_random =
        results_of(expected_random_entropy(1 << 20, 256), 250.0, 127.49, 3.1416, 0.0005);
    const Results skewed = results_of(6.5, 1e7, 100.0, 3.6, 0.3);
    // An undefined serial correlation is marked by its own constant and not by a NaN, so the
    // figures of an empty input mix the two.
    const Results empty =
        results_of(NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER, SERIAL_UNDEFINED);
    // These are edge values: no entropy, an infinite chi-square, the highest byte mean, and a pi
    // of 4, which is what comes out when all points lie inside the circle.
    const Results extreme = results_of(0.0, INFINITY_, 255.0, 4.0, SERIAL_UNDEFINED);
    std::vector<DoublingFigure> doublings;
    // The sizes run from 2^20 to 2^40, 21 figures, of which the six below 2^26 look random and the
    // rest skewed. The 64-bit constant is needed because 1 << 40 does not fit an int.
    for (std::uint64_t bytes = 1 << 20; bytes <= (std::uint64_t{1} << 40); bytes *= 2) {
        doublings.push_back({bytes, bytes < (1 << 26) ? near_random : skewed});
    }
    // The last figure is an end of input that is not a power of two, just after the doubling at
    // 2^40.
    doublings.push_back({(std::uint64_t{1} << 40) + 12345, skewed});
    expect_sound_pictures({
        doubling_case("no figures", {}, false),
        doubling_case("an empty input", {{0, empty}}, false),
        doubling_case("one doubling", {{1 << 20, near_random}}, false),
        doubling_case("one byte", {{1, extreme}}, false),
        doubling_case("many, from random to skewed", doublings, false),
        doubling_case("undefined and infinite values", {{1 << 20, extreme}, {1 << 21, empty}},
                      false),
        doubling_case("bit mode", {{1 << 20, results_of(0.99, 3.0, 0.5, 3.14, 0.0)}}, true),
    });
}

// The tests find shapes by these exact pieces of SVG text, so a colour or opacity changed in the
// drawing code must be changed here too.
constexpr char ENTROPY_COLOUR[] = "#1f77b4";
constexpr char CHI_SQUARE_COLOUR[] = "#ff7f0e";
constexpr char DEVIATION_BAND[] = "fill-opacity=\"0.12\"";

// Bits whose counts are too even: one degree of freedom's chi-square of
// almost 0, whose probability the report calls suspect, lies below the band.
TEST(SvgPictures, DoublingsShowTooEvenBitsOutsideTheBand) {
    for (const double chi_square : {1e-9, 1e-6}) {
        SCOPED_TRACE(chi_square);
        Results r = results_of(1.0, chi_square, 0.5, 3.1416, 0.0);
        // The flag selects bit mode, where the two counts leave one degree of freedom. The
        // probability is set to match the chi-square because results_of does not fill it in.
        r.chi_square_probability = compute_chi_square_probability(chi_square, true);
        const std::string svg = doubling_svg({{1 << 20, r}}, true, "x");
        const std::vector<testing_support::Rect> band =
            testing_support::styled_rects(svg, DEVIATION_BAND);
        // The counts are asserted before the first element is read; a changed style would
        // otherwise lead to an access into an empty list.
        ASSERT_EQ(band.size(), 1u);
        const auto points = testing_support::circles(svg, CHI_SQUARE_COLOUR);
        ASSERT_EQ(points.size(), 1u);
        // SVG's y grows downwards, so a y greater than the band's lower edge is below the band.
        // The next check keeps the point above the bottom of the first frame, so it is still
        // visible.
        EXPECT_GT(points[0].second, band[0].y + band[0].height);
        EXPECT_LT(points[0].second,
                  testing_support::frames(svg).at(0).y + testing_support::frames(svg).at(0).height);
    }
}

// Entropy and chi-square come from the same counts: a biased source puts
// them at the same height, in byte mode and in bit mode.
TEST(SvgPictures, DoublingsDrawEntropyAndChiSquareOnOneScale) {
    struct Case {
        bool bit_mode;
        double share;  // of ones, or of the byte values 0 to 127
    };
    // At 2^28 bytes the bit shares 0.51 and 0.5005 give chi-squares of about 859000 and 2147, so
    // both a strong and a weak bias are covered; the byte case gives about 107000.
    for (const Case c : {Case{true, 0.51}, Case{true, 0.5005}, Case{false, 0.51}}) {
        SCOPED_TRACE(c.share);
        const std::uint64_t bytes = std::uint64_t{1} << 28;
        const double n = static_cast<double>(bytes) * (c.bit_mode ? 8 : 1);
        const double values = c.bit_mode ? 2 : 256;
        const double half = values / 2;
        // Half the values share `share` evenly, the other half the rest.
        const double low = c.share / half;
        const double high = (1.0 - c.share) / half;
        // Each half contributes its number of values times p*log2(p). In bit mode with share 0.51
        // a half is one value, and the entropy is about 0.99971.
        const double entropy = -half * (low * std::log2(low) + high * std::log2(high));
        const double expected = n / values;
        // In the same case each count is off by 0.01n from n/2, so the sum is 0.0004n. For small
        // biases chi-square is close to 2 ln 2 times n times the entropy missing from its maximum,
        // which is why one scale can fit both.
        const double chi_square = half * (std::pow(n * low - expected, 2) / expected +
                                          std::pow(n * high - expected, 2) / expected);
        Results r = results_of(entropy, chi_square, 0.5, 3.1416, 0.0);
        r.chi_square_probability = compute_chi_square_probability(chi_square, c.bit_mode);
        const std::string svg = doubling_svg({{bytes, r}}, c.bit_mode, "x");
        const auto h = testing_support::circles(svg, ENTROPY_COLOUR);
        const auto x = testing_support::circles(svg, CHI_SQUARE_COLOUR);
        ASSERT_EQ(h.size(), 1u);
        ASSERT_EQ(x.size(), 1u);
        // The relation between the two is only approximate and coordinates are rounded, so a
        // difference of 2 SVG units is accepted.
        EXPECT_NEAR(h[0].second, x[0].second, 2.0);
    }
}

// The counts as compute_statistics leaves them, bit mode's counts[0] included.
Accumulators counted(const std::vector<std::uint64_t>& counts) {
    Accumulators acc;
    for (std::size_t v = 0; v < counts.size(); ++v) {
        acc.counts[v] = counts[v];
        // The total is kept equal to the sum of the counts. Values beyond the given list keep
        // their default count, so bit mode needs just two entries.
        acc.total_samples += counts[v];
    }
    return acc;
}

PictureCase histogram_case(const std::string& name, const Accumulators& acc, bool bit_mode) {
    return {
        name, [=] { return histogram_svg(acc, bit_mode, "standard input"); },
        [=](const char* path) { return write_histogram_picture(path, acc, bit_mode, nullptr); }};
}

TEST(SvgPictures, Histograms) {
    std::vector<std::uint64_t> near_even(256);
    for (std::size_t v = 0; v < 256; ++v) {
        // The remainder lies in 0 to 128, so the counts lie in 4032 to 4160, at most 64 from 4096,
        // which is one standard deviation for random data. Adding before subtracting keeps the
        // unsigned result from wrapping: value 0 gives 4096 + 0 - 64.
        near_even[v] = 4096 + (v * 37) % 129 - 64;
    }
    std::vector<std::uint64_t> one_value(256);
    one_value[65] = 1000;
    // 256 counts of 2^50 add up to 2^58, which tries the labels and the scaling with very large
    // numbers.
    const std::vector<std::uint64_t> huge(256, std::uint64_t{1} << 50);
    expect_sound_pictures({
        histogram_case("no bytes", Accumulators{}, false),
        histogram_case("no bits", Accumulators{}, true),
        histogram_case("near even counts", counted(near_even), false),
        histogram_case("one value", counted(one_value), false),
        histogram_case("2^58 bytes", counted(huge), false),
        histogram_case("bits", counted({380, 420}), true),
        histogram_case("one bit", counted({0, 1}), true),
    });
}

TEST(SvgPictures, UnwritablePathsGiveFalse) {
    // The paths fail in different ways: the first lies in a directory that does not exist, the
    // second is itself a directory, and the third is a device without space.
    const TempDir dir;
    const SegmentPicture picture = segments(1024, false, spread_segments(3, 1024, 1024));
    const std::vector<DoublingFigure> figures{{1 << 20, Results{}}};
    const Accumulators acc = counted({1, 2, 3});
    // /dev/full takes the open and the writes into the buffer, and fails the flush.
    for (const std::string& path :
         {dir.file("missing/picture.svg"), dir.path(), std::string("/dev/full")}) {
        SCOPED_TRACE(path);
        // The figures are valid, so the path alone can be the reason for false. The writers report
        // failure through the return value.
        EXPECT_FALSE(write_segment_picture(path.c_str(), picture, nullptr));
        EXPECT_FALSE(write_doubling_picture(path.c_str(), figures, false, nullptr));
        EXPECT_FALSE(write_histogram_picture(path.c_str(), acc, false, nullptr));
    }
}

}  // namespace
}  // namespace rngscan
