#include "report/deviation_scale.h"

#include <cmath>
#include <string>

namespace rngscan {

namespace {

// Pixels between neighbouring tick labels, a line of text and some.
constexpr double MIN_TICK_SPACING = 16.0;
constexpr double BAND_TICK = 3.0;  // the edge of random data's band is always marked

}  // namespace

double deviation_position(double z) {
    return std::copysign(std::log10(1.0 + std::fabs(z)), z);
}

std::vector<svg::Tick> deviation_ticks(double reach, const LinearMap& y) {
    const auto pixels = [&](double a, double b) {
        return std::fabs(y(deviation_position(a)) - y(deviation_position(b)));
    };
    std::vector<svg::Tick> ticks;
    const auto both_signs = [&](double z) {
        const std::string label = svg::number(z, 0);
        ticks.push_back({y(deviation_position(z)), label});
        ticks.push_back({y(deviation_position(-z)), "-" + label});
    };
    ticks.push_back({y(0.0), "0"});
    if (reach < BAND_TICK) {
        return ticks;
    }
    both_signs(BAND_TICK);
    // A decade takes about one unit of the scale: every `step` decades,
    // with the threes between when there is room for them.
    const double decade = pixels(10.0, 100.0);
    const int step = decade > 0.0 ? static_cast<int>(std::ceil(MIN_TICK_SPACING / decade)) : 1;
    const bool threes = step == 1 && pixels(30.0, 100.0) >= MIN_TICK_SPACING;
    double last = BAND_TICK;
    for (int m = step; m < 400; m += step) {
        const double power = std::pow(10.0, m);
        if (power > reach) {
            break;
        }
        if (pixels(power, last) >= MIN_TICK_SPACING) {
            both_signs(power);
            last = power;
        }
        if (threes && 3.0 * power <= reach) {
            both_signs(3.0 * power);
            last = 3.0 * power;
        }
    }
    return ticks;
}

}  // namespace rngscan
