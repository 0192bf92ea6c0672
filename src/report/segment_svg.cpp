/*
 * Renders a SegmentPicture as one SVG document: an entropy panel above a chi-square probability
 * panel, both against the byte offset. segment_svg fixes the offset range and one horizontal map
 * in a Layout, then each panel picks its own vertical scale from the same bins. Both panels work
 * alike: axes first, then the bins turned into boxes or points inside a clipped group, then the
 * legend. Everything is appended to one string, so the order of calls is both the document's
 * structure and its painting order, later shapes covering earlier ones. The picture is only read.
 */
#include "report/segment_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
constexpr double HEIGHT = 730.0;
constexpr Frame ENTROPY_FRAME{100.0, 80.0, 830.0, 250.0};
// Left and width must equal those of ENTROPY_FRAME, because the one horizontal map is built from
// that frame and used for both. The 90 pixels between the panels (330 to 420) hold the upper tick
// labels and this panel's legend, whose first row is at 386.
constexpr Frame PROBABILITY_FRAME{100.0, 420.0, 830.0, 260.0};
constexpr Point TITLE_AT{100.0, 24.0};
constexpr double LEGEND_RISE = 34.0;  // first legend row's baseline above its panel
constexpr int X_TICKS = 8;
constexpr int ENTROPY_TICKS = 6;
constexpr double ENTROPY_PAD = 6.0;  // pixels between the axis' ends and the frame
// Pixels at each end of the probability panel for the segments beyond its scale.
constexpr double OFF_SCALE_STRIP = 26.0;
constexpr double STRIP_INSET = 4.0;
// Of the expected entropy in the legend: a bit's falls short of 1 by far less.
constexpr int BYTE_DIGITS = 4;
constexpr int BIT_DIGITS = 6;
constexpr double MIN_BAND_SIZE = 1.5;    // pixels: a bin of one segment still shows
// The markers also matter for a single bin: a line through one point has no length, so the marker
// is what shows it.
constexpr std::size_t MARKED_BINS = 64;  // bins up to this many get a marker each
constexpr double MARKER_RADIUS = 2.5;
// Below this many samples a segment's value counts are too few for the
// chi-square probability: bytes need each value expected five times, bits
// some hundreds of samples.
constexpr std::uint64_t MIN_PROBABILITY_BYTES = 5 * 256;
constexpr std::uint64_t MIN_PROBABILITY_BITS = 1000;

// Each filled mark has a swatch that repeats its colour as a thick stroke for the legend; change
// the two together, or the legend no longer matches the panel.
constexpr std::string_view RANGE_STYLE = R"(fill="#9ecae1")";
constexpr std::string_view MEAN_STYLE = R"(stroke="#08519c" stroke-width="1.2")";
constexpr std::string_view MEAN_SWATCH = R"(stroke="#08519c" stroke-width="2")";
constexpr std::string_view MARKER_STYLE = R"(fill="#08519c")";
constexpr std::string_view RANGE_SWATCH = R"(stroke="#9ecae1" stroke-width="8")";
constexpr std::string_view EXPECTED_STYLE =
    R"(stroke="#d62728" stroke-width="1.5" stroke-dasharray="6 4")";
constexpr std::string_view PROBABILITY_STYLE = R"(fill="#6b6ecf")";
constexpr std::string_view PROBABILITY_SWATCH = R"(stroke="#6b6ecf" stroke-width="8")";
constexpr std::string_view FAILING_STYLE = R"(fill="#d62728")";
constexpr std::string_view FAILING_SWATCH = R"(stroke="#d62728" stroke-width="8")";
constexpr std::string_view STRIP_STYLE = R"(fill="#f6dede")";
constexpr std::string_view OFF_SCALE_STYLE = R"(fill="#7f0000")";
constexpr std::string_view OFF_SCALE_SWATCH = R"(stroke="#7f0000" stroke-width="8")";
constexpr std::string_view LIMIT_STYLE =
    R"(stroke="#e6550d" stroke-width="1.5" stroke-dasharray="6 4")";
constexpr std::string_view NOTE_STYLE = R"(text-anchor="middle" fill="#666666")";

// The probability axis spans from 10^-d to 1 - 10^-d, d the decades the
// smallest tail needs within these bounds (a probability beyond the last
// goes to the strips past the axis' ends); beyond the scale's decades a
// probability near 1 has no digits left.
constexpr int MIN_DECADES = 5;
constexpr int MAX_DECADES = TailCounts::SCALE_DECADES;
constexpr int DECADES_PER_TICK_FROM = 7;  // from here on every other decade

