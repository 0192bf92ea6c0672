// Where values go on a picture's axes and what their ticks say: round tick
// steps for a range, their labels, and byte counts in binary units.
#pragma once

#include <string>
#include <vector>

namespace rngscan {

// Maps [from_lo, from_hi] linearly onto [to_lo, to_hi] (pixels); a range
// of zero width maps everything to the middle.
struct LinearMap {
    double from_lo;
    double from_hi;
    double to_lo;
    double to_hi;
    double operator()(double value) const;
};

// Ticks at whole multiples of a step of 1, 2 or 5 times a power of ten,
// about `target` of them, over [lo, hi] widened to the nearest ticks. A
// range of zero width is widened first; a non-finite one becomes [0, 1].
struct TickRange {
    double lo;
    double hi;
    double step;
    std::vector<double> values;
};
TickRange round_ticks(double lo, double hi, int target);

// `value` with as many decimals as `step` needs; from 1e9 on, with an exponent.
std::string tick_label(double value, double step);

struct ByteUnit {
    double bytes;
    const char* name;  // "B", "KiB", "MiB", ... "EiB"
};

// The largest binary unit that `bytes` reaches (B for fewer than 1024).
ByteUnit byte_unit_for(double bytes);

// `bytes` in its unit: "1 KiB", "1.5 MiB", "1000 B"; at most two decimals.
std::string size_label(double bytes);

}  // namespace rngscan
