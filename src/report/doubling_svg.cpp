/*
 * Draws an SVG document showing how far five statistics lie from what random data gives, against
 * the bytes read. doubling_svg first turns the figures into positions and deviations, two vectors
 * that share an index, and takes the axis ranges from them. Only then can it build the maps x and
 * y, through which ticks, band and curves are placed. The SERIES table drives the vertical range,
 * the curves and the legend alike, so a row added there appears in all three.
 */
#include "report/doubling_svg.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "report/plot_scale.h"
#include "report/svg_writer.h"
#include "stats/random_expectation.h"

namespace rngscan {

namespace {

using svg::Box;
using svg::Frame;
using svg::Point;
using svg::Tick;

constexpr double WIDTH = 960.0;
constexpr double HEIGHT = 640.0;
constexpr Frame FRAME{90.0, 56.0, 840.0, 380.0};
constexpr double TITLE_Y = 24.0;
// Five series and the band take six rows, at 500, 520 and so on to 600, within the height of 640.
// More series need this room checked.
constexpr double LEGEND_TOP = 500.0;
constexpr double LEGEND_ROW = 20.0;
constexpr int MAX_X_TICKS = 12;
constexpr double MARKER_RADIUS = 3.0;

// Random data stays within this many standard deviations nearly always.
constexpr double BAND_DEVIATIONS = 3.0;
// The axis reaches at least this deviation, so that the band has room.
constexpr double MIN_AXIS_DEVIATION = 5.0;
// Keeps the largest deviation off the frame's edge. At a reach of 5 the axis ends at log10(6) *
// 1.05, about 0.817, instead of 0.778.
constexpr double AXIS_HEADROOM = 1.05;

constexpr std::string_view TITLE_STYLE = R"(font-size="15" font-weight="bold")";
constexpr std::string_view BAND_STYLE = R"(fill="#2ca02c" fill-opacity="0.12")";
constexpr std::string_view ZERO_STYLE = R"(stroke="#666666" stroke-width="1")";
constexpr std::string_view BAND_SWATCH =
    R"(stroke="#2ca02c" stroke-opacity="0.3" stroke-width="8")";
constexpr int MC_SHARE_DECIMALS = 8;
constexpr std::string_view NOTE_STYLE = R"(text-anchor="middle" fill="#666666")";

// `deviation` is a pointer to a member: d.*s.deviation picks this series' value out of a
// RandomDeviations, so one loop serves all the statistics.
struct Series {
    const char* legend;
    const char* colour;
    double RandomDeviations::*deviation;
};

// The forms are random_deviations' (n samples, V values, k = V - 1).
constexpr Series SERIES[] = {
    {"entropy: (H - E[H]) / sd, E[H] of n random samples, sd = sqrt(2k) / (2 n ln 2)", "#1f77b4",
     &RandomDeviations::entropy},
    {"chi-square: Wilson-Hilferty ((X/k)^(1/3) - 1 + 2/(9k)) / sqrt(2/(9k))", "#ff7f0e",
     &RandomDeviations::chi_square},
    {"mean: (mean - k/2) sqrt(n) / sigma, sigma^2 = (V^2 - 1) / 12", "#2ca02c",
     &RandomDeviations::mean},
    {"Monte Carlo: (share inside - p) / sqrt(p (1 - p) / points), p = ", "#d62728",
     &RandomDeviations::monte_carlo},
    {"serial correlation: r sqrt(n)", "#9467bd", &RandomDeviations::serial_correlation},
};

// A symmetric logarithmic scale: linear near 0, logarithmic from some
// units on, so that both random data (within +-3) and a deviation of
// thousands fit one axis.
double deviation_position(double z) {
    // Adding 1 sends 0 to 0, and copysign restores the side: 3 goes to 0.602, 999 to 3 and -9 to
    // -1.
    return std::copysign(std::log10(1.0 + std::fabs(z)), z);
}

// Ticks sit at 0 and at plus and minus 3, 10, 30, 100 and so on, up to `reach`; a reach of 50
// stops at 30. `reach` must be finite, or the outer loop would not end. `y` takes scaled
// positions, so each z passes through deviation_position first, while the label keeps z itself.
std::vector<Tick> deviation_ticks(double reach, const LinearMap& y) {
    std::vector<Tick> ticks{{y(0.0), "0"}};
    for (double magnitude = 1.0; magnitude <= reach; magnitude *= 10.0) {
        for (const double factor : {1.0, 3.0}) {
            const double z = factor * magnitude;
            if (z > reach) {
                break;
            }
            if (z == 1.0) {  // too close to 0 and 3 on this scale
                continue;
            }
            const std::string label = svg::number(z, 0);
            ticks.push_back({y(deviation_position(z)), label});
            ticks.push_back({y(deviation_position(-z)), "-" + label});
        }
    }
    return ticks;
}

std::string colour_style(const Series& s, const char* extra) {
    return std::string("stroke=\"") + s.colour + "\" " + extra;
}

}  // namespace

std::string doubling_svg(const std::vector<DoublingFigure>& figures, bool bit_mode) {
    std::vector<double> positions;  // log2 of the bytes read
    std::vector<RandomDeviations> deviations;
    for (const DoublingFigure& f : figures) {
        // log2 of 0 is minus infinity and would spoil the range. Both vectors grow together, which
        // keeps their indices in step.
        if (f.bytes > 0) {
            positions.push_back(std::log2(static_cast<double>(f.bytes)));
            deviations.push_back(random_deviations(f.results, f.bytes, bit_mode));
        }
    }
    double x_lo = 20.0;  // 1 MiB to 2 MiB when there is nothing to show
    double x_hi = 21.0;
    if (!positions.empty()) {
        // The range widens to whole powers of two: positions from 20 to 22.3 give an axis from 20
        // to 23.
        x_lo = std::floor(*std::min_element(positions.begin(), positions.end()));
        x_hi = std::ceil(*std::max_element(positions.begin(), positions.end()));
        // A single report at 2^20 bytes would give an axis of no width, which has no scale; it
        // becomes 19 to 21.
        if (x_hi - x_lo < 2.0) {
            x_lo -= 1.0;
            x_hi += 1.0;
        }
        // Shifts the range without narrowing it. A lone figure of one byte gives 0 to 0, then -1
        // to 1, and here 0 to 2.
        if (x_lo < 0.0) {  // nothing below one byte
            x_hi -= x_lo;
            x_lo = 0.0;
        }
    }
    double reach = MIN_AXIS_DEVIATION;
    for (const RandomDeviations& d : deviations) {
        for (const Series& s : SERIES) {
            const double z = std::fabs(d.*s.deviation);
            // An infinite or NaN deviation must not set the range, since deviation_ticks needs a
            // finite reach.
            if (std::isfinite(z)) {
                reach = std::fmax(reach, z);
            }
        }
    }
    const double top = deviation_position(reach) * AXIS_HEADROOM;
    const LinearMap x{x_lo, x_hi, FRAME.left, FRAME.right()};
    // SVG's y grows downwards, so -top maps to the frame's bottom and positive deviations point
    // up.
    const LinearMap y{-top, top, FRAME.bottom(), FRAME.top};

    const double span = x_hi - x_lo;
    // The step is a whole number of doublings and at least 1, so the loop advances. A span of 25
    // gives a step of 3 and nine ticks; a span of 12 gives a step of 1 and thirteen, both ends
    // included.
    const double every = std::ceil(span / MAX_X_TICKS);
    std::vector<Tick> x_ticks;
    for (double k = x_lo; k <= x_hi; k += every) {
        x_ticks.push_back({x(k), size_label(std::exp2(k))});
    }

    const std::string title = std::string("Deviation from random data at each doubling (") +
                              (bit_mode ? "bit" : "byte") + " mode)";
    std::string out;
    svg::begin_document(out, WIDTH, HEIGHT, title);
    svg::text(out, {FRAME.left, TITLE_Y}, title, TITLE_STYLE);
    svg::axes(out, FRAME, x_ticks, deviation_ticks(reach, y), "bytes read (log2 scale)",
              "deviation in standard deviations (symmetric log scale)");

    svg::begin_clipped(out, "deviation-panel", FRAME);
    // The upper edge has the smaller y, so the height is bottom minus top. On the shortest axis
    // the band fills about 74% of each half, 0.602 of 0.817.
    const double band_top = y(deviation_position(BAND_DEVIATIONS));
    const double band_bottom = y(deviation_position(-BAND_DEVIATIONS));
    svg::rect(out, Box{FRAME.left, band_top, FRAME.width, band_bottom - band_top}, BAND_STYLE);
    svg::line(out, {FRAME.left, y(0.0)}, {FRAME.right(), y(0.0)}, ZERO_STYLE);
    // Drawn after the band and the zero line, since SVG paints later shapes over earlier ones.
    for (const Series& s : SERIES) {
        std::vector<Point> points;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            points.push_back({x(positions[i]), y(deviation_position(deviations[i].*s.deviation))});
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
        // This legend text ends in "p = ", and the number comes from the constant itself, so the
        // two cannot drift apart.
        if (s.deviation == &RandomDeviations::monte_carlo) {
            legend += svg::number(MC_INSIDE_PROBABILITY, MC_SHARE_DECIMALS);
        }
        svg::legend_entry(out, {FRAME.left, row}, colour_style(s, R"(stroke-width="3")"), legend);
        row += LEGEND_ROW;
    }
    // The loop leaves `row` one step below the last series, where the band's entry goes.
    svg::legend_entry(out, {FRAME.left, row}, BAND_SWATCH,
                      "band: within 3 standard deviations of random data");
    svg::end_document(out);
    return out;
}

}  // namespace rngscan