// Both tails on log scales joined at 1/2: log10(2p) below, -log10(2(1 - p))
// above, so that 99.99 % stands as far from 1 as 0.01 % from 0.
double tails_position(double p) {
    // Gives 0 at p = 0.5, about -3.70 at 0.0001 and +3.70 at 0.9999. At exactly 0 or 1 the result
    // is infinite, so draw_probability clamps p before it comes here.
    return p < 0.5 ? std::log10(2.0 * p) : -std::log10(2.0 * (1.0 - p));
}

// Finds the decades that hold the probability nearest to 0 or 1 over all bins. A smallest tail of
// 3e-7 gives -log10 = 6.52, hence 7 decades; 0.02 gives 2, raised to 5. Without any probability
// the tail stays 1 and the result is 5.
int decades_for(const std::vector<SegmentBin>& bins) {
    double smallest_tail = 1.0;
    for (const SegmentBin& b : bins) {
        // A bin whose figures are all NaN still has min = +infinity and max = -infinity; its 1 -
        // max would be infinite too, so it has nothing to add.
        if (b.min_probability <= b.max_probability) {
            smallest_tail = std::fmin(smallest_tail, b.min_probability);
            smallest_tail = std::fmin(smallest_tail, 1.0 - b.max_probability);
        }
    }
    // A tail of exactly 0, as from a probability of 0 or 1, has no finite logarithm and takes the
    // full scale.
    const double needed = smallest_tail > 0.0 ? std::ceil(-std::log10(smallest_tail)) : MAX_DECADES;
    return static_cast<int>(std::clamp(needed, double{MIN_DECADES}, double{MAX_DECADES}));
}

// Labels the tick at 10^-decade, or its mirror image near 1 when `upper`: decade 2 gives 0.01 and
// 0.99, decade 5 gives 1e-5 and 1-1e-5. The upper form stays a difference because the plain number
// would be a long run of nines.
std::string probability_label(int decade, bool upper) {
    constexpr int PLAIN_DECADES = 3;  // 0.001 is still short
    const std::string tail = decade <= PLAIN_DECADES ? svg::number(std::pow(10.0, -decade), decade)
                                                     : "1e-" + std::to_string(decade);
    if (!upper) {
        return tail;
    }
    return decade <= PLAIN_DECADES ? svg::number(1.0 - std::pow(10.0, -decade), decade)
                                   : "1-" + tail;
}

// A bin's range from `top` to `bottom` (pixels), at least MIN_BAND_SIZE
// wide and tall, kept within `frame`: a bin at either end is drawn whole.
Box band(double x0, double x1, double top, double bottom, const Frame& frame) {
    const double width = std::fmax(x1 - x0, MIN_BAND_SIZE);
    const double height = std::fmax(bottom - top, MIN_BAND_SIZE);
    // Widening is done about the middle, then the box is pushed back inside. With x0 = 100 and x1
    // = 100.2 the width becomes 1.5 and the left edge 99.35, which the clamp moves to the frame's
    // 100.
    const double left = std::clamp(0.5 * (x0 + x1 - width), frame.left, frame.right() - width);
    const double upper =
        std::clamp(0.5 * (top + bottom - height), frame.top, frame.bottom() - height);
    return Box{left, upper, width, height};
}

// Samples in `bytes` bytes, as many as a 64-bit count holds.
std::uint64_t samples_in(std::uint64_t bytes, bool bit_mode) {
    constexpr std::uint64_t BITS_PER_BYTE = 8;
    if (!bit_mode) {
        return bytes;
    }
    // Tested before multiplying, since the unsigned product would wrap to a small count.
    return bytes > UINT64_MAX / BITS_PER_BYTE ? UINT64_MAX : bytes * BITS_PER_BYTE;
}

// The horizontal scale that both panels share, so that a segment stands at the same x in each.
// `end` must be greater than `start`; segment_svg sees to that.
struct Layout {
    double start;  // offsets
    double end;
    ByteUnit unit;
    LinearMap x;
};

std::vector<Tick> offset_ticks(const Layout& layout) {
    const TickRange r =
        round_ticks(layout.start / layout.unit.bytes, layout.end / layout.unit.bytes, X_TICKS);
    std::vector<Tick> ticks;
    for (const double v : r.values) {
        const double offset = v * layout.unit.bytes;
        // The rounded tick values may lie outside the input's own range, which is not rounded; a
        // tick there would fall beside the frame. The values are in units: with a unit of 1024
        // bytes, v = 2 stands for offset 2048.
        if (offset >= layout.start && offset <= layout.end) {
            ticks.push_back({layout.x(offset), tick_label(v, r.step)});
        }
    }
    return ticks;
}

