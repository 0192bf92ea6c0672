// The picture of the reports at each doubling of the input: every
// statistic's deviation from random data against the bytes read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stats/statistics.h"

namespace rngscan {

struct DoublingFigure {
    std::uint64_t bytes;
    Results results;  // chi_square_probability filled
};

// `figures` in the order read; figures of no bytes are left out. `input`
// names the input, as it is to be shown.
std::string doubling_svg(const std::vector<DoublingFigure>& figures, bool bit_mode,
                         std::string_view input);

}  // namespace rngscan
