#include "report/doubling_svg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "report/deviation_scale.h"
#include "report/plot_scale.h"
#include "report/svg_writer.h"
#include "stats/chi_square_probability.h"
#include "stats/normal_quantile.h"
#include "stats/random_expectation.h"

namespace rngscan {

namespace {

using svg::Box;
using svg::Frame;
using svg::Point;
using svg::Tick;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double WIDTH = 960.0;
constexpr double HEIGHT = 660.0;
constexpr Frame FRAME{100.0, 56.0, 830.0, 380.0};
constexpr Point TITLE_AT{100.0, 24.0};
constexpr double LEGEND_TOP = 496.0;
constexpr double LEGEND_ROW = 20.0;
constexpr int MAX_X_TICKS = 12;
constexpr double X_PAD = 0.25;  // of a doubling at either end: no point sits on the frame
constexpr double MARKER_RADIUS = 3.0;
// Pixels at each end of the frame for the points of an infinite
// deviation, and between them and the finite scale's ends.
constexpr double OFF_SCALE_STRIP = 14.0;
constexpr double Y_PAD = 6.0;

// Random data stays within this many standard deviations nearly always.
constexpr double BAND_DEVIATIONS = 3.0;
// The axis reaches at least this deviation, so that the band has room.
constexpr double MIN_AXIS_DEVIATION = 5.0;

constexpr std::string_view BAND_STYLE = R"(fill="#2ca02c" fill-opacity="0.12")";
constexpr std::string_view ZERO_STYLE = R"(stroke="#666666" stroke-width="1")";
constexpr std::string_view STRIP_STYLE = R"(fill="#f6dede")";
constexpr std::string_view BAND_SWATCH =
    R"(stroke="#2ca02c" stroke-opacity="0.3" stroke-width="8")";
constexpr std::string_view STRIP_SWATCH = R"(stroke="#f6dede" stroke-width="8")";
constexpr int MC_SHARE_DECIMALS = 8;
constexpr std::string_view NOTE_STYLE = R"(text-anchor="middle" fill="#666666")";
constexpr std::string_view TERMS_STYLE = R"(fill="#444444")";

// The deviations the picture draws: entropy and chi-square on one scale,
// both from the counts' chi-square, the rest as random_deviations has them.
struct Deviations {
    double entropy;
    double chi_square;
    double mean;
    double monte_carlo;
    double serial_correlation;
};

struct Series {
    const char* legend;
    const char* colour;
    double Deviations::*deviation;
    const char* dashes;  // entropy's line is dashed over chi-square's, which it often covers
};

constexpr Series SERIES[] = {
    {"entropy H: as the chi-square X = k + 2 n ln 2 (E[H] - H), E[H] of n random samples",
     "#1f77b4", &Deviations::entropy, "6 4"},
    {"chi-square X: from k up ((X/k)^(1/3) - 1 + 2/(9k)) / sqrt(2/(9k)), below k the normal "
     "quantile of 1 - P",
     "#ff7f0e", &Deviations::chi_square, ""},
    {"mean: (mean - k/2) sqrt(n) / sigma, sigma^2 = (V^2 - 1) / 12", "#2ca02c", &Deviations::mean,
     ""},
    {"Monte Carlo: (share inside - p) / sqrt(p (1 - p) / points), p = ", "#d62728",
     &Deviations::monte_carlo, ""},
    {"serial correlation: r sqrt(n)", "#9467bd", &Deviations::serial_correlation, ""},
};

constexpr std::string_view TERMS =
    "n: samples read; V: values of a sample (256, bits 2); k = V - 1; P: the report's "
    "chi-square probability";

// A chi-square of k degrees of freedom as a normal deviate. Above k the
// cube-root form keeps the size of values whose probability underflows;
// below it, only the quantile of the lower tail reaches the too-even
// counts of one degree of freedom, for which the cube-root form cannot go
// below -1.65.
double chi_square_deviation(double x, double probability, double k) {
    if (std::isnan(x)) {
        return x;
    }
    if (x >= k) {
        const double wh = 2.0 / (9.0 * k);
        return (std::cbrt(x / k) - (1.0 - wh)) / std::sqrt(wh);
    }
    return normal_quantile(1.0 - probability);
}

Deviations deviations_of(const DoublingFigure& f, bool bit_mode) {
    const RandomDeviations d = random_deviations(f.results, f.bytes, bit_mode);
    const double k = bit_mode ? 1.0 : 255.0;
    // d.entropy is (H - E[H]) / (sqrt(2k) / (2 n ln 2)): its deficit as a
    // chi-square, which the plug-in entropy of the same counts is to
    // second order.
    const double entropy_x = std::fmax(0.0, k - d.entropy * std::sqrt(2.0 * k));
    const double entropy_p =
        entropy_x < k ? compute_chi_square_probability(entropy_x, bit_mode) : 0.0;
    return {chi_square_deviation(entropy_x, entropy_p, k),
            chi_square_deviation(f.results.chi_square, f.results.chi_square_probability, k), d.mean,
            d.monte_carlo, d.serial_correlation};
}

std::string colour_style(const Series& s, const char* extra) {
    std::string style = std::string("stroke=\"") + s.colour + "\" " + extra;
    if (*s.dashes != '\0') {
        style += std::string(" stroke-dasharray=\"") + s.dashes + '"';
    }
    return style;
}

}  // namespace

std::string doubling_svg(const std::vector<DoublingFigure>& figures, bool bit_mode,
                         std::string_view input) {
    std::vector<double> positions;  // log2 of the bytes read
    std::vector<Deviations> deviations;
    for (const DoublingFigure& f : figures) {
        if (f.bytes > 0) {
            positions.push_back(std::log2(static_cast<double>(f.bytes)));
            deviations.push_back(deviations_of(f, bit_mode));
        }
    }
    double x_lo = 20.0;  // 1 MiB to 2 MiB when there is nothing to show
    double x_hi = 21.0;
    if (!positions.empty()) {
        x_lo = std::floor(*std::min_element(positions.begin(), positions.end()));
        x_hi = std::ceil(*std::max_element(positions.begin(), positions.end()));
        if (x_hi - x_lo < 2.0) {
            x_lo -= 1.0;
            x_hi += 1.0;
        }
        if (x_lo < 0.0) {  // nothing below one byte
            x_hi -= x_lo;
            x_lo = 0.0;
        }
    }
    double reach = MIN_AXIS_DEVIATION;
    std::size_t off_scale = 0;
    for (const Deviations& d : deviations) {
        for (const Series& s : SERIES) {
            const double z = std::fabs(d.*s.deviation);
            if (std::isfinite(z)) {
                reach = std::fmax(reach, z);
            } else if (std::isinf(z)) {
                ++off_scale;
            }
        }
    }
    const double top = deviation_position(reach);
    const LinearMap x{x_lo - X_PAD, x_hi + X_PAD, FRAME.left, FRAME.right()};
    const LinearMap y{-top, top, FRAME.bottom() - OFF_SCALE_STRIP - Y_PAD,
                      FRAME.top + OFF_SCALE_STRIP + Y_PAD};
    // An infinite deviation goes to the middle of its strip.
    const auto y_of = [&](double z) {
        if (std::isinf(z)) {
            return z > 0 ? FRAME.top + 0.5 * OFF_SCALE_STRIP
                         : FRAME.bottom() - 0.5 * OFF_SCALE_STRIP;
        }
        return y(deviation_position(z));
    };

    const double span = x_hi - x_lo;
    const double every = std::ceil(span / MAX_X_TICKS);
    std::vector<Tick> x_ticks;
    for (double k = x_lo; k <= x_hi; k += every) {
        x_ticks.push_back({x(k), size_label(std::exp2(k))});
    }
    std::vector<Tick> y_ticks = deviation_ticks(reach, y);
    y_ticks.push_back({y_of(INF), "\u221e"});
    y_ticks.push_back({y_of(-INF), "-\u221e"});

    const std::string title = std::string("Deviation from random data at each doubling (") +
                              (bit_mode ? "bit" : "byte") + " mode)";
    std::string out;
    svg::begin_document(out, WIDTH, HEIGHT, title + ", input: " + std::string(input));
    svg::heading(out, TITLE_AT, FRAME.right(), title, input);
    svg::axes(out, FRAME, x_ticks, y_ticks, "bytes read (log2 scale)",
              "deviation in standard deviations (symmetric log scale)");

    svg::begin_clipped(out, "deviation-panel", FRAME);
    svg::rect(out, Box{FRAME.left, FRAME.top, FRAME.width, OFF_SCALE_STRIP}, STRIP_STYLE);
    svg::rect(out, Box{FRAME.left, FRAME.bottom() - OFF_SCALE_STRIP, FRAME.width, OFF_SCALE_STRIP},
              STRIP_STYLE);
    const double band_top = y(deviation_position(BAND_DEVIATIONS));
    const double band_bottom = y(deviation_position(-BAND_DEVIATIONS));
    svg::rect(out, Box{FRAME.left, band_top, FRAME.width, band_bottom - band_top}, BAND_STYLE);
    svg::line(out, {FRAME.left, y(0.0)}, {FRAME.right(), y(0.0)}, ZERO_STYLE);
    // The first series is drawn last, over the others.
    for (auto it = std::rbegin(SERIES); it != std::rend(SERIES); ++it) {
        const Series& s = *it;
        std::vector<Point> points;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            points.push_back({x(positions[i]), y_of(deviations[i].*s.deviation)});
        }
        svg::polyline(out, points, colour_style(s, R"(stroke-width="1.5")"));
        svg::markers(out, points, MARKER_RADIUS, std::string("fill=\"") + s.colour + "\"");
    }
    svg::end_group(out);
    if (positions.empty()) {
        svg::text(out, {FRAME.left + 0.5 * FRAME.width, FRAME.top + 0.5 * FRAME.height}, "no input",
                  NOTE_STYLE);
    }

    double row = LEGEND_TOP;
    for (const Series& s : SERIES) {
        std::string legend = s.legend;
        if (s.deviation == &Deviations::monte_carlo) {
            legend += svg::number(MC_INSIDE_PROBABILITY, MC_SHARE_DECIMALS);
        }
        svg::legend_entry(out, {FRAME.left, row}, colour_style(s, R"(stroke-width="3")"), legend);
        row += LEGEND_ROW;
    }
    svg::text(out, {FRAME.left, row}, TERMS, TERMS_STYLE);
    row += LEGEND_ROW;
    svg::legend(out, {FRAME.left, row}, FRAME.right(),
                {{BAND_SWATCH, "within 3 standard deviations of random data"},
                 {STRIP_SWATCH, "off the scale (\u00b1\u221e): " + std::to_string(off_scale) +
                                    (off_scale == 1 ? " point" : " points")}});
    svg::end_document(out);
    return out;
}

}  // namespace rngscan