// Draws the mean entropy of each bin, the range within it, and the entropy expected of random
// data. The vertical axis fits the data rather than starting at 0, so that small shortfalls from
// the maximum can be seen.
void draw_entropy(std::string& out, const SegmentPicture& picture, const Layout& layout) {
    const std::vector<SegmentBin>& bins = picture.bins();
    const int values = picture.bit_mode() ? 2 : 256;
    const bool bits = picture.bit_mode();
    const double full = expected_random_entropy(samples_in(picture.segment_size(), bits), values);
    // Random data of fewer samples has a lower expected entropy, so a shorter last segment gets
    // its own reference instead of seeming to fall short of the full one.
    const double last = expected_random_entropy(samples_in(picture.last_length(), bits), values);
    double lo = std::fmin(full, last);
    double hi = std::log2(values);
    for (const SegmentBin& b : bins) {
        // Bins without a known entropy hold +infinity and -infinity here, which fmin and fmax pass
        // over. Starting from the expected values and the maximum (1 or 8 bits) keeps the
        // reference lines on the axis even when there are no bins.
        lo = std::fmin(lo, b.min_entropy);
        hi = std::fmax(hi, b.max_entropy);
    }
    // Entropy is never negative: the axis starts at 0 at the lowest, and
    // the padding keeps a bin at either end off the frame.
    const TickRange r = round_ticks(std::fmax(lo, 0.0), hi, ENTROPY_TICKS);
    const Frame& f = ENTROPY_FRAME;
    const LinearMap y{r.lo, r.hi, f.bottom() - ENTROPY_PAD, f.top + ENTROPY_PAD};
    std::vector<Tick> y_ticks;
    for (const double v : r.values) {
        y_ticks.push_back({y(v), tick_label(v, r.step)});
    }
    // The horizontal title is left empty because the lower panel names the offset for both.
    svg::axes(out, f, offset_ticks(layout), y_ticks, "",
              picture.bit_mode() ? "entropy (bits per bit)" : "entropy (bits per byte)");

    const bool one_per_bin = picture.segments_per_bin() == 1;
    std::vector<Box> ranges;
    std::vector<Point> means;
    for (const SegmentBin& b : bins) {
        const double x0 = layout.x(static_cast<double>(b.first_offset));
        const double x1 = layout.x(static_cast<double>(b.end_offset));
        means.push_back({0.5 * (x0 + x1), y(b.mean_entropy())});
        // With one segment per bin the lowest, highest and mean are the same value, so a range
        // would only thicken the line.
        if (!one_per_bin && b.min_entropy <= b.max_entropy) {
            ranges.push_back(band(x0, x1, y(b.max_entropy), y(b.min_entropy), f));
        }
    }
    svg::begin_clipped(out, "entropy-panel", f);
    svg::boxes(out, ranges, RANGE_STYLE);
    svg::polyline(out, means, MEAN_STYLE);
    if (bins.size() <= MARKED_BINS) {
        svg::markers(out, means, MARKER_RADIUS, MARKER_STYLE);
    }
    // Random data's entropy for the full segments, and for a shorter last one.
    const double last_start = layout.end - static_cast<double>(picture.last_length());
    const bool short_last = picture.last_length() < picture.segment_size();
    // The full-size reference stops where a shorter last segment begins. If that segment is the
    // only one, full_end equals the start and just the short reference is drawn.
    const double full_end = short_last ? last_start : layout.end;
    if (full_end > layout.start) {
        svg::line(out, {layout.x(layout.start), y(full)}, {layout.x(full_end), y(full)},
                  EXPECTED_STYLE);
    }
    if (short_last) {
        svg::line(out, {layout.x(last_start), y(last)}, {layout.x(layout.end), y(last)},
                  EXPECTED_STYLE);
    }
    svg::end_group(out);
    if (bins.empty()) {
        svg::text(out, {f.left + 0.5 * f.width, f.top + 0.5 * f.height}, "no segments", NOTE_STYLE);
    }

    std::vector<svg::LegendItem> legend;
    if (one_per_bin) {
        legend.push_back({MEAN_SWATCH, "entropy of each segment"});
    } else {
        legend.push_back({MEAN_SWATCH, "mean of the " + std::to_string(picture.segments_per_bin()) +
                                           " segments at each point"});
        legend.push_back({RANGE_SWATCH, "their lowest to highest"});
    }
    const int digits = bits ? BIT_DIGITS : BYTE_DIGITS;
    std::string expected = "random data of this segment size: " + svg::number(full, digits);
    // With no segments the last length is 0, which also counts as shorter, so the count is tested
    // to keep a last segment out of the legend.
    if (short_last && picture.segment_count() > 0) {
        expected += "; of the last segment's " +
                    size_label(static_cast<double>(picture.last_length())) + ": " +
                    svg::number(last, digits);
    }
    legend.push_back({EXPECTED_STYLE, expected});
    svg::legend(out, {f.left, f.top - LEGEND_RISE}, f.right(), legend);
}

