/*
 * Draws the value counts as bars in one SVG document, together with the count uniform data would
 * give and a band of three standard deviations around it. The binomial mean and deviation set the
 * vertical range, the counts stretch it where they fall outside, and round_ticks moves its ends to
 * round numbers. Two linear maps then turn values and counts into pixels for ticks, bars, band and
 * line alike, so these stay aligned. Pieces are appended in painting order, later ones lying over
 * earlier ones.
 */
#include "report/histogram_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "report/plot_scale.h"
#include "report/svg_writer.h"

namespace rngscan {

namespace {

using svg::Box;
using svg::Frame;
using svg::Tick;

constexpr double WIDTH = 960.0;
constexpr double HEIGHT = 520.0;
constexpr Frame FRAME{90.0, 64.0, 840.0, 390.0};
constexpr double TITLE_Y = 24.0;
constexpr double LEGEND_Y = 52.0;
constexpr double LEGEND_SPACING = 300.0;
constexpr int Y_TICKS = 6;
constexpr double BAR_INSET = 0.1;  // of a value's slot, on each side
constexpr int BYTE_TICK_EVERY = 32;
constexpr int COUNT_DECIMALS = 1;

// Counts of uniform samples lie this many standard deviations from their
// expectation only about once in 370 values.
constexpr double BAND_DEVIATIONS = 3.0;
constexpr double VIEW_DEVIATIONS = 4.0;  // the axis reaches past the band
constexpr double ZOOM_FROM = 0.5;  // of the highest count: lowest counts above start the axis there

constexpr std::string_view TITLE_STYLE = R"(font-size="15" font-weight="bold")";
constexpr std::string_view BAR_STYLE = R"(fill="#4c72b0")";
constexpr std::string_view BAND_STYLE = R"(fill="#2ca02c" fill-opacity="0.2")";
// The band is a filled rectangle, but its legend entry takes a stroke style like that of the
// expected line, hence a second style in the same colour.
constexpr std::string_view BAND_SWATCH =
    R"(stroke="#2ca02c" stroke-opacity="0.35" stroke-width="8")";
constexpr std::string_view EXPECTED_STYLE =
    R"(stroke="#1b7a1b" stroke-width="1.5" stroke-dasharray="6 4")";
constexpr std::string_view NOTE_STYLE = R"(text-anchor="middle" fill="#666666")";

}  // namespace

std::string histogram_svg(const Accumulators& acc, bool bit_mode) {
    const int values = bit_mode ? 2 : 256;
    const double n = static_cast<double>(acc.total_samples);
    const double share = 1.0 / values;
    const double expected = n * share;
    // Each count is binomial with n trials and probability share. For 1,000,000 bytes, expected is
    // 3906.25 and sd about 62.4, so the view starts as roughly 3656.7 to 4155.8.
    const double sd = std::sqrt(n * share * (1.0 - share));
    double lowest = expected - VIEW_DEVIATIONS * sd;
    double highest = expected + VIEW_DEVIATIONS * sd;
    for (int v = 0; v < values; ++v) {
        lowest = std::fmin(lowest, static_cast<double>(acc.counts[v]));
        highest = std::fmax(highest, static_cast<double>(acc.counts[v]));
    }
    // Counts that all lie close to their expectation get an axis that
    // shows their spread; any others are drawn from 0.
    if (lowest < ZOOM_FROM * highest) {
        lowest = 0.0;
    }
    // Without samples both bounds are 0, and the substitute 1.0 gives ticks from 0 to 1 in steps
    // of 0.2.
    const TickRange r = round_ticks(lowest, highest > 0.0 ? highest : 1.0, Y_TICKS);
    const LinearMap x{0.0, static_cast<double>(values), FRAME.left, FRAME.right()};
    // The pixel range runs from bottom to top because SVG's y grows downwards.
    const LinearMap y{r.lo, r.hi, FRAME.bottom(), FRAME.top};

    std::vector<Tick> x_ticks;
    if (bit_mode) {
        x_ticks = {{x(0.5), "0"}, {x(1.5), "1"}};
    } else {
        for (int v = 0; v < values; v += BYTE_TICK_EVERY) {
            x_ticks.push_back({x(v + 0.5), std::to_string(v)});
        }
        // The loop stops at 224, so the last value, 255, gets its own tick.
        x_ticks.push_back({x(values - 0.5), std::to_string(values - 1)});
    }
    std::vector<Tick> y_ticks;
    for (const double v : r.values) {
        y_ticks.push_back({y(v), tick_label(v, r.step)});
    }

    const std::string unit = bit_mode ? "bits" : "bytes";
    const std::string title =
        "Histogram of " + std::to_string(acc.total_samples) + " " + unit + " against random data";
    std::string out;
    svg::begin_document(out, WIDTH, HEIGHT, title);
    svg::text(out, {FRAME.left, TITLE_Y}, title, TITLE_STYLE);
    svg::axes(out, FRAME, x_ticks, y_ticks, bit_mode ? "bit value" : "byte value", "occurrences");

    // The band can leave the panel: with 256 bytes its lower edge is 1 - 3 * 0.998, about -2,
    // below an axis that starts at 0.
    svg::begin_clipped(out, "histogram-panel", FRAME);
    std::vector<Box> bars;
    for (int v = 0; v < values; ++v) {
        const double left = x(v + BAR_INSET);
        const double top = y(static_cast<double>(acc.counts[v]));
        // Bars stand on the panel's bottom edge, which is r.lo and not necessarily 0, so on a
        // zoomed axis their heights are not proportional to the counts.
        bars.push_back({left, top, x(v + 1.0 - BAR_INSET) - left, FRAME.bottom() - top});
    }
    svg::boxes(out, bars, BAR_STYLE);
    if (acc.total_samples > 0) {  // the band over the bars: it is translucent
        const double band_top = y(expected + BAND_DEVIATIONS * sd);
        const double band_bottom = y(expected - BAND_DEVIATIONS * sd);
        svg::rect(out, Box{FRAME.left, band_top, FRAME.width, band_bottom - band_top}, BAND_STYLE);
        svg::line(out, {FRAME.left, y(expected)}, {FRAME.right(), y(expected)}, EXPECTED_STYLE);
    }
    // The clipped group has to end before the legend, which is placed above the panel.
    svg::end_group(out);

    if (acc.total_samples == 0) {
        svg::text(out, {FRAME.left + 0.5 * FRAME.width, FRAME.top + 0.5 * FRAME.height},
                  "no samples", NOTE_STYLE);
    } else {
        svg::legend_entry(out, {FRAME.left, LEGEND_Y}, EXPECTED_STYLE,
                          "expected count n/" + std::to_string(values) + " = " +
                              svg::number(expected, COUNT_DECIMALS));
        svg::legend_entry(out, {FRAME.left + LEGEND_SPACING, LEGEND_Y}, BAND_SWATCH,
                          "\u00b13 sd, sd = sqrt(n (1/" + std::to_string(values) + ") (1 - 1/" +
                              std::to_string(values) + ")) = " + svg::number(sd, COUNT_DECIMALS));
    }
    svg::end_document(out);
    return out;
}

}  // namespace rngscan
