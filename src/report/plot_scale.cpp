#include "report/plot_scale.h"

#include <array>
#include <charconv>
#include <cmath>

#include "report/svg_writer.h"

namespace rngscan {

namespace {

// More ticks than this are never asked for; the loop stops there even when
// rounding makes the steps too small to move a huge value.
constexpr int MAX_TICKS = 100;
// A range narrower than this share of its values counts as zero width.
constexpr double ZERO_WIDTH = 1e-12;
constexpr double ZERO_WIDTH_WIDENING = 0.05;  // of the value, or 1 for a value of 0
constexpr double EXPONENT_FROM = 1e9;
constexpr int EXPONENT_DIGITS = 6;
// Relative slack for the rounding of a range and of log10: a step of
// 10^-k may come out a hair below 10^-k, a bound a hair off its tick.
constexpr double ROUNDING = 1e-9;
constexpr int MAX_SIZE_DECIMALS = 2;

constexpr std::array<ByteUnit, 7> BYTE_UNITS = {{{1.0, "B"},
                                                 {1024.0, "KiB"},
                                                 {1048576.0, "MiB"},
                                                 {1073741824.0, "GiB"},
                                                 {1099511627776.0, "TiB"},
                                                 {1125899906842624.0, "PiB"},
                                                 {1152921504606846976.0, "EiB"}}};

// The smallest step of 1, 2 or 5 times a power of ten at least `raw`
// (give or take the rounding of the range it came from).
double round_step(double raw) {
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw) + ROUNDING));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * magnitude >= raw * (1.0 - ROUNDING)) {
            return factor * magnitude;
        }
    }
    return 10.0 * magnitude;
}

std::string trimmed(std::string text) {
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

}  // namespace

double LinearMap::operator()(double value) const {
    const double width = from_hi - from_lo;
    if (!(width != 0.0)) {
        return 0.5 * (to_lo + to_hi);
    }
    return to_lo + (value - from_lo) / width * (to_hi - to_lo);
}

TickRange round_ticks(double lo, double hi, int target) {
    if (!std::isfinite(hi - lo)) {
        lo = 0.0;
        hi = 1.0;
    }
    if (hi < lo) {
        std::swap(lo, hi);
    }
    const double size = std::fmax(std::fabs(lo), std::fabs(hi));
    if (hi - lo <= ZERO_WIDTH * size || hi - lo == 0.0) {
        const double widening = size > 0.0 ? ZERO_WIDTH_WIDENING * size : 1.0;
        lo -= widening;
        hi += widening;
    }
    const double step = round_step((hi - lo) / std::fmax(1, target));
    // A bound a hair off a tick counts as on it.
    const double first = std::floor(lo / step + ROUNDING);
    const double last = std::ceil(hi / step - ROUNDING);
    TickRange range{first * step, last * step, step, {}};
    double k = first;
    for (int i = 0; i < MAX_TICKS && k <= last; ++i, k += 1.0) {
        range.values.push_back(k * step);
    }
    return range;
}

std::string tick_label(double value, double step) {
    if (!(step > 0.0 && std::isfinite(step))) {
        step = 1.0;
    }
    if (std::fabs(value) < step * 0.5) {
        return "0";
    }
    if (std::fabs(value) >= EXPONENT_FROM) {
        char buffer[32];
        const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value,
                                                     std::chars_format::general, EXPONENT_DIGITS);
        return std::string(buffer, r.ptr);
    }
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + ROUNDING)));
    return svg::number(value, decimals);
}

ByteUnit byte_unit_for(double bytes) {
    ByteUnit unit = BYTE_UNITS[0];
    for (const ByteUnit& u : BYTE_UNITS) {
        if (bytes >= u.bytes) {
            unit = u;
        }
    }
    return unit;
}

std::string size_label(double bytes) {
    const ByteUnit unit = byte_unit_for(bytes);
    const double value = bytes / unit.bytes;
    return trimmed(svg::number(value, MAX_SIZE_DECIMALS)) + " " + unit.name;
}

}  // namespace rngscan