std::string count_of(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Draws each bin's lowest to highest probability on the two-tailed log scale, with a strip at
// either end for values beyond it. The scale is chosen from the bins first, since ticks, clamping
// and strips all depend on its floor.
void draw_probability(std::string& out, const SegmentPicture& picture, const Layout& layout) {
    const std::vector<SegmentBin>& bins = picture.bins();
    const int decades = decades_for(bins);
    const double floor = std::pow(10.0, -decades);
    const double edge = tails_position(floor);
    const Frame& f = PROBABILITY_FRAME;
    // The scale is symmetric, so 0.5 falls at mid-height, y = 550. Its ends are at 654 and 446,
    // one strip's height inside the frame's 680 and 420.
    const LinearMap y{edge, -edge, f.bottom() - OFF_SCALE_STRIP, f.top + OFF_SCALE_STRIP};
    const auto position = [&](double p) {
        return y(tails_position(std::clamp(p, floor, 1.0 - floor)));
    };
    // At 7 decades the ticks are 2, 4 and 6 in each tail; at 5 they are 1 to 5.
    const int every = decades >= DECADES_PER_TICK_FROM ? 2 : 1;
    std::vector<Tick> y_ticks{{position(0.5), "0.5"}};
    for (int d = every; d <= decades; d += every) {
        const double tail = std::pow(10.0, -d);
        y_ticks.push_back({position(tail), probability_label(d, false)});
        y_ticks.push_back({position(1.0 - tail), probability_label(d, true)});
    }
    const double low_strip = f.bottom() - 0.5 * OFF_SCALE_STRIP;
    const double high_strip = f.top + 0.5 * OFF_SCALE_STRIP;
    y_ticks.push_back({low_strip, "below"});
    y_ticks.push_back({high_strip, "above"});
    svg::axes(out, f, offset_ticks(layout), y_ticks,
              std::string("offset (") + layout.unit.name + ")", "chi-square probability");

    const std::uint64_t samples =
        picture.bit_mode() ? samples_in(picture.segment_size(), true) : picture.segment_size();
    const std::uint64_t needed = picture.bit_mode() ? MIN_PROBABILITY_BITS : MIN_PROBABILITY_BYTES;
    // Compared in samples, not bytes: in bit mode a segment of 124 bytes has 992 samples and is
    // too small, one of 125 has 1000 and is drawn. The return leaves the axes and the note without
    // a legend, and comes before the clipped group is opened, so none is left unclosed.
    if (samples < needed) {
        const std::string note =
            "no chi-square probability: segments under " +
            (picture.bit_mode() ? std::to_string(needed) + " bits" : size_label(double(needed))) +
            " have too few samples for it";
        svg::text(out, {f.left + 0.5 * f.width, f.top + 0.5 * f.height}, note, NOTE_STYLE);
        return;
    }
    if (bins.empty()) {
        svg::text(out, {f.left + 0.5 * f.width, f.top + 0.5 * f.height}, "no segments", NOTE_STYLE);
    }

    std::vector<Box> ranges;
    std::vector<Box> failing;
    std::vector<Box> off_scale;
    for (const SegmentBin& b : bins) {
        // Skips a bin that has no probability, whose infinite extremes would otherwise be clamped
        // into a bar over the whole scale.
        if (!(b.min_probability <= b.max_probability)) {
            continue;
        }
        const double x0 = layout.x(static_cast<double>(b.first_offset));
        const double x1 = layout.x(static_cast<double>(b.end_offset));
        // One segment beyond a limit colours its whole bin, so the coloured width is no measure of
        // how many fail; the legend gives that number from the per-segment counts.
        const bool fails =
            b.min_probability < TailCounts::LOW_LIMIT || b.max_probability > TailCounts::HIGH_LIMIT;
        (fails ? failing : ranges)
            .push_back(band(x0, x1, position(b.max_probability), position(b.min_probability), f));
        const double strip_height = OFF_SCALE_STRIP - 2 * STRIP_INSET;
        // The floor is chosen to cover the smallest tail, so this is meant for a scale already at
        // its 12 decades. The bar itself is clamped to the scale's end, and the strip mark shows
        // that the value goes further. A bin can have a mark in both strips.
        if (b.min_probability < floor) {
            off_scale.push_back(band(x0, x1, f.bottom() - OFF_SCALE_STRIP + STRIP_INSET,
                                     f.bottom() - OFF_SCALE_STRIP + STRIP_INSET + strip_height, f));
        }
        if (b.max_probability > 1.0 - floor) {
            off_scale.push_back(
                band(x0, x1, f.top + STRIP_INSET, f.top + STRIP_INSET + strip_height, f));
        }
    }
    svg::begin_clipped(out, "probability-panel", f);
    svg::rect(out, Box{f.left, f.top, f.width, OFF_SCALE_STRIP}, STRIP_STYLE);
    svg::rect(out, Box{f.left, f.bottom() - OFF_SCALE_STRIP, f.width, OFF_SCALE_STRIP},
              STRIP_STYLE);
    // Failing bins come after the others so that a neighbour widened to the minimum size cannot
    // hide them, and the limit lines come last to stay visible across the bars.
    svg::boxes(out, ranges, PROBABILITY_STYLE);
    svg::boxes(out, failing, FAILING_STYLE);
    svg::boxes(out, off_scale, OFF_SCALE_STYLE);
    for (const double limit : {TailCounts::LOW_LIMIT, TailCounts::HIGH_LIMIT}) {
        svg::line(out, {f.left, position(limit)}, {f.right(), position(limit)}, LIMIT_STYLE);
    }
    svg::end_group(out);

    // These counts use the fixed limit 1e-12, whereas the label uses the decades drawn. They agree
    // because a tail below 1e-12 forces 12 decades; on a shorter scale both counts are 0.
    const TailCounts& tails = picture.tails();
    const std::string floor_text = probability_label(decades, false);
    svg::legend(
        out, {f.left, f.top - LEGEND_RISE}, f.right(),
        {{PROBABILITY_SWATCH, picture.segments_per_bin() == 1 ? "probability of each segment"
                                                              : "lowest to highest probability"},
         {LIMIT_STYLE, "0.01 % and 99.99 %"},
         {FAILING_SWATCH, "beyond them: " + count_of(tails.below_low_limit, "segment", "segments") +
                              " below, " + std::to_string(tails.above_high_limit) + " above"},
         {OFF_SCALE_SWATCH, "off the scale (below " + floor_text + " or above " +
                                probability_label(decades, true) +
                                "): " + std::to_string(tails.below_scale) + " below, " +
                                std::to_string(tails.above_scale) + " above"}});
}

}  // namespace

