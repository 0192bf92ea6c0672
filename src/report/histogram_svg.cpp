/*
 * Draws two panels, one above the other, into a single SVG string: the counts themselves, then
 * their distances from the expected count in standard deviations. Drawing calls append to that
 * string, so their order is the painting order and later shapes cover earlier ones. histogram_svg
 * makes the x map once and hands it to both panels; each panel works out its own expected count
 * and standard deviation from the accumulators. With no samples a panel keeps its axes but shows a
 * note in place of its legend.
 */
#include "report/histogram_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "report/deviation_scale.h"
#include "report/plot_scale.h"
#include "report/svg_writer.h"

namespace rngscan {

namespace {

using svg::Box;
using svg::Frame;
using svg::Point;
using svg::Tick;

constexpr double WIDTH = 960.0;
constexpr double HEIGHT = 806.0;
constexpr Frame COUNT_FRAME{100.0, 64.0, 830.0, 330.0};
// The counts' panel ends at 64 + 330 = 394, which leaves 102 pixels for its axis labels and this
// panel's legend. Below this one, 806 - 746 = 60 remain. Moving one frame means checking these
// gaps.
constexpr Frame DEVIATION_FRAME{100.0, 496.0, 830.0, 250.0};
constexpr Point TITLE_AT{100.0, 24.0};
constexpr double LEGEND_RISE = 14.0;   // legend baseline above the counts' panel
constexpr double TWO_ROW_RISE = 30.0;  // ... above the deviations', whose legend takes two rows
constexpr int Y_TICKS = 6;
// For bytes a slot is 830 / 256 = 3.24 pixels wide, so a bar takes 2.59 and 0.65 stay free between
// neighbours.
constexpr double BAR_INSET = 0.1;  // of a value's slot, on each side
constexpr int BYTE_TICK_EVERY = 32;
constexpr int COUNT_DECIMALS = 1;
constexpr double Y_PAD = 6.0;  // pixels between the deviation axis' ends and the frame

// Counts of uniform samples lie this many standard deviations from their
// expectation only about once in 370 values.
constexpr double BAND_DEVIATIONS = 3.0;
// Times 256 values this is 0.69, the average the legend quotes for random bytes.
constexpr double BEYOND_BAND_SHARE = 0.0026998;  // P(|Z| > 3)
// Keeps the limits at 3 well inside the panel when no value strays far.
constexpr double MIN_AXIS_DEVIATION = 5.0;

constexpr std::string_view BAR_STYLE = R"(fill="#4c72b0")";
constexpr std::string_view BEYOND_STYLE = R"(fill="#d62728")";
constexpr std::string_view BEYOND_SWATCH = R"(stroke="#d62728" stroke-width="8")";
constexpr std::string_view DEVIATION_SWATCH = R"(stroke="#4c72b0" stroke-width="8")";
constexpr std::string_view BAND_STYLE = R"(fill="#2ca02c" fill-opacity="0.2")";
constexpr std::string_view BAND_SWATCH =
    R"(stroke="#2ca02c" stroke-opacity="0.35" stroke-width="8")";
constexpr std::string_view EXPECTED_STYLE =
    R"(stroke="#1b7a1b" stroke-width="1.5" stroke-dasharray="6 4")";
constexpr std::string_view LIMIT_STYLE =
    R"(stroke="#1b7a1b" stroke-width="1.2" stroke-dasharray="6 4")";
constexpr std::string_view ZERO_STYLE = R"(stroke="#666666" stroke-width="1")";
constexpr std::string_view NOTE_STYLE = R"(text-anchor="middle" fill="#666666")";

// Value v owns the slot from v to v + 1 on the x axis, so its tick sits at v + 0.5. For bytes the
// loop gives 0, 32, ... 224; 255 is not a multiple of 32 and is added after it.
std::vector<Tick> value_ticks(const LinearMap& x, int values) {
    if (values == 2) {
        return {{x(0.5), "0"}, {x(1.5), "1"}};
    }
    std::vector<Tick> ticks;
    for (int v = 0; v < values; v += BYTE_TICK_EVERY) {
        ticks.push_back({x(v + 0.5), std::to_string(v)});
    }
    ticks.push_back({x(values - 0.5), std::to_string(values - 1)});
    return ticks;
}

void note(std::string& out, const Frame& f, std::string_view text) {
    svg::text(out, {f.left + 0.5 * f.width, f.top + 0.5 * f.height}, text, NOTE_STYLE);
}

// Each value's count from 0 up, against the expected count and its band.
void draw_counts(std::string& out, const Accumulators& acc, int values, const LinearMap& x) {
    const Frame& f = COUNT_FRAME;
    const double n = static_cast<double>(acc.total_samples);
    const double share = 1.0 / values;
    const double expected = n * share;
    const double sd = std::sqrt(n * share * (1.0 - share));
    // The axis must hold the band's upper edge as well as the tallest bar. For 25600 bytes the
    // expected count is 100 and sd 9.98, so it reaches at least 129.9.
    double highest = expected + BAND_DEVIATIONS * sd;
    for (int v = 0; v < values; ++v) {
        highest = std::fmax(highest, static_cast<double>(acc.counts[v]));
    }
    // From 0, so that a bar's height is its count: a share of a percent
    // looks like one.
    const TickRange r = round_ticks(0.0, highest > 0.0 ? highest : 1.0, Y_TICKS);
    // SVG's y grows downwards, so the low end maps to the frame's bottom.
    const LinearMap y{r.lo, r.hi, f.bottom(), f.top};
    std::vector<Tick> y_ticks;
    for (const double v : r.values) {
        y_ticks.push_back({y(v), tick_label(v, r.step)});
    }
    svg::axes(out, f, value_ticks(x, values), y_ticks, values == 2 ? "bit value" : "byte value",
              "occurrences");

    svg::begin_clipped(out, "histogram-panel", f);
    std::vector<Box> bars;
    for (int v = 0; v < values; ++v) {
        const double left = x(v + BAR_INSET);
        const double top = y(static_cast<double>(acc.counts[v]));
        bars.push_back({left, top, x(v + 1.0 - BAR_INSET) - left, f.bottom() - top});
    }
    svg::boxes(out, bars, BAR_STYLE);
    if (acc.total_samples > 0) {  // the band over the bars: it is translucent
        const double band_top = y(expected + BAND_DEVIATIONS * sd);
        // This edge can lie below the axis: with 256 bytes the expected count is 1 and sd about 1,
        // which puts it near -2. The clipped group cuts the band off at the panel.
        const double band_bottom = y(expected - BAND_DEVIATIONS * sd);
        svg::rect(out, Box{f.left, band_top, f.width, band_bottom - band_top}, BAND_STYLE);
        svg::line(out, {f.left, y(expected)}, {f.right(), y(expected)}, EXPECTED_STYLE);
    }
    svg::end_group(out);

    if (acc.total_samples == 0) {
        note(out, f, "no samples");
        return;
    }
    const std::string v = std::to_string(values);
    svg::legend(
        out, {f.left, f.top - LEGEND_RISE}, f.right(),
        {{EXPECTED_STYLE, "expected count n/" + v + " = " + svg::number(expected, COUNT_DECIMALS)},
         {BAND_SWATCH, "\u00b13 sd, sd = sqrt(n (1/" + v + ") (1 - 1/" + v +
                           ")) = " + svg::number(sd, COUNT_DECIMALS)}});
}

// Each value's count in standard deviations from the expected count: what
// bars of nearly equal height cannot show.
void draw_deviations(std::string& out, const Accumulators& acc, int values, const LinearMap& x) {
    const Frame& f = DEVIATION_FRAME;
    const double n = static_cast<double>(acc.total_samples);
    const double share = 1.0 / values;
    const double expected = n * share;
    const double sd = std::sqrt(n * share * (1.0 - share));
    std::vector<double> z(values, 0.0);
    double reach = MIN_AXIS_DEVIATION;
    int beyond = 0;
    // Without samples sd is 0 and the division would give NaN. The z values then stay 0 and the
    // axis keeps its least reach.
    if (acc.total_samples > 0) {
        for (int v = 0; v < values; ++v) {
            z[v] = (static_cast<double>(acc.counts[v]) - expected) / sd;
            reach = std::fmax(reach, std::fabs(z[v]));
            beyond += std::fabs(z[v]) > BAND_DEVIATIONS;
        }
    }
    // The axis goes equally far both ways, whichever side the largest deviation is on, so zero
    // stays in the middle of the panel.
    const double top = deviation_position(reach);
    const LinearMap y{-top, top, f.bottom() - Y_PAD, f.top + Y_PAD};
    svg::axes(out, f, value_ticks(x, values), deviation_ticks(reach, y),
              values == 2 ? "bit value" : "byte value", "sd from n/V (symmetric log)");

    svg::begin_clipped(out, "deviation-panel", f);
    std::vector<Box> within;
    std::vector<Box> outside;
    if (acc.total_samples > 0) {
        for (int v = 0; v < values; ++v) {
            const double left = x(v + BAR_INSET);
            // A bar starts at the zero line and goes up for a surplus, down for a shortfall. An
            // SVG box needs its upper edge and a height that is not negative, hence the minimum
            // and the absolute difference. The test that picks the list is the one that counted
            // `beyond`, so the legend's number matches the red bars.
            const double end = y(deviation_position(z[v]));
            const double zero = y(0.0);
            (std::fabs(z[v]) > BAND_DEVIATIONS ? outside : within)
                .push_back({left, std::fmin(end, zero), x(v + 1.0 - BAR_INSET) - left,
                            std::fabs(end - zero)});
        }
    }
    svg::boxes(out, within, BAR_STYLE);
    svg::boxes(out, outside, BEYOND_STYLE);
    // The lines come after the bars, which would otherwise hide them.
    svg::line(out, {f.left, y(0.0)}, {f.right(), y(0.0)}, ZERO_STYLE);
    for (const double limit : {BAND_DEVIATIONS, -BAND_DEVIATIONS}) {
        const double at = y(deviation_position(limit));
        svg::line(out, {f.left, at}, {f.right(), at}, LIMIT_STYLE);
    }
    svg::end_group(out);

    if (acc.total_samples == 0) {
        note(out, f, "no samples");
        return;
    }
    svg::legend(out, {f.left, f.top - TWO_ROW_RISE}, f.right(),
                {{DEVIATION_SWATCH, "each value's count in sd from n/" + std::to_string(values)},
                 {LIMIT_STYLE, "\u00b13 sd"},
                 {BEYOND_SWATCH, "beyond \u00b13 sd: " + std::to_string(beyond) + " of " +
                                     std::to_string(values) + " values (random data: " +
                                     svg::number(values * BEYOND_BAND_SHARE, 2) + " on average)"}});
}

}  // namespace

std::string histogram_svg(const Accumulators& acc, bool bit_mode, std::string_view input) {
    const int values = bit_mode ? 2 : 256;
    // Both frames have the same left edge and width, so the map made from the counts' frame fits
    // the deviations' too, and a value's two bars stand in line.
    const LinearMap x{0.0, static_cast<double>(values), COUNT_FRAME.left, COUNT_FRAME.right()};
    const std::string unit = bit_mode ? "bits" : "bytes";
    const std::string title =
        "Histogram of " + std::to_string(acc.total_samples) + " " + unit + " against random data";
    std::string out;
    svg::begin_document(out, WIDTH, HEIGHT, title + ", input: " + std::string(input));
    svg::heading(out, TITLE_AT, COUNT_FRAME.right(), title, input);
    draw_counts(out, acc, values, x);
    draw_deviations(out, acc, values, x);
    svg::end_document(out);
    return out;
}

}  // namespace rngscan
