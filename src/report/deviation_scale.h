// The axis of deviations from random data in standard deviations: linear
// near 0, logarithmic from some units on, so that both random data (within
// +-3) and a deviation of thousands fit one axis.
#pragma once

#include <vector>

#include "report/plot_scale.h"
#include "report/svg_writer.h"

namespace rngscan {

// Where `z` goes on the scale, in its own units (0 at 0, sign kept).
double deviation_position(double z);

// Ticks at 0, +-3, +-10, +-30, ... as far as `reach` (at least 3), placed by `y`.
std::vector<svg::Tick> deviation_ticks(double reach, const LinearMap& y);

}  // namespace rngscan