// Builds the whole document and returns it; `input` is the text shown as the input's name. With no
// segments the result is still a complete picture, with axes and a note in place of data.
std::string segment_svg(const SegmentPicture& picture, std::string_view input) {
    const std::vector<SegmentBin>& bins = picture.bins();
    const double start = bins.empty() ? 0.0 : static_cast<double>(bins.front().first_offset);
    double end = bins.empty() ? 0.0 : static_cast<double>(bins.back().end_offset);
    // An empty range would leave the horizontal map with no width to divide by, so it is stretched
    // to one segment, or to one byte if the segment size is 0.
    if (!(end > start)) {
        end = start + static_cast<double>(std::max<std::uint64_t>(picture.segment_size(), 1));
    }
    // Chosen from the end offset, the largest one shown, so that all tick labels share a single
    // unit.
    const ByteUnit unit = byte_unit_for(end);
    const Layout layout{start, end, unit,
                        LinearMap{start, end, ENTROPY_FRAME.left, ENTROPY_FRAME.right()}};

    const std::string title = "Entropy and chi-square probability of " +
                              size_label(static_cast<double>(picture.segment_size())) +
                              " segments (" + std::to_string(picture.segment_count()) + ")";
    std::string out;
    svg::begin_document(out, WIDTH, HEIGHT, title + ", input: " + std::string(input));
    svg::heading(out, TITLE_AT, ENTROPY_FRAME.right(), title, input);
    draw_entropy(out, picture, layout);
    draw_probability(out, picture, layout);
    svg::end_document(out);
    return out;
}

}  // namespace rngscan
